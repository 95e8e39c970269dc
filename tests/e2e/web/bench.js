#!/usr/bin/env node
// Time from navigation until the window is ready, the page against a floor, in one engine.
//   node bench.js ENGINE PAIRS PAGE FLOOR SCRATCH   (chromium|firefox|webkit; two HTML files, opened
//                                                   from disk; a folder for the browser's own files)
// "Ready" is the first animation frame in which the window's Open and Chang buttons are drawn
// and can be clicked, counted from the navigation's start (performance.now()). It is watched by a
// script put first in each page's <head> (a copy of each, in SCRATCH), so that every engine
// watches the same way from the same moment, whether or not its driver can run a script before
// the page's own. The runs alternate, each in a fresh page (a fresh context where the engine has
// them). Prints the engine's name and version, then the two medians and their ratio in ms.
'use strict';

const fs = require('fs');
const path = require('path');
const { until } = require('./engines/common');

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

// A copy of the page with the watcher as the first thing its <head> runs.
function watched(file, scratch) {
  const html = fs.readFileSync(file, 'utf8');
  const at = html.search(/<head[^>]*>/i);
  if (at < 0) throw new Error(`${file} has no <head>`);
  const end = html.indexOf('>', at) + 1;
  const copy = path.join(scratch, 'watched-' + path.basename(file));
  fs.writeFileSync(copy, html.slice(0, end) + `<script>(${watchForWindow})();</script>` + html.slice(end));
  return copy;
}

const EXECUTABLES = {
  chromium: process.env.SORVANTA_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.SORVANTA_FIREFOX || '/usr/bin/firefox-esr',
  webkit: process.env.SORVANTA_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
};

async function once(engine, file, workdir) {
  const page = await engine.open({ url: 'file://' + file, workdir, width: 1280, height: 800, phone: false, init: [] });
  try {
    await page.goto('file://' + file);
    return await until(() => page.call(() => window.__windowReady), 30000, `the window of ${path.basename(file)}`);
  } finally {
    await page.close();
  }
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

(async () => {
  const [name, pairs, page, floor, scratch] = [process.argv[2], Number(process.argv[3]), process.argv[4], process.argv[5], process.argv[6]];
  if (!EXECUTABLES[name] || !(pairs > 0) || !page || !floor || !scratch) {
    throw new Error('usage: bench.js chromium|firefox|webkit PAIRS PAGE FLOOR SCRATCH');
  }
  fs.mkdirSync(scratch, { recursive: true });
  const ours = watched(path.resolve(page), scratch);
  const bare = watched(path.resolve(floor), scratch);
  const engine = await require(`./engines/${name}`).launch({ executable: EXECUTABLES[name], scratch, phone: false });
  try {
    await once(engine, ours, scratch);   // the browser's own first start is no part of either
    await once(engine, bare, scratch);
    const a = [], b = [];
    for (let i = 0; i < pairs; i++) {
      a.push(await once(engine, ours, scratch));
      b.push(await once(engine, bare, scratch));
    }
    const x = median(a), y = median(b);
    console.log(`${engine.version}\t${x.toFixed(1)}\t${y.toFixed(1)}\t${(x / y).toFixed(2)}`);
  } finally {
    await engine.close();
  }
})().catch((e) => { console.error(`bench.js: ${e.message}`); process.exit(1); });
