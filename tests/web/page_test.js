// SPDX-License-Identifier: MIT
// The page in Debian's headless Chromium: loads cleanly, shows the native renderer's
// pictures, plays sound, drops no frame in the fades, and ends on a key. Its speed and
// size are measured by bench/web_page.sh.
//   KELP_PAGE_DIR=build-web KELP_FRAME_PICTURE=build-test/tests/kelp-frame-picture node --test page_test.js
'use strict';

const assert = require('node:assert/strict');
const {test, before, after} = require('node:test');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');

const pageDir = process.env.KELP_PAGE_DIR;
const framePicture = process.env.KELP_FRAME_PICTURE;
const loaderTool = process.env.KELP_LOADER;  // kelp-loader, which builds a loader of our own
const STILL_FRAME = 70;            // web/web_main.cpp: the still before the click
// The opening's hold ends on the clock's whole second, from frame 71 at the earliest: the frames
// up to here are the same at any time of day, so a real-time run can be checked against them.
const LAST_TIMELESS_FRAME = 70;
const LAST_FADE_FRAME = 300;       // the opening's fade out and the backdrop's fade in are over by here
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

let server, context, page, userDataDir;
const consoleErrors = [];

// `program`: a loader file, whose pieces the show draws instead of its own.
function nativePicture(frame, program) {
  const out = path.join(userDataDir, `frame-${frame}.rgba`);
  execFileSync(framePicture, [String(frame), out, ...(program ? [program] : [])]);
  return fs.readFileSync(out);
}

// Keeps the machine's 720 x 400 picture as the page holds it, and the frame it shows, in
// the page: quick, so that taking it costs the running show no frame.
async function capture(target = page) {
  await target.evaluate(() => {
    const data = window.kelp.screen.getContext('2d').getImageData(0, 0, 720, 400).data;
    window.capturedPicture = {frame: window.kelp.shownFrame, data};
  });
}

// The kept picture, brought out of the page (slow: the page is busy meanwhile).
async function captured(target = page) {
  const shot = await target.evaluate(() => {
    const {frame, data} = window.capturedPicture;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return {frame, pixels: btoa(text)};
  });
  return {frame: shot.frame, pixels: Buffer.from(shot.pixels, 'base64')};
}

async function canvasPicture(target = page) {
  await capture(target);
  return captured(target);
}

function assertSamePicture(actual, expected, what) {
  assert.equal(actual.length, expected.length);
  let differing = 0, first = -1;
  for (let i = 0; i < actual.length; i++) {
    if (actual[i] !== expected[i]) {
      if (first < 0) first = i;
      differing++;
    }
  }
  const at = Math.floor(first / 4);
  assert.equal(differing, 0, `${what}: ${differing} bytes differ, first at x=${at % 720} y=${Math.floor(at / 720)}`);
}

// A page folder served on a port of its own on 127.0.0.1.
async function serveFolder(dir) {
  const folderServer = http.createServer((request, response) => {
    const name = path.join(dir, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    const file = name.endsWith('/') ? path.join(name, 'index.html') : name;
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'}).end(body);
    });
  });
  await new Promise((resolve) => folderServer.listen(0, '127.0.0.1', resolve));
  return folderServer;
}

before(async () => {
  assert.ok(pageDir && framePicture, 'KELP_PAGE_DIR and KELP_FRAME_PICTURE must be set');
  server = await serveFolder(pageDir);
  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelp-page-test-'));
  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS,
    viewport: {width: 1024, height: 768},
  });
  page = context.pages()[0] || (await context.newPage());
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  if (userDataDir) fs.rmSync(userDataDir, {recursive: true, force: true});
});

test('the page loads without console errors on the still of the opening picture', async () => {
  await page.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 20000});
  assert.equal(await page.locator('#cue').textContent(), 'Click to start');
  const still = await canvasPicture();
  assert.equal(still.frame, STILL_FRAME);
  assertSamePicture(still.pixels, nativePicture(STILL_FRAME), 'the still');
  assert.deepEqual(consoleErrors, []);
});

test('after the click: sound, and no frame dropped in the fades', async () => {
  await page.click('#cue');
  await page.waitForFunction(() => window.kelp.phase === 'running' && window.kelp.frames.length > 20);
  await capture();
  // The card's sound by default; the music plays from the start: the output carries non-silent samples.
  assert.equal(await page.evaluate(() => window.kelp.sound), 'card');
  await page.waitForFunction(() => window.kelp.audioPeak() > 0.01, null, {timeout: 5000, polling: 50});

  await page.waitForFunction((last) => window.kelp.shownFrame > last, LAST_FADE_FRAME, {timeout: 15000});
  const frames = await page.evaluate(() => window.kelp.frames);
  const inFades = frames.filter((n) => n <= LAST_FADE_FRAME);
  const missing = [];
  for (let n = inFades[0]; n <= LAST_FADE_FRAME; n++) if (!inFades.includes(n)) missing.push(n);
  console.log(`presented ${inFades.length} of the machine's frames ${inFades[0]}..${LAST_FADE_FRAME}`);
  assert.ok(inFades[0] <= 1, `the first frame presented is ${inFades[0]}`);
  assert.deepEqual(missing, []);
});

test('after the click the canvas shows the native picture of the same frame', async () => {
  const shot = await captured();
  assert.ok(shot.frame <= LAST_TIMELESS_FRAME, `frame ${shot.frame} depends on the time of day`);
  assertSamePicture(shot.pixels, nativePicture(shot.frame), `frame ${shot.frame}`);
});

test('a key during the credit lines leads to the end screen and the end', async () => {
  await page.keyboard.press('Space');
  // The end screen: the background lit white under the closing text.
  let sawEndScreen = false;
  for (let i = 0; i < 400 && !sawEndScreen; i++) {
    sawEndScreen = await page.evaluate(() => {
      const data = window.kelp.screen.getContext('2d').getImageData(0, 0, 720, 400).data;
      let white = 0, other = 0;
      for (let i = 0; i < data.length; i += 4) data[i] > 200 && data[i + 1] > 200 && data[i + 2] > 200 ? white++ : other++;
      return white > 0.8 * (white + other) && other > 1000;
    });
    if (!sawEndScreen) await page.waitForTimeout(25);
  }
  assert.ok(sawEndScreen, 'the end screen was not shown');
  await page.waitForFunction(() => window.kelp.phase === 'ended', null, {timeout: 30000});
  assert.equal(await page.evaluate(() => window.kelp.exitCode), 0);
  const last = await canvasPicture();
  // Black, but for the cursor the text mode brings back: lit pixels only in one cell.
  const cells = new Set();
  for (let i = 0; i < last.pixels.length; i += 4) {
    if (last.pixels[i] || last.pixels[i + 1] || last.pixels[i + 2]) {
      const x = (i / 4) % 720, y = Math.floor(i / 4 / 720);
      cells.add(`${Math.floor(x / 9)},${Math.floor(y / 16)}`);
    }
  }
  assert.ok(cells.size <= 1, `the last frame is not black: lit cells ${[...cells].slice(0, 8)}`);
  assert.equal(await page.locator('#cue').textContent(), 'Play again');
  assert.ok(await page.locator('#cue').isVisible());
  assert.deepEqual(consoleErrors, []);
});

test('play again runs the show anew from its first frame', async () => {
  await page.click('#cue');
  await page.waitForFunction(() => window.kelp.runs === 2 && window.kelp.frames.length > 20);
  const frames = await page.evaluate(() => window.kelp.frames);
  assert.ok(frames[0] <= 1, `the second run starts at frame ${frames[0]}`);
  const shot = await canvasPicture();
  assert.ok(shot.frame <= LAST_TIMELESS_FRAME, `frame ${shot.frame} depends on the time of day`);
  assertSamePicture(shot.pixels, nativePicture(shot.frame), `frame ${shot.frame} of the second run`);
  assert.deepEqual(consoleErrors, []);
});

test('?sound=modern plays the modern sound; an unknown sound falls back to the card', async () => {
  const base = `http://127.0.0.1:${server.address().port}/`;
  const other = await context.newPage();
  const errors = [];
  other.on('pageerror', (error) => errors.push(String(error)));
  try {
    await other.goto(`${base}?sound=nonsense`);
    await other.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 20000});
    assert.equal(await other.evaluate(() => window.kelp.sound), 'card');
    await other.goto(`${base}?sound=modern`);
    await other.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 20000});
    assert.equal(await other.evaluate(() => window.kelp.sound), 'modern');
    await other.click('#cue');
    await other.waitForFunction(() => window.kelp.audioPeak() > 0.01, null, {timeout: 5000, polling: 50});
  } finally {
    await other.close();
  }
  assert.deepEqual(errors, []);
});

test('the canvas is an image with a label; the controls and the licences are there', async () => {
  const view = page.locator('#view');
  assert.equal(await view.getAttribute('role'), 'img');
  assert.match(await view.getAttribute('aria-label'), /intro/);
  assert.ok(await page.locator('#mute').isVisible());
  assert.ok(await page.locator('#fullscreen').isVisible());
  assert.equal(await page.locator('#licences').textContent(), 'Licences');
  const licences = await page.evaluate(async () => {
    const link = document.getElementById('licences');
    return (await fetch(link.href)).text();
  });
  assert.match(licences, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\//);
  for (const needed of ['License: MIT', 'License: GPL-2', 'console-data', 'License: LGPL-2.1+', 'libxmp', 'libsoxr'])
    assert.ok(licences.includes(needed), needed);
});

test('mute silences what is heard and brings it back; the controls are no key for the show', async () => {
  await page.waitForFunction(() => window.kelp.phase === 'running' && window.kelp.audioPeak() > 0.01, null,
    {timeout: 10000, polling: 50});
  const keys = await page.evaluate(() => window.kelp.keys);
  await page.click('#mute');
  assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true');
  await page.waitForFunction(() => window.kelp.audioPeak() === 0, null, {timeout: 5000, polling: 50});
  await page.click('#mute');
  assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'false');
  await page.waitForFunction(() => window.kelp.audioPeak() > 0.01, null, {timeout: 5000, polling: 50});
  // The browser sets fullscreenElement before it dispatches fullscreenchange, which relabels the
  // button: wait for both, or the label is read in between.
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage') &&
    document.getElementById('fullscreen').textContent === 'Leave fullscreen', null, {timeout: 5000});
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null &&
    document.getElementById('fullscreen').textContent === 'Fullscreen', null, {timeout: 5000});
  assert.equal(await page.evaluate(() => window.kelp.keys), keys);
  assert.equal(await page.evaluate(() => window.kelp.phase), 'running');
  // Keys typed next go to the show, not to the control last used.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'view');
  assert.deepEqual(consoleErrors, []);
});

test('in a frame of another page, keys reach the show once the frame has focus', async () => {
  const outer = await context.newPage();
  const errors = [];
  outer.on('pageerror', (error) => errors.push(String(error)));
  try {
    // The snippet the README gives for embedding.
    await outer.setContent(`<p>An embedding page</p><iframe src="http://127.0.0.1:${server.address().port}/"
      width="640" height="480" allow="autoplay; fullscreen" title="kelp-intro"></iframe>`);
    const frame = outer.frames().find((f) => f !== outer.mainFrame());
    await frame.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 20000});
    await frame.click('#cue');
    await frame.waitForFunction(() => window.kelp.phase === 'running' && window.kelp.frames.length > 5);
    await outer.keyboard.press('KeyA');
    await outer.keyboard.press('Space');
    await frame.waitForFunction(() => window.kelp.keys === 2, null, {timeout: 5000});
    assert.ok(await frame.evaluate(() => document.hasFocus()));
  } finally {
    await outer.close();
  }
  assert.deepEqual(errors, []);
});

// A loader with an opening of its own: kelp-loader's starter with a small ANSI picture.
function ourLoader() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelp-page-loader-'));
  execFileSync(loaderTool, ['new', path.join(dir, 'd')]);
  let art = '';
  for (let row = 0; row < 25; row++) art += `\x1b[${31 + row % 7};${40 + row % 8}m` + `Row ${row} of ours `.repeat(4) + '\r\n';
  fs.writeFileSync(path.join(dir, 'd', 'ours.ans'), art, 'latin1');
  const toml = path.join(dir, 'd', 'loader.toml');
  fs.writeFileSync(toml, fs.readFileSync(toml, 'utf8').replace('opening = "opening.art"', 'opening = "ours.ans"'));
  const file = path.join(dir, 'ours');
  execFileSync(loaderTool, ['build', toml, '-o', file]);
  return {dir, file};
}

test('a page folder from kelp-loader web plays that loader', {skip: !loaderTool && 'KELP_LOADER is not set'}, async () => {
  const loader = ourLoader();
  const folder = path.join(loader.dir, 'page');
  execFileSync(loaderTool, ['web', loader.file, folder, '--page', pageDir]);
  const folderServer = await serveFolder(folder);
  const other = await context.newPage();
  const errors = [];
  other.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  other.on('pageerror', (error) => errors.push(String(error)));
  try {
    await other.goto(`http://127.0.0.1:${folderServer.address().port}/`);
    await other.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 30000});
    const still = await canvasPicture(other);
    assert.equal(still.frame, STILL_FRAME);
    assertSamePicture(still.pixels, nativePicture(STILL_FRAME, loader.file), 'the loader\'s still');
    assert.notDeepEqual(still.pixels, nativePicture(STILL_FRAME), 'the loader\'s still is our own');
  } finally {
    await other.close();
    folderServer.close();
    fs.rmSync(loader.dir, {recursive: true, force: true});
  }
  assert.deepEqual(errors, []);
});

test('on a touch screen a tap ends the credit lines; at the end "Play again" has the focus', async () => {
  const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS});
  try {
    const phone = await browser.newContext({hasTouch: true, isMobile: true, viewport: {width: 412, height: 732}});
    const touch = await phone.newPage();
    const errors = [];
    touch.on('pageerror', (error) => errors.push(String(error)));
    await touch.goto(`http://127.0.0.1:${server.address().port}/`);
    await touch.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 20000});
    await touch.tap('#cue');  // the start, which is no key for the show
    await touch.waitForFunction(() => window.kelp.phase === 'running' && window.kelp.frames.length > 20);
    assert.equal(await touch.evaluate(() => window.kelp.keys), 0);
    await touch.tap('#view');
    assert.equal(await touch.evaluate(() => window.kelp.keys), 1);
    // The key is taken at the end of the first credit line's pass: the closing and the end follow.
    await touch.waitForFunction(() => window.kelp.phase === 'ended', null, {timeout: 60000});
    assert.equal(await touch.evaluate(() => window.kelp.exitCode), 0);
    assert.equal(await touch.evaluate(() => document.activeElement.id), 'cue');
    assert.equal(await touch.locator('#cue').textContent(), 'Play again');
    await touch.keyboard.press('Enter');  // the focused control plays again
    await touch.waitForFunction(() => window.kelp.runs === 2 && window.kelp.phase === 'running');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test('an intro file dropped onto the page plays', {skip: !loaderTool && 'KELP_LOADER is not set'}, async () => {
  const loader = ourLoader();
  const other = await context.newPage();
  try {
    await other.goto(`http://127.0.0.1:${server.address().port}/`);
    await other.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 30000});
    const drop = async (bytes, name) => other.evaluate(async ({base64, fileName}) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], fileName));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
    }, {base64: bytes.toString('base64'), fileName: name});
    await drop(fs.readFileSync(loader.file), 'ours');
    const ours = nativePicture(STILL_FRAME, loader.file);
    let shot;
    for (let i = 0; i < 100; i++) {
      shot = await canvasPicture(other);
      if (shot.pixels.equals(ours)) break;
      await other.waitForTimeout(100);
    }
    assertSamePicture(shot.pixels, ours, 'the dropped loader');
    // A file that is no intro leaves the page its own.
    await drop(Buffer.from('not an intro'), 'notes.txt');
    const own = nativePicture(STILL_FRAME);
    for (let i = 0; i < 100; i++) {
      shot = await canvasPicture(other);
      if (shot.pixels.equals(own)) break;
      await other.waitForTimeout(100);
    }
    assertSamePicture(shot.pixels, own, 'after a file that is no intro');
    assert.equal(await other.evaluate(() => window.kelp.phase), 'ready');
  } finally {
    await other.close();
    fs.rmSync(loader.dir, {recursive: true, force: true});
  }
});
