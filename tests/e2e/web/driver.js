#!/usr/bin/env node
// The browser program driven in Debian's Chromium as a person would: things are found the way a
// screen reader finds them (role and accessible name, from the browser's own accessibility tree),
// and acted on by clicks and keys.
//
// web_driver.py runs this as a child and sends one request per line on stdin,
//   {"id": 1, "op": "click", "args": {"name": "Open"}}
// and reads one answer per line on stdout: {"id": 1, "ok": true, "value": ...} or
// {"id": 1, "ok": false, "error": "what was expected and what was found"}.
'use strict';

const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { chromium } = require('playwright-core');

// The window's caption, which names the version: web_driver.py gives it at launch.
let CAPTION = null;
const BOXES = { Input: 'Input:', Output: 'Output:' };
const KEYS = { tab: 'Tab', 'shift+tab': 'Shift+Tab', enter: 'Enter', space: ' ', escape: 'Escape' };

// How long a click or a key may wait for its element to take it (visible, still, not covered):
// long, for a machine that is busy with other work.
const ACT_LIMIT = 30000;

let browser = null;
let run = null;   // the scenario now running: its context, page and what the page did

// Installed before any script of the page runs. In "download" runs the save dialog is taken
// away, as in Firefox and Safari. In "picker" runs a stand-in plays the system's save dialog:
// like the real one it wants a user gesture, it records the name it was offered, and the
// writable it returns collects the bytes, which the driver then puts in the scenario's folder.
function prepareSaving(mode) {
  if (mode === 'download') {
    delete window.showSaveFilePicker;
    // Counts the downloads the page starts, so that the driver knows how many to wait for:
    // the browser tells of one a moment after the page has moved on.
    const started = { count: 0 };
    Object.defineProperty(window, '__sorvantaDownloads', { value: started });
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.hasAttribute('download')) started.count += 1;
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

// Installed before any script of the page runs: how many bytes the page reads at most from a
// file (a Blob) in one go, whichever way it reads.
function watchReads() {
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
}

// Installed before any script of the page runs: where the driver can hold the page back, to see
// it while it waits for the browser. `pass(what)` is immediate unless the driver holds `what`
// ("reads": a file's bytes; "saves": a write through the save dialog), and then ends when the
// driver lets go.
function prepareHolds() {
  const holds = {
    pass(what) {
      const hold = holds[what];
      if (!hold) return Promise.resolve();
      hold.waiting += 1;
      return hold.released;
    },
  };
  Object.defineProperty(window, '__sorvantaHolds', { value: holds });
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function (...args) { return holds.pass('reads').then(() => read.apply(this, args)); };
}

function fail(message) { throw new Error(message); }

async function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// Which requests are the page's own: the single file itself when opened from disk, anything of
// the local server's origin, and what the page makes in memory (data: and blob: of its origin).
function ownRequest(url, page) {
  if (url.startsWith('data:')) return true;
  if (page.startsWith('file:')) return url === page || url.startsWith('blob:null/') || url.startsWith('blob:file:');
  const origin = new URL(page).origin;
  return url.startsWith(origin + '/') || url.startsWith('blob:' + origin + '/');
}

async function launch({ executable, caption }) {
  CAPTION = caption;
  if (!fs.existsSync(executable)) fail(`no browser at ${executable} (Debian's package "chromium")`);
  browser = await chromium.launch({
    executablePath: executable,
    headless: true,
    // Nothing of the browser's own leaves the machine either: any host but the test server's
    // fails to resolve, and the background services stay off.
    args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-features=Translate,MediaRouter'],
  });
  return browser.version();
}

async function start({ url, workdir, width, height, phone, save }) {
  if (run) await stop();
  await openPage({ url, workdir, width, height, phone, save });
  await run.page.goto(url);
  await windowReady(run.page);
  return { secure: await run.page.evaluate(() => window.isSecureContext) };
}

// A new browser context and page for the scenario, every request and event of it watched.
async function openPage(options, { serviceWorkers = 'allow' } = {}) {
  const { url, workdir, width, height, phone, save } = options;
  const context = await browser.newContext({
    viewport: { width, height },
    isMobile: phone,
    hasTouch: phone,
    deviceScaleFactor: phone ? 2 : 1,
    acceptDownloads: true,
    locale: 'en-US',
    serviceWorkers,
  });
  await context.addInitScript(prepareSaving, save);
  await context.addInitScript(watchReads);
  await context.addInitScript(prepareHolds);
  run = { context, options, url, workdir, save, foreign: [], errors: [], console: [], downloads: [], pending: [],
    chooser: null, choosers: 0, savedNames: [], cdp: null, broken: false, earlier: null };
  context.on('request', (request) => {
    if (!ownRequest(request.url(), url)) run.foreign.push(request.url());
  });
  const page = await context.newPage();
  run.page = page;
  page.on('pageerror', (error) => run.errors.push(String(error && error.stack || error)));
  page.on('console', (message) => { if (message.type() === 'error') run.console.push(message.text()); });
  page.on('filechooser', (chooser) => { run.chooser = chooser; run.choosers += 1; });
  page.on('download', (download) => {
    const name = download.suggestedFilename();
    run.downloads.push(name);
    run.pending.push(download.saveAs(path.join(workdir, name)).then(() => run.savedNames.push(name)));
  });
}

// The page again, in a new context of a browser that cannot run it ("no-wasm": WebAssembly is
// missing; "no-script": the server fails the program's script, with no service worker to keep
// it; "no-window": the page cannot make the program's window, so that the program fails at
// its start): what the page then shows as an alert, and whether a window came up. The failures
// that it reports in its console and as page errors are expected here.
async function startBroken({ how }) {
  const { options } = run;
  const earlier = await stop();   // what the first page did wrong still fails the scenario
  await openPage(options, { serviceWorkers: 'block' });
  run.broken = true;
  run.earlier = earlier;
  const page = run.page;
  if (how === 'no-wasm') await page.addInitScript(() => { delete window.WebAssembly; });
  else if (how === 'no-script') await page.route(/\/sorvanta\.js$/, (route) => route.fulfill({ status: 404, body: '' }));
  else if (how === 'no-window') {
    await page.addInitScript(() => {
      const make = Document.prototype.createElement;
      Document.prototype.createElement = function (tag, ...rest) {
        if (String(tag).toLowerCase() === 'section') throw new DOMException('no window can be made here', 'NotSupportedError');
        return make.call(this, tag, ...rest);
      };
    });
  }
  else fail(`no way ${how} to break the page`);
  await page.goto(options.url);
  const alert = page.getByRole('alert');
  const text = await alert.waitFor({ timeout: ACT_LIMIT }).then(() => alert.innerText(), () => null);
  const window_ = await region().getByRole('button', { name: 'Chang', exact: true }).isVisible();
  run.errors = [];
  run.console = [];
  return { alert: text, window: window_ };
}

async function windowReady(page, timeout = 20000) {
  const region = page.getByRole('region', { name: CAPTION, exact: true });
  try {
    await region.getByRole('button', { name: 'Chang', exact: true }).waitFor({ state: 'visible', timeout });
  } catch (e) {
    const text = (await page.evaluate(() => document.body && document.body.innerText).catch(() => '')) || '';
    fail(`the window did not come up in ${timeout / 1000} s; the page shows ${JSON.stringify(text.slice(0, 300))}` +
      (run && run.errors.length ? `; page errors: ${run.errors.join(' | ')}` : ''));
  }
}

// Puts what the page saved into the scenario's folder: finished downloads, and what the
// stand-in save dialog collected.
async function settleSaves() {
  if (!run) return;
  if (run.save === 'download') {
    const started = await run.page.evaluate(() => window.__sorvantaDownloads.count);
    const until = Date.now() + 10000;
    while (run.downloads.length < started) {
      if (Date.now() > until) fail(`the page started ${started} downloads, the browser reported ${run.downloads.length}`);
      await sleep(20);
    }
  }
  const pending = run.pending.splice(0);
  let late;
  const limit = new Promise((resolve, reject) => {
    late = setTimeout(() => reject(new Error(`the browser did not finish the downloads ${JSON.stringify(run.downloads)} in 20 s`)), 20000);
  });
  try { await Promise.race([Promise.all(pending), limit]); } finally { clearTimeout(late); }
  if (run.save !== 'picker') return;
  const saved = await run.page.evaluate(() => window.__sorvantaPicker.saved.splice(0));
  for (const { name, base64 } of saved) {
    fs.writeFileSync(path.join(run.workdir, path.basename(name)), Buffer.from(base64, 'base64'));
    run.savedNames.push(name);
  }
}

async function stop() {
  if (!run) return [];
  const problems = run.earlier ? [...run.earlier] : [];
  try { await settleSaves(); } catch (e) { problems.push(`saving: ${e.message}`); }
  if (run.foreign.length) problems.push(`requests that are not the page's own: ${[...new Set(run.foreign)].join(', ')}`);
  if (run.errors.length) problems.push(`errors in the page: ${run.errors.join(' | ')}`);
  if (run.cdp) await run.cdp.detach().catch(() => {});
  await run.context.close().catch(() => {});
  run = null;
  return problems;
}

const region = () => run.page.getByRole('region', { name: CAPTION, exact: true });
const button = (name) => region().getByRole('button', { name, exact: true });
const textbox = (box) => region().getByRole('textbox', { name: BOXES[box] || fail(`no box ${box}`), exact: true });

// The client area: the box that holds the controls, where their coordinates count from.
async function clientBox() {
  return textbox('Input').evaluate((el) => {
    const r = el.offsetParent.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

async function windowInfo() {
  const page = run.page;
  const frame = await region().boundingBox();
  const client = await clientBox();
  const titleShown = await region().getByText(CAPTION, { exact: true }).isVisible();
  const page_ = await page.evaluate(() => ({
    width: window.innerWidth,
    height: window.innerHeight,
    scrollWidth: document.scrollingElement.scrollWidth,
    viewport: (document.querySelector('meta[name=viewport]') || {}).content || null,
    title: document.title,
  }));
  return { caption: titleShown ? CAPTION : null, frame, client, page: page_ };
}

// Every visible control of the window, each with its place in the client area.
async function layout() {
  const client = await clientBox();
  const sets = [
    ['label', region().locator('label')],
    ['box', region().getByRole('textbox')],
    ['button', region().getByRole('button')],
    ['picture', region().getByRole('img')],
  ];
  const controls = [];
  for (const [kind, locator] of sets) {
    const found = await locator.evaluateAll((els, kind) => els.map((el) => {
      const r = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      const shown = r.width > 0 && r.height > 0 && style.visibility !== 'hidden';
      const text = kind === 'label' ? el.textContent : kind === 'button' ? el.textContent.trim() : '';
      return { shown, text, rect: [r.x, r.y, r.width, r.height] };
    }), kind);
    for (const { shown, text, rect } of found) {
      if (shown) controls.push({ kind, text, rect: [rect[0] - client.x, rect[1] - client.y, rect[2], rect[3]] });
    }
  }
  return { controls, client: [client.width, client.height] };
}

// The window as a person sees it: every control shown, in the document's order, with its box
// on the page (scrolled in), the size of its text and, for a box, its label's text; the window's
// box; and the page's width, how wide its content is, and the zoom it allows.
async function looks() {
  const page = await run.page.evaluate(() => ({
    width: window.innerWidth,
    height: window.innerHeight,
    scrollWidth: document.scrollingElement.scrollWidth,
    viewport: (document.querySelector('meta[name=viewport]') || {}).content || null,
  }));
  const seen = await region().evaluate((win) => {
    const place = (el) => {
      const r = el.getBoundingClientRect();
      return [r.x + window.scrollX, r.y + window.scrollY, r.width, r.height];
    };
    const kinds = { LABEL: 'label', INPUT: 'box', BUTTON: 'button', IMG: 'picture' };
    const controls = Array.from(win.querySelectorAll('label, input, button, img')).map((el) => {
      const kind = kinds[el.tagName];
      const text = kind === 'box' ? (el.labels && el.labels.length ? el.labels[0].textContent : '')
        : kind === 'button' ? el.textContent.trim() : kind === 'label' ? el.textContent : '';
      const rect = place(el);
      return { kind, text, rect, font: parseFloat(getComputedStyle(el).fontSize), shown: rect[2] > 0 && rect[3] > 0 };
    });
    return { window: place(win), controls: controls.filter((c) => c.shown) };
  });
  return { page, ...seen };
}

async function focused() {
  for (const name of ['Input', 'Output']) {
    if (await textbox(name).evaluate((el) => el === document.activeElement).catch(() => false)) return name;
  }
  for (const name of ['Open', 'Chang']) {
    if (await button(name).evaluate((el) => el === document.activeElement).catch(() => false)) return name;
  }
  return run.page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return '';
    const where = el.closest('dialog') ? ' in a dialog' : '';
    return `<${el.tagName.toLowerCase()}> ${JSON.stringify((el.textContent || el.value || '').trim().slice(0, 30))}${where}`;
  });
}

// The dialogs that a screen reader would announce now, from the browser's accessibility tree.
// One session serves the whole scenario: a session attached and detached for every look (many
// a second) now and then left the page answering nothing more after a drop.
async function shownDialogs() {
  if (!run.cdp) run.cdp = await run.context.newCDPSession(run.page);
  const cdp = run.cdp;
  const { result } = await cdp.send('Runtime.evaluate', { expression: 'document', objectGroup: 'looks' });
  try {
    const found = [];
    for (const role of ['dialog', 'alertdialog']) {
      const { nodes } = await cdp.send('Accessibility.queryAXTree', { objectId: result.objectId, role });
      for (const node of nodes) {
        if (node.ignored) continue;
        const property = (name) => (node.properties || []).find((p) => p.name === name);
        const inside = async (role) => (await cdp.send('Accessibility.queryAXTree', { backendNodeId: node.backendDOMNodeId, role }))
          .nodes.filter((n) => !n.ignored).map((n) => (n.name && n.name.value) || '');
        found.push({
          role,
          caption: (node.name && node.name.value) || '',
          text: (node.description && node.description.value) || '',
          modal: Boolean(property('modal') && property('modal').value.value),
          buttons: await inside('button'),
          images: await inside('image').then(async (a) => a.concat(await inside('img'))),
        });
      }
    }
    return found;
  } finally {
    await cdp.send('Runtime.releaseObjectGroup', { objectGroup: 'looks' }).catch(() => {});
  }
}

async function dialog({ timeout }) {
  const until = Date.now() + timeout * 1000;
  for (;;) {
    if (run.chooser) return { kind: 'file', caption: '', text: '', buttons: [], icon: '' };
    const shown = await shownDialogs();
    if (shown.length > 1) fail(`${shown.length} dialogs at once: ${JSON.stringify(shown)}`);
    if (shown.length === 1) {
      const d = shown[0];
      return { kind: 'message', caption: d.caption, text: d.text, buttons: d.buttons,
        icon: d.images.some((name) => /error/i.test(name)) ? 'error' : '', modal: d.modal, role: d.role };
    }
    if (Date.now() >= until) return null;
    await sleep(25);
  }
}

// No dialog now, and the page has finished what it was doing: the window takes input again
// (it is inert, or aria-busy, while an action waits for the browser), and still does two
// frames later. Returns the dialog if one appears meanwhile.
async function idle({ timeout }) {
  if (run.broken) return { dialog: await dialog({ timeout: 0 }) };   // a page with no window
  const until = Date.now() + timeout * 1000;
  const busy = () => region().evaluate((el) => el.inert || el.closest('[inert]') !== null ||
    el.getAttribute('aria-busy') === 'true');
  for (;;) {
    const shown = await dialog({ timeout: 0 });
    if (shown) return { dialog: shown };
    if (!(await busy())) {
      await ops.frames();
      const again = await dialog({ timeout: 0 });
      if (again) return { dialog: again };
      if (!(await busy())) return { dialog: null };
    }
    if (Date.now() >= until) fail(`the window still takes no input after ${timeout} s`);
    await sleep(25);
  }
}

async function press({ label }) {
  const shown = run.page.getByRole('dialog');
  await shown.getByRole('button', { name: label, exact: true }).click();
  await shown.waitFor({ state: 'hidden', timeout: ACT_LIMIT })
    .catch(() => fail(`the dialog is still shown after pressing ${label}`));
}

async function chooseFile({ file }) {
  if (!run.chooser) fail('no file picker is open');
  const chooser = run.chooser;
  run.chooser = null;
  // No extension filter: where the picker honours one (iOS), it greys out the saves.
  const accept = await chooser.element().getAttribute('accept');
  if (accept) fail(`the file picker filters by ${JSON.stringify(accept)}`);
  await chooser.setFiles(file);
}

// What the browser does when the person closes its file picker without choosing.
async function cancelFileDialog() {
  if (!run.chooser) fail('no file picker is open');
  const chooser = run.chooser;
  run.chooser = null;
  await chooser.element().dispatchEvent('cancel');
}

// A drop of files from the desktop on the page, away from the window's controls: the page
// must take the drag (cancel dragover), or the browser would open the file itself.
async function drop({ files }) {
  const client = await clientBox();
  const viewport = run.page.viewportSize();
  const below = client.y + client.height + 30;
  const point = below < viewport.height - 5 ? { x: viewport.width / 2, y: below } : { x: 3, y: viewport.height - 3 };
  const items = files.map((file) => ({ name: path.basename(file), base64: fs.readFileSync(file).toString('base64') }));
  const taken = await run.page.evaluate(({ items, point }) => {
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
  }, { items, point });
  if (!taken) fail('the page does not take a dropped file (dragover was not cancelled): the browser would open it instead');
}

// A click where a person would click the button, whatever is above it: while a dialog or the
// file picker is open, it must reach nothing in the window.
async function clickThrough({ name }) {
  const box = await button(name).boundingBox();
  await run.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// Where the focus is while a dialog is shown, and where Tab takes it.
async function focusInDialog({ presses }) {
  const where = [];
  for (let i = 0; i <= presses; i++) {
    if (i) await run.page.keyboard.press('Tab');
    where.push(await run.page.evaluate(() => {
      const el = document.activeElement;
      const d = el && el.closest('dialog');
      return d && d.open ? `dialog:${el.tagName.toLowerCase()}:${(el.textContent || '').trim()}` : `outside:${el ? el.tagName.toLowerCase() : ''}`;
    }));
  }
  return where;
}

// How the window is now: whether it takes input, whether it says it is busy, and what a screen
// reader is told of it (its nodes in the accessibility tree: none, or ignored, while it is inert).
async function windowState() {
  const state = await region().evaluate((el) => ({ inert: el.inert || el.closest('[inert]') !== null,
    busy: el.getAttribute('aria-busy') }));
  if (!run.cdp) run.cdp = await run.context.newCDPSession(run.page);
  const { result } = await run.cdp.send('Runtime.evaluate', { expression: 'document', objectGroup: 'looks' });
  try {
    const { nodes } = await run.cdp.send('Accessibility.queryAXTree', { objectId: result.objectId, role: 'region' });
    state.told = nodes.filter((n) => n.name && n.name.value === CAPTION).map((n) => ({
      ignored: Boolean(n.ignored),
      busy: Boolean((n.properties || []).some((p) => p.name === 'busy' && p.value.value)),
    }));
  } finally {
    await run.cdp.send('Runtime.releaseObjectGroup', { objectGroup: 'looks' }).catch(() => {});
  }
  return state;
}

// Holds the page's reads of a file or its writes through the save dialog ("reads", "saves")
// until release lets them go.
async function hold({ what }) {
  if (what === 'saves' && run.save !== 'picker') fail('this run saves by download, which the page does not wait for');
  await run.page.evaluate((what) => {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    window.__sorvantaHolds[what] = { waiting: 0, released, release };
  }, what);
}

// Waits until the page is held where hold() holds it, then tells how the window is.
async function held({ what, timeout }) {
  const until = Date.now() + timeout * 1000;
  while (!(await run.page.evaluate((what) => window.__sorvantaHolds[what].waiting, what))) {
    if (Date.now() > until) fail(`the page did not come to the held ${what} in ${timeout} s`);
    await sleep(25);
  }
  return windowState();
}

// The page again, in a browser that fires no `cancel` on a file input (Safari before 16.4, older
// Firefox): from its first script on, a `cancel` on a file input reaches none of its listeners.
async function withoutCancelEvent() {
  await run.page.addInitScript(() => {
    window.addEventListener('cancel', (event) => {
      if (event.target instanceof HTMLInputElement && event.target.type === 'file') event.stopImmediatePropagation();
    }, true);
  });
  await run.page.reload();
  await windowReady(run.page);
}

// What the browser does when the person leaves its file picker: the page gets the focus back.
// A browser may do so before it sends the picked file (see focusThenChoose); the picker the
// driver held is then the one that lateChoose answers.
async function focusBack() {
  if (!run.chooser) fail('no file picker is open');
  run.left = run.chooser;
  run.chooser = null;
  await run.page.evaluate(() => {
    window.dispatchEvent(new FocusEvent('blur'));
    window.dispatchEvent(new FocusEvent('focus'));
  });
}

// The focus comes back to the page, and in the browser's next task the file picked: the
// input's files set and its `input` and `change` sent, as a browser does.
async function focusThenChoose({ file }) {
  if (!run.chooser) fail('no file picker is open');
  const input = run.chooser.element();
  run.chooser = null;
  const base64 = fs.readFileSync(file).toString('base64');
  await input.evaluate((input, { name, base64 }) => {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    window.dispatchEvent(new FocusEvent('blur'));
    window.dispatchEvent(new FocusEvent('focus'));
    setTimeout(() => {
      input.files = transfer.files;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, 0);
  }, { name: path.basename(file), base64 });
}

// A file picked in a picker that the page had already taken as closed.
async function lateChoose({ file }) {
  if (!run.left) fail('no file picker was left open');
  const chooser = run.left;
  run.left = null;
  await chooser.setFiles(file);
}

// A click on the page beside the window, where nothing of the program's is.
async function clickBeside() {
  const frame = await region().boundingBox();
  const viewport = run.page.viewportSize();
  const below = frame.y + frame.height + 10;
  const point = below < viewport.height - 2 ? { x: viewport.width / 2, y: below } : { x: 2, y: viewport.height - 2 };
  await run.page.mouse.click(point.x, point.y);
}

async function release({ what }) {
  await run.page.evaluate((what) => {
    const hold = window.__sorvantaHolds[what];
    window.__sorvantaHolds[what] = null;
    hold.release();
  }, what);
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
  looks,
  // The screen (the page's viewport) made that size, as a phone turned or a window resized does.
  async resize({ width, height }) {
    await run.page.setViewportSize({ width, height });
    await ops.frames();
  },
  // A tap with a finger on the window's button, or on a button of the message box shown.
  async tap({ name }) { await button(name).tap({ timeout: ACT_LIMIT }); },
  async tapInDialog({ label }) {
    const shown = run.page.getByRole('dialog');
    const target = shown.getByRole('button', { name: label, exact: true });
    const box = await target.boundingBox();
    await target.tap({ timeout: ACT_LIMIT });
    await shown.waitFor({ state: 'hidden', timeout: ACT_LIMIT })
      .catch(() => fail(`the dialog is still shown after a tap on ${label}`));
    return { width: box.width, height: box.height };
  },
  // What the page's status line says now, and as what.
  async statusLine() {
    return run.page.evaluate(() => {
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
    const before = run.errors.length;
    await run.page.evaluate((message) => { setTimeout(() => { throw new Error(message); }, 0); }, message);
    const until = Date.now() + 5000;
    while (run.errors.length === before) {
      if (Date.now() > until) fail('the page reported no error');
      await sleep(20);
    }
    run.errors = run.errors.filter((e) => !e.includes(message));
  },
  focusInDialog,
  async click({ name }) { await button(name).click({ timeout: ACT_LIMIT }); },
  async setText({ box, text }) {
    await textbox(box).click();
    await run.page.keyboard.press('ControlOrMeta+A');
    if (text) await run.page.keyboard.type(text); else await run.page.keyboard.press('Delete');
  },
  async getText({ box }) { return textbox(box).inputValue(); },
  async pressKey({ key }) { await run.page.keyboard.press(KEYS[key] || fail(`no key ${key}`)); },
  async screenshot({ file, what }) {
    if (what === 'page') await run.page.screenshot({ path: file, fullPage: true });
    else await region().screenshot({ path: file });
  },
  async picture({ file }) { await region().getByRole('img').screenshot({ path: file }); },
  async pickerMode({ mode }) {
    if (run.save !== 'picker') fail('this run saves by download; there is no save dialog');
    await run.page.evaluate((mode) => { window.__sorvantaPicker.mode = mode; }, mode);
  },
  // What the page handed to the browser for saving since the start: the names offered to the
  // save dialog, or the downloads' names.
  async reads() { return run.page.evaluate(() => ({ ...window.__sorvantaReads })); },
  async saves() {
    const offered = run.save === 'picker' ? await run.page.evaluate(() => window.__sorvantaPicker.offered.slice()) : [];
    return { offered, downloads: run.downloads.slice(), choosers: run.choosers };
  },
  async serviceWorker() {
    return run.page.evaluate(async () => {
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
    await windowReady(run.page);
  },
  // Two frames: what the page does in answer to input it has taken is done by then.
  async frames() {
    await run.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  },
  async running() { return Boolean(run && !run.page.isClosed()); },
  async close() { await stop(); if (browser) await browser.close(); browser = null; process.exit(0); },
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
      if (run && op !== 'stop' && op !== 'close') await settleSaves();
      const value = await ops[op](args || {});
      if (run && op !== 'stop' && op !== 'close') await settleSaves();
      answer = { id, ok: true, value: value === undefined ? null : value };
    } catch (e) {
      answer = { id, ok: false, error: e.message.split('\n')[0] + (e.message.includes('\n') ? ` (${e.message.split('\n').slice(1, 4).join(' ').trim()})` : '') };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
  if (browser) await browser.close();
}

serve().catch((e) => { process.stderr.write(`driver.js: ${e.stack}\n`); process.exit(1); });
