// The runtime layer's side in the page: the files the user handed the page and
// the browser's ways to save. Each function's C prototype is in imports.h.
// The backend's script (platform/vcl/web/library.js) meets this one in three
// places: $SorvantaFiles, to which it hands what the user picked or dropped
// (hold) and whose names it reads (held); $SorvantaWait, which every wait of the
// program goes through and which the window watches; and $SorvantaFailure, which
// keeps the words of the page's last failure for the program.
mergeInto(LibraryManager.library, {
  // Every wait of the program's: `start` gives a promise, and the program is
  // suspended (Asyncify) until it settles with the number the import returns.
  // A promise that is rejected would leave the program waiting for ever: each
  // start catches what fails and gives a number for it. Watchers are told when
  // the program starts to wait and when it has gone through with everything
  // it was doing, so a wait that follows another at once (read after read) is
  // one wait to them.
  $SorvantaWait: {
    count: 0,
    watchers: [],
    // fn(true) when the program begins to wait, fn(false) when it is free again.
    watch: function(fn) {
      SorvantaWait.watchers.push(fn);
    },
    busy: function() {
      return SorvantaWait.count > 0;
    },
    change: function(by) {
      const was = SorvantaWait.busy();
      SorvantaWait.count += by;
      const now = SorvantaWait.busy();
      if (now !== was) SorvantaWait.watchers.forEach(function(fn) { fn(now); });
    },
    run: function(start) {
      return Asyncify.handleSleep(function(wakeUp) {
        SorvantaWait.change(+1);
        start().then(function(value) {
          // The program goes on inside wakeUp, up to its next wait or its end.
          try {
            wakeUp(value);
          } finally {
            SorvantaWait.change(-1);
          }
        });
      });
    },
  },

  // The files the page may read: those of the user's last pick or drop, by
  // name. They stay File objects, so nothing is read until the program reads.
  $SorvantaFiles__deps: ['$SorvantaFailure'],
  $SorvantaFiles: {
    // (Plain values: the build writes this object out as source, and a Map would not survive it.)
    held: [],
    handles: {},
    nextHandle: 3,
    // A new pick or drop replaces what the page held.
    hold: function(files) {
      SorvantaFiles.held = Array.from(files);
    },
    // Saved through the save dialog: the file written and closed, cancelled, or the
    // step that failed (its words kept: SorvantaFailure). The browser writes to a temporary
    // file beside the target and puts it in place when it is closed.
    savePicked: async function(name, bytes) {
      let step = {{{ SorvantaSaveFailedDialog }}};
      try {
        let handle;
        try {
          handle = await window.showSaveFilePicker({suggestedName: name});
        } catch (e) {
          if (e && e.name === 'AbortError') return {{{ SorvantaSaveCancelled }}};
          throw e;
        }
        step = {{{ SorvantaSaveFailedCreate }}};
        const writable = await handle.createWritable();
        step = {{{ SorvantaSaveFailedWrite }}};
        try {
          await writable.write(bytes);
        } catch (e) {
          // The file keeps what it held: an aborted writable is not applied.
          try { await writable.abort(); } catch (ignored) {}
          throw e;
        }
        step = {{{ SorvantaSaveFailedClose }}};
        await writable.close();
        return {{{ SorvantaSaveWritten }}};
      } catch (e) {
        SorvantaFailure.keep(e);
        return step;
      }
    },
    // Handed to the browser's downloads under the name; the browser says no more.
    download: function(name, bytes) {
      try {
        const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.style.display = 'none';
        document.body.appendChild(link);
        link.click();
        link.remove();
        // Some browsers start the download only after the click has returned.
        setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
        return {{{ SorvantaSaveWritten }}};
      } catch (e) {
        SorvantaFailure.keep(e);
        return {{{ SorvantaSaveFailedDownload }}};
      }
    },
  },

  // int sorvanta_file_open(const char16_t* name);
  sorvanta_file_open__deps: ['$SorvantaFiles'],
  sorvanta_file_open: function(name) {
    const wanted = UTF16ToString(name);
    const file = SorvantaFiles.held.find(function(f) { return f.name === wanted; });
    if (!file) return -{{{ cDefine('ENOENT') }}};
    const handle = SorvantaFiles.nextHandle++;
    SorvantaFiles.handles[handle] = {file: file, position: 0};
    return handle;
  },

  // double sorvanta_file_seek(int handle, double offset, int origin);
  sorvanta_file_seek__deps: ['$SorvantaFiles'],
  sorvanta_file_seek: function(handle, offset, origin) {
    const open = SorvantaFiles.handles[handle];
    if (!open) return -{{{ cDefine('EBADF') }}};
    const base = origin === 0 ? 0 : origin === 1 ? open.position : open.file.size;
    if (base + offset < 0) return -{{{ cDefine('EINVAL') }}};
    open.position = base + offset;
    return open.position;
  },

  // int sorvanta_file_read(int handle, void* buffer, unsigned count);  waits
  sorvanta_file_read__deps: ['$SorvantaFiles', '$SorvantaWait'],
  sorvanta_file_read: function(handle, buffer, count) {
    return SorvantaWait.run(async function() {
      const open = SorvantaFiles.handles[handle];
      if (!open) return -{{{ cDefine('EBADF') }}};
      const start = open.position;
      try {
        // Only the piece asked for is read, never the whole file.
        const piece = new Uint8Array(await open.file.slice(start, start + (count >>> 0)).arrayBuffer());
        HEAPU8.set(piece, buffer);
        open.position = start + piece.length;
        return piece.length;
      } catch (e) {
        SorvantaFailure.keep(e);
        return -{{{ cDefine('EIO') }}};
      }
    });
  },

  // void sorvanta_file_close(int handle);
  sorvanta_file_close__deps: ['$SorvantaFiles'],
  sorvanta_file_close: function(handle) {
    delete SorvantaFiles.handles[handle];
  },

  // int sorvanta_save_file(const char16_t* name, const void* data, size_t size);  waits
  sorvanta_save_file__deps: ['$SorvantaFiles', '$SorvantaWait'],
  sorvanta_save_file: function(name, data, size) {
    // Taken before the first wait: the program's memory is its own again afterwards.
    const fileName = UTF16ToString(name);
    const bytes = HEAPU8.slice(data, data + size);
    // Called at once, inside the click: the save dialog needs the user's gesture.
    // Neither way rejects: the program would wait for ever.
    return SorvantaWait.run(function() {
      return typeof window.showSaveFilePicker === 'function'
          ? SorvantaFiles.savePicked(fileName, bytes)
          : Promise.resolve(SorvantaFiles.download(fileName, bytes));
    });
  },

  // The page's words for its last failure (a save's here, the window's in the backend's
  // script), which the program reads with the two functions below (page_failure.h).
  $SorvantaFailure: {
    words: '',
    // A failure's words, as the browser gives them.
    keep: function(error) {
      SorvantaFailure.words = error && error.name && error.message ? error.name + ': ' + error.message
        : String(error && (error.message || error.name) || error);
    },
  },

  // int sorvanta_failure_length(void);
  sorvanta_failure_length__deps: ['$SorvantaFailure'],
  sorvanta_failure_length: function() {
    return SorvantaFailure.words.length;
  },

  // void sorvanta_failure_copy(char16_t* buffer, int length);
  sorvanta_failure_copy__deps: ['$SorvantaFailure'],
  sorvanta_failure_copy: function(buffer, length) {
    // The buffer has room for the terminating zero after `length` units (a std::u16string's).
    stringToUTF16(SorvantaFailure.words, buffer, (length + 1) * 2);
  },
});
