// Debian's Firefox ESR over WebDriver BiDi (puppeteer-core), no other driver and no download.
// Roles and names: Firefox's own accessibility engine, through BiDi's accessibility locator
// (browsingContext.locateNodes). A scenario has a user context (a private set of cookies,
// storage and service workers) of its own.
//
// The file picker: under BiDi, Firefox (with the preference that puppeteer sets) answers every
// picker a page opens with "cancel" at once, and a file set afterwards arrives as cancel, then
// input and change, which no person's pick does. Here the system's picker is played instead by a
// stand-in in the browser's parent process (registered as the file picker component, as BiDi
// itself does to dismiss pickers): the page's click opens it, and answering it with a file (or
// cancelling) goes through Firefox's own picker code, which sets the input's files and fires
// input and change (or cancel) as for a person.
'use strict';

const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { fail, until, within, ownRequest, domDialogs, confirmDialogs, freshFolder, moveInto, settleFromFolder } = require('./common');

const KEYS = { SelectAll: ['Control', 'a'], 'Shift+Tab': ['Shift', 'Tab'], Space: [' '] };

// Run in the parent process: the picker component replaced by the stand-in. Each picker the
// page opens waits in __sorvantaPickers until the driver answers it.
const STAND_IN = `(() => {
  if (globalThis.__sorvantaPickers) return 'there';
  const waiting = [];
  globalThis.__sorvantaPickers = waiting;
  globalThis.__sorvantaPickersOpened = 0;
  const factory = {
    createInstance(iid) {
      const picker = {
        init() {}, appendFilter() {}, appendFilters() {},
        open(callback) { globalThis.__sorvantaPickersOpened += 1; waiting.push({ picker, callback }); },
        displayDirectory: null, displaySpecialDirectory: '', file: null, defaultString: '', defaultExtension: '',
        filterIndex: 0, addToRecentDocs: false, okButtonLabel: '', mode: 0,
        QueryInterface: ChromeUtils.generateQI(['nsIFilePicker']),
      };
      return picker.QueryInterface(iid);
    },
    QueryInterface: ChromeUtils.generateQI(['nsIFactory']),
  };
  Components.manager.QueryInterface(Ci.nsIComponentRegistrar).registerFactory(
    Components.ID('{7b2c1d2e-5a4f-4b8e-9d61-3c0f5e2a9b71}'), 'the driver\\'s file picker', '@mozilla.org/filepicker;1', factory);
  return 'registered';
})()`;
const answer = (file) => `(() => {
  const shown = globalThis.__sorvantaPickers.shift();
  if (!shown) return 'none';
  ${file === null ? '' : `const f = Cc['@mozilla.org/file/local;1'].createInstance(Ci.nsIFile);
  f.initWithPath(${JSON.stringify(file)});
  shown.picker.file = f;`}
  shown.callback.done(${file === null ? 'Ci.nsIFilePicker.returnCancel' : 'Ci.nsIFilePicker.returnOK'});
  return 'answered';
})()`;

const FIREFOX_CLOSES_LEFT = 'Firefox opens no second file picker while one waits, so a picker the person leaves is '
  + 'closed, and no file comes from it later';

// A context whose scripts run in the browser's parent process with its privileges: the
// browser's own window (BiDi's chrome scope, as in Firefox 153 ESR), or else a tab of
// about:preferences, a page of the browser's own that runs there (Firefox 140 ESR, Debian 12's
// main archive). That tab stays open as long as the browser: the stand-in lives in it.
async function parentContext(connection) {
  const { result } = await connection.send('browsingContext.getTree', { 'moz:scope': 'chrome' });
  const own = result.contexts.find((c) => c['moz:scope'] === 'chrome');
  if (own) return own.context;
  const { result: tab } = await connection.send('browsingContext.create', { type: 'tab', background: true });
  // The navigation moves the tab into the parent process, and BiDi does not see it end: the
  // tab is ready once a script there can reach the browser's components.
  await connection.send('browsingContext.navigate', { context: tab.context, url: 'about:preferences', wait: 'none' });
  await until(async () => {
    const { result: seen } = await connection.send('script.evaluate', { target: { context: tab.context }, awaitPromise: false,
      expression: "location.href === 'about:preferences' && typeof Components === 'object' && !!Components.manager" })
      .catch(() => ({ result: {} }));
    return seen.type === 'success' && seen.result.value === true;
  }, 60000, "Firefox's about:preferences, to reach its parent process");
  return tab.context;
}

async function launch({ executable, scratch }) {
  if (!fs.existsSync(executable)) fail(`no browser at ${executable} (Debian's package "firefox-esr")`);
  const downloads = freshFolder(path.join(scratch, 'downloads'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: executable,
    headless: true,
    // The parent process is reachable (for the picker's stand-in) only with this.
    args: ['-remote-allow-system-access'],
    protocolTimeout: 120000,
    extraPrefsFirefox: {
      'remote.bidi.dismiss_file_pickers.enabled': false,
      // Downloads land in the run's folder, never asking.
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.download.alwaysOpenPanel': false,
      // Nothing of the browser's own leaves the machine: every connection but those to
      // 127.0.0.1 goes to a proxy that is not there.
      'network.proxy.type': 1,
      'network.proxy.http': '127.0.0.1',
      'network.proxy.http_port': 9,
      'network.proxy.ssl': '127.0.0.1',
      'network.proxy.ssl_port': 9,
      'network.proxy.no_proxies_on': '127.0.0.1',
      'network.proxy.allow_hijacking_localhost': false,
      // (A phone's Firefox lays the page out by its viewport tag, but dom.meta-viewport.enabled
      // makes this headless Firefox close at its first viewport: the phone runs go without it.)
    },
  });
  const connection = browser.connection;
  const chrome = await parentContext(connection);
  const inParent = async (expression) => {
    const { result: answer_ } = await connection.send('script.evaluate', { expression, target: { context: chrome }, awaitPromise: false });
    if (answer_.type !== 'success') fail(`in the browser's parent process: ${JSON.stringify(answer_.exceptionDetails || answer_)}`);
    return answer_.result.value;
  };
  await inParent(STAND_IN);
  // What the browser tells of downloads, by the navigation that each one is (Firefox 153 ESR);
  // Firefox 140 ESR tells nothing of them: its downloads are then read from their folder.
  const begun = new Map();
  const tells = await connection.send('session.subscribe',
    { events: ['browsingContext.downloadWillBegin', 'browsingContext.downloadEnd'] }).then(() => true, () => false);
  connection.on('browsingContext.downloadWillBegin', (event) => begun.set(event.navigation, { name: event.suggestedFilename }));
  connection.on('browsingContext.downloadEnd', (event) => {
    const download = begun.get(event.navigation);
    if (download) Object.assign(download, { status: event.status, file: event.filepath });
  });
  // The browser's word, the moment the page opens its picker (bench.js times it; Firefox 153 ESR
  // tells it, 140 does not). The scenarios count the pickers the stand-in was asked to show.
  const shown = { page: null };
  connection.on('input.fileDialogOpened', () => { if (shown.page) shown.page.pickers += 1; });
  return {
    version: `Firefox ${(await browser.version()).replace(/^firefox\//, '')}`,
    open: async (options) => {
      shown.page = await openPage(browser, inParent, tells ? begun : null, downloads, options);
      return shown.page;
    },
    close: () => browser.close(),
  };
}

// The page's viewport made width x height. With the viewport puppeteer sets a screen orientation,
// which Firefox 140 ESR knows nothing of (the viewport itself is set all the same, in the same
// breath): there the viewport is waited for.
async function sized(page, width, height, phone) {
  const viewport = { width, height, deviceScaleFactor: phone ? 2 : 1, isMobile: phone, hasTouch: phone };
  const oriented = await page.setViewport(viewport).then(() => true, (e) => {
    if (!/unknown command emulation\.setScreenOrientationOverride/.test(e.message)) throw e;
    return false;
  });
  if (!oriented) {
    await until(() => page.evaluate((w, h) => innerWidth === w && innerHeight === h, width, height), 30000,
      `Firefox's page at ${width} x ${height}`);
  }
}

async function openPage(browser, inParent, begun, downloads, { url, workdir, width, height, phone, init }) {
  // A picker left open by a scenario that failed is no part of this one.
  await inParent(`globalThis.__sorvantaPickers.splice(0).forEach((s) => s.callback.done(Ci.nsIFilePicker.returnCancel)), 'cleared'`);
  // The pickers this page opens: those the stand-in is asked to show from now on.
  const pickersBefore = await inParent('globalThis.__sorvantaPickersOpened');
  if (begun) begun.clear();
  freshFolder(downloads);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await sized(page, width, height, phone);
  for (const [fn, arg] of init) await page.evaluateOnNewDocument(fn, arg);
  const moved = [];   // the names of the downloads moved into workdir
  const movedNavigations = new Set();
  const it = {
    foreign: [],
    errors: [],
    reportsErrors: true,
    get downloads() { return begun ? [...begun.values()].map((d) => d.name) : moved.slice(); },
    pickers: 0,
    // The pickers opened, as the stand-in was asked to show them.
    async collect() { it.pickers = (await inParent('globalThis.__sorvantaPickersOpened')) - pickersBefore; },
    async goto(to) { await page.goto(to); },
    async reload() { await page.reload(); },
    async call(fn, ...args) { return page.evaluate(fn, ...args.map((a) => (a && a.handle) || a)); },
    async find(role, name, root) {
      // Firefox names the role of a picture "image".
      const query = `aria/${name === null || name === undefined ? '' : name}[role="${role === 'img' ? 'image' : role}"]`;
      const handles = await (root ? root.handle : page).$$(query);
      return handles.map((handle) => ({ handle }));
    },
    async element(fn, ...args) {
      const handle = (await page.evaluateHandle(fn, ...args.map((a) => (a && a.handle) || a))).asElement();
      return handle ? { handle } : null;
    },
    async rect(ref) { return ref.handle.boundingBox(); },
    async click(ref) { await ref.handle.click(); },
    async tap(ref) { await ref.handle.tap(); },
    async resize(w, h) { await sized(page, w, h, phone); },
    async clickAt(x, y) { await page.mouse.click(x, y); },
    async key(key) {
      const keys = KEYS[key] || [key];
      for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
      await page.keyboard.press(keys[keys.length - 1]);
      for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
    },
    async type(text) { await page.keyboard.type(text); },
    async screenshot(file, ref) {
      if (ref) await ref.handle.screenshot({ path: file }); else await page.screenshot({ path: file, fullPage: true });
    },
    // The dialogs that the DOM and ARIA show, each as Firefox's accessibility finds it: its
    // role and caption (accessible name), and inside it the buttons and pictures by name. The
    // text (its accessible description) is read from what aria-describedby names.
    async dialogs() { return confirmDialogs(it, await page.evaluate(domDialogs)); },
    async pickerOpen() { return (await inParent('globalThis.__sorvantaPickers.length')) > 0; },
    async choose(file) {
      if ((await inParent(answer(file))) !== 'answered') fail('no file picker was waiting');
    },
    // Firefox opens no second picker for an input while one is waiting: a picker the person
    // leaves is closed (cancelled; the page is told what its listeners hear of that), and no
    // file comes from it later.
    async leavePicker() {
      if ((await inParent(answer(null))) !== 'answered') fail('no file picker was waiting');
    },
    async chooseLeft() { fail(FIREFOX_CLOSES_LEFT); },
    async cancelPicker() {
      if ((await inParent(answer(null))) !== 'answered') fail('no file picker was waiting');
    },
    // Waits until the browser has begun the downloads the page started and finished each, then
    // moves them into the scenario's folder under the names the page gave.
    async settle(list) {
      if (!begun) {
        // Firefox writes into NAME.part until the download is whole.
        await settleFromFolder(list, moved, downloads, workdir, (file) => fs.existsSync(`${file}.part`));
        return;
      }
      const started = list.length;
      await until(() => begun.size >= started, 30000,
        `the browser telling of the page's ${started} downloads (it told of ${JSON.stringify(it.downloads)})`);
      await until(() => [...begun.values()].every((d) => d.status), 60000, `the downloads ${JSON.stringify(it.downloads)} finishing`);
      for (const [navigation, d] of begun) {
        if (movedNavigations.has(navigation)) continue;
        if (d.status !== 'complete') fail(`the download of ${d.name} ended ${d.status}`);
        moveInto(d.file, workdir, d.name);
        movedNavigations.add(navigation);
        moved.push(d.name);
      }
    },
    async close() { await within(context.close(), 20000, 'the user context closing'); },
  };
  page.on('request', (request) => { if (!ownRequest(request.url(), url)) it.foreign.push(request.url()); });
  // Firefox's stack does not repeat the message: both are kept.
  page.on('pageerror', (error) => it.errors.push(error && error.message ? `${error.message} (${error.stack})` : String(error)));
  return it;
}

module.exports = { launch };
