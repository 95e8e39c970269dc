// The Windows program's own GIF decoder: frames, timing, disposal and pixels
// from small GIFs written out here byte by byte.
#include "platform/vcl/win32/gif_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "test_support.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

constexpr std::uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00, White = 0xFFFFFFFF, None = 0;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// GIF89a, a logical screen of w x h and a global table of four colours:
// 0 red, 1 blue, 2 green, 3 white.
Bytes Head(int w, int h) {
    return {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h), 0,
            0x81, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF};
}

Bytes Control(std::uint8_t flags, int delay, std::uint8_t transparent) {
    return {0x21, 0xF9, 4, flags, static_cast<std::uint8_t>(delay), 0, transparent, 0};
}

// An image descriptor, no local table, interlace as asked, code size 2.
Bytes Image(int left, int top, int w, int h, const Bytes& lzw, bool interlaced = false) {
    Bytes out = {0x2C, static_cast<std::uint8_t>(left), 0, static_cast<std::uint8_t>(top), 0,
                 static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h), 0,
                 static_cast<std::uint8_t>(interlaced ? 0x40 : 0), 2};
    out.push_back(static_cast<std::uint8_t>(lzw.size()));
    out.insert(out.end(), lzw.begin(), lzw.end());
    out.push_back(0);
    return out;
}

// Colour indices as 3-bit codes, each after a clear code (4) so that the table
// never grows, then the end code (5), packed least significant bit first.
Bytes Literal(std::initializer_list<int> indices) {
    std::vector<int> codes;
    for (int i : indices) codes.insert(codes.end(), {4, i});
    codes.push_back(5);
    Bytes out;
    int bit = 0;
    for (int code : codes)
        for (int b = 0; b < 3; ++b, ++bit) {
            if (bit % 8 == 0) out.push_back(0);
            if (code >> b & 1) out.back() |= static_cast<std::uint8_t>(1 << bit % 8);
        }
    return out;
}

const Bytes Trailer = {0x3B};

struct PixelCase {
    const char* name;
    friend void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }
    Bytes gif;
    Pixels expected;  // the first frame's own pixels
};

class GifPixelsTest : public testing::TestWithParam<PixelCase> {};

TEST_P(GifPixelsTest, DecodesFirstFrame) {
    GifLayout layout;
    ASSERT_TRUE(ReadGifLayout(GetParam().gif, layout));
    ASSERT_FALSE(layout.frames.empty());
    EXPECT_EQ(layout.frames[0].pixels, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifPixelsTest,
    testing::Values(
        // Clear, 0, 1, 1 (the table reaches 8 entries: codes widen to 4 bits), 0, end.
        PixelCase{"CodesWidenAsTableGrows", Cat({Head(2, 2), Image(0, 0, 2, 2, {0x44, 0x02, 0x05}), Trailer}),
                  {Red, Blue, Blue, Red}},
        // Clear, 0, then code 6: the string being defined (0 0), then end.
        PixelCase{"CodeNotYetInTable", Cat({Head(3, 1), Image(0, 0, 3, 1, {0x84, 0x0B}), Trailer}),
                  {Red, Red, Red}},
        PixelCase{"ClearResetsTable", Cat({Head(4, 1), Image(0, 0, 4, 1, Literal({3, 2, 1, 0})), Trailer}),
                  {White, Green, Blue, Red}},
        // Rows arrive as 0, 4, 2, 1, 3.
        PixelCase{"InterlacedRows",
                  Cat({Head(1, 5), Image(0, 0, 1, 5, Literal({0, 1, 2, 3, 0}), true), Trailer}),
                  {Red, White, Green, Red, Blue}},
        PixelCase{"TransparentIndexIsClear",
                  Cat({Head(3, 1), Control(0x01, 0, 2), Image(0, 0, 3, 1, Literal({2, 1, 2})), Trailer}),
                  {None, Blue, None}},
        PixelCase{"CodesEndingEarlyLeaveRestClear",
                  Cat({Head(4, 1), Image(0, 0, 4, 1, Literal({1, 3})), Trailer}), {Blue, White, None, None}},
        PixelCase{"IndexBeyondTableIsBlack",
                  Cat({Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0},
                       Image(0, 0, 2, 1, Literal({1, 3})), Trailer}),
                  {0xFFFF0000, 0xFF000000}}),
    CaseName());

TEST(GifLayoutTest, ReadsEachFramesPlaceTimeAndDisposal) {
    const Bytes gif = Cat({Head(4, 3), Control(2 << 2, 30, 0), Image(0, 0, 4, 3, Literal({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
                           Control((3 << 2) | 1, 1, 0), Image(2, 1, 2, 1, Literal({0, 1})),
                           Image(1, 2, 1, 1, Literal({2})), Trailer});
    GifLayout layout;
    ASSERT_TRUE(ReadGifLayout(gif, layout));
    EXPECT_EQ(layout.width, 4);
    EXPECT_EQ(layout.height, 3);
    ASSERT_EQ(layout.frames.size(), 3u);

    const GifFrameLayout& a = layout.frames[0];
    EXPECT_EQ(a.delayMs, 300);
    EXPECT_EQ(a.disposal, 2);
    EXPECT_EQ(a.pixels, Pixels(12, Red));

    const GifFrameLayout& b = layout.frames[1];
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(b.delayMs, 100);  // one hundredth is taken as a tenth
    EXPECT_EQ(b.disposal, 3);
    EXPECT_EQ(b.pixels, (Pixels{None, Blue}));

    // No control block of its own: the defaults, and no transparency left over.
    const GifFrameLayout& c = layout.frames[2];
    EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}), (std::vector<int>{1, 2, 1, 1}));
    EXPECT_EQ(c.delayMs, 100);
    EXPECT_EQ(c.disposal, 0);
    EXPECT_EQ(c.pixels, (Pixels{Green}));
}

TEST(GifLayoutTest, LocalTableTakesPrecedence) {
    Bytes image = Image(0, 0, 2, 1, Literal({0, 1}));
    image[9] = 0x80;  // a local table of two colours follows the descriptor
    image.insert(image.begin() + 10, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    GifLayout layout;
    ASSERT_TRUE(ReadGifLayout(Cat({Head(2, 1), image, Trailer}), layout));
    EXPECT_EQ(layout.frames.at(0).pixels, (Pixels{0xFF102030, 0xFF405060}));
}

TEST(GifLayoutTest, RefusesWhatIsNoGifOrHasNoWholeFrame) {
    const Bytes whole = Cat({Head(2, 1), Image(0, 0, 2, 1, Literal({0, 1})), Trailer});
    GifLayout layout;
    EXPECT_FALSE(ReadGifLayout(Bytes{}, layout));
    Bytes png = whole;
    png[0] = 0x89;
    EXPECT_FALSE(ReadGifLayout(png, layout));
    EXPECT_FALSE(ReadGifLayout(Head(2, 1), layout));
    // Cut inside the first frame's data sub-block.
    EXPECT_FALSE(ReadGifLayout(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(Head(2, 1).size()) + 13), layout));
}

}  // namespace
