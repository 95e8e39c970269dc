// The page's own DEFLATE decoder (for browsers without a 'deflate-raw' DecompressionStream)
// against node's zlib: what zlib compresses in each of its ways comes back byte for byte,
// and data that is not DEFLATE, or ends early, is refused with words.
//   node inflate_test.js resources/web/inflate.js
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');
const zlib = require('zlib');

const inflate = vm.runInNewContext(`${fs.readFileSync(process.argv[2], 'utf8')}\nsorvantaInflate`);

// Data of every kind the page holds: text (the script), binary with long repeats (the WebAssembly).
let seed = 7;
const random = (n) => Uint8Array.from({ length: n }, () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
const phrase = Buffer.from('function sorvanta(x) { return x + 1; }\n');
const far = random(5000);   // met again 30,000 bytes on: a copy from the window's far end
const repeats = Buffer.concat([far, random(25000), far, ...Array.from({ length: 200 }, (_, i) => Buffer.concat([phrase, random(i % 7)])),
  Buffer.alloc(70000, 0xab)]);
const inputs = {
  empty: new Uint8Array(0),
  'one byte': Uint8Array.of(0x41),
  'every byte value': Uint8Array.from({ length: 256 * 3 }, (_, i) => i & 255),
  random: random(100000),
  'repeats, near and far (past 32 KiB)': repeats,
};
const ways = {
  stored: { level: 0 },
  'fixed codes': { strategy: zlib.constants.Z_FIXED },
  'dynamic codes': { level: 9 },
  'codes only': { strategy: zlib.constants.Z_HUFFMAN_ONLY },
  runs: { strategy: zlib.constants.Z_RLE },
  'small blocks': { level: 6, memLevel: 1 },
};
let cases = 0;
for (const [what, data] of Object.entries(inputs)) {
  for (const [how, options] of Object.entries(ways)) {
    const packed = zlib.deflateRawSync(data, options);
    const back = inflate(new Uint8Array(packed));
    assert.ok(Buffer.from(back).equals(Buffer.from(data)), `${what}, ${how}: ${back.length} bytes back, not the ${data.length} put in`);
    cases++;
  }
}

// Refused: each with its reason.
const good = new Uint8Array(zlib.deflateRawSync(repeats, { level: 9 }));
const stored = new Uint8Array(zlib.deflateRawSync(Buffer.from('hello'), { level: 0 }));
const twoLengths = stored.slice();
twoLengths[3] ^= 1;
const refused = [
  ['cut short', good.subarray(0, good.length >> 1), /ends early/],
  ['nothing at all', new Uint8Array(0), /ends early/],
  ['a stored block cut short', stored.subarray(0, stored.length - 2), /ends early/],
  ['a block of the fourth kind', Uint8Array.of(0x07), /no known kind/],
  ['a stored block whose lengths disagree', twoLengths, /two lengths/],
  // A fixed-code block whose first code is a copy (length 3, distance 1) of nothing before it.
  ['a copy from before the start', Uint8Array.of(0x03, 0x02, 0x00), /before its start/],
];
for (const [what, data, words] of refused) {
  assert.throws(() => inflate(data), words, `${what}: not refused as it should be`);
  cases++;
}
console.log(`inflate: ${cases} cases passed`);
