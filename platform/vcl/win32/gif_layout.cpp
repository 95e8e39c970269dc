#include "gif_layout.h"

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
    void SkipColorTable(int packed) {
        if (packed & 0x80) Skip(3u << ((packed & 7) + 1));
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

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
    r.SkipColorTable(packed);

    GifFrameLayout next;  // a graphic control extension applies to the image after it
    while (r.Ok() && !r.AtEnd()) {
        const int block = r.Byte();
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {
            const int label = r.Byte();
            if (label == 0xF9 && r.Byte() == 4) {
                const int flags = r.Byte();
                const int delay = r.Word();
                r.Skip(1);  // transparent index: the decoder applies it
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
            r.SkipColorTable(r.Byte());
            r.Skip(1);  // LZW code size
            r.SkipSubBlocks();
            if (r.Ok()) layout.frames.push_back(next);
            next = {};
        } else {
            break;  // not GIF any more: keep what we have
        }
    }
    return layout.width > 0 && layout.height > 0 && !layout.frames.empty();
}
