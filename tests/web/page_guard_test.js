#!/usr/bin/env node
// The page's two guards, in Debian's Chromium:
//  - its Content-Security-Policy: the page opened from disk comes up with no script or style
//    refused, and a script put into it (an inline script, an event-handler attribute, a style
//    attribute) is refused;
//  - its service worker behind a server that lets the browser keep files for a year: once a
//    new release replaces the old on the server, the worker's cache holds the new release's
//    files, every one, and none of the old's.
//   node page_guard_test.js PAGE ZIP WINDOW SCRATCH
// PAGE, ZIP and WINDOW (the window draw_window.js drew) are the build's; the old release is the same program with a version of its own
// and a WebAssembly that differs (a custom section added), made by make_web.py here.
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
let chromium;
try {
  ({ chromium } = require(path.join(__dirname, '..', 'e2e', 'web', 'node_modules', 'playwright-core')));
} catch (e) {
  console.error(`playwright-core is not installed: run npm ci in tests/e2e/web (${e.message})`);
  process.exit(1);
}

const [pageFile, zipFile, windowFile, scratch] = process.argv.slice(2).map((a) => path.resolve(a));
const MAKE_WEB = path.join(__dirname, '..', '..', 'resources', 'web', 'make_web.py');
const LIMIT = 120000;   // ms for anything the browser is asked to do (a busy machine)

function unzip(zip, into) {
  fs.rmSync(into, { recursive: true, force: true });
  fs.mkdirSync(into, { recursive: true });
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zip, into]);
  const [folder] = fs.readdirSync(into);
  return path.join(into, folder);
}

// The old release: the build's script, its WebAssembly with a custom section more (still a
// module, with other bytes), another version.
function oldRelease(site) {
  const js = path.join(scratch, 'old.js');
  const wasm = path.join(scratch, 'old.wasm');
  fs.copyFileSync(path.join(site, 'sorvanta.js'), js);
  const name = Buffer.from('older');
  const payload = Buffer.concat([Buffer.from([name.length]), name, Buffer.from('an older build')]);
  fs.writeFileSync(wasm, Buffer.concat([fs.readFileSync(path.join(site, 'sorvanta.wasm')), Buffer.from([0, payload.length]), payload]));
  const zip = path.join(scratch, 'old.zip');
  execFileSync('python3', [MAKE_WEB, 'zip', '--js', js, '--wasm', wasm, '--version', '0.1-old',
    '--window', windowFile, '--icon192', path.join(site, 'icon-192.png'), '--icon512', path.join(site, 'icon-512.png'), '--out', zip]);
  return unzip(zip, path.join(scratch, 'old'));
}

// Serves whichever folder `site.folder` names, every file cacheable for a year.
function serve(site) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(site.folder, path.normalize(name));
    if (!file.startsWith(site.folder + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'public, max-age=31536000' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch() {
  return chromium.launch({ executablePath: process.env.SORVANTA_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--disable-background-networking',
      '--disable-component-update', '--no-first-run'] });
}

// Each refusal of the policy's, as the page sees it.
function watchRefusals() {
  window.__refused = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__refused.push(`${e.effectiveDirective} ${e.blockedURI || ''} ${(e.sample || '').slice(0, 40)}`);
  }, true);
}

async function opened(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.sorvanta === 'ready', null, { timeout: LIMIT });
  return page;
}

async function policy(browser) {
  let page;
  const context = await browser.newContext();
  await context.addInitScript(watchRefusals);
  // As built: the program comes up, nothing refused.
  page = await opened(context, 'file://' + pageFile);
  assert.deepStrictEqual(await page.evaluate(() => window.__refused), [], 'the page as built had something refused');
  // Its icon, put in place once the page is drawn.
  assert(await page.evaluate(() => Array.from(document.querySelectorAll('link[rel=icon]'), (l) => l.href)
    .some((href) => href.startsWith('data:image/png;base64,iVBORw0KGgo'))), 'the page has no icon once the program is up');
  // Laid out for touch, the form's text keeps its paragraphs: the places that tell them apart
  // are in the page's style sheet, not in style attributes.
  await page.setViewportSize({ width: 390, height: 800 });
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.sv-window')).position === 'static', null,
    { timeout: LIMIT });
  const paragraphs = await page.evaluate(() => Array.from(document.querySelectorAll('.sv-label.sv-paragraph'), (e) => e.textContent));
  assert.deepStrictEqual(paragraphs, ['How to use :'], 'laid out for touch, the paragraphs of the form\'s text');
  // And on a phone's screen from the first, once the program is up.
  const phone = await browser.newContext({ viewport: { width: 390, height: 800 } });
  page = await opened(phone, 'file://' + pageFile);
  assert.deepStrictEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.sv-label.sv-paragraph'), (e) => e.textContent)),
    ['How to use :'], 'on a phone, the paragraphs of the form\'s text once the program is up');
  assert.strictEqual(await page.evaluate(() => document.querySelectorAll('.sv-label.sv-line').length), 5,
    'on a phone, the lines of the form\'s text that start a line of their own once the program is up');
  await phone.close();
  // With a script put in: refused, and the program comes up all the same.
  const html = fs.readFileSync(pageFile, 'utf8');
  const put = '<script>window.__ran = "inline";</script><img alt="" src="data:," onerror="window.__ran = \'handler\'">'
    + '<p id="put" style="color: red">put in</p>';
  assert(html.includes('</body>'));
  const copy = path.join(scratch, 'put-in.html');
  fs.writeFileSync(copy, html.replace('</body>', put + '</body>'));
  page = await opened(context, 'file://' + copy);
  assert.strictEqual(await page.evaluate(() => window.__ran), undefined, 'a script put into the page ran');
  assert.strictEqual(await page.evaluate(() => getComputedStyle(document.getElementById('put')).color), 'rgb(27, 31, 36)',
    'a style attribute put into the page was applied');
  const refused = await page.evaluate(() => window.__refused);
  for (const directive of ['script-src-elem', 'script-src-attr', 'style-src-attr'])
    assert(refused.some((r) => r.startsWith(directive)), `nothing refused by ${directive}: ${JSON.stringify(refused)}`);
  await context.close();
  console.log('policy: the page as built comes up with nothing refused; a script, a handler and a style put in are refused');
}

// What the worker's cache holds: each file's name and the sha256 of its bytes, and the cache's name.
async function cached(page) {
  return page.evaluate(async () => {
    const names = (await caches.keys()).filter((n) => n.startsWith('sorvanta-'));
    const out = {};
    for (const name of names) {
      const cache = await caches.open(name);
      out[name] = {};
      for (const request of await cache.keys()) {
        const bytes = await (await cache.match(request)).arrayBuffer();
        const digest = await crypto.subtle.digest('SHA-256', bytes);
        out[name][new URL(request.url).pathname.replace(/^\//, '') || './'] =
          Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
      }
    }
    return out;
  });
}

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

async function worker(browser) {
  const fresh = unzip(zipFile, path.join(scratch, 'new'));
  const old = oldRelease(fresh);
  const site = { folder: old };
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    const context = await browser.newContext();
    let page = await opened(context, url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const oldCache = Object.keys(await cached(page));
    assert.strictEqual(oldCache.length, 1, `the old release's caches: ${oldCache}`);
    // The page once more, under the old worker: the browser's own cache holds every old file now.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.sorvanta === 'ready', null, { timeout: LIMIT });

    // The new release on the server; the page asks for the worker's news, as a browser does on its own.
    site.folder = fresh;
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    // Until the new worker is in charge: one cache, not the old one.
    let now = {};
    for (const until = Date.now() + LIMIT; ; await new Promise((r) => setTimeout(r, 200))) {
      now = await cached(page);
      if (Object.keys(now).length === 1 && !now[oldCache[0]]) break;
      if (Date.now() > until) assert.fail(`no new worker in charge: caches ${Object.keys(now)}`);
    }
    const [name] = Object.keys(now);
    const want = { './': sha256(path.join(fresh, 'index.html')) };
    for (const file of fs.readdirSync(fresh).filter((f) => f !== 'service-worker.js')) want[file] = sha256(path.join(fresh, file));
    assert.deepStrictEqual(now[name], want, `the new worker's cache ${name} holds other bytes than the new release`);
    await context.close();
    console.log(`service worker: behind max-age, the new release's cache ${name} holds the new release's ${Object.keys(want).length} files`);
  } finally {
    server.close();
  }
}

(async () => {
  fs.mkdirSync(scratch, { recursive: true });
  const browser = await launch();
  try {
    await policy(browser);
    await worker(browser);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e && e.stack || e);
  process.exit(1);
});
