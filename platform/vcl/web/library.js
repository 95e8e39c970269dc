// The web backend's side in the page: the form's window and its controls as
// elements, and the browser's file picker. Each
// function's C prototype is in imports.h, and what the page calls back is in
// exports.h; the page around it is resources/web/page.html with its start-up
// script resources/web/start.js, and the names the page, this script and the
// tests share are listed in resources/web/page_names.txt.
// The page holds the main form's window as this script made it at build time
// (resources/web/draw_window.js runs the program to its window): each element is
// found by its id where the page holds it, made where not (at build time), and
// set the same way either way.
//
// Beside it, each with no state of this one's: message_box.js (the message boxes)
// and drops.js (files dropped on the page, and the names of those handed over).
//
// It builds on the runtime layer's script (platform/rtl/web/library.js), and
// meets it in three places: $SorvantaFiles, which holds the files the user handed
// the page (picked or dropped), given to it with SorvantaFiles.hold; $SorvantaWait,
// which every wait of the program goes through; and $SorvantaFailure, which keeps
// the words of the page's last failure (why it could not make the window).
mergeInto(LibraryManager.library, {
  $SorvantaUI__deps: ['$SorvantaFiles', '$SorvantaWait', '$SorvantaMessageBox'],
  $SorvantaUI: {
    // (Plain objects: the build writes this object out as source, and a Map would not survive it.)
    elements: {},
    nextId: 1,
    // After the program has stopped, the window takes nothing more.
    stopped: false,
    // Where the focus was when the program began to wait.
    focusBefore: null,
    // The button whose click is being given to the program, a file that answers the
    // next pick at once, and the listener that takes a file chosen too late (pickFile).
    clicking: null,
    answered: null,
    lateChange: null,
    title: '',
    // One window: the page's main form.
    window: null,
    tabList: [],
    // Until the window is up and has been handed what the user did before
    // (start.js's sorvantaEarly): the window says it is busy meanwhile.
    starting: true,
    // Whether the window is the page's (drawn at build time, taken over here).
    windowHeld: false,
    // Taking over the window the page holds: where its focus was, and the pick
    // that a click before the program was up began (pickFile takes it).
    focusAtStart: null,
    earlyPick: null,

    // The page's own elements, made at first use: where the window goes, and the
    // file picker (#sv-picker, which the tests may look for).
    desktop: null,
    picker: null,
    placeFor: function(kind) {
      if (SorvantaUI[kind]) return SorvantaUI[kind];
      const picker = kind === 'picker';
      const element = SorvantaUI.element(picker ? 'sv-picker' : 'sv-desktop', picker ? 'input' : 'div');
      // The page's own as it holds it, else made here.
      if (!element.isConnected) {
        if (picker) {
          element.type = 'file';
          element.hidden = true;
        } else {
          element.className = 'sv-desktop';
        }
        document.body.appendChild(element);
      }
      SorvantaUI[kind] = element;
      return element;
    },
    // The page's element of this id and tag, or a new one (not yet in the page).
    element: function(id, tag) {
      const held = document.getElementById(id);
      if (held && held.tagName === tag.toUpperCase()) return held;
      if (held) held.remove();
      const made = document.createElement(tag);
      made.id = id;
      return made;
    },
    add: function(element) {
      const id = SorvantaUI.nextId++;
      SorvantaUI.elements[id] = element;
      return id;
    },
    get: function(id) {
      return SorvantaUI.elements[id];
    },
    // While the program waits (for a message box, the file picker, a read or a
    // save), the window takes no click, key or drop and says it is busy (inert,
    // which also takes it out of what a screen reader is offered, and aria-busy):
    // one operation at a time. The focus goes back where it was once the program
    // is free again (an inert window loses it meanwhile).
    showBusy: function(busy) {
      if (busy) SorvantaUI.focusBefore = document.activeElement;
      SorvantaUI.showWindowState();
      if (busy) return;
      const before = SorvantaUI.focusBefore;
      SorvantaUI.focusBefore = null;
      if (before && before.isConnected && typeof before.focus === 'function') before.focus();
      // What the user did before the program was up goes on once it is free (after this wait's end).
      if (SorvantaUI.starting && document.documentElement.dataset.sorvanta === 'ready') setTimeout(SorvantaUI.takeEarly, 0);
    },
    showWindowState: function() {
      const win = SorvantaUI.window;
      if (!win) return;
      win.inert = SorvantaUI.closed();
      if (SorvantaWait.busy() || SorvantaUI.starting) SorvantaUI.attribute(win, 'aria-busy', 'true');
      else win.removeAttribute('aria-busy');
    },
    // Hands the program, one at a time and each once, what the user did to the
    // window before it was up (start.js holds it), as the same events on the
    // same elements; a wait of the program's holds the rest back until it is free.
    takeEarly: function() {
      const early = window.sorvantaEarly;
      if (!SorvantaUI.starting || !early) return;
      while (early.held.length && !SorvantaUI.closed()) {
        const held = early.held.shift();
        early.passing = true;
        SorvantaUI.earlyPick = held.pick;
        try {
          if (held.type === 'click') {
            held.target.click();
          } else if (held.type === 'keydown') {
            held.target.dispatchEvent(new KeyboardEvent('keydown',
              {key: held.key, shiftKey: held.shiftKey, bubbles: true, cancelable: true}));
          } else if (held.type === 'drop') {
            const transfer = new DataTransfer();
            held.files.forEach(function(file) { transfer.items.add(file); });
            held.target.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
          }
        } finally {
          early.passing = false;
          SorvantaUI.earlyPick = null;
        }
      }
      if (early.held.length) return;
      early.open = true;
      SorvantaUI.starting = false;
      SorvantaUI.showWindowState();
    },
    closed: function() {
      return SorvantaWait.busy() || SorvantaUI.stopped;
    },
    // Calls into the program for an event of the user's, unless it is waiting
    // or has stopped: it runs one event at a time.
    event: function(fn) {
      if (SorvantaUI.closed()) return;
      fn();
    },

    // A place or size of an element's, in designed pixels (< 0: none, the natural size), set
    // only where the page does not have it so already (true when it was set): the page holds the window's places in
    // its style sheet (its policy allows no style attributes), and what it holds stays as it is.
    place: function(element, name, pixels) {
      const want = pixels < 0 ? '' : pixels + 'px';
      const inline = element.style.getPropertyValue(name);
      const sheet = SorvantaUI.sheetPlace(element, name);
      if ((inline || sheet) === want) return false;
      if (pixels >= 0) element.style.setProperty(name, want);
      // None: the style sheet's place is set aside (var() takes its fallback).
      else if (sheet) element.style.setProperty(name, 'initial');
      else element.style.removeProperty(name);
      return true;
    },
    // What the page's style sheet holds for an element by its id, read from the sheet itself
    // (once), not from the element's computed style: that would restyle the page at each read.
    sheetPlaces: null,
    sheetPlace: function(element, name) {
      if (!SorvantaUI.sheetPlaces) {
        SorvantaUI.sheetPlaces = {};
        Array.from(document.styleSheets || []).forEach(function(sheet) {
          Array.from(sheet.cssRules || []).forEach(function(rule) {
            if (/^#sv-[a-z0-9-]+$/.test(rule.selectorText || '')) SorvantaUI.sheetPlaces[rule.selectorText.slice(1)] = rule.style;
          });
        });
      }
      const style = SorvantaUI.sheetPlaces[element.id];
      return style ? style.getPropertyValue(name).trim() : '';
    },
    // A property or attribute of an element, written only where it differs: the elements the
    // program takes over hold most of what it sets already, and a write of the same value still
    // costs the page a restyle.
    set: function(element, property, value) {
      if (element[property] !== value) element[property] = value;
    },
    attribute: function(element, name, value) {
      if (element.getAttribute(name) !== value) element.setAttribute(name, value);
    },
    // An element's classes: these, beside those the page gives it as it lays it out (sv-line ...).
    classes: function(element, names) {
      names.split(' ').forEach(function(name) { if (!element.classList.contains(name)) element.classList.add(name); });
    },

    // Laid out for touch (page.html's style does that by itself, below the window's width), the
    // form's lines of text flow as paragraphs: a line one step below the one before and further
    // in carries on its sentence; a larger step down than between the lines of a paragraph starts
    // a new paragraph; any other line starts a line of its own (sv-line, sv-paragraph). Marked as
    // the window is made, from the places the form gives, so the page holds them from the start.
    markLines: function(client) {
      const place = function(e, side) { return parseFloat(e.style.getPropertyValue('--sv-' + side)) || 0; };
      const lines = Array.prototype.filter.call(client.children, function(e) {
        return e.tagName === 'LABEL' && !e.htmlFor && !e.hidden;
      });
      const steps = lines.slice(1).map(function(e, i) { return place(e, 'top') - place(lines[i], 'top'); });
      const step = Math.min.apply(null, steps.filter(function(s) { return s > 0; }).concat([Infinity]));
      lines.forEach(function(e, i) {
        const down = i > 0 ? steps[i - 1] : 0;
        const on = i > 0 && down === step && place(e, 'left') > place(lines[i - 1], 'left');
        const apart = i > 0 && down > 1.25 * step;
        e.classList.toggle('sv-paragraph', apart);
        e.classList.toggle('sv-line', !on && !apart);
      });
    },

    // Tab and Shift+Tab go round the window's controls in the form's tab order.
    onKey: function(event) {
      if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
      const list = SorvantaUI.tabList.filter(function(e) { return !e.hidden && !e.disabled; });
      if (list.length === 0) return;
      const at = list.indexOf(document.activeElement);
      const next = at < 0 ? 0 : (at + (event.shiftKey ? list.length - 1 : 1)) % list.length;
      event.preventDefault();
      list[next].focus();
    },

    // The browser's file picker, with no filter (iOS greys out files otherwise).
    // Resolves with the picked file, or null when it was cancelled.
    //
    // A browser that fires no `cancel` on a file input (Safari before 16.4, older
    // Firefox) never says that the picker was dismissed. The pick then ends as
    // cancelled at the user's next click or key on the page, or when the page
    // gets the focus back and the browser, once it has had the chance, has sent
    // no `change` (it may give the focus back before it sends one). A file that
    // comes after that is taken all the same: the button that asked for the pick
    // is clicked again, and its pick answered with that file.
    //
    // A click before the program was up has opened the picker already (start.js,
    // in the click's gesture): this pick is that one, and what the picker has told
    // since is told again, the file if one was picked.
    pickFile: function() {
      const input = SorvantaUI.placeFor('picker');
      const asker = SorvantaUI.clicking;
      const early = SorvantaUI.earlyPick;
      SorvantaUI.earlyPick = null;
      if (SorvantaUI.lateChange) input.removeEventListener('change', SorvantaUI.lateChange);
      SorvantaUI.lateChange = null;
      return new Promise(function(resolve) {
        let ended = false;
        const end = function(file) {
          if (ended) return;
          ended = true;
          input.removeEventListener('cancel', cancelled);
          window.removeEventListener('focus', focused);
          document.removeEventListener('click', interrupted, true);
          document.removeEventListener('keydown', interrupted, true);
          resolve(file);
        };
        const changed = function() {
          const file = input.files && input.files.length ? input.files[0] : null;
          if (!ended) {
            input.removeEventListener('change', changed);
            end(file);
          } else if (file && asker) {
            input.removeEventListener('change', changed);
            SorvantaUI.lateChange = null;
            SorvantaUI.event(function() {
              SorvantaUI.answered = file;
              SorvantaUI.click(asker);
              SorvantaUI.answered = null;
            });
          }
        };
        const cancelled = function() { end(null); };
        const interrupted = function() { end(null); };
        // What the browser does after it gives the focus back (a `change`, a
        // `cancel`) comes before its next frame is drawn, or with it.
        const focused = function() {
          requestAnimationFrame(function() { setTimeout(function() { end(null); }, 0); });
        };
        input.addEventListener('change', changed);
        input.addEventListener('cancel', cancelled);
        SorvantaUI.lateChange = changed;
        if (early) {
          input.removeEventListener('change', early.tell);
          input.removeEventListener('cancel', early.tell);
        } else {
          // Cleared, so that picking the same file again is a change too.
          input.value = '';
          input.click();
        }
        // Only now: the click that opened the picker is no sign that it closed.
        window.addEventListener('focus', focused);
        document.addEventListener('click', interrupted, true);
        document.addEventListener('keydown', interrupted, true);
        if (early && early.told.length) {
          const picked = early.told.indexOf('change') >= 0 && input.files && input.files.length;
          input.dispatchEvent(new Event(picked ? 'change' : 'cancel'));
        }
      });
    },
    // The form's window: a title bar and a client area, on the page's desktop
    // (the file input before it: a click on the window may want it as soon as it is drawn).
    makeWindow: function(form) {
      SorvantaUI.placeFor('picker');
      const id = SorvantaUI.nextId;
      const win = SorvantaUI.element('sv-window-' + id, 'section');
      const held = SorvantaUI.windowHeld = win.isConnected;
      if (held) {
        // The focus where the user left it in the window the page held (sorvanta_window_show).
        const focus = document.activeElement;
        SorvantaUI.focusAtStart = focus && win.contains(focus) ? {element: focus,
          range: focus.tagName === 'INPUT' ? [focus.selectionStart, focus.selectionEnd, focus.selectionDirection] : null} : null;
      }
      SorvantaUI.add(win);
      SorvantaUI.classes(win, 'sv-window');
      SorvantaUI.attribute(win, 'role', 'region');
      const title = SorvantaUI.element('sv-title-' + id, 'div');
      SorvantaUI.classes(title, 'sv-title');
      SorvantaUI.attribute(win, 'aria-labelledby', title.id);
      const client = SorvantaUI.element('sv-client-' + id, 'div');
      SorvantaUI.classes(client, 'sv-client');
      if (!held) {
        win.hidden = true;
        win.append(title, client);
        SorvantaUI.placeFor('desktop').appendChild(win);
      }
      win.sorvantaClient = client;
      win.sorvantaTitle = title;
      win.sorvantaForm = form;
      win.addEventListener('keydown', SorvantaUI.onKey);
      SorvantaUI.window = win;
      SorvantaWait.watch(SorvantaUI.showBusy);
      SorvantaUI.showWindowState();
      SorvantaUI.showErrorsInWindow();
      return id;
    },
    // The page's start-up script reports what fails outside the program here,
    // once the window is up; after a stop (fatal) the window takes nothing more.
    showErrorsInWindow: function() {
      Module['sorvantaShowError'] = function(text, fatal) {
        if (fatal) {
          SorvantaUI.stopped = true;
          SorvantaUI.showWindowState();
        }
        SorvantaMessageBox.show(text, SorvantaUI.title, false, true);
      };
    },
    // A click of the user's on a button, for the program; a pick it makes knows which button asked.
    click: function(control) {
      SorvantaUI.clicking = control;
      try {
        Module['_sorvanta_button_clicked'](control);
      } finally {
        SorvantaUI.clicking = null;
      }
    },
  },

  // void sorvanta_page_title(const char16_t* title);
  sorvanta_page_title__deps: ['$SorvantaUI'],
  sorvanta_page_title: function(title) {
    SorvantaUI.title = UTF16ToString(title);
    document.title = SorvantaUI.title;
  },

  // int sorvanta_window_create(void* form);
  sorvanta_window_create__deps: ['$SorvantaUI', '$SorvantaFailure'],
  sorvanta_window_create: function(form) {
    try {
      return SorvantaUI.makeWindow(form);
    } catch (e) {
      SorvantaFailure.keep(e);
      return 0;
    }
  },

  // void sorvanta_window_show(int window, int visible);
  sorvanta_window_show__deps: ['$SorvantaUI'],
  sorvanta_window_show: function(id, visible) {
    const win = SorvantaUI.get(id);
    SorvantaUI.set(win, 'hidden', !visible);
    if (!visible) return;
    // The page's start-up message goes (page.html): the window stands for the program now.
    document.documentElement.dataset.sorvanta = 'shown';
    // The window the page holds has its lines marked since it was made (at build time).
    if (!SorvantaUI.windowHeld) SorvantaUI.markLines(win.sorvantaClient);
    // The focus where the user left it in the window the page held, or on the first control.
    const had = SorvantaUI.focusAtStart;
    SorvantaUI.focusAtStart = null;
    const first = SorvantaUI.tabList[0];
    if (had && had.element.isConnected && win.contains(had.element)) {
      had.element.focus();
      if (had.range) had.element.setSelectionRange(had.range[0], had.range[1], had.range[2]);
    } else if (first) {
      first.focus();
    }
    // Once the window is drawn: a message of the form's OnShow comes over it, and then
    // what the user did before the program was up.
    requestAnimationFrame(function() {
      setTimeout(function() {
        document.documentElement.dataset.sorvanta = 'ready';
        Module['_sorvanta_window_shown'](win.sorvantaForm);
        SorvantaUI.takeEarly();
      }, 0);
    });
  },

  // void sorvanta_window_client(int window, int width, int height);
  sorvanta_window_client__deps: ['$SorvantaUI'],
  sorvanta_window_client: function(id, width, height) {
    const client = SorvantaUI.get(id).sorvantaClient;
    // (Custom properties are inherited: the controls' own have other names.)
    SorvantaUI.place(client, '--sv-client-width', width);
    SorvantaUI.place(client, '--sv-client-height', height);
  },

  // void sorvanta_window_tab_order(int window, const int* controls, int count);
  sorvanta_window_tab_order__deps: ['$SorvantaUI'],
  sorvanta_window_tab_order: function(id, controls, count) {
    const client = SorvantaUI.get(id).sorvantaClient;
    SorvantaUI.tabList = [];
    for (let i = 0; i < count; ++i) SorvantaUI.tabList.push(SorvantaUI.get(HEAP32[(controls >> 2) + i]));
    // The document's order is the order a screen reader and Tab go by, and the
    // order of the layout for touch: the controls first, in tab order, then the
    // text, then the pictures (each label then goes just before its box, sorvanta_label_for).
    // The page holds them so already: nothing moves.
    const list = SorvantaUI.tabList, children = Array.from(client.children);
    const focusable = children.filter(function(e) { return list.indexOf(e) >= 0; });
    const before = children.slice(0, children.indexOf(list[list.length - 1]));
    const inOrder = focusable.length === list.length && focusable.every(function(e, i) { return e === list[i]; }) &&
      before.every(function(e) { return list.indexOf(e) >= 0 || (e.tagName === 'LABEL' && e.htmlFor); });
    if (!inOrder) for (let i = count - 1; i >= 0; --i) client.insertBefore(list[i], client.firstChild);
    // The first has the focus when the window comes up: the page gives it as it draws the
    // window it holds, with no script to run first.
    list.forEach(function(e, i) { SorvantaUI.set(e, 'autofocus', i === 0); });
    const pictures = Array.from(client.getElementsByTagName('img'));
    const last = Array.from(client.children).slice(client.children.length - pictures.length);
    if (pictures.some(function(e, i) { return last[i] !== e; }))
      pictures.forEach(function(e) { client.appendChild(e); });
  },

  // int sorvanta_control_create(int window, int kind, void* control);
  sorvanta_control_create__deps: ['$SorvantaUI'],
  sorvanta_control_create: function(windowId, kind, control) {
    // Each kind's element, and its class (page.html's style).
    const made = {};
    made[{{{ SorvantaKindLabel }}}] = ['label', 'label'];
    made[{{{ SorvantaKindEdit }}}] = ['input', 'edit'];
    made[{{{ SorvantaKindButton }}}] = ['button', 'button'];
    made[{{{ SorvantaKindPicture }}}] = ['img', 'picture'];
    const client = SorvantaUI.get(windowId).sorvantaClient;
    const element = SorvantaUI.element('sv-control-' + SorvantaUI.nextId, made[kind][0]);
    const held = element.isConnected;
    // A box the user typed in before the program was up keeps what they typed.
    element.sorvantaTyped = held && kind === {{{ SorvantaKindEdit }}} && element.value !== element.defaultValue;
    const id = SorvantaUI.add(element);
    SorvantaUI.classes(element, 'sv-control sv-' + made[kind][1]);
    if (kind === {{{ SorvantaKindEdit }}}) {
      SorvantaUI.set(element, 'type', 'text');
      SorvantaUI.set(element, 'spellcheck', false);
      SorvantaUI.set(element, 'autocomplete', 'off');
      SorvantaUI.attribute(element, 'autocapitalize', 'off');
      SorvantaUI.attribute(element, 'autocorrect', 'off');
    } else if (kind === {{{ SorvantaKindButton }}}) {
      SorvantaUI.set(element, 'type', 'button');
      element.addEventListener('click', function() {
        SorvantaUI.event(function() { SorvantaUI.click(control); });
      });
    } else if (kind === {{{ SorvantaKindPicture }}}) {
      // (Its text comes next, from the program: a picture the page holds keeps its own meanwhile.)
      if (!held) element.alt = '';
      SorvantaUI.set(element, 'draggable', false);
    }
    if (!held) client.appendChild(element);
    return id;
  },

  // void sorvanta_control_destroy(int control);
  sorvanta_control_destroy__deps: ['$SorvantaUI', '$SorvantaDrops'],
  sorvanta_control_destroy: function(id) {
    const element = SorvantaUI.get(id);
    if (!element) return;
    SorvantaDrops.forget(id);
    if (element === SorvantaUI.window) SorvantaUI.window = null;
    element.remove();
    SorvantaUI.tabList = SorvantaUI.tabList.filter(function(e) { return e !== element; });
    delete SorvantaUI.elements[id];
  },

  // void sorvanta_control_bounds(int control, int left, int top, int width, int height);
  // width or height < 0: the element's natural size.
  sorvanta_control_bounds__deps: ['$SorvantaUI'],
  sorvanta_control_bounds: function(id, left, top, width, height) {
    // As custom properties: the layout for touch sets the places aside (page.html).
    const element = SorvantaUI.get(id);
    SorvantaUI.place(element, '--sv-left', left);
    SorvantaUI.place(element, '--sv-top', top);
    SorvantaUI.place(element, '--sv-width', width);
    SorvantaUI.place(element, '--sv-height', height);
  },

  // void sorvanta_control_text(int control, const char16_t* text);
  sorvanta_control_text__deps: ['$SorvantaUI'],
  sorvanta_control_text: function(id, text) {
    const element = SorvantaUI.get(id);
    const value = UTF16ToString(text);
    if (element === SorvantaUI.window) {
      SorvantaUI.set(element.sorvantaTitle, 'textContent', value);
      SorvantaUI.attribute(element, 'aria-label', value);
    } else if (element.tagName === 'INPUT') {
      if (!element.sorvantaTyped) element.value = value;
      element.sorvantaTyped = false;
    } else if (element.tagName === 'IMG') {
      SorvantaUI.set(element, 'alt', value);
    } else {
      SorvantaUI.set(element, 'textContent', value);
    }
  },

  // void sorvanta_control_visible(int control, int visible);
  sorvanta_control_visible__deps: ['$SorvantaUI'],
  sorvanta_control_visible: function(id, visible) {
    SorvantaUI.set(SorvantaUI.get(id), 'hidden', !visible);
  },

  // int sorvanta_edit_text_length(int edit);
  sorvanta_edit_text_length__deps: ['$SorvantaUI'],
  sorvanta_edit_text_length: function(id) {
    return SorvantaUI.get(id).value.length;
  },

  // void sorvanta_edit_text_copy(int edit, char16_t* buffer, int length);
  sorvanta_edit_text_copy__deps: ['$SorvantaUI'],
  sorvanta_edit_text_copy: function(id, buffer, length) {
    stringToUTF16(SorvantaUI.get(id).value, buffer, (length + 1) * 2);
  },

  // void sorvanta_label_for(int label, int box);
  sorvanta_label_for__deps: ['$SorvantaUI'],
  sorvanta_label_for: function(label, box) {
    const element = SorvantaUI.get(label), named = SorvantaUI.get(box);
    SorvantaUI.set(element, 'htmlFor', named.id);
    // Read, and laid out for touch, just before its box.
    if (named.previousElementSibling !== element) named.parentElement.insertBefore(element, named);
  },

  // void sorvanta_picture(int image, const void* gif, size_t size);
  // In the page itself (a data: URL), so that showing it asks nothing of the network.
  sorvanta_picture__deps: ['$SorvantaUI'],
  sorvanta_picture: function(id, data, size) {
    const bytes = HEAPU8.subarray(data, data + size);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    const url = 'data:image/gif;base64,' + btoa(binary);
    // The page's picture may be this one already: it is not decoded again.
    if (SorvantaUI.get(id).getAttribute('src') !== url) SorvantaUI.get(id).src = url;
  },

  // int sorvanta_pick_file(void);  waits
  // The picked file's name length (the page then holds that file), or -1 when cancelled.
  sorvanta_pick_file__deps: ['$SorvantaUI', '$SorvantaFiles', '$SorvantaWait'],
  sorvanta_pick_file: function() {
    return SorvantaWait.run(function() {
      // A file chosen after its pick had ended (see pickFile) answers at once.
      const picked = SorvantaUI.answered ? Promise.resolve(SorvantaUI.answered) : SorvantaUI.pickFile();
      SorvantaUI.answered = null;
      return picked.then(function(file) {
        if (!file) return -1;
        SorvantaFiles.hold([file]);
        return file.name.length;
      });
    });
  },
});
