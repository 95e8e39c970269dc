#!/usr/bin/env node
// The main form's window as the program makes it, for the page to hold from its first paint:
// the built program (sorvanta.js and sorvanta.wasm) is run here, in node, on a small document
// of this file's own, up to the moment it shows its window; what it has made then is written
// out as HTML. In the page the program finds those elements and takes them over (library.js),
// so the window on the screen before it is up cannot differ from the one it makes.
//   node draw_window.js SORVANTA_JS SORVANTA_WASM OUT
// OUT is JSON: {"window": the markup, "picks": the id of the button whose click begins with the
// file picker}. That button is found by clicking each button of the window made here, as a
// person would, and seeing which click opens the file picker first (each picker and message
// box is then dismissed).
// The same program gives the same bytes: nothing here depends on the time or the machine.
'use strict';

const fs = require('fs');
const vm = require('vm');

const VOID = new Set(['INPUT', 'IMG']);
const escapeText = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeAttribute = (s) => escapeText(s).replace(/"/g, '&quot;');

function fail(words) {
  process.stderr.write(`draw_window.js: ${words}\n`);
  process.exit(1);
}

// What of the DOM the program's making of its window uses, and no more: elements with
// attributes, children and text, custom properties, listeners that a click here calls.
class Element {
  constructor(document, tag) {
    this.ownerDocument = document;
    this.tagName = tag.toUpperCase();
    this.attributes = new Map();
    this.childList = [];
    this.text = '';
    this.parentElement = null;
    this.listeners = {};
    const properties = new Map();
    this.properties = properties;
    this.style = {
      setProperty: (name, value) => { properties.set(name, String(value)); },
      removeProperty: (name) => { properties.delete(name); },
      getPropertyValue: (name) => properties.get(name) || '',
    };
  }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
  removeAttribute(name) { this.attributes.delete(name); }
  hasAttribute(name) { return this.attributes.has(name); }
  flag(name, on) { if (on) this.attributes.set(name, ''); else this.attributes.delete(name); }

  get id() { return this.getAttribute('id') || ''; }
  set id(v) { this.setAttribute('id', v); }
  get className() { return this.getAttribute('class') || ''; }
  set className(v) { this.setAttribute('class', v); }
  get classList() {
    const names = () => this.className.split(/\s+/).filter(Boolean);
    const set = (list) => { this.className = list.join(' '); };
    return {
      contains: (n) => names().includes(n),
      add: (...ns) => set([...names(), ...ns.filter((n) => !names().includes(n))]),
      remove: (...ns) => set(names().filter((n) => !ns.includes(n))),
      toggle: (n, on) => {
        const want = on === undefined ? !names().includes(n) : !!on;
        set(want ? [...names().filter((m) => m !== n), n] : names().filter((m) => m !== n));
        return want;
      },
    };
  }
  get hidden() { return this.hasAttribute('hidden'); }
  set hidden(v) { this.flag('hidden', v); }
  get autofocus() { return this.hasAttribute('autofocus'); }
  set autofocus(v) { this.flag('autofocus', v); }
  get inert() { return this.hasAttribute('inert'); }
  set inert(v) { this.flag('inert', v); }
  get type() { return this.getAttribute('type') || ''; }
  set type(v) { this.setAttribute('type', v); }
  get alt() { return this.getAttribute('alt') || ''; }
  set alt(v) { this.setAttribute('alt', v); }
  get src() { return this.getAttribute('src') || ''; }
  set src(v) { this.setAttribute('src', v); }
  get autocomplete() { return this.getAttribute('autocomplete') || ''; }
  set autocomplete(v) { this.setAttribute('autocomplete', v); }
  get htmlFor() { return this.getAttribute('for') || ''; }
  set htmlFor(v) { this.setAttribute('for', v); }
  get spellcheck() { return this.getAttribute('spellcheck') !== 'false'; }
  set spellcheck(v) { this.setAttribute('spellcheck', v ? 'true' : 'false'); }
  // (As a browser has it: a picture can be dragged unless it says otherwise.)
  get draggable() { const v = this.getAttribute('draggable'); return v === null ? this.tagName === 'IMG' : v === 'true'; }
  set draggable(v) { this.setAttribute('draggable', v ? 'true' : 'false'); }
  // A box's text as the page first shows it (its default value).
  get value() { return this.getAttribute('value') || ''; }
  set value(v) { if (v) this.setAttribute('value', v); else this.removeAttribute('value'); }
  get defaultValue() { return this.value; }
  get disabled() { return false; }
  get files() { return null; }

  get children() { return this.childList.slice(); }
  get firstChild() { return this.childList[0] || null; }
  get previousElementSibling() {
    const siblings = this.parentElement ? this.parentElement.childList : [];
    return siblings[siblings.indexOf(this) - 1] || null;
  }
  get isConnected() {
    let e = this;
    while (e.parentElement) e = e.parentElement;
    return e === this.ownerDocument.documentElement;
  }
  get textContent() { return this.text + this.childList.map((c) => c.textContent).join(''); }
  set textContent(v) {
    this.childList.forEach((c) => { c.parentElement = null; });
    this.childList = [];
    this.text = String(v);
  }
  remove() {
    if (!this.parentElement) return;
    const list = this.parentElement.childList;
    list.splice(list.indexOf(this), 1);
    this.parentElement = null;
  }
  insertBefore(node, before) {
    node.remove();
    const at = before ? this.childList.indexOf(before) : -1;
    if (at < 0) this.childList.push(node);
    else this.childList.splice(at, 0, node);
    node.parentElement = this;
    return node;
  }
  appendChild(node) { return this.insertBefore(node, null); }
  append(...nodes) { nodes.forEach((n) => this.appendChild(n)); }
  contains(node) {
    for (let e = node; e; e = e.parentElement) if (e === this) return true;
    return false;
  }
  descendants() { return this.childList.flatMap((c) => [c, ...c.descendants()]); }
  getElementsByTagName(tag) { return this.descendants().filter((e) => e.tagName === tag.toUpperCase()); }
  matches(selector) { return matchOne(this, selector); }
  querySelector(selector) { return this.descendants().find((e) => e.matches(selector)) || null; }
  querySelectorAll(selector) { return this.descendants().filter((e) => e.matches(selector)); }

  addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
  removeEventListener(type, fn) { this.listeners[type] = (this.listeners[type] || []).filter((f) => f !== fn); }
  dispatchEvent(event) {
    event.target = event.target || this;
    (this.listeners[event.type] || []).slice().forEach((fn) => fn.call(this, event));
    return true;
  }
  click() {
    if (this.tagName === 'INPUT' && this.type === 'file') this.ownerDocument.pickerOpened = true;
    else this.dispatchEvent(new Event('click'));
  }
  focus() { this.ownerDocument.activeElement = this; }
  showModal() { this.flag('open', true); }
  close() {
    if (!this.hasAttribute('open')) return;
    this.flag('open', false);
    this.dispatchEvent(new Event('close'));
  }

  get outerHTML() {
    const attributes = [...this.attributes].map(([n, v]) => (v === '' && ['hidden', 'inert', 'autofocus'].includes(n) ? ` ${n}`
      : ` ${n}="${escapeAttribute(v)}"`));
    if (this.properties.size)
      attributes.push(` style="${escapeAttribute([...this.properties].map(([n, v]) => `${n}: ${v};`).join(' '))}"`);
    const tag = this.tagName.toLowerCase();
    if (VOID.has(this.tagName)) return `<${tag}${attributes.join('')}>`;
    return `<${tag}${attributes.join('')}>${escapeText(this.text)}${this.childList.map((c) => c.outerHTML).join('')}</${tag}>`;
  }
}

// A simple selector (tag, #id, .class, and any of those together) against one element.
function matchOne(element, simple) {
  const parts = simple.match(/[#.]?[A-Za-z0-9_-]+/g) || [];
  return parts.every((p) => (p[0] === '#' ? element.id === p.slice(1)
    : p[0] === '.' ? element.classList.contains(p.slice(1)) : element.tagName === p.toUpperCase()));
}

class Event {
  constructor(type, init) {
    this.type = type;
    Object.assign(this, init || {});
  }
  preventDefault() {}
}

class Document {
  constructor() {
    this.documentElement = new Element(this, 'html');
    this.documentElement.dataset = {};
    this.head = new Element(this, 'head');
    this.body = new Element(this, 'body');
    this.documentElement.append(this.head, this.body);
    this.title = '';
    this.activeElement = this.body;
    this.pickerOpened = false;
    this.listeners = {};
  }
  createElement(tag) { return new Element(this, tag); }
  getElementById(id) { return this.documentElement.descendants().find((e) => e.id === id) || null; }
  querySelector(selector) { return this.documentElement.querySelector(selector); }
  querySelectorAll(selector) { return this.documentElement.querySelectorAll(selector); }
  addEventListener() {}
  removeEventListener() {}
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

async function main() {
  const [scriptFile, wasmFile, outFile] = process.argv.slice(2);
  if (!outFile) fail('usage: node draw_window.js SORVANTA_JS SORVANTA_WASM OUT');
  const document = new Document();
  let drawn = null;
  const failures = [];
  let started;
  const up = new Promise((resolve) => { started = resolve; });
  const Module = {
    noInitialRun: true,
    wasmBinary: new Uint8Array(fs.readFileSync(wasmFile)),
    onRuntimeInitialized: () => started(),
    onAbort: (what) => { failures.push(`the program stopped: ${what}`); started(); },
    print: (text) => process.stderr.write(`${text}\n`),
    printErr: (text) => process.stderr.write(`${text}\n`),
  };
  const window = {
    document, Module, console, Event, Uint8Array, TextDecoder, WebAssembly, btoa, setTimeout,
    sorvantaFailed: (text) => { failures.push(text); },
    // The moment the program has shown its window is the one to draw (no frame comes here).
    requestAnimationFrame: () => 0,
    addEventListener() {},
    removeEventListener() {},
  };
  window.window = window;
  window.self = window;
  vm.createContext(window);
  vm.runInContext(fs.readFileSync(scriptFile, 'utf8'), window, { filename: scriptFile });
  await up;
  if (!failures.length) window.Module.callMain([]);
  await settle();
  const shown = document.querySelector('.sv-window');
  if (shown && !shown.hidden) drawn = document.body.childList.map((e) => e.outerHTML).join('');
  if (failures.length || drawn === null)
    fail(`the program did not show its window: ${failures.join('; ') || 'it never asked the page to show one'}`);

  // Each button of the window, clicked once; whatever the click opens is dismissed.
  let picks = null;
  const buttons = shown.getElementsByTagName('button');
  for (const button of buttons) {
    document.pickerOpened = false;
    button.click();
    await settle();
    const opened = document.pickerOpened;
    const picker = document.getElementById('sv-picker');
    if (opened && picker) picker.dispatchEvent(new Event('cancel'));
    for (const dialog of document.querySelectorAll('dialog')) dialog.close();
    await settle();
    if (opened && !picks) picks = button.id;
  }
  if (!picks) fail('no button of the window opens the file picker');
  fs.writeFileSync(outFile + '.new', JSON.stringify({ window: drawn, picks }) + '\n');
  fs.renameSync(outFile + '.new', outFile);
}

main().catch((e) => fail(e && e.stack || String(e)));
