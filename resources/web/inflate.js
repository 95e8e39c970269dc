// Raw DEFLATE (RFC 1951), for a browser whose DecompressionStream does not take
// 'deflate-raw' (or that has none): the page keeps its WebAssembly and its script
// compressed, and the browser's own decoder is used where there is one. Takes the
// compressed bytes, gives the bytes they stand for; throws on data that is not
// DEFLATE or ends early. Codes are read a bit at a time: slower than a browser's
// decoder (some tens of milliseconds for the page's program), and only its fallback.
function sorvantaInflate(input) {
  var LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115,
    131, 163, 195, 227, 258];
  var LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
  var DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
  var DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
  var CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

  var out = new Uint8Array(Math.max(1024, input.length * 4));
  var size = 0;
  var room = function (n) {
    if (size + n <= out.length) return;
    var bigger = new Uint8Array(Math.max(out.length * 2, size + n));
    bigger.set(out.subarray(0, size));
    out = bigger;
  };

  // Bits are taken from the low end of each byte first.
  var at = 0, held = 0, count = 0;
  var bits = function (n) {
    while (count < n) {
      if (at >= input.length) throw new Error('the compressed data ends early');
      held |= input[at++] << count;
      count += 8;
    }
    var value = held & ((1 << n) - 1);
    held >>>= n;
    count -= n;
    return value;
  };

  // A canonical Huffman code from its code lengths: how many codes of each length,
  // and the symbols in the order of their codes.
  var code = function (lengths) {
    var counts = new Uint16Array(16), offsets = new Uint16Array(16), symbols = new Uint16Array(lengths.length);
    for (var i = 0; i < lengths.length; ++i) counts[lengths[i]]++;
    counts[0] = 0;
    for (i = 1; i < 16; ++i) offsets[i] = offsets[i - 1] + counts[i - 1];
    for (i = 0; i < lengths.length; ++i) if (lengths[i]) symbols[offsets[lengths[i]]++] = i;
    return { counts: counts, symbols: symbols };
  };
  var symbol = function (huffman) {
    var value = 0, first = 0, index = 0;
    for (var length = 1; length < 16; ++length) {
      value |= bits(1);
      var n = huffman.counts[length];
      if (value - first < n) return huffman.symbols[index + value - first];
      index += n;
      first = (first + n) << 1;
      value <<= 1;
    }
    throw new Error('the compressed data holds a code that stands for nothing');
  };

  var fixed = null;
  var fixedCodes = function () {
    if (fixed) return fixed;
    var lengths = new Uint8Array(288);
    for (var i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    var distances = new Uint8Array(30);
    distances.fill(5);
    fixed = [code(lengths), code(distances)];
    return fixed;
  };
  var dynamicCodes = function () {
    var literals = bits(5) + 257, distances = bits(5) + 1, lengthCodes = bits(4) + 4;
    var lengthsOfLengths = new Uint8Array(19);
    for (var i = 0; i < lengthCodes; ++i) lengthsOfLengths[CODE_LENGTH_ORDER[i]] = bits(3);
    var lengthCode = code(lengthsOfLengths);
    var lengths = new Uint8Array(literals + distances);
    for (i = 0; i < lengths.length;) {
      var s = symbol(lengthCode);
      if (s < 16) {
        lengths[i++] = s;
        continue;
      }
      var value = 0, repeat;
      if (s === 16) {
        if (i === 0) throw new Error('the compressed data repeats a code length before the first');
        value = lengths[i - 1];
        repeat = 3 + bits(2);
      } else {
        repeat = s === 17 ? 3 + bits(3) : 11 + bits(7);
      }
      if (i + repeat > lengths.length) throw new Error('the compressed data has too many code lengths');
      while (repeat--) lengths[i++] = value;
    }
    return [code(lengths.subarray(0, literals)), code(lengths.subarray(literals))];
  };

  var last;
  do {
    last = bits(1);
    var type = bits(2);
    if (type === 0) {
      held = count = 0;  // a stored block starts at a byte
      if (at + 4 > input.length) throw new Error('the compressed data ends early');
      var length = input[at] | (input[at + 1] << 8);
      if ((input[at + 2] | (input[at + 3] << 8)) !== (~length & 0xffff)) {
        throw new Error('the compressed data has a stored block of two lengths');
      }
      at += 4;
      if (at + length > input.length) throw new Error('the compressed data ends early');
      room(length);
      out.set(input.subarray(at, at + length), size);
      size += length;
      at += length;
      continue;
    }
    if (type === 3) throw new Error('the compressed data has a block of no known kind');
    var codes = type === 1 ? fixedCodes() : dynamicCodes();
    for (;;) {
      var s = symbol(codes[0]);
      if (s < 256) {
        room(1);
        out[size++] = s;
      } else if (s === 256) {
        break;
      } else {
        s -= 257;
        if (s >= 29) throw new Error('the compressed data has a length of no known kind');
        var n = LENGTH_BASE[s] + bits(LENGTH_EXTRA[s]);
        var d = symbol(codes[1]);
        if (d >= 30) throw new Error('the compressed data has a distance of no known kind');
        var distance = DISTANCE_BASE[d] + bits(DISTANCE_EXTRA[d]);
        if (distance > size) throw new Error('the compressed data refers to before its start');
        room(n);
        for (var k = 0; k < n; ++k, ++size) out[size] = out[size - distance];
      }
    }
  } while (!last);
  return out.slice(0, size);
}
