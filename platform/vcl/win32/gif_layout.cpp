#include "gif_layout.h"

#include <array>
#include <utility>

namespace {

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Has(std::size_t n) const { return pos_ + n <= bytes_.size(); }
    int Byte() { return Has(1) ? bytes_[pos_++] : (ok_ = false, 0); }
    int Word() {
        const int lo = Byte();
        return lo | (Byte() << 8);
    }
    void Skip(std::size_t n) {
        if (Has(n)) pos_ += n;
        else ok_ = false, pos_ = bytes_.size();
    }
    // Data sub-blocks, each with its length first, up to the empty one.
    void SkipSubBlocks() {
        for (int n = Byte(); ok_ && n > 0; n = Byte()) Skip(static_cast<std::size_t>(n));
    }
    // The same sub-blocks, their payload joined.
    std::vector<std::uint8_t> SubBlocks() {
        std::vector<std::uint8_t> data;
        for (int n = Byte(); ok_ && n > 0; n = Byte()) {
            const std::size_t take = Has(static_cast<std::size_t>(n)) ? static_cast<std::size_t>(n) : bytes_.size() - pos_;
            data.insert(data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + take));
            Skip(static_cast<std::size_t>(n));
        }
        return data;
    }
    // A colour table as opaque BGRA, or none when the flag is not set.
    std::vector<std::uint32_t> ColorTable(int packed) {
        std::vector<std::uint32_t> table;
        if (!(packed & 0x80)) return table;
        table.resize(std::size_t{2} << (packed & 7));
        for (std::uint32_t& c : table) {
            const std::uint32_t r = static_cast<std::uint32_t>(Byte()), g = static_cast<std::uint32_t>(Byte()),
                                b = static_cast<std::uint32_t>(Byte());
            c = 0xFF000000u | r << 16 | g << 8 | b;
        }
        return table;
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Variable-length LZW as GIF uses it: codes least significant bit first, a
// clear code, an end code, and a table of at most 4096 strings.
std::vector<std::uint8_t> Unpack(const std::vector<std::uint8_t>& data, int minCodeSize, std::size_t count) {
    std::vector<std::uint8_t> out;
    if (minCodeSize < 1 || minCodeSize > 11) return out;
    out.reserve(count);
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::array<std::uint16_t, 4096> prefix{};
    std::array<std::uint8_t, 4096> suffix{}, stack{};
    for (int i = 0; i < clear; ++i) suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);

    int size = minCodeSize + 1, next = clear + 2, previous = -1;
    std::uint8_t first = 0;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t at = 0; out.size() < count;) {
        while (held < size && at < data.size()) {
            bits |= static_cast<std::uint32_t>(data[at++]) << held;
            held += 8;
        }
        if (held < size) break;
        const int code = static_cast<int>(bits & ((1u << size) - 1));
        bits >>= size;
        held -= size;
        if (code == clear) {
            size = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (previous < 0) {
            if (code >= clear) break;  // the first code after a clear must be a colour
            out.push_back(static_cast<std::uint8_t>(code));
            previous = code;
            first = static_cast<std::uint8_t>(code);
            continue;
        }
        if (code > next) break;  // a code not made yet: the data is broken
        int c = code;
        std::size_t depth = 0;
        if (code == next) {  // the string just being made: the previous one and its own first byte
            stack[depth++] = first;
            c = previous;
        }
        while (c >= clear) {
            stack[depth++] = suffix[static_cast<std::size_t>(c)];
            c = prefix[static_cast<std::size_t>(c)];
        }
        stack[depth++] = static_cast<std::uint8_t>(c);
        first = static_cast<std::uint8_t>(c);
        while (depth > 0 && out.size() < count) out.push_back(stack[--depth]);
        if (next < 4096) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = first;
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
        previous = code;
    }
    return out;
}

// Interlaced rows come in four passes: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

bool ReadGifLayout(std::span<const std::uint8_t> gif, GifLayout& layout) {
    if (gif.size() < 13 || gif[0] != 'G' || gif[1] != 'I' || gif[2] != 'F') return false;
    Reader r(gif);
    r.Skip(6);
    layout = {};
    layout.width = r.Word();
    layout.height = r.Word();
    const int packed = r.Byte();
    r.Skip(2);
    const std::vector<std::uint32_t> global = r.ColorTable(packed);

    GifFrameLayout next;  // a graphic control extension applies to the image after it
    int transparent = -1;
    while (r.Ok() && !r.AtEnd()) {
        const int block = r.Byte();
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {
            const int label = r.Byte();
            if (label == 0xF9 && r.Byte() == 4) {
                const int flags = r.Byte();
                const int delay = r.Word();
                const int index = r.Byte();
                transparent = (flags & 1) ? index : -1;
                next.disposal = (flags >> 2) & 7;
                // Hundredths of a second; almost nothing is taken as a tenth, as browsers do.
                next.delayMs = delay <= 1 ? 100 : delay * 10;
            }
            r.SkipSubBlocks();
        } else if (block == 0x2C) {
            next.left = r.Word();
            next.top = r.Word();
            next.width = r.Word();
            next.height = r.Word();
            const int frameFlags = r.Byte();
            const std::vector<std::uint32_t> local = r.ColorTable(frameFlags);
            const std::vector<std::uint32_t>& colors = local.empty() ? global : local;
            const int minCodeSize = r.Byte();
            const std::vector<std::uint8_t> data = r.SubBlocks();
            if (!r.Ok()) break;

            const std::size_t count = static_cast<std::size_t>(next.width) * static_cast<std::size_t>(next.height);
            const std::vector<std::uint8_t> indices = Unpack(data, minCodeSize, count);
            next.pixels.assign(count, 0);
            const std::vector<int> rows = RowOrder(next.height, (frameFlags & 0x40) != 0);
            for (std::size_t i = 0; i < indices.size(); ++i) {
                const int index = indices[i];
                if (index == transparent) continue;
                const std::size_t row = static_cast<std::size_t>(rows[i / static_cast<std::size_t>(next.width)]);
                // An index beyond the table is black, as the system's decoder shows it.
                next.pixels[row * static_cast<std::size_t>(next.width) + i % static_cast<std::size_t>(next.width)] =
                    static_cast<std::size_t>(index) < colors.size() ? colors[static_cast<std::size_t>(index)]
                                                                    : 0xFF000000u;
            }
            layout.frames.push_back(std::move(next));
            next = {};
            transparent = -1;
        } else {
            break;  // not GIF any more: keep what we have
        }
    }
    return layout.width > 0 && layout.height > 0 && !layout.frames.empty();
}
