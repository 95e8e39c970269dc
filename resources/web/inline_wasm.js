// The program's WebAssembly, held in the page as base64. The browser starts
// compiling it at once, while it still reads the program's script; the
// program then only makes the instance from the compiled module.
(function (text) {
  var digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var value = new Uint8Array(128);
  for (var d = 0; d < 64; ++d) value[digits.charCodeAt(d)] = d;
  var padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  var bytes = new Uint8Array(text.length / 4 * 3 - padding);
  var at = 0;
  for (var i = 0; i < text.length; i += 4) {
    var group = value[text.charCodeAt(i)] << 18 | value[text.charCodeAt(i + 1)] << 12 |
                value[text.charCodeAt(i + 2)] << 6 | value[text.charCodeAt(i + 3)];
    bytes[at++] = group >> 16;
    if (at < bytes.length) bytes[at++] = group >> 8 & 255;
    if (at < bytes.length) bytes[at++] = group & 255;
  }
  // Where WebAssembly does not run, the program's own start-up says so.
  Module.wasmBinary = bytes;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.compile !== 'function') return;
  var compiled = WebAssembly.compile(bytes);
  compiled.catch(function () {});  // reported once the program asks for it, below
  Module.instantiateWasm = function (imports, receive) {
    compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
    }).catch(function (reason) {
      Module.printErr('failed to asynchronously prepare wasm: ' + reason);
      Module.onAbort(reason);
    });
    return {};
  };
})("@WASM@");
