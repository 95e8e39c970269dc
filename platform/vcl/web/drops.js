// Files dropped on the page, for the form that accepts them, and the names of the
// files the user handed the page (picked or dropped). The C prototypes are in
// imports.h; the window's script is library.js, the files' platform/rtl/web/library.js.
mergeInto(LibraryManager.library, {
  // The page's drop listeners of each window that has accepted files, by its id: a window
  // that accepts files no longer keeps them, one that is gone has them removed.
  $SorvantaDrops__deps: ['$SorvantaUI', '$SorvantaFiles'],
  $SorvantaDrops: {
    listening: {},
    accept: function(id, accept) {
      const win = SorvantaUI.get(id);
      let drops = SorvantaDrops.listening[id];
      if (!drops) {
        // Dropped anywhere on the page; without preventDefault the browser would open the file itself.
        drops = SorvantaDrops.listening[id] = {
          accept: false,
          over: function(event) {
            if (!drops.accept) return;
            event.preventDefault();
            event.dataTransfer.dropEffect = SorvantaUI.closed() ? 'none' : 'copy';
          },
          drop: function(event) {
            if (!drops.accept) return;
            event.preventDefault();
            const files = event.dataTransfer && event.dataTransfer.files ? Array.from(event.dataTransfer.files) : [];
            if (files.length === 0) return;
            SorvantaUI.event(function() {
              SorvantaFiles.hold(files);
              Module['_sorvanta_window_dropped'](win.sorvantaForm, files.length);
            });
          },
        };
        document.addEventListener('dragover', drops.over);
        document.addEventListener('drop', drops.drop);
      }
      drops.accept = !!accept;
    },
    // The window of this id is going: its listeners go with it.
    forget: function(id) {
      const drops = SorvantaDrops.listening[id];
      if (!drops) return;
      document.removeEventListener('dragover', drops.over);
      document.removeEventListener('drop', drops.drop);
      delete SorvantaDrops.listening[id];
    },
  },

  // void sorvanta_window_accept_files(int window, int accept);
  sorvanta_window_accept_files__deps: ['$SorvantaDrops'],
  sorvanta_window_accept_files: function(id, accept) {
    SorvantaDrops.accept(id, accept);
  },

  // int sorvanta_handed_name_length(int index);
  sorvanta_handed_name_length__deps: ['$SorvantaFiles'],
  sorvanta_handed_name_length: function(index) {
    return SorvantaFiles.held[index].name.length;
  },

  // void sorvanta_handed_name_copy(int index, char16_t* buffer, int length);
  sorvanta_handed_name_copy__deps: ['$SorvantaFiles'],
  sorvanta_handed_name_copy: function(index, buffer, length) {
    stringToUTF16(SorvantaFiles.held[index].name, buffer, (length + 1) * 2);
  },
});
