// The program's WebAssembly and its script are in the page compressed (DEFLATE, as
// base64), so that the page runs opened from disk and fetches nothing, and so that
// the browser has a third of the bytes to read before it can draw the page. Both
// wait until the page has been drawn and had its quiet moment (start.js): the
// window is then on the screen, held busy, and they are unpacked and the
// WebAssembly compiled in the background, so the page's thread stays free to take
// the user's clicks (start.js holds them) while the program is made ready.
(function () {
  @INFLATE@
  var bytesOf = function (id) {
    var data = document.getElementById(id);
    var text = data.textContent;
    data.remove();
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  // The browser's own decoder where it takes raw DEFLATE, the page's where not.
  var unpack = function (bytes) {
    var stream;
    try {
      stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    } catch (e) {
      return Promise.resolve(bytes).then(sorvantaInflate);
    }
    return new Response(stream).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  };
  var started = false;
  var start = function () {
    if (started) return;
    started = true;
    var icon = document.createElement('link');
    icon.rel = 'icon';
    icon.href = 'data:image/png;base64,' + document.getElementById('sv-icon').textContent;
    document.getElementById('sv-icon').remove();
    document.head.appendChild(icon);
    Promise.all([unpack(bytesOf('sv-wasm')), unpack(bytesOf('sv-script'))]).then(function (parts) {
      var bytes = parts[0];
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
      var script = document.createElement('script');
      script.textContent = new TextDecoder().decode(parts[1]);
      document.body.appendChild(script);
    }, function (reason) {
      Module.onAbort('the page holds it damaged: ' + (reason && reason.message || reason));
    });
  };
  // At the page's quiet moment (start.js).
  sorvantaWhenQuiet(start);
})();
