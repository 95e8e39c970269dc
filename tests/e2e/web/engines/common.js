// What the three engines' adapters share: waits that wait for something, and the looks at
// the page that are plain DOM (run in the page by each engine's own way of running a function).
//
// Each adapter (chromium.js, firefox.js, webkit.js) exports launch({executable, scratch, phone}),
// which gives {version, open(options), close()}; open({url, workdir, width, height, phone, init})
// gives a page, whose references to elements (refs) are the adapter's own:
//   goto(url), reload()          navigate; `init` ([function, argument] pairs) runs before the
//                                page's own scripts, or right after its load where it cannot
//   call(fn, ...args)            fn run in the page (args: JSON values or refs), its JSON result
//   element(fn, ...args)         the element that fn returns, as a ref (or null)
//   find(role, name, root)       refs by role and accessible name (name null: any), from the
//                                engine's accessibility, inside root (a ref) or the whole page
//   rect(ref), click(ref), tap(ref), clickAt(x, y), key(name), type(text)
//   screenshot(file, ref|null)   an element, or the whole page (scrolled parts too where it can)
//   resize(width, height)        the viewport made that size, as a window resized or a phone turned
//   dialogs()                    the dialogs shown: {role, caption, text, modal, buttons, images}
//   pickerOpen(), choose(file), cancelPicker()    the browser's file picker
//   leavePicker(), chooseLeft(file)   the picker set aside as one the person has left (no longer
//                                open), and answered later all the same
//   offered(role, name)          how many such nodes the engine's accessibility offers a screen
//                                reader (optional: find's count where find already asks it)
//   settle(list)                 the page's downloads ({name, size}) written into workdir
//   downloads, pickers, foreign, errors           what the browser told of; collect() (optional)
//                                                 gathers what it does not tell of by itself
//   close()
'use strict';

const fs = require('fs');
const path = require('path');

function fail(message) { throw new Error(message); }

async function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// Waits until test() gives something other than undefined/false, looking every `every` ms;
// fails after `limit` ms naming what never came.
async function until(test, limit, what, every = 25) {
  const end = Date.now() + limit;
  for (;;) {
    const value = await test();
    if (value !== undefined && value !== false && value !== null) return value;
    if (Date.now() > end) fail(`${what} did not come in ${Math.round(limit / 1000)} s`);
    await sleep(every);
  }
}

// A promise that fails with `what` after `limit` ms, unless it settles first.
async function within(promise, limit, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not come in ${Math.round(limit / 1000)} s`)), limit);
  });
  try { return await Promise.race([promise, late]); } finally { clearTimeout(timer); }
}

// Which requests are the page's own: the single file itself when opened from disk, anything of
// the local server's origin, and what the page makes in memory (data: and blob: of its origin).
function ownRequest(url, page) {
  if (url.startsWith('data:') || url === 'about:blank') return true;
  if (page.startsWith('file:')) return url === page || url.startsWith('blob:null/') || url.startsWith('blob:file:');
  const origin = new URL(page).origin;
  return url.startsWith(origin + '/') || url.startsWith('blob:' + origin + '/');
}

// In the page: the open dialogs as the DOM and ARIA describe them (the candidates that each
// engine then confirms through its own accessibility), each with a mark to find it again.
function domDialogs() {
  const text = (ids) => (ids || '').split(/\s+/).filter(Boolean)
    .map((id) => { const el = document.getElementById(id); return el ? el.textContent.trim() : ''; }).join(' ');
  const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; };
  const found = [];
  for (const el of document.querySelectorAll('dialog[open], [role=dialog], [role=alertdialog]')) {
    if (!shown(el) || el.closest('[inert]') || el.closest('[aria-hidden=true]')) continue;
    const role = el.getAttribute('role') || 'dialog';
    const caption = el.getAttribute('aria-labelledby') ? text(el.getAttribute('aria-labelledby')) : (el.getAttribute('aria-label') || '');
    found.push({
      role,
      caption,
      text: el.getAttribute('aria-describedby') ? text(el.getAttribute('aria-describedby')) : '',
      modal: el.matches(':modal') || el.getAttribute('aria-modal') === 'true',
      buttons: [...el.querySelectorAll('button, [role=button]')].filter(shown).map((b) => b.textContent.trim()),
      images: [...el.querySelectorAll('img, [role=img]')].map((i) => i.getAttribute('aria-label') || i.getAttribute('alt') || ''),
    });
  }
  return found;
}

// The DOM's dialogs, each as the engine's accessibility finds it (page.find): its role and caption
// (accessible name), and inside it the buttons and pictures by name; `complete` is whether the
// engine shows all that the DOM has (its tree may not have caught up yet). The text (the
// accessible description) is read from what aria-describedby names.
async function confirmDialogs(page, candidates) {
  const confirmed = [];
  for (const d of candidates) {
    const found = await page.find(d.role, d.caption, null);
    if (found.length === 0) continue;
    const buttons = [];
    for (const name of d.buttons) if ((await page.find('button', name, found[0])).length) buttons.push(name);
    const images = [];
    for (const name of d.images) if (name && (await page.find('img', name, found[0])).length) images.push(name);
    confirmed.push({ ...d, buttons, images, complete: buttons.length === d.buttons.length && images.length === d.images.filter(Boolean).length });
  }
  return confirmed;
}

// A download folder of the run's own, emptied; what lands there is moved to the scenario's folder.
function freshFolder(folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

// Moves a finished download to the scenario's folder under the name the page gave it.
function moveInto(from, workdir, name) {
  const target = path.join(workdir, path.basename(name));
  fs.copyFileSync(from, target);
  fs.rmSync(from, { force: true });
  return target;
}

// Downloads of a browser that tells of none: each of those the page started (`list`, past the
// names already in `moved`) is taken from the download folder once the file of its name holds
// the page's whole blob (its size) and `writing(file)` is false, then moved into workdir.
async function settleFromFolder(list, moved, downloads, workdir, writing = () => false) {
  for (const { name, size } of list.slice(moved.length)) {
    const file = path.join(downloads, path.basename(name));
    const have = () => { try { return fs.statSync(file).size; } catch (e) { return null; } };
    await until(() => (size === null ? have() !== null : have() === size) && !writing(file), 60000,
      `the download ${name} written whole (${size} bytes; ${have() === null ? 'no such file yet' : `${have()} bytes so far`})`);
    moveInto(file, workdir, name);
    moved.push(name);
  }
}

module.exports = { fail, sleep, until, within, ownRequest, domDialogs, confirmDialogs, freshFolder, moveInto, settleFromFolder };
