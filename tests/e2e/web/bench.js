#!/usr/bin/env node
// Times from navigation, pages against a floor, in one engine.
//   node bench.js ENGINE PAIRS PAGE FLOOR SCRATCH [PAGE...]
//       chromium|firefox|webkit; HTML files opened from disk (PAGE against FLOOR, and any
//       further PAGE, e.g. an older build, against the same FLOOR); a folder for the browser's
//       own files
// Two figures for each page, counted from the navigation's start (performance.timeOrigin):
//  - drawn: the first animation frame in which the window's Open and Chang are drawn and can
//    be clicked: what a person sees first (the rest of the document, such as the program's
//    compressed data, may still be read after it; a click then is held for the program by the
//    page's start-up). It is watched by a script put first in each page's
//    <head> (a copy of each, in SCRATCH), so that every engine watches the same way from the
//    same moment, whether or not its driver can run a script before the page's own;
//  - clicked: a click on Open, made as soon as the driver sees Open drawn, until the file
//    picker opens (Chromium: Playwright's filechooser; Firefox: input.fileDialogOpened). WebKit's
//    driver cancels pickers and answers a navigation only once the page has loaded: there it is
//    the time until the click reaches the file input (the picker's own click), the click made
//    when the navigation returns.
// The runs go round the pages in turn, each in a fresh page (a fresh context where the engine
// has them). Prints one line per PAGE: the engine's name and version, the page's file name,
// the medians of drawn for it and the floor and their ratio, then the same for clicked, and
// what clicked means in this engine (tab-separated, times in ms).
'use strict';

const fs = require('fs');
const path = require('path');
const { until } = require('./engines/common');

function watchForWindow() {
  const shown = (el) => el && el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) && !el.disabled &&
    el.getBoundingClientRect().width > 0;
  // Open is a button, or (the floor's) a label over a file input.
  const find = (name) => [...document.querySelectorAll('button, label')].find((b) => b.textContent.trim() === name);
  // Where Open is now, once it is drawn (the driver clicks there).
  window.__openAt = () => {
    const open = find('Open');
    if (!shown(open)) return null;
    const r = open.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  };
  const look = () => {
    const open = find('Open');
    if (shown(open) && shown(find('Chang'))) {
      window.__windowReady = performance.now();
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  document.addEventListener('click', (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type === 'file' && !window.__inputClicked) {
      window.__inputClicked = performance.now();
    }
  }, true);
}

// A copy of the page with the watcher as the first thing its <head> runs.
function watched(file, scratch) {
  const html = fs.readFileSync(file, 'utf8');
  const at = html.search(/<head[^>]*>/i);
  if (at < 0) throw new Error(`${file} has no <head>`);
  const end = html.indexOf('>', at) + 1;
  const copy = path.join(scratch, `watched-${watched.count = (watched.count || 0) + 1}-${path.basename(file)}`);
  const watcher = `(${watchForWindow})();`;
  // A page whose policy allows only its own scripts (by their hashes): the copy's allows the
  // watcher too. (In a policy that allows any inline script, a hash would take that away.)
  const hash = `'sha256-${require('crypto').createHash('sha256').update(watcher).digest('base64')}'`;
  const rest = html.slice(end);
  const allowing = /script-src [^;"]*'unsafe-inline'/.test(rest) ? rest : rest.replace('script-src ', `script-src ${hash} `);
  fs.writeFileSync(copy, html.slice(0, end) + `<script>${watcher}</script>` + allowing);
  return copy;
}

const EXECUTABLES = {
  chromium: process.env.SORVANTA_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.SORVANTA_FIREFOX || '/usr/bin/firefox-esr',
  webkit: process.env.SORVANTA_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
};
const CLICKED = {
  chromium: 'navigation to the file picker opened by a click on Open made as it shows (filechooser)',
  firefox: 'navigation to the file picker opened by a click on Open made as it shows (input.fileDialogOpened)',
  webkit: 'navigation to the file input clicked by a click on Open made once the page has loaded (the driver cancels pickers)',
};

// One page opened: [drawn, clicked] in ms from the navigation's start.
async function once(name, engine, file, workdir) {
  const page = await engine.open({ url: 'file://' + file, workdir, width: 1280, height: 800, phone: false, init: [] });
  // When the engine tells of a picker, as the clock of this machine has it (the page's
  // performance.timeOrigin is on the same clock).
  let pickers = 0, pickedAt = null;
  Object.defineProperty(page, 'pickers', { get: () => pickers,
    set: (n) => { if (pickedAt === null) pickedAt = Date.now(); pickers = n; } });
  const limit = `the window of ${path.basename(file)}`;
  try {
    const navigating = page.goto('file://' + file);
    navigating.catch(() => {});
    // WebKit's driver takes one command at a time, and answers the navigation once the page has loaded.
    if (name === 'webkit') await navigating;
    // Asked as often as the driver can answer: a page that is still loading may not answer yet.
    const open = await until(() => page.call(() => window.__openAt && window.__openAt()).catch(() => undefined), 30000, `Open in ${limit}`, 1);
    await page.clickAt(open.x, open.y);
    let clicked;
    if (name === 'webkit') {
      clicked = await until(() => page.call(() => window.__inputClicked), 30000, `the file input clicked in ${limit}`);
    } else {
      await until(() => pickedAt !== null || undefined, 30000, `the file picker of ${limit}`, 1);
      clicked = pickedAt - await page.call(() => performance.timeOrigin);
    }
    await navigating;
    const drawn = await until(() => page.call(() => window.__windowReady), 30000, limit);
    return [drawn, clicked];
  } finally {
    await page.close();
  }
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

(async () => {
  const [name, pairs, page, floor, given, ...more] = [process.argv[2], Number(process.argv[3]), ...process.argv.slice(4)];
  if (!EXECUTABLES[name] || !(pairs > 0) || !page || !floor || !given) {
    throw new Error('usage: bench.js chromium|firefox|webkit PAIRS PAGE FLOOR SCRATCH [PAGE...]');
  }
  const scratch = path.resolve(given);   // the copies are opened by their file: URLs
  fs.mkdirSync(scratch, { recursive: true });
  const pages = [page, ...more].map((file) => ({ file, copy: watched(path.resolve(file), scratch), runs: [] }));
  const bare = { copy: watched(path.resolve(floor), scratch), runs: [] };
  const engine = await require(`./engines/${name}`).launch({ executable: EXECUTABLES[name], scratch, phone: false });
  try {
    // The browser's own first start is no part of any.
    for (const p of [...pages, bare]) await once(name, engine, p.copy, scratch);
    for (let i = 0; i < pairs; i++) {
      for (const p of [...pages, bare]) {
        p.runs.push(await once(name, engine, p.copy, scratch));
      }
    }
    const figures = (p) => [median(p.runs.map((r) => r[0])), median(p.runs.map((r) => r[1]))];
    const [floorDrawn, floorClicked] = figures(bare);
    for (const p of pages) {
      const [drawn, clicked] = figures(p);
      console.log([engine.version, p.file, drawn.toFixed(1), floorDrawn.toFixed(1), (drawn / floorDrawn).toFixed(2),
        clicked.toFixed(1), floorClicked.toFixed(1), (clicked / floorClicked).toFixed(2), CLICKED[name]].join('\t'));
    }
  } finally {
    await engine.close();
  }
})().catch((e) => { console.error(`bench.js: ${e.message}`); process.exit(1); });
