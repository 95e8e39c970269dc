// Debian's Chromium through Playwright. Roles and names: Playwright's role queries, and for
// dialogs the browser's own accessibility tree (DevTools protocol). A file picker is the
// browser's `filechooser`, answered with setFiles; each scenario has a browser context of its own.
'use strict';

const path = require('path');
const { chromium } = require('playwright-core');
const { fail, until, within, ownRequest } = require('./common');

const KEYS = { Space: ' ', SelectAll: 'ControlOrMeta+A' };

// Playwright's evaluate takes one argument; the page function is sent as its source text, so a
// function whose source spreads the arguments serves several (nothing is evaluated from a string
// in the page, which its Content-Security-Policy would refuse).
function spreading(fn) {
  const wrapper = () => {};
  wrapper.toString = () => `(args) => (${fn})(...args)`;
  return wrapper;
}

const roleSelector = (role, name) => `internal:role=${role}${name === null || name === undefined ? '' : `[name=${JSON.stringify(name)}s]`}`;

async function launch({ executable }) {
  if (!require('fs').existsSync(executable)) fail(`no browser at ${executable} (Debian's package "chromium")`);
  const browser = await chromium.launch({
    executablePath: executable,
    headless: true,
    // Nothing of the browser's own leaves the machine either: any host but the test server's
    // fails to resolve, and the background services stay off.
    args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-features=Translate,MediaRouter'],
  });
  return {
    version: `Chromium ${browser.version()}`,
    open: (options) => openPage(browser, options),
    close: () => browser.close(),
  };
}

async function openPage(browser, { url, workdir, width, height, phone, init }) {
  const context = await browser.newContext({
    viewport: { width, height },
    isMobile: phone,
    hasTouch: phone,
    deviceScaleFactor: phone ? 2 : 1,
    acceptDownloads: true,
    locale: 'en-US',
  });
  for (const [fn, arg] of init) await context.addInitScript(fn, arg);
  const page = await context.newPage();
  let chooser = null;
  let left = null;
  let cdp = null;
  const session = async () => { if (!cdp) cdp = await context.newCDPSession(page); return cdp; };
  const pending = [];
  const it = {
    foreign: [],
    errors: [],
    reportsErrors: true,
    downloads: [],
    pickers: 0,
    async goto(to) { await page.goto(to); },
    async reload() { await page.reload(); },
    async call(fn, ...args) { return page.evaluate(spreading(fn), args.map((a) => (a && a.handle) || a)); },
    async find(role, name, root) {
      const handles = await (root ? root.handle : page).$$(roleSelector(role, name));
      return handles.map((handle) => ({ handle }));
    },
    async element(fn, ...args) {
      const handle = (await page.evaluateHandle(spreading(fn), args.map((a) => (a && a.handle) || a))).asElement();
      return handle ? { handle } : null;
    },
    async rect(ref) { return ref.handle.boundingBox(); },
    async click(ref) { await ref.handle.click({ timeout: 30000 }); },
    async tap(ref) { await ref.handle.tap({ timeout: 30000 }); },
    async resize(w, h) { await page.setViewportSize({ width: w, height: h }); },
    async clickAt(x, y) { await page.mouse.click(x, y); },
    async key(key) { await page.keyboard.press(KEYS[key] || key); },
    async type(text) { await page.keyboard.type(text); },
    async screenshot(file, ref) {
      if (ref) await ref.handle.screenshot({ path: file }); else await page.screenshot({ path: file, fullPage: true });
    },
    // The dialogs that a screen reader would announce now, from the browser's accessibility tree.
    // One session serves the whole scenario: a session attached and detached for every look (many
    // a second) now and then left the page answering nothing more after a drop.
    async dialogs() {
      await session();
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
    },
    // Playwright's role queries keep an inert element; the browser's tree does not offer it.
    async offered(role, name) {
      await session();
      const { result } = await cdp.send('Runtime.evaluate', { expression: 'document', objectGroup: 'offered' });
      try {
        const { nodes } = await cdp.send('Accessibility.queryAXTree', { objectId: result.objectId, role, accessibleName: name });
        return nodes.filter((n) => !n.ignored).length;
      } finally {
        await cdp.send('Runtime.releaseObjectGroup', { objectGroup: 'offered' }).catch(() => {});
      }
    },
    pickerOpen() { return chooser !== null; },
    leavePicker() { left = chooser; chooser = null; },
    async chooseLeft(file) {
      const open = left;
      left = null;
      await open.setFiles(file);
    },
    async choose(file) {
      const open = chooser;
      chooser = null;
      await open.setFiles(file);
    },
    // What the browser does when the person closes its file picker without choosing.
    async cancelPicker() {
      const open = chooser;
      chooser = null;
      await open.element().dispatchEvent('cancel');
    },
    // Waits until the browser has told of the downloads the page started and has written each
    // one into the scenario's folder.
    async settle(list) {
      const started = list.length;
      await until(() => it.downloads.length >= started, 30000,
        `the browser telling of the page's ${started} downloads (it told of ${JSON.stringify(it.downloads)})`);
      await within(Promise.all(pending.splice(0)), 60000, `the downloads ${JSON.stringify(it.downloads)} finishing`);
    },
    async close() {
      if (cdp) await cdp.detach().catch(() => {});
      await context.close();
    },
  };
  context.on('request', (request) => { if (!ownRequest(request.url(), url)) it.foreign.push(request.url()); });
  page.on('pageerror', (error) => it.errors.push(String(error && error.stack || error)));
  page.on('filechooser', (opened) => { chooser = opened; it.pickers += 1; });
  page.on('download', (download) => {
    const name = download.suggestedFilename();
    it.downloads.push(name);
    pending.push(download.saveAs(path.join(workdir, name)));
  });
  return it;
}

module.exports = { launch };
