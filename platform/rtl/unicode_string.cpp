/*
 * Converts between UTF-16 and UTF-8 one code point at a time. FromUtf8 lets DecodeOne validate
 * each sequence and turns a byte it rejects into a lone low surrogate, which ToUtf8 turns back
 * into that byte. The two must agree on that range, or file names would not survive the round
 * trip.
 */
#include "unicode_string.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // U+1F600 leaves 0xF600 here: its top ten bits give 0xD83D, its low ten 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0 when
// the bytes there are not valid UTF-8 (overlong, surrogate, out of range, cut short).
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len;
    // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t min;
    if (b0 < 0x80) { out = b0; return 1; }
    if ((b0 & 0xE0) == 0xC0) { len = 2; min = 0x80; out = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; min = 0x800; out = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; min = 0x10000; out = b0 & 0x07; }
    else return 0;
    // Must come before the loop, which reads up to text[i + len - 1].
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(b)) return 0;
        out = (out << 6) | (b & 0x3F);
    }
    if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

UnicodeString::UnicodeString(const char* utf8) : text_(FromUtf8(utf8 ? utf8 : "").str()) {}

#ifdef _WIN32
UnicodeString::UnicodeString(const wchar_t* text)
    : text_(text ? reinterpret_cast<const char16_t*>(text) : u"") {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
}
#endif

std::string ToUtf8(const UnicodeString& text) {
    const std::u16string& s = text.str();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // Pairs are tested first: the low half of a real pair may also lie in U+DC80..U+DCFF and
        // must not be taken for a raw byte.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Any other lone surrogate has no UTF-8 form, so this case does not round-trip.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

UnicodeString FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, four bytes give two,
    // and a rejected byte one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        const std::size_t len = DecodeOne(utf8, i, c);
        if (len == 0) {
            // DecodeOne accepts every byte below 0x80, so the result stays in U+DC80..U+DCFF: 0xFF
            // becomes U+DCFF.
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(utf8[i]));
            // Skips one byte only, so that a valid character right after a broken sequence is
            // still decoded.
            ++i;
        } else {
            AppendUtf16(out, c);
            i += len;
        }
    }
    return UnicodeString(std::move(out));
}
