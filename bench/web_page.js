// SPDX-License-Identifier: MIT
// Figures of the page in Debian's headless Chromium: time to the still, click to first
// frame, main-thread busy share while the credit lines run, frames presented against the
// machine's. Run by bench/web_page.sh.
'use strict';

const {chromium} = require('playwright-core');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [url] = process.argv.slice(2);
const SECONDS = 10;

(async () => {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelp-page-bench-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = context.pages()[0] || (await context.newPage());
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const start = Date.now();
    await page.goto(url);
    await page.waitForFunction(() => window.kelp.phase === 'ready', null, {timeout: 30000});
    console.log(`still shown ${Date.now() - start} ms after navigation`);
    await page.click('#cue');
    await page.waitForFunction(() => window.kelp.firstFrameMs !== null);
    console.log(`first frame ${(await page.evaluate(() => window.kelp.firstFrameMs)).toFixed(0)} ms after the click`);
    await page.waitForFunction(() => window.kelp.shownFrame > 400, null, {timeout: 30000});  // credit lines
    const busy = async () => {
      const {metrics} = await cdp.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'TaskDuration').value;
    };
    const busy0 = await busy(), frames0 = await page.evaluate(() => window.kelp.frames.length);
    const t0 = Date.now();
    await page.waitForTimeout(SECONDS * 1000);
    const busy1 = await busy(), t1 = Date.now();
    const frames = await page.evaluate(() => window.kelp.frames);
    console.log(`main thread busy ${(100 * (busy1 - busy0) / ((t1 - t0) / 1000)).toFixed(1)}% over ${SECONDS} s of ` +
      `the credit lines (${frames.length - frames0} frames presented)`);
    const span = frames[frames.length - 1] - frames[0] + 1;
    console.log(`frames presented ${frames.length} of the machine's ${span} since the click`);
  } finally {
    await context.close();
    fs.rmSync(userDataDir, {recursive: true, force: true});
  }
})().catch((error) => {
  console.error(`web_page.js: ${error.message}`);
  process.exit(1);
});
