// SPDX-License-Identifier: MIT
// The page around the show: the still and its cue, the canvas at 4:3, keys and taps to the
// machine, the Web Audio output the music engine mixes into, mute and fullscreen controls,
// and "play again" at the end.
'use strict';

(function () {
  const WIDTH = 720;
  const HEIGHT = 400;
  const AUDIO_LEAD_S = 0.12;  // mixed ahead of the output, to ride over the show's busy stretches

  // PC scan codes (set 1) of the page's physical keys, by the core's key table (console/pc_keys.h),
  // which a test holds this one to; the BIOS entry is made in the core.
  const SCAN = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E,
    Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C,
    NumpadEnter: 0x1C, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
    KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2B,
    KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33,
    Period: 0x34, Slash: 0x35, NumpadDivide: 0x35, Space: 0x39, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E,
    F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86,
    Home: 0x47, Numpad7: 0x47, ArrowUp: 0x48, Numpad8: 0x48, PageUp: 0x49, Numpad9: 0x49,
    ArrowLeft: 0x4B, Numpad4: 0x4B, Numpad5: 0x4C, ArrowRight: 0x4D, Numpad6: 0x4D, End: 0x4F,
    Numpad1: 0x4F, ArrowDown: 0x50, Numpad2: 0x50, PageDown: 0x51, Numpad3: 0x51, Insert: 0x52,
    Numpad0: 0x52, Delete: 0x53, NumpadDecimal: 0x53,
  };

  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);

  // The sound the engine makes: the card's by default, a modern tracker's with ?sound=modern.
  const SOUNDS = new Map([['card', 1], ['modern', 2]]);
  const asked = new URLSearchParams(window.location.search).get('sound');
  if (asked !== null && !SOUNDS.has(asked)) console.warn(`kelp-intro: no sound "${asked}"; the card's plays`);
  const sound = SOUNDS.has(asked) ? asked : 'card';

  const view = document.getElementById('view');
  const stage = document.getElementById('stage');
  const cue = document.getElementById('cue');
  const muteButton = document.getElementById('mute');
  const fullscreenButton = document.getElementById('fullscreen');
  const viewContext = view.getContext('2d');
  const screen = document.createElement('canvas');  // the machine's 720 x 400 picture
  screen.width = WIDTH;
  screen.height = HEIGHT;
  const screenContext = screen.getContext('2d');

  // What the page did, for whoever looks (the browser tests do).
  const kelp = {
    phase: 'loading',      // loading, ready, running, ended
    sound,
    screen,
    frames: [],            // numbers of the machine frames the page presented in this run
    shownFrame: -1,
    runs: 0,
    exitCode: null,
    firstFrameMs: null,    // from the click to the first frame on the canvas
    keys: 0,               // keys and taps handed to the machine in this page's life
    muted: false,
    audioPeak: () => audio.peak(),
  };
  window.kelp = kelp;

  // --- the canvas: 4:3; the picture is blown up by a whole number with sharp pixels to at
  // least the shown size, and the browser's smooth scaling takes it down the last bit, so
  // cell edges stay crisp at any size. ---
  let viewDirty = false;
  function layout() {
    const box = Math.min(window.innerWidth, window.innerHeight * 4 / 3);
    const width = Math.max(1, Math.floor(box));
    const height = Math.max(1, Math.floor(box * 3 / 4));
    const dpr = window.devicePixelRatio || 1;
    const factor = Math.min(8, Math.max(1, Math.ceil(Math.max(width * dpr / WIDTH, height * dpr / HEIGHT))));
    view.style.width = width + 'px';
    view.style.height = height + 'px';
    if (view.width !== WIDTH * factor || view.height !== HEIGHT * factor) {
      view.width = WIDTH * factor;
      view.height = HEIGHT * factor;
    }
    drawView();
  }
  function drawView() {
    viewDirty = false;
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(screen, 0, 0, view.width, view.height);
  }
  window.addEventListener('resize', layout);

  const Module = (window.Module = window.Module || {});
  Module.kelpPresent = (pointer, firstLine, lines, number) => {
    if (kelp.phase === 'running') {
      kelp.frames.push(number);
      if (kelp.firstFrameMs === null) kelp.firstFrameMs = performance.now() - kelp.clickAt;
    }
    kelp.shownFrame = number;
    if (lines === 0) return;
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer + firstLine * WIDTH * 4, lines * WIDTH * 4);
    screenContext.putImageData(new ImageData(bytes, WIDTH, lines), 0, firstLine);
    if (!viewDirty) {
      viewDirty = true;
      requestAnimationFrame(drawView);
    }
  };

  // --- sound: the engine mixes through kelp_audio_fill, a worklet plays the chunks ---
  const audio = {
    context: null,
    node: null,
    analyser: null,
    playing: false,
    sent: 0,  // frames handed to the output, counted on the context's clock
    async open() {
      if (this.context) return this.context.resume();
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      this.context = new Context();
      this.context.resume();
      // The mute is a gain ahead of the analyser, which so measures what is heard.
      this.gain = this.context.createGain();
      this.gain.gain.value = kelp.muted ? 0 : 1;
      this.analyser = this.context.createAnalyser();
      this.analyser.fftSize = 2048;
      this.gain.connect(this.analyser);
      this.analyser.connect(this.context.destination);
      if (this.context.audioWorklet && window.AudioWorkletNode) {
        await this.context.audioWorklet.addModule('kelp-audio-worklet.js');
        this.node = new AudioWorkletNode(this.context, 'kelp-output', {numberOfInputs: 0, outputChannelCount: [2]});
        this.post = (left, right) => this.node.port.postMessage({left, right}, [left.buffer, right.buffer]);
      } else {
        this.node = this.fallbackNode();  // no worklet outside a secure context
      }
      this.node.connect(this.gain);
      setInterval(() => this.pump(), 10);
    },
    fallbackNode() {
      const queue = new window.KelpChunkQueue();
      this.post = (left, right) => queue.push({left, right});
      const node = this.context.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = (event) =>
        queue.fill(event.outputBuffer.getChannelData(0), event.outputBuffer.getChannelData(1));
      return node;
    },
    rate() {
      return this.node ? this.context.sampleRate : 0;
    },
    mute(on) {
      if (this.gain) this.gain.gain.setValueAtTime(on ? 0 : 1, this.context.currentTime);
    },
    running(on) {
      this.playing = on;
      this.sent = 0;
    },
    pump() {
      if (!this.playing || !Module._kelp_audio_fill) return;
      const rate = this.context.sampleRate;
      const played = Math.round(this.context.currentTime * rate);
      if (this.sent < played) this.sent = played;  // fell behind (or just started): start from now
      const frames = Math.min(Math.round(played + AUDIO_LEAD_S * rate) - this.sent, Math.round(rate / 4));
      if (frames < 128) return;
      const pointer = Module._kelp_audio_fill(frames);
      if (!pointer) return;
      const samples = new Int16Array(Module.HEAPU8.buffer, pointer, frames * 2);
      const left = new Float32Array(frames), right = new Float32Array(frames);
      for (let i = 0; i < frames; i++) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
      this.post(left, right);
      this.sent += frames;
    },
    peak() {
      if (!this.analyser) return 0;
      const data = new Float32Array(this.analyser.fftSize);
      this.analyser.getFloatTimeDomainData(data);
      return data.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
    },
  };
  Module.kelpAudio = {rate: () => audio.rate(), running: (on) => audio.running(on)};

  // --- keys: every key going down is a key for the machine while the show runs; so is a tap
  // or click on the picture, so that a phone can end the credit lines ---
  function machineKey(scan, modifiers) {
    kelp.keys++;
    Module._kelp_key(scan, modifiers);
  }
  window.addEventListener('keydown', (event) => {
    if (kelp.phase !== 'running' || event.metaKey) return;
    if (event.target instanceof HTMLButtonElement || event.target instanceof HTMLAnchorElement) return;  // the page's
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
    machineKey(SCAN[event.code] || 0, modifiers);
    if (!BROWSER_KEYS.has(event.code)) event.preventDefault();  // reload, fullscreen, tools stay the browser's
  });

  // --- the controls: never a key for the show, never the start ---
  function setMuted(on) {
    kelp.muted = on;
    audio.mute(on);
    muteButton.textContent = on ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', String(on));
  }
  // Keys typed after a control was used go to the show again, not to the control.
  const backToShow = () => {
    if (kelp.phase === 'running') view.focus({preventScroll: true});
  };
  muteButton.addEventListener('click', () => {
    setMuted(!kelp.muted);
    backToShow();
  });
  fullscreenButton.hidden = !document.fullscreenEnabled;  // an embed without allow="fullscreen"
  fullscreenButton.addEventListener('click', () => {
    const request = document.fullscreenElement ? document.exitFullscreen() : stage.requestFullscreen();
    request.catch((error) => console.warn('kelp-intro: fullscreen refused:', error.message));
    backToShow();
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
  });

  // --- the run: still, click, show, play again ---
  function showCue(text) {
    cue.textContent = text;
    cue.hidden = false;
    stage.classList.remove('running');
    cue.focus({preventScroll: true});  // Enter or Space plays again
  }
  async function start() {
    if (kelp.phase !== 'ready' && kelp.phase !== 'ended') return;
    kelp.phase = 'running';
    kelp.frames = [];
    kelp.firstFrameMs = null;
    kelp.exitCode = null;
    kelp.clickAt = performance.now();
    kelp.runs++;
    cue.hidden = true;
    stage.classList.add('running');
    // The picture holds the focus from here on: in an embedding page, the keys typed into
    // this frame then reach the show.
    view.focus({preventScroll: true});
    try {
      await audio.open();
    } catch (error) {
      console.warn('kelp-intro: no sound:', error);
    }
    kelp.exitCode = await Module.ccall('kelp_run', 'number', ['number'], [audio.rate() > 0 ? SOUNDS.get(sound) : 0], {async: true});
    kelp.phase = 'ended';
    showCue('Play again');
  }
  stage.addEventListener('click', (event) => {
    if (event.target.closest('#controls, #licences')) return;
    if (kelp.phase === 'running')
      machineKey(SCAN.Space, 0);
    else
      start();
  });

  // Any intro file plays here: the one a folder from `kelp-loader web` names in its page, or
  // one dropped onto the page. The same readers run on its bytes; the page's own comes back
  // when a dropped file is not an intro.
  const OWN_FILE = '/kelp-intro';
  let ownBytes = null;
  function showStill() {
    if (Module._kelp_show_still() !== 0) return false;
    kelp.phase = 'ready';
    showCue('Click to start');
    return true;
  }
  function playFile(bytes) {
    Module.FS.writeFile(OWN_FILE, bytes);
    if (showStill()) return true;
    Module.FS.writeFile(OWN_FILE, ownBytes);
    showStill();
    return false;
  }
  stage.addEventListener('dragover', (event) => event.preventDefault());
  stage.addEventListener('drop', async (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file || kelp.phase === 'running' || kelp.phase === 'loading') return;
    if (!playFile(new Uint8Array(await file.arrayBuffer()))) console.warn('kelp-intro: not an intro file:', file.name);
  });

  Module.onRuntimeInitialized = async () => {
    layout();
    kelp.phase = 'loading';
    ownBytes = Module.FS.readFile(OWN_FILE);
    const named = document.querySelector('meta[name="kelp-loader"]');
    if (named) {
      const response = await fetch(named.content);
      if (response.ok && playFile(new Uint8Array(await response.arrayBuffer()))) return;
      console.warn('kelp-intro: cannot play', named.content);
    }
    if (!showStill()) console.warn('kelp-intro: no still of the opening picture');
    kelp.phase = 'ready';
    showCue('Click to start');
  };
})();
