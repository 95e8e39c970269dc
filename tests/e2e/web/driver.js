#!/usr/bin/env node
// The browser program driven in a real browser as a person would: things are found the way a
// screen reader finds them (role and accessible name, from the engine's own accessibility), and
// acted on by clicks and keys. One set of operations for every engine; what differs between
// Chromium (Playwright), Firefox (WebDriver BiDi) and WebKit (classic WebDriver) is in
// engines/<name>.js, behind the same small page interface (described in engines/common.js).
//
// web_driver.py runs this as a child and sends one request per line on stdin,
//   {"id": 1, "op": "click", "args": {"name": "Open"}}
// and reads one answer per line on stdout: {"id": 1, "ok": true, "value": ...} or
// {"id": 1, "ok": false, "error": "what was expected and what was found"}.
'use strict';

const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { fail, sleep, until, within } = require('./engines/common');

// The window's caption, which names the version: web_driver.py gives it at launch.
let CAPTION = null;
const BOXES = { Input: 'Input:', Output: 'Output:' };
const KEYS = { tab: 'Tab', 'shift+tab': 'Shift+Tab', enter: 'Enter', space: 'Space', escape: 'Escape' };

let engine = null;   // the browser of this run, reused by its scenarios
let run = null;      // the scenario now running: its page and options

// How long a click, a key or a shown alert may take to come (visible, still, not covered):
// long, for a machine that is busy with other work.
const ACT_LIMIT = 30000;

// Installed before any script of the page runs (or, where the engine cannot, once the page has
// loaded and before anything is done to it). In "download" runs the save dialog is taken away,
// as in Firefox and Safari. In "picker" runs a stand-in plays the system's save dialog: like the
// real one it wants a user gesture, it records the name it was offered, and the writable it
// returns collects the bytes, which the driver then puts in the scenario's folder.
function prepareSaving(mode) {
  if (window.__sorvantaDownloads || window.__sorvantaPicker) return;
  if (mode === 'download') {
    delete window.showSaveFilePicker;
    // The downloads the page starts, each with its name and size, so that the driver knows how
    // many to wait for (the browser tells of one a moment after the page has moved on) and,
    // where the browser tells nothing, when each one has been written whole.
    const started = { count: 0, list: [] };
    Object.defineProperty(window, '__sorvantaDownloads', { value: started });
    const sizes = {};
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = function (object) {
      const url = createObjectURL.call(URL, object);
      if (object instanceof Blob) sizes[url] = object.size;
      return url;
    };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.hasAttribute('download')) {
        started.count += 1;
        started.list.push({ name: this.download, size: sizes[this.href] === undefined ? null : sizes[this.href] });
      }
      return click.call(this);
    };
    return;
  }
  const record = { mode: 'accept', offered: [], saved: [] };
  Object.defineProperty(window, '__sorvantaPicker', { value: record });
  const bytesOf = async (data) => {
    if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
    if (typeof data === 'string') return new TextEncoder().encode(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
    if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
    throw new TypeError('write() takes a BufferSource, a Blob, a string or a WriteParams');
  };
  window.showSaveFilePicker = async function showSaveFilePicker(options) {
    if (!navigator.userActivation.isActive) {
      throw new DOMException('Must be handling a user gesture to show a file picker.', 'SecurityError');
    }
    const name = options && options.suggestedName;
    record.offered.push(name === undefined ? null : name);
    if (record.mode === 'abort') throw new DOMException('The user aborted a request.', 'AbortError');
    let file = new Uint8Array(0);
    let closed = false;
    return {
      kind: 'file',
      name,
      async createWritable() {
        let position = 0;
        let data = new Uint8Array(0);
        const put = (bytes) => {
          const end = position + bytes.length;
          if (end > data.length) { const grown = new Uint8Array(end); grown.set(data); data = grown; }
          data.set(bytes, position);
          position = end;
        };
        return {
          async write(chunk) {
            await window.__sorvantaHolds.pass('saves');
            if (closed) throw new TypeError('the stream is closed');
            if (record.mode === 'fail') throw new DOMException('There is not enough space on the disk.', 'QuotaExceededError');
            if (chunk && typeof chunk === 'object' && 'type' in chunk && !(chunk instanceof Blob) && !ArrayBuffer.isView(chunk)) {
              if (chunk.type === 'seek') { position = chunk.position; return; }
              if (chunk.type === 'truncate') { data = data.slice(0, chunk.size); position = Math.min(position, chunk.size); return; }
              if (chunk.position !== undefined && chunk.position !== null) position = chunk.position;
              put(await bytesOf(chunk.data));
              return;
            }
            put(await bytesOf(chunk));
          },
          async seek(to) { position = to; },
          async truncate(size) { data = data.slice(0, size); },
          async close() {
            if (closed) throw new TypeError('the stream is closed');
            closed = true;
            file = data;
            let text = '';
            for (let i = 0; i < file.length; i += 0x8000) text += String.fromCharCode(...file.subarray(i, i + 0x8000));
            record.saved.push({ name, base64: btoa(text) });
          },
          async abort() { closed = true; },
        };
      },
      async getFile() { return new File([file], name); },
    };
  };
}

// Installed with the above: how many bytes the page reads at most from a file (a Blob) in one
// go, whichever way it reads; and the errors that escape the page's scripts, for an engine whose
// driver does not report them itself.
function watchReads() {
  if (window.__sorvantaReads) return;
  const reads = { largest: 0, count: 0 };
  Object.defineProperty(window, '__sorvantaReads', { value: reads });
  const note = (blob) => { reads.count += 1; reads.largest = Math.max(reads.largest, blob.size); };
  for (const name of ['arrayBuffer', 'text', 'stream', 'bytes']) {
    const original = Blob.prototype[name];
    if (!original) continue;
    Blob.prototype[name] = function (...args) { note(this); return original.apply(this, args); };
  }
  for (const name of ['readAsArrayBuffer', 'readAsBinaryString', 'readAsText', 'readAsDataURL']) {
    const original = FileReader.prototype[name];
    FileReader.prototype[name] = function (blob, ...args) { note(blob); return original.call(this, blob, ...args); };
  }
  const errors = [];
  Object.defineProperty(window, '__sorvantaErrors', { value: errors });
  // The message and the stack (a stack in Firefox and WebKit does not repeat the message).
  window.addEventListener('error', (event) => errors.push(`${event.message} (${event.error && event.error.stack || ''})`));
  window.addEventListener('unhandledrejection', (event) => errors.push(`${event.reason && event.reason.message || event.reason} ` +
    `(${event.reason && event.reason.stack || ''})`));
}

// A browser without one of the things the page uses where it has them (WebAssembly; the
// browser's own decoder of compressed data, DecompressionStream).
function removeGlobal(name) { delete window[name]; }

// Installed before any script of the page runs: where the driver can hold the page back, to see
// it while it waits for the browser. `pass(what)` is immediate unless the driver holds `what`
// ("reads": a file's bytes; "saves": a write through the save dialog; "start": the program's
// WebAssembly made ready, so the program is not up), and then ends when the driver lets go.
// `held` names those held from the first.
function prepareHolds(held) {
  const holds = {
    pass(what) {
      const hold = holds[what];
      if (!hold) return Promise.resolve();
      hold.waiting += 1;
      return hold.released;
    },
  };
  Object.defineProperty(window, '__sorvantaHolds', { value: holds });
  for (const what of held || []) {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    holds[what] = { waiting: 0, released, release };
  }
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function (...args) { return holds.pass('reads').then(() => read.apply(this, args)); };
  // (Served, the program fetches its WebAssembly: instantiateStreaming.)
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const original = typeof WebAssembly === 'object' && WebAssembly[name];
    if (original) WebAssembly[name] = function (...args) { return holds.pass('start').then(() => original.apply(WebAssembly, args)); };
  }
}

// The page again, unable to make the program's window: a browser that refuses the element the
// window is made of, so that the program fails at its start.
function refuseWindow() {
  const make = Document.prototype.createElement;
  Document.prototype.createElement = function (tag, ...rest) {
    if (String(tag).toLowerCase() === 'section') throw new DOMException('no window can be made here', 'NotSupportedError');
    return make.call(this, tag, ...rest);
  };
  // The window the page holds, drawn by the build, goes before the program starts: it makes its own.
  document.addEventListener('DOMContentLoaded', () => {
    const drawn = document.querySelector('.sv-desktop');
    if (drawn) drawn.remove();
  }, { once: true });
}

// As in a browser that fires no `cancel` on a file input (Safari before 16.4, older Firefox):
// a `cancel` on a file input reaches none of the page's listeners.
function swallowFileCancel() {
  window.addEventListener('cancel', (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type === 'file') event.stopImmediatePropagation();
  }, true);
}

async function launch({ engine: name, executable, caption, scratch, phone }) {
  CAPTION = caption;
  const adapter = require(`./engines/${name}`);
  engine = await adapter.launch({ executable, scratch, phone });
  return engine.version;
}

async function start(options) {
  if (run) await stop();
  await openPage(options);
  await run.page.goto(options.url);
  await windowReady();
  return { secure: await run.page.call(() => window.isSecureContext) };
}

// A new page (in a context of its own where the engine has them) for the scenario, every
// request, download and error of it watched.
async function openPage(options, init = [], held = []) {
  const page = await engine.open({ ...options,
    init: [...init, [prepareSaving, options.save], [watchReads, null], [prepareHolds, held]] });
  run = { page, options, save: options.save, broken: false, earlier: null, left: false };
}

// The page again, in a browser that cannot run it ("no-wasm": WebAssembly is missing;
// "no-script": the server has no program script, at a URL of its own; "no-window": the page
// cannot make the program's window, so that the program fails at its start): what the page
// then shows as an alert, and whether a window came up. The failures that it reports in its
// console and as page errors are expected here.
async function startBroken({ how, url }) {
  const { options } = run;
  const earlier = await stop();   // what the first page did wrong still fails the scenario
  if (how === 'no-wasm') await openPage(options, [[removeGlobal, 'WebAssembly']]);
  else if (how === 'no-script') await openPage({ ...options, url });
  else if (how === 'no-window') await openPage(options, [[refuseWindow, null]]);
  else fail(`no way ${how} to break the page`);
  run.broken = true;
  run.earlier = earlier;
  const page = run.page;
  await page.goto(how === 'no-script' ? url : options.url);
  // The alert from the DOM: a message box that the program shows over it is modal, and an engine's
  // tree then holds nothing outside the box (the alert was announced as it came).
  const alert = await until(() => page.call(() => {
    const shown = document.querySelector('[role=alert]');
    return shown && shown.getClientRects().length > 0 ? shown.innerText : null;
  }), ACT_LIMIT, 'an alert on the page').catch(() => null);
  const window_ = (await regionButtons('Chang')).length > 0;
  page.errors.length = 0;
  return { alert, window: window_ };
}

// In the page: the window's DOM element (with `held` 'exists': whether there is one); with `held`
// true, whether the window is held instead: inert
// itself or by an ancestor, or outside an open modal dialog (a modal dialog or the file picker
// holds it). One function, as a page function takes no other function along.
function windowElement(caption, held) {
  const named = (el) => el.getAttribute('aria-label') === caption || (el.getAttribute('aria-labelledby') &&
    (document.getElementById(el.getAttribute('aria-labelledby')) || {}).textContent === caption);
  const win = [...document.querySelectorAll('[role=region], section')].find(named) || null;
  if (held === 'exists') return win !== null;
  if (!held) return win;
  if (!win) return false;
  const modal = [...document.querySelectorAll('dialog')].some((d) => d.open && d.matches(':modal') && !d.contains(win));
  return win.inert || win.closest('[inert]') !== null || modal;
}

// The window, found by its role and caption. While a modal dialog or the file picker holds it,
// the window is inert and rightly gone from the accessibility tree (an engine may leave it out):
// then, and only then, it is taken from the DOM, so that its state can still be read.
// An engine's accessibility follows the DOM a moment later (Firefox builds its tree after the
// page changes): what the DOM shows is waited for there, up to TREE_LIMIT.
const TREE_LIMIT = 20000;

async function region() {
  let found = [];
  const seen = async () => {
    found = await run.page.find('region', CAPTION);
    if (found.length === 1) return found[0];
    if (found.length === 0 && await run.page.call(windowElement, CAPTION, true)) return run.page.element(windowElement, CAPTION, false);
    return found.length === 0 && await run.page.call(windowElement, CAPTION, 'exists') ? undefined : null;
  };
  const win = await until(async () => (await seen()) ?? (found.length ? 'many' : false), TREE_LIMIT,
    `the window (a region named ${JSON.stringify(CAPTION)}) in the browser's accessibility`).catch((e) => fail(e.message));
  if (win === 'many') fail(`${found.length} regions named ${JSON.stringify(CAPTION)} on the page`);
  return win;
}

// A control of the window by role and name; in a held window, by the DOM: a button by its
// text, a box by the text of its label.
async function control(role, name) {
  const win = await region();
  const inDom = (win, role, name) => [...win.querySelectorAll(role === 'button' ? 'button' : 'input')]
    .find((e) => (role === 'button' ? e.textContent.trim() : [...(e.labels || [])].map((l) => l.textContent).join(' ')) === name) || null;
  let found = [];
  const end = Date.now() + TREE_LIMIT;
  for (;;) {
    found = await run.page.find(role, name, win);
    if (found.length === 1) return found[0];
    if (found.length > 1) break;
    const held = await run.page.call(windowElement, CAPTION, true);
    const el = await run.page.element(inDom, win, role, name);
    if (held && el) return el;
    // Not in the DOM either, or the tree has not caught up by the limit: the control is missing.
    if (!el || Date.now() > end) break;
    await sleep(25);
  }
  fail(`${found.length === 0 ? 'no' : found.length} ${role} named ${JSON.stringify(name)} in the window`);
}

async function regionButtons(name) {
  const regions = await run.page.find('region', CAPTION);
  if (regions.length !== 1) return [];
  return run.page.find('button', name, regions[0]);
}

async function one(role, name, within, where = 'the window') {
  const found = await run.page.find(role, name, within);
  if (found.length !== 1) fail(`${found.length === 0 ? 'no' : found.length} ${role} named ${JSON.stringify(name)} in ${where}`);
  return found[0];
}

const button = async (name) => control('button', name);
const textbox = async (box) => control('textbox', BOXES[box] || fail(`no box ${box}`));

// The window shown, and (unless `drawn`: only the window the page holds, drawn by the build) the
// program up: the window no longer says it is busy.
async function windowReady(timeout = 60000, drawn = false) {
  const shown = async () => {
    const buttons = await regionButtons('Chang');
    return buttons.length === 1 && await run.page.call((b, drawn) => b.getBoundingClientRect().width > 0 &&
      (drawn || b.closest('[role=region]').getAttribute('aria-busy') !== 'true'), buttons[0], drawn);
  };
  try {
    await until(shown, timeout, 'the window');
  } catch (e) {
    const text = (await run.page.call(() => document.body && document.body.innerText).catch(() => '')) || '';
    fail(`the window did not come up in ${timeout / 1000} s; the page shows ${JSON.stringify(text.slice(0, 300))}` +
      (run.page.errors.length ? `; page errors: ${run.page.errors.join(' | ')}` : ''));
  }
}

// Puts what the page saved into the scenario's folder: finished downloads, and what the
// stand-in save dialog collected.
async function settleSaves() {
  if (!run || run.broken) return;
  if (run.save === 'download') {
    const started = await run.page.call(() => window.__sorvantaDownloads.list.slice());
    await run.page.settle(started);
    return;
  }
  const saved = await run.page.call(() => window.__sorvantaPicker.saved.splice(0));
  for (const { name, base64 } of saved) {
    fs.writeFileSync(path.join(run.options.workdir, path.basename(name)), Buffer.from(base64, 'base64'));
  }
}

async function stop() {
  if (!run) return [];
  const problems = run.earlier ? [...run.earlier] : [];
  try { await settleSaves(); } catch (e) { problems.push(`saving: ${e.message}`); }
  const { page } = run;
  try {
    const caught = await page.call(() => (window.__sorvantaErrors || []).splice(0));
    for (const error of caught) if (!page.errors.includes(error)) page.errors.push(error);
  } catch (e) { /* the page is gone: what the engine reported stands */ }
  if (page.collect) await page.collect();
  if (page.foreign.length) problems.push(`requests that are not the page's own: ${[...new Set(page.foreign)].join(', ')}`);
  if (page.errors.length && !run.broken) problems.push(`errors in the page: ${page.errors.join(' | ')}`);
  await page.close().catch(() => {});
  run = null;
  return problems;
}

// The client area: the box that holds the controls, where their coordinates count from.
async function clientBox() {
  return run.page.call((el) => {
    const r = el.offsetParent.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }, await textbox('Input'));
}

// The page: its viewport, how wide its content is, the zoom it allows, its title.
async function pageSize() {
  return run.page.call(() => ({
    width: window.innerWidth,
    height: window.innerHeight,
    scrollWidth: document.scrollingElement.scrollWidth,
    // The width that the page lays out in: the screen's, less a scroll bar where one takes room.
    clientWidth: document.documentElement.clientWidth,
    viewport: (document.querySelector('meta[name=viewport]') || {}).content || null,
    title: document.title,
  }));
}

async function windowInfo() {
  const win = await region();
  const frame = await run.page.rect(win);
  const client = await clientBox();
  // The caption is shown when the region's title bar shows exactly it.
  const titleShown = await run.page.call((el, caption) => [...el.querySelectorAll('*')].some((e) =>
    e.children.length === 0 && e.textContent === caption && e.getBoundingClientRect().width > 0), win, CAPTION);
  return { caption: titleShown ? CAPTION : null, frame, client, page: await pageSize() };
}

// Every visible control of the window, each with its place in the client area.
async function layout() {
  const client = await clientBox();
  const win = await region();
  const found = await run.page.call((el) => {
    const sets = [['label', 'label'], ['box', 'input:not([type=file]), textarea'], ['button', 'button'], ['picture', 'img']];
    const controls = [];
    for (const [kind, selector] of sets) {
      for (const e of el.querySelectorAll(selector)) {
        const r = e.getBoundingClientRect();
        const shown = r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';
        const text = kind === 'label' ? e.textContent : kind === 'button' ? e.textContent.trim() : '';
        if (shown) controls.push({ kind, text, rect: [r.x, r.y, r.width, r.height] });
      }
    }
    return controls;
  }, win);
  const controls = found.map(({ kind, text, rect }) => ({ kind, text, rect: [rect[0] - client.x, rect[1] - client.y, rect[2], rect[3]] }));
  return { controls, client: [client.width, client.height] };
}

// The window as a person sees it: every control shown, in the document's order, with its box
// on the page (scrolled in), the size of its text and, for a box, its label's text; the window's
// box; and the page's width, how wide its content is, and the zoom it allows.
async function looks() {
  const page = await pageSize();
  const seen = await run.page.call((win) => {
    // What of an element shows: the box around its lines that hold something (an engine may count
    // the empty end of the line before, where a line break starts a run of text).
    const place = (el) => {
      const lines = [...el.getClientRects()].filter((r) => r.width > 0);
      if (lines.length === 0) return [0, 0, 0, 0];
      const left = Math.min(...lines.map((r) => r.left)), top = Math.min(...lines.map((r) => r.top));
      const right = Math.max(...lines.map((r) => r.right)), bottom = Math.max(...lines.map((r) => r.bottom));
      return [left + window.scrollX, top + window.scrollY, right - left, bottom - top];
    };
    const kinds = { LABEL: 'label', INPUT: 'box', BUTTON: 'button', IMG: 'picture' };
    const controls = Array.from(win.querySelectorAll('label, input:not([type=file]), button, img')).map((el) => {
      const kind = kinds[el.tagName];
      const text = kind === 'box' ? (el.labels && el.labels.length ? el.labels[0].textContent : '')
        : kind === 'button' ? el.textContent.trim() : kind === 'label' ? el.textContent : '';
      const rect = place(el);
      return { kind, text, rect, font: parseFloat(getComputedStyle(el).fontSize), shown: rect[2] > 0 && rect[3] > 0 };
    });
    return { window: place(win), controls: controls.filter((c) => c.shown) };
  }, await region());
  return { page, ...seen };
}

async function focused() {
  const win = await region();
  const controls = [];
  for (const name of ['Input', 'Output']) controls.push([name, (await run.page.find('textbox', BOXES[name], win))[0]]);
  for (const name of ['Open', 'Chang']) controls.push([name, (await run.page.find('button', name, win))[0]]);
  for (const [name, ref] of controls) {
    if (ref && await run.page.call((el) => el === document.activeElement, ref)) return name;
  }
  return run.page.call(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return '';
    const where = el.closest('dialog') ? ' in a dialog' : '';
    return `<${el.tagName.toLowerCase()}> ${JSON.stringify((el.textContent || el.value || '').trim().slice(0, 30))}${where}`;
  });
}

async function dialog({ timeout }) {
  const until_ = Date.now() + timeout * 1000;
  let settleBy;
  for (;;) {
    if (await run.page.pickerOpen()) return { kind: 'file', caption: '', text: '', buttons: [], icon: '' };
    const shown = await run.page.dialogs();
    if (shown.length > 1) fail(`${shown.length} dialogs at once: ${JSON.stringify(shown)}`);
    // A dialog whose buttons the engine's accessibility does not show yet is given until the
    // tree limit to show them (then it is reported as it is).
    if (shown.length === 1 && shown[0].complete === false && Date.now() < Math.max(until_, settleBy ??= Date.now() + TREE_LIMIT)) {
      await sleep(25);
      continue;
    }
    if (shown.length === 1) {
      const d = shown[0];
      return { kind: 'message', caption: d.caption, text: d.text, buttons: d.buttons,
        icon: d.images.some((name) => /error/i.test(name)) ? 'error' : '', modal: d.modal, role: d.role };
    }
    if (Date.now() >= until_) return null;
    await sleep(25);
  }
}

// No dialog now, and the page has finished what it was doing: the window takes input again
// (it is inert, or aria-busy, while an action waits for the browser), and still does two
// frames later. Returns the dialog if one appears meanwhile.
async function idle({ timeout }) {
  if (run.broken) return { dialog: await dialog({ timeout: 0 }) };   // a page with no window
  const until_ = Date.now() + timeout * 1000;
  const busy = async () => run.page.call((el) => el.inert || el.closest('[inert]') !== null ||
    el.getAttribute('aria-busy') === 'true', await region());
  for (;;) {
    const shown = await dialog({ timeout: 0 });
    if (shown) return { dialog: shown };
    if (!(await busy())) {
      await ops.frames();
      const again = await dialog({ timeout: 0 });
      if (again) return { dialog: again };
      if (!(await busy())) return { dialog: null };
    }
    if (Date.now() >= until_) fail(`the window still takes no input after ${timeout} s`);
    await sleep(25);
  }
}

async function openDialog() {
  const found = await run.page.find('dialog', null);
  const shown = [];
  for (const ref of found) if (await run.page.call((el) => el.open !== false && el.getBoundingClientRect().width > 0, ref)) shown.push(ref);
  if (shown.length !== 1) fail(`${shown.length} dialogs are shown`);
  return shown[0];
}

async function press({ label }) {
  const shown = await openDialog();
  await run.page.click(await one('button', label, shown, 'the dialog'));
  await dialogClosed(shown, `pressing ${label}`);
}

// A dialog that is gone from the page is closed too (an engine may no longer know the element).
async function dialogClosed(shown, after) {
  const open = () => run.page.call((el) => el.isConnected && el.getBoundingClientRect().width > 0, shown).catch(() => false);
  await until(async () => !(await open()) || undefined, ACT_LIMIT, `the dialog closing after ${after}`);
}

async function chooseFile({ file }) {
  if (!(await run.page.pickerOpen())) fail('no file picker is open');
  // No extension filter: where the picker honours one (iOS), it greys out the saves.
  const accept = await run.page.call(() => { const i = document.querySelector('input[type=file]'); return i && i.getAttribute('accept'); });
  if (accept) fail(`the file picker filters by ${JSON.stringify(accept)}`);
  await run.page.choose(file);
}

// The person closes the browser's file picker without choosing.
async function cancelFileDialog() {
  if (!(await run.page.pickerOpen())) fail('no file picker is open');
  await run.page.cancelPicker();
}

// A drop of files from the desktop on the page, away from the window's controls: the page
// must take the drag (cancel dragover), or the browser would open the file itself.
async function drop({ files }) {
  const client = await clientBox();
  const viewport = await run.page.call(() => ({ width: innerWidth, height: innerHeight }));
  const below = client.y + client.height + 30;
  const point = below < viewport.height - 5 ? { x: viewport.width / 2, y: below } : { x: 3, y: viewport.height - 3 };
  const items = files.map((file) => ({ name: path.basename(file), base64: fs.readFileSync(file).toString('base64') }));
  const taken = await run.page.call((items, point) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of items) {
      const text = atob(base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      transfer.items.add(new File([bytes], name));
    }
    const target = document.elementFromPoint(point.x, point.y) || document.body;
    const fire = (type) => target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, composed: true,
      dataTransfer: transfer, clientX: point.x, clientY: point.y }));
    fire('dragenter');
    const over = !fire('dragover');
    if (!over) return false;
    fire('drop');
    return true;
  }, items, point);
  if (!taken) fail('the page does not take a dropped file (dragover was not cancelled): the browser would open it instead');
}

// A click where a person would click the button, whatever is above it: while a dialog or the
// file picker is open, it must reach nothing in the window.
async function clickThrough({ name }) {
  const box = await run.page.rect(await button(name));
  await run.page.clickAt(box.x + box.width / 2, box.y + box.height / 2);
}

// Where the focus is while a dialog is shown, and where Tab takes it.
async function focusInDialog({ presses }) {
  const where = [];
  for (let i = 0; i <= presses; i++) {
    if (i) await run.page.key('Tab');
    where.push(await run.page.call(() => {
      const el = document.activeElement;
      const d = el && el.closest('dialog');
      return d && d.open ? `dialog:${el.tagName.toLowerCase()}:${(el.textContent || '').trim()}` : `outside:${el ? el.tagName.toLowerCase() : ''}`;
    }));
  }
  return where;
}

// How the window is now: whether it takes input, whether it says it is busy, and how many
// windows the engine's accessibility offers a screen reader (none while it is inert: an inert
// window is out of the tree). The tree follows the DOM a moment later: what the DOM says is
// waited for there, up to TREE_LIMIT (and reported as found then).
async function windowState() {
  const state = await run.page.call((el) => ({ inert: el.inert || el.closest('[inert]') !== null,
    busy: el.getAttribute('aria-busy') }), await region());
  const offered = async () => (run.page.offered ? run.page.offered('region', CAPTION)
    : (await run.page.find('region', CAPTION)).length);
  const wanted = state.inert ? 0 : 1;
  state.offered = await until(async () => { const n = await offered(); return n === wanted ? String(n) : undefined; },
    TREE_LIMIT, '').then(Number, offered);
  return state;
}

// Holds the page's reads of a file or its writes through the save dialog ("reads", "saves")
// until release lets them go.
async function hold({ what }) {
  if (what === 'saves' && run.save !== 'picker') fail('this run saves by download, which the page does not wait for');
  await run.page.call((what) => {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    window.__sorvantaHolds[what] = { waiting: 0, released, release };
  }, what);
}

// Waits until the page is held where hold() holds it, then tells how the window is.
async function held({ what, timeout }) {
  await until(() => run.page.call((what) => window.__sorvantaHolds[what].waiting > 0, what), timeout * 1000,
    `the page coming to the held ${what}`);
  return windowState();
}

async function release({ what }) {
  await run.page.call((what) => {
    const hold = window.__sorvantaHolds[what];
    window.__sorvantaHolds[what] = null;
    hold.release();
  }, what);
}

// The page again, for the scenario's next steps: opened with `init` run before its own
// scripts and `held` held (see prepareHolds), until its window is up (with `drawn`, only the
// window the build drew).
async function reopen(init, held = [], drawn = false) {
  const { options } = run;
  const earlier = await stop();   // what the first page did wrong still fails the scenario
  await openPage(options, init, held);
  run.earlier = earlier;
  await run.page.goto(options.url);
  await windowReady(60000, drawn);
}

// The page again, its program held before it starts (see prepareHolds): what it shows then is
// the window the build drew; returns how that window is, and its elements as the page holds them.
async function startHeld() {
  await reopen([], ['start'], true);
  return { state: await windowState(), elements: await run.page.call(windowElements, await region()) };
}

// The page again, in a browser that has no `what` (a global of the window): it should come up
// all the same, by another way.
async function startWithout({ what }) {
  await reopen([[removeGlobal, what]]);
  return { missing: await run.page.call((name) => !(name in window), what) };
}

// In the page: the window's elements, each with its tag, its attributes (its style as the
// browser reads it) and its own text, in the document's order; the state that tells busy
// from free (aria-busy, inert) is left out.
function windowElements(win) {
  return [win, ...win.querySelectorAll('*')].map((el) => [el.tagName,
    ...[...el.attributes].filter((a) => !['style', 'aria-busy', 'inert'].includes(a.name)).map((a) => `${a.name}=${a.value}`).sort(),
    `style=${el.style.cssText}`, [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.data).join('')].join(' | '));
}

// The page again, in a browser that fires no `cancel` on a file input: from its first script
// on, a `cancel` on a file input reaches none of its listeners.
async function withoutCancelEvent() {
  await reopen([[swallowFileCancel, null]]);
}

// The page gets the focus back, as when the person leaves the browser's file picker.
const focusReturns = () => run.page.call(() => {
  window.dispatchEvent(new FocusEvent('blur'));
  window.dispatchEvent(new FocusEvent('focus'));
});

// The person leaves the file picker and the page gets the focus back, but the browser has not
// sent the pick yet: the picker is no longer shown (lateChoose answers it later).
async function focusBack() {
  if (!(await run.page.pickerOpen())) fail('no file picker is open');
  await run.page.leavePicker();
  run.left = true;
  await focusReturns();
}

// The focus comes back to the page first, and then the browser sends the file picked.
async function focusThenChoose({ file }) {
  if (!(await run.page.pickerOpen())) fail('no file picker is open');
  await focusReturns();
  await run.page.choose(file);
}

// A file picked in the picker that the page had already taken as closed.
async function lateChoose({ file }) {
  if (!run.left) fail('no file picker was left open');
  run.left = false;
  await run.page.chooseLeft(file);
}

// A click on the page beside the window, where nothing of the program's is.
async function clickBeside() {
  const frame = await run.page.rect(await region());
  const viewport = await run.page.call(() => ({ width: innerWidth, height: innerHeight }));
  const below = frame.y + frame.height + 10;
  const point = below < viewport.height - 2 ? { x: viewport.width / 2, y: below } : { x: 2, y: viewport.height - 2 };
  await run.page.clickAt(point.x, point.y);
}

const ops = {
  launch,
  start,
  stop,
  windowInfo,
  startBroken,
  layout,
  focused,
  dialog,
  idle,
  press,
  chooseFile,
  cancelFileDialog,
  drop,
  clickThrough,
  hold,
  held,
  release,
  windowState,
  withoutCancelEvent,
  startHeld,
  startWithout,
  async windowElements() { return run.page.call(windowElements, await region()); },
  looks,
  // The screen (the page's viewport) made that size, as a phone turned or a window resized does.
  async resize({ width, height }) {
    await run.page.resize(width, height);
    await ops.frames();
  },
  // A tap with a finger on the window's button, or on a button of the message box shown.
  async tap({ name }) { await run.page.tap(await button(name)); },
  async tapInDialog({ label }) {
    const shown = await openDialog();
    const target = await one('button', label, shown, 'the dialog');
    const box = await run.page.rect(target);
    await run.page.tap(target);
    await dialogClosed(shown, `a tap on ${label}`);
    return { width: box.width, height: box.height };
  },
  // What the page's status line says now, and as what.
  async statusLine() {
    return run.page.call(() => {
      const status = document.getElementById('sv-status');
      const shown = status && status.getClientRects().length > 0;
      return { text: shown ? status.textContent : null, role: status && status.getAttribute('role') };
    });
  },
  focusBack,
  focusThenChoose,
  lateChoose,
  clickBeside,
  async throwInPage({ message }) {
    const errors = () => run.page.call(() => window.__sorvantaErrors.length).then((n) => n + run.page.errors.length);
    const before = await errors();
    // Thrown by the driver's own script: the page's policy runs no inline script but the page's own.
    // (WebKit, which would take it as "Script error.", skips the scenario.)
    await run.page.call((message) => { setTimeout(() => { throw new Error(message); }, 0); }, message);
    // Reported by the page's listener, and by the browser too where its driver tells of errors.
    const told = () => run.page.errors.some((e) => e.includes(message));
    await until(async () => ((await errors()) > before && (!run.page.reportsErrors || told())) || undefined, 20000,
      'the error thrown in the page, reported');
    run.page.errors.splice(0, run.page.errors.length, ...run.page.errors.filter((e) => !e.includes(message)));
    await run.page.call((message) => {
      const kept = window.__sorvantaErrors.filter((e) => !e.includes(message));
      window.__sorvantaErrors.splice(0, window.__sorvantaErrors.length, ...kept);
    }, message);
  },
  focusInDialog,
  async click({ name }) { await run.page.click(await button(name)); },
  async setText({ box, text }) {
    await run.page.click(await textbox(box));
    await run.page.key('SelectAll');
    if (text) await run.page.type(text); else await run.page.key('Delete');
  },
  async getText({ box }) { return run.page.call((el) => el.value, await textbox(box)); },
  async pressKey({ key }) { await run.page.key(KEYS[key] || fail(`no key ${key}`)); },
  async screenshot({ file, what }) { await run.page.screenshot(file, what === 'page' ? null : await region()); },
  // The window's picture control (a decorative image, with no role of its own to find it by).
  async picture({ file }) {
    const picture = await run.page.element((win) => win.querySelector('img'), await region());
    if (!picture) fail('the window shows no picture');
    await run.page.screenshot(file, picture);
  },
  async pickerMode({ mode }) {
    if (run.save !== 'picker') fail('this run saves by download; there is no save dialog');
    await run.page.call((mode) => { window.__sorvantaPicker.mode = mode; }, mode);
  },
  async reads() { return run.page.call(() => ({ ...window.__sorvantaReads })); },
  // What the page handed to the browser for saving since the start: the names offered to the
  // save dialog, or the downloads' names.
  async saves() {
    const offered = run.save === 'picker' ? await run.page.call(() => window.__sorvantaPicker.offered.slice()) : [];
    if (run.page.collect) await run.page.collect();
    return { offered, downloads: run.page.downloads.slice(), choosers: run.page.pickers };
  },
  async serviceWorker() {
    return run.page.call(async () => {
      if (!('serviceWorker' in navigator)) return { supported: false };
      const registration = await Promise.race([navigator.serviceWorker.ready, new Promise((r) => setTimeout(r, 10000))]);
      if (!registration) return { supported: true, ready: false };
      if (!navigator.serviceWorker.controller) {
        await Promise.race([new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true })),
          new Promise((r) => setTimeout(r, 10000))]);
      }
      return { supported: true, ready: true, script: registration.active && registration.active.scriptURL,
        controlled: Boolean(navigator.serviceWorker.controller) };
    });
  },
  async reload() {
    await run.page.reload();
    await windowReady();
  },
  // Two frames: what the page does in answer to input it has taken is done by then.
  async frames() {
    await run.page.call(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  },
  async running() { return Boolean(run); },
  async close() {
    await stop();
    if (engine) await within(engine.close(), 20000, 'the browser closing').catch(() => {});
    engine = null;
    process.exit(0);
  },
};

async function serve() {
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim()) continue;
    const { id, op, args } = JSON.parse(line);
    let answer;
    try {
      if (!ops[op]) fail(`unknown request ${op}`);
      if (op !== 'launch' && op !== 'start' && op !== 'close' && op !== 'stop' && !run) fail('no page is open');
      // (start stops the run before it, and says what that run left unsaved.)
      if (run && op !== 'stop' && op !== 'close' && op !== 'start') await settleSaves();
      const value = await ops[op](args || {});
      if (run && op !== 'stop' && op !== 'close') await settleSaves();
      answer = { id, ok: true, value: value === undefined ? null : value };
    } catch (e) {
      const message = String(e && e.message || e);
      answer = { id, ok: false, error: message.split('\n')[0] + (message.includes('\n') ? ` (${message.split('\n').slice(1, 4).join(' ').trim()})` : '') };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
  if (engine) await engine.close();
}

serve().catch((e) => { process.stderr.write(`driver.js: ${e.stack}\n`); process.exit(1); });
