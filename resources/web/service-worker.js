// Keeps the program's files, so that once the page has been opened over https
// (or from this machine) it starts again with no network, and installs as an app.
// make_web.py fills in the cache's name (the version and the files' digest) and the
// files, each with the digest of this build's bytes.
const CACHE = '@CACHE@';
const FILES = @FILES@;

// Each file fetched past the browser's HTTP cache (a server that lets it keep files for
// a while would otherwise hand an older build's program to this build's page), and
// checked against this build's digest: a file of another build fails the install, and
// the build in charge before stays.
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (file) {
      return new Request(file.name, {cache: 'reload', integrity: file.integrity});
    }));
  }).then(function () { return self.skipWaiting(); }));
});

// An older build's cache goes once this one is in charge.
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) { return name.startsWith('sorvanta-') && name !== CACHE; })
      .map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, {ignoreSearch: true}).then(function (hit) { return hit || fetch(event.request); });
  }));
});
