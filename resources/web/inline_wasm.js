// The program's WebAssembly is in the page as base64 (the element before this
// script), so that the page runs opened from disk and fetches nothing. It is
// compiled and instantiated at once, while the page is still read: the window
// is then built before the browser first draws the page. A browser that will
// not compile it in one go (the first frame's thread may have a size limit)
// gets it compiled in the background instead.
(function () {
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
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.Module !== 'function') return;
  var failed = function (reason) {
    Module.printErr('failed to prepare wasm: ' + reason);
    Module.onAbort(reason);
  };
  Module.instantiateWasm = function (imports, receive) {
    var instance;
    try {
      var module = new WebAssembly.Module(bytes);
      instance = new WebAssembly.Instance(module, imports);
    } catch (e) {
      if (!(e instanceof RangeError)) {
        failed(e);
        return {};
      }
      WebAssembly.instantiate(bytes, imports).then(function (result) {
        receive(result.instance, result.module);
      }).catch(failed);
      return {};
    }
    receive(instance, module);
    return instance.exports;
  };
})();
