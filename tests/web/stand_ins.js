// Stand-ins for what a browser gives a page, for the runtime layer's page
// routines under node: files the user hands over, the save dialog, downloads.
// Each records what the program asked of it, for the test to check.
globalThis.window = globalThis;
globalThis.SorvantaTest = {
  slices: [],     // [start, end] of every piece read
  saves: [],      // {name, bytes} handed to the save dialog or the downloads
  aborted: 0,     // writables given up after a failed write
  // The content of a handed file: its identification field, and a pattern elsewhere.
  byteAt: function (i) {
    const id = [0x2C, 0x00, 0x00, 0x00, 0x50, 0x46, 0x52, 0x43, 0x37, 0x00, 0x00, 0x00, 0x49, 0x4B, 0x55, 0x59];
    return i >= 0xF0 && i < 0x100 ? id[i - 0xF0] : (i * 31 + 7) & 0xFF;
  },
  // odd: how the file misbehaves, as a file that changes under the browser does:
  //   piece   no read gives more than this many bytes;
  //   endsAt  nothing is read from this byte on (the file was cut short after it was measured);
  //   grows   the size the file has once it has been read from.
  file: function (name, size, unreadable, odd) {
    const test = SorvantaTest;
    odd = odd || {};
    let read = false;
    const file = {name: name};
    Object.defineProperty(file, 'size', {get: function () { return read && odd.grows ? odd.grows : size; }});
    file.slice = function (start, end) {
      start = Math.min(start, size);
      end = Math.min(end === undefined ? size : end, size);
      if (odd.piece) end = Math.min(end, start + odd.piece);
      if (odd.endsAt !== undefined) end = Math.max(start, Math.min(end, odd.endsAt));
      return {
        arrayBuffer: async function () {
          test.slices.push([start, end]);
          read = true;
          if (unreadable) throw new DOMException('The requested file could not be read', 'NotReadableError');
          const bytes = new Uint8Array(end - start);
          for (let i = 0; i < bytes.length; ++i) bytes[i] = test.byteAt(start + i);
          return bytes.buffer;
        },
      };
    };
    return file;
  },
  // mode: 'write', 'cancel', 'none' (no save dialog: a download), or the step that
  // fails, with what a browser throws there: 'fail-dialog', 'fail-create', 'fail-write',
  // 'fail-close', 'fail-download'; 'fail-write-abort': the write fails and so does giving it up.
  useSaveDialog: function (mode) {
    const test = SorvantaTest;
    test.failDownload = mode === 'fail-download';
    if (mode === 'none' || mode === 'fail-download') {
      delete window.showSaveFilePicker;
      return;
    }
    window.showSaveFilePicker = async function (options) {
      if (mode === 'cancel') throw new DOMException('The user aborted a request.', 'AbortError');
      if (mode === 'fail-dialog') throw new DOMException('Must be handling a user gesture to show a file picker.', 'SecurityError');
      return {
        createWritable: async function () {
          if (mode === 'fail-create') {
            throw new DOMException('The request is not allowed by the user agent or the platform in the current context.',
                                   'NotAllowedError');
          }
          const parts = [];
          return {
            write: async function (bytes) {
              if (mode === 'fail-write' || mode === 'fail-write-abort') {
                throw new DOMException('The disk is full.', 'QuotaExceededError');
              }
              parts.push(new Uint8Array(bytes));
            },
            close: async function () {
              if (mode === 'fail-close') throw new DOMException('The file changed since it was read.', 'InvalidStateError');
              test.saves.push({name: options.suggestedName, bytes: parts[0]});
            },
            abort: async function () {
              test.aborted++;
              if (mode === 'fail-write-abort') throw new TypeError('the stream is errored');
            },
          };
        },
      };
    };
  },
};

// A download: the link's name and the blob behind its address.
const blobs = {};
URL.createObjectURL = function (blob) {
  if (SorvantaTest.failDownload) throw new RangeError('Array buffer allocation failed');
  const url = 'blob:test/' + Object.keys(blobs).length;
  blobs[url] = blob;
  return url;
};
URL.revokeObjectURL = function () {};
globalThis.document = {
  body: {appendChild: function () {}},
  createElement: function () {
    return {
      style: {},
      remove: function () {},
      click: function () {
        const link = this;
        link.clicked = blobs[link.href].arrayBuffer().then(function (buffer) {
          SorvantaTest.saves.push({name: link.download, bytes: new Uint8Array(buffer)});
        });
        SorvantaTest.lastDownload = link.clicked;
      },
    };
  },
};
