// SPDX-License-Identifier: MIT
// Plays the stereo chunks the page mixes between the show's sleeps; silence when none are queued.
'use strict';

class KelpOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.port.onmessage = (event) => this.queue.push(event.data);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let at = 0;
    while (at < left.length && this.queue.length > 0) {
      const chunk = this.queue[0];
      const n = Math.min(left.length - at, chunk.left.length - this.offset);
      left.set(chunk.left.subarray(this.offset, this.offset + n), at);
      right.set(chunk.right.subarray(this.offset, this.offset + n), at);
      at += n;
      this.offset += n;
      if (this.offset === chunk.left.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    left.fill(0, at);
    right.fill(0, at);
    return true;
  }
}

registerProcessor('kelp-output', KelpOutput);
