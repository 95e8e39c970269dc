// WebKitGTK's MiniBrowser through WebKitWebDriver (classic WebDriver over HTTP, spoken with
// fetch), on a private Xvfb: MiniBrowser needs a display. Roles and names: WebKit's own
// accessibility, through WebDriver's computed role and computed label of each candidate element.
//
// What this driver cannot do, and so the scenarios skip in WebKit (tests/e2e/scenarios.py):
// - answer a file picker: under automation WebKit cancels every picker that a page opens (the
//   page gets `cancel` at once), and hands a file only to the input itself (Element Send Keys);
// - run a script before the page's own: the page's watchers are installed once it has loaded,
//   before anything is done to it;
// - a phone's screen: MiniBrowser's window is no narrower than 447 px.
// It tells of no request, error or download either: requests are read from the page's resource
// timing, errors from the page's own listeners, downloads from the download folder.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');
const { spawn } = require('child_process');
const { fail, sleep, until, within, ownRequest, domDialogs, confirmDialogs, freshFolder, settleFromFolder } = require('./common');

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const MINIBROWSER = process.env.SORVANTA_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const KEY = { Tab: '\uE004', Shift: '\uE008', Enter: '\uE007', Space: '\uE00D', Escape: '\uE00C', Delete: '\uE017', Control: '\uE009' };
const CHORDS = { 'Shift+Tab': ['Shift', 'Tab'], SelectAll: ['Control', 'a'] };
// The elements that may have a role, for WebKit to say which has it.
const CANDIDATES = {
  region: 'section, [role=region]',
  button: 'button, [role=button], input[type=button], input[type=submit]',
  textbox: 'input:not([type]), input[type=text], textarea, [role=textbox]',
  dialog: 'dialog, [role=dialog]',
  alertdialog: 'dialog, [role=alertdialog]',
  alert: '[role=alert]',
  img: 'img, [role=img]',
};

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => { const { port } = server.address(); server.close(() => resolve(port)); });
  });
}

// A private X server; its display number comes on the descriptor it was given.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  xvfb.stderr.on('data', (d) => { errors += d; });
  const display = await within(new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => { text += d; if (text.includes('\n')) resolve(':' + text.trim()); });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (status ${code}): ${errors.slice(-300)}`)));
  }), 30000, 'Xvfb telling its display');
  return { xvfb, display };
}

// A private session bus that starts nothing: without one, GLib launches a bus of its own for the
// display, which starts the desktop portals (one mounts a file system in HOME) and outlives the run.
async function startBus(scratch) {
  const config = path.join(scratch, 'bus.conf');
  fs.writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${scratch}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>\n`);
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  bus.stderr.on('data', (d) => { errors += d; });
  const address = await within(new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (d) => { text += d; if (text.includes('\n')) resolve(text.trim()); });
    bus.on('exit', (code) => reject(new Error(`dbus-daemon ended (status ${code}): ${errors.slice(-300)}`)));
  }), 30000, 'the session bus telling its address');
  return { bus, address };
}

async function launch({ executable, scratch }) {
  if (!fs.existsSync(executable)) fail(`no WebKitWebDriver at ${executable} (Debian's package "webkit2gtk-driver")`);
  if (!fs.existsSync(MINIBROWSER)) fail(`no MiniBrowser at ${MINIBROWSER} (Debian's package "webkit2gtk-driver")`);
  const downloads = freshFolder(path.join(scratch, 'downloads'));
  const home = path.join(scratch, 'home');
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const runtime = path.join(scratch, 'runtime');
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const { xvfb, display } = await startXvfb();
  const { bus, address } = await startBus(scratch).catch((e) => { xvfb.kill('SIGKILL'); throw e; });
  const port = await freePort();
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'), XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1', GTK_USE_PORTAL: '0' };
  delete env.WAYLAND_DISPLAY;
  // In driver.js's process group, as Xvfb and the bus are: web_driver.py ends that group when
  // driver.js stops answering, and MiniBrowser and WebKit's processes go with it.
  const driver = spawn(executable, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  driver.stderr.on('data', (d) => { said = (said + d).slice(-2000); });
  const base = `http://127.0.0.1:${port}`;
  const ended = () => {
    driver.kill('SIGKILL');
    bus.kill('SIGKILL');
    xvfb.kill('SIGKILL');
  };
  async function wd(method, where, body) {
    const response = await fetch(base + where, { method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body) });
    const answer = await response.json();
    if (answer.value && answer.value.error) {
      const e = new Error(`${answer.value.error}: ${answer.value.message}`);
      e.webdriver = answer.value.error;
      throw e;
    }
    return answer.value;
  }
  try {
    await until(() => wd('GET', '/status').then((s) => s.ready, () => undefined), 30000,
      `WebKitWebDriver answering on ${base}${said ? ` (it said ${said.trim().slice(-300)})` : ''}`, 100);
  } catch (e) { ended(); throw e; }
  const session = await wd('POST', '/session', { capabilities: { alwaysMatch: {
    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
    pageLoadStrategy: 'normal',
    timeouts: { script: 120000, pageLoad: 60000, implicit: 0 },
  } } }).catch((e) => { ended(); throw e; });
  const S = `/session/${session.sessionId}`;
  const s = (method, where, body) => wd(method, S + where, body);
  return {
    version: `WebKitGTK ${session.capabilities.browserVersion}`,
    display,
    open: (options) => openPage(s, downloads, options),
    async close() {
      await within(s('DELETE', ''), 20000, 'the WebDriver session ending').catch(() => {});
      ended();
    },
  };
}

async function openPage(s, downloads, { url, workdir, width, height, init }) {
  freshFolder(downloads);
  const ref = (r) => (r && r.element ? { [ELEMENT]: r.element } : r);
  const call = async (fn, ...args) => s('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args: args.map(ref) });
  const install = async () => { for (const [fn, arg] of init) await call(fn, arg); };
  // The window's size that gives the page the viewport asked for, its bars and frame aside. The
  // page's viewport follows a resize a moment later (in the web process, which may be slow on a
  // busy machine): each size is read once it holds still, and the window grown by what is missing.
  const viewport = () => call(() => [innerWidth, innerHeight]);
  const still = async () => {
    let last = null;
    return until(async () => {
      const now = await viewport();
      const same = last && now[0] === last[0] && now[1] === last[1];
      last = now;
      return same ? now : undefined;
    }, 30000, "MiniBrowser's page holding still after a resize", 150);
  };
  const fit = async () => {
    let outer = { width, height };
    const end = Date.now() + 60000;
    for (;;) {
      await s('POST', '/window/rect', outer);
      const inner = await still();
      if (inner[0] === width && inner[1] === height) return;
      if (Date.now() > end) fail(`MiniBrowser's page is ${inner[0]} x ${inner[1]}, not the ${width} x ${height} asked for`);
      outer = { width: outer.width + (width - inner[0]), height: outer.height + (height - inner[1]) };
    }
  };
  const moved = [];
  const it = {
    foreign: [],
    errors: [],
    get downloads() { return moved.slice(); },
    pickers: 0,
    async goto(to) { await s('POST', '/url', { url: to }); await fit(); await install(); },
    async reload() { await s('POST', '/refresh', {}); await install(); },
    call,
    async element(fn, ...args) {
      const found = await call(fn, ...args);
      return found && found[ELEMENT] ? { element: found[ELEMENT] } : null;
    },
    async find(role, name, root) {
      const selector = CANDIDATES[role] || fail(`no candidates for the role ${role}`);
      // WebDriver's computed role and label are the element's own, whether or not the tree holds
      // it: what the tree leaves out (hidden, aria-hidden, inert, outside an open modal dialog) is
      // left out here by its ARIA and DOM state.
      const shown = await call((root, selector) => {
        const modals = [...document.querySelectorAll('dialog')].filter((d) => d.open && d.matches(':modal'));
        return [...(root || document).querySelectorAll(selector)].filter((el) => el.getClientRects().length > 0 &&
          getComputedStyle(el).visibility !== 'hidden' && !el.closest('[aria-hidden=true]') && !el.closest('[inert]') &&
          modals.every((d) => d.contains(el)));
      }, root, selector);
      const found = [];
      for (const element of shown.map((e) => ({ element: e[ELEMENT] }))) {
        const computed = await s('GET', `/element/${element.element}/computedrole`).catch(() => '');
        if (computed !== role && !(role === 'img' && computed === 'image')) continue;
        if (name !== null && name !== undefined && await s('GET', `/element/${element.element}/computedlabel`) !== name) continue;
        found.push(element);
      }
      return found;
    },
    async rect(r) { return call((el) => { const b = el.getBoundingClientRect(); return { x: b.x, y: b.y, width: b.width, height: b.height }; }, r); },
    async click(r) { await s('POST', `/element/${r.element}/click`, {}); },
    async tap() { fail("WebKit's WebDriver here has no touch screen (MiniBrowser is a desktop's browser)"); },
    async resize(w, h) { [width, height] = [w, h]; await fit(); },
    async clickAt(x, y) {
      await s('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
    },
    async key(key) {
      const keys = (CHORDS[key] || [key]).map((k) => KEY[k] || k);
      const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
      await s('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    },
    async type(text) {
      const actions = [];
      for (const c of text) actions.push({ type: 'keyDown', value: c }, { type: 'keyUp', value: c });
      await s('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    },
    async screenshot(file, r) {
      const png = await s('GET', r ? `/element/${r.element}/screenshot` : '/screenshot');
      fs.writeFileSync(file, Buffer.from(png, 'base64'));
    },
    async dialogs() { return confirmDialogs(it, await call(domDialogs)); },
    pickerOpen() { return false; },
    async choose() { fail("WebKit's WebDriver cannot answer a file picker (it cancels every picker a page opens)"); },
    async leavePicker() { fail("WebKit's WebDriver cannot answer a file picker (it cancels every picker a page opens)"); },
    async chooseLeft() { fail("WebKit's WebDriver cannot answer a file picker (it cancels every picker a page opens)"); },
    async cancelPicker() { fail("WebKit's WebDriver cannot answer a file picker (it cancels every picker a page opens)"); },
    // WebKit writes a download under its final name as it goes and tells of nothing: each of
    // the downloads the page started is taken once the file of its name holds the page's whole
    // blob (its size), then moved into the scenario's folder.
    async settle(list) { await settleFromFolder(list, moved, downloads, workdir); },
    // What the page loaded, from its resource timing (WebDriver tells of no request).
    async collect() {
      const loaded = await call(() => [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)]).catch(() => []);
      for (const u of loaded) if (!ownRequest(u, url) && !it.foreign.includes(u)) it.foreign.push(u);
    },
    async close() { await s('POST', '/url', { url: 'about:blank' }); },
  };
  return it;
}

module.exports = { launch };
