// The page's start-up, before the window and the program: the message on the page stays
// until the program shows its window, and when it cannot start the page says why in words
// instead of showing nothing. The names it shares with the program's script are listed in
// page_names.txt. make_web.py puts it in the page's <head>.
(function () {
  var shown = function () { return document.documentElement.dataset.sorvanta === 'ready'; };
  var failed = false;
  window.sorvantaFailed = function (text, fatal) {
    if (shown() && typeof Module.sorvantaShowError === 'function') {
      Module.sorvantaShowError(text, fatal);
      return;
    }
    if (failed) return;  // the first failure is the one that says why
    failed = true;
    var tell = function () {
      var status = document.getElementById('sv-status');
      status.hidden = false;
      status.className = 'sv-failed';
      status.setAttribute('role', 'alert');
      status.textContent = 'Sorvanta could not start: ' + text;
      // The window the build drew will not come up: it goes, the words say why.
      var desktop = document.querySelector('.sv-desktop');
      if (desktop) desktop.hidden = true;
    };
    // Told before the page is read (from here, in its head): once the status line is there.
    if (document.getElementById('sv-status')) tell();
    else document.addEventListener('DOMContentLoaded', tell);
  };
  window.addEventListener('error', function (event) {
    window.sorvantaFailed(event.message || 'a script of the page failed');
  });
  // A script of the page's own site that could not be loaded (served: sorvanta.js).
  document.addEventListener('error', function (event) {
    var script = event.target;
    if (script && script.tagName === 'SCRIPT' && script.getAttribute('src'))
      window.sorvantaFailed('the file ' + script.getAttribute('src') + ' could not be loaded.');
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    window.sorvantaFailed(String(reason && (reason.message || reason.name) || reason));
  });

  // What the user does to the window the build drew before the program is up:
  // a click on a button, Tab (the keys the program acts on; typing goes into the
  // boxes as it would), a drop. Each is held, in order, and the program (library.js)
  // takes them over once it is up and hands them to itself one at a time, each
  // once. A click on the button that begins with the file picker opens it now,
  // in the click's own gesture (a browser opens a picker only then), and what the
  // picker then tells is kept for the program's pick.
  var early = window.sorvantaEarly = { held: [], open: false, passing: false, pick: null };
  // Taken from before the window's markup, so that nothing done to it is missed. The id of the
  // button whose click begins with the file picker is the window's own (make_web.py writes it).
  (function (picks) {
    var win = function () { return document.querySelector('.sv-window'); };
    var taking = function (event) {
      return !early.open && !early.passing && win() && win().contains(event.target);
    };
    document.addEventListener('click', function (event) {
      var button = event.target.closest && event.target.closest('button');
      if (!button || !taking(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      var held = { type: 'click', target: button, pick: null };
      if (button.id === picks && !early.pick) {
        var pick = held.pick = early.pick = { told: [] };
        pick.tell = function (e) { pick.told.push(e.type); };
        var picker = document.getElementById('sv-picker');
        picker.addEventListener('change', pick.tell);
        picker.addEventListener('cancel', pick.tell);
        picker.value = '';
        picker.click();
      }
      early.held.push(held);
    }, true);
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey || !taking(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      early.held.push({ type: 'keydown', target: event.target, key: event.key, shiftKey: event.shiftKey });
    }, true);
    // Dropped anywhere on the page (without preventDefault the browser would open the file itself).
    var dropping = function (event) { return !early.open && !early.passing && win(); };
    document.addEventListener('dragover', function (event) {
      if (dropping(event)) event.preventDefault();
    }, true);
    document.addEventListener('drop', function (event) {
      if (!dropping(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      var files = event.dataTransfer && event.dataTransfer.files ? Array.prototype.slice.call(event.dataTransfer.files) : [];
      if (files.length) early.held.push({ type: 'drop', target: document.body, files: files });
    }, true);
  })(@PICKS@);
  // The program's start (unpacking it, compiling it, its main: some tens of milliseconds of work
  // on the page's thread, in pieces that cannot be broken up) keeps no one waiting: it goes at the
  // page's quiet moment, 100 ms after the window is first drawn, or soon after the user's first
  // click, key or drop on the page has been taken, once the browser has had the moment it needs
  // to bring up what that asked for (a file picker), whichever comes first; at once in a page that
  // is not shown (it draws no frames).
  var quiet = false;
  var waiting = [];
  var quieted = function () {
    if (quiet) return;
    quiet = true;
    waiting.splice(0).forEach(function (fn) { setTimeout(fn, 0); });
  };
  window.sorvantaWhenQuiet = function (fn) {
    if (quiet || document.visibilityState === 'hidden') setTimeout(fn, 0);
    else waiting.push(fn);
  };
  var soon = function () { setTimeout(quieted, 50); };
  ['click', 'keydown', 'drop'].forEach(function (type) { window.addEventListener(type, soon, true); });
  document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'hidden') quieted(); });
  requestAnimationFrame(function () { setTimeout(quieted, 100); });

  // A browser without WebAssembly cannot run the program: said first, before the program's
  // script finds it out in words of its own.
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function')
    window.sorvantaFailed('this browser does not run WebAssembly (or has it switched off), and Sorvanta is made of it.');
})();
var Module = {
  noInitialRun: true,
  // The program starts once the page is read, at its quiet moment (sorvantaWhenQuiet).
  onRuntimeInitialized: function () {
    var start = function () { window.sorvantaWhenQuiet(function () { Module.callMain([]); }); };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
    else start();
  },
  onAbort: function (what) {
    var reason = String(what || 'no reason given');
    window.sorvantaFailed(document.documentElement.dataset.sorvanta === 'ready'
      ? 'the program stopped (' + reason + '). Reload the page to start again.'
      : 'its WebAssembly could not be loaded or run (' + reason + ').', true);
  },
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
};
