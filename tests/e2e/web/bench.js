#!/usr/bin/env node
// Time from navigation until the window is ready, the page against a floor, in Debian's Chromium.
//   node bench.js PAIRS PAGE FLOOR     (paths of two HTML files, opened from disk)
// "Ready" is the first animation frame in which the window's Open and Chang buttons are drawn
// and can be clicked, counted from the navigation's start (performance.now()); the runs
// alternate, each in a fresh browser context. Prints the two medians and their ratio in ms.
'use strict';

const path = require('path');
const { chromium } = require('playwright-core');

function watchForWindow() {
  const shown = (el) => el && el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) && !el.disabled &&
    el.getBoundingClientRect().width > 0;
  const find = (name) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === name);
  const look = () => {
    if (document.readyState !== 'loading' && shown(find('Open')) && shown(find('Chang'))) {
      window.__windowReady = performance.now();
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

async function once(browser, file) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(watchForWindow);
  const page = await context.newPage();
  await page.goto('file://' + path.resolve(file), { waitUntil: 'commit' });
  const ready = await page.waitForFunction(() => window.__windowReady, null, { timeout: 30000, polling: 50 });
  const ms = await ready.jsonValue();
  await context.close();
  return ms;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

(async () => {
  const [pairs, page, floor] = [Number(process.argv[2]), process.argv[3], process.argv[4]];
  const browser = await chromium.launch({ executablePath: process.env.SORVANTA_CHROMIUM || '/usr/bin/chromium',
    args: ['--host-resolver-rules=MAP * ~NOTFOUND', '--disable-background-networking', '--disable-component-update'] });
  await once(browser, page);   // the browser's own first start is no part of either
  await once(browser, floor);
  const ours = [], bare = [];
  for (let i = 0; i < pairs; i++) {
    ours.push(await once(browser, page));
    bare.push(await once(browser, floor));
  }
  await browser.close();
  const a = median(ours), b = median(bare);
  console.log(`${a.toFixed(1)} ${b.toFixed(1)} ${(a / b).toFixed(2)}`);
})().catch((e) => { console.error(`bench.js: ${e.message}`); process.exit(1); });
