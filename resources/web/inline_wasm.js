// The program's WebAssembly is in the page as base64, and its script as text
// (the elements before this script), so that the page runs opened from disk and
// fetches nothing. Both wait until the page has been drawn: the window the build
// drew is then on the screen, held busy, and the WebAssembly is compiled in the
// background, so the page's thread stays free to take the user's clicks
// (page.html holds them) while the program is made ready.
(function () {
  var started = false;
  var start = function () {
    if (started) return;
    started = true;
    var data = document.getElementById('@WASM_ELEMENT@');
    var text = data.textContent;
    data.remove();
    var bytes;
    if (typeof Uint8Array.fromBase64 === 'function') {
      bytes = Uint8Array.fromBase64(text);
    } else {
      var binary = atob(text);
      bytes = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    }
    // Where WebAssembly does not run, the program's own start-up says so.
    Module.wasmBinary = bytes;
    if (typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function') {
      Module.instantiateWasm = function (imports, receive) {
        WebAssembly.instantiate(bytes, imports).then(function (result) {
          receive(result.instance, result.module);
        }).catch(function (reason) {
          Module.printErr('failed to prepare wasm: ' + reason);
          Module.onAbort(reason);
        });
        return {};
      };
    }
    var source = document.getElementById('@SCRIPT_ELEMENT@');
    var script = document.createElement('script');
    script.textContent = source.textContent;
    source.remove();
    document.body.appendChild(script);
  };
  // After the first frame of the page (a page not shown draws none: it starts at once).
  if (document.visibilityState === 'hidden') start();
  else requestAnimationFrame(function () { setTimeout(start, 0); });
  document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'hidden') start(); });
})();
