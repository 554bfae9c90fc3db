// SPDX-License-Identifier: MIT
// Plays the stereo chunks the page mixes between the show's sleeps; silence when none are
// queued. Loaded as the AudioWorklet's module, and as a plain script for the page's
// fallback output where there is no worklet.
'use strict';

class KelpChunkQueue {
  constructor() {
    this.chunks = [];
    this.offset = 0;
  }

  push(chunk) {
    this.chunks.push(chunk);
  }

  // Fills both channels from the queued chunks, the rest with silence.
  fill(left, right) {
    let at = 0;
    while (at < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(left.length - at, chunk.left.length - this.offset);
      left.set(chunk.left.subarray(this.offset, this.offset + n), at);
      right.set(chunk.right.subarray(this.offset, this.offset + n), at);
      at += n;
      this.offset += n;
      if (this.offset === chunk.left.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    left.fill(0, at);
    right.fill(0, at);
  }
}

if (typeof registerProcessor === 'function') {
  class KelpOutput extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new KelpChunkQueue();
      this.port.onmessage = (event) => this.queue.push(event.data);
    }

    process(inputs, outputs) {
      this.queue.fill(outputs[0][0], outputs[0][1]);
      return true;
    }
  }
  registerProcessor('kelp-output', KelpOutput);
} else {
  window.KelpChunkQueue = KelpChunkQueue;
}
