/*
 * Checks the classification, conversion and naming of save images purely in memory, with no file
 * read or written. Byte strings from the shared fixtures pass through ImageOf, which gives them
 * the fixed image size, and then to Examine or Convert. Offsets and marker values are spelled out
 * here as literals, so a wrong constant in the program shows up as a failing case.
 */
#include "conversion/save_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"

namespace {

// Shorter input is padded with zeros and longer input is cut: 300 bytes leave offsets 300 to
// 0xFFFFF at zero, while 0x101000 bytes lose their last 4096. The image lives on the heap because
// 1 MiB is a lot for a stack frame.
std::unique_ptr<SaveImage> ImageOf(const Bytes& bytes) {
    static_assert(sizeof(SaveImage) == 0x100000, "the image is exactly 1 MiB");
    auto image = std::make_unique<SaveImage>();
    image->fill(0);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 0x100000), image->begin());
    return image;
}

struct ExamineCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the name, instead of dumping
    // up to a megabyte of bytes when a case fails.
    friend void PrintTo(const ExamineCase& c, std::ostream* os) { *os << c.name; }
    Bytes bytes;
    Outcome expected;
};

// Takes its vector by value, so calls can be nested to set several bytes. at() throws if the
// offset lies outside the vector, so a case built too short cannot write past its end.
Bytes With(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes.at(offset) = value;
    return bytes;
}

class ExamineTest : public testing::TestWithParam<ExamineCase> {};

TEST_P(ExamineTest, ClassifiesImage) {
    EXPECT_EQ(Examine(*ImageOf(GetParam().bytes)), GetParam().expected);
}

// The identification fills 0xF0 to 0xFF, so 256 bytes is the shortest input that holds it; at 255
// the last byte becomes padding and no longer matches. Either marker in its own place is enough
// for AlreadyConverted, even with a wrong identification, so the markers take precedence.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExamineTest,
    testing::Values(
        ExamineCase{"Empty", {}, Outcome::NotGameSave},
        ExamineCase{"IdCutShortBy255Bytes", SaveBytes(255), Outcome::NotGameSave},
        ExamineCase{"ShortestIdentified", SaveBytes(256), Outcome::Convertible},
        ExamineCase{"EndsJustBeforeMarkers", SaveBytes(0xF4E00), Outcome::Convertible},
        ExamineCase{"FirstMarkerIsTheLastByte", With(SaveBytes(0xF4E01), 0xF4E00, 0x3F), Outcome::AlreadyConverted},
        ExamineCase{"SecondMarkerIsTheLastByte", With(SaveBytes(0xF4E02), 0xF4E01, 0x2E), Outcome::AlreadyConverted},
        ExamineCase{"FullSizeIdentified", SaveBytes(0x100000), Outcome::Convertible},
        ExamineCase{"FullSizeUnidentified", SaveBytes(0x100000, false), Outcome::NotGameSave},
        ExamineCase{"IdFirstByteWrong", With(SaveBytes(0x100000), 0xF0, 0x2D), Outcome::NotGameSave},
        ExamineCase{"IdLastByteWrong", With(SaveBytes(0x100000), 0xFF, 0x58), Outcome::NotGameSave},
        ExamineCase{"ByteBeforeIdIgnored", With(SaveBytes(0x100000), 0xEF, 0x2C), Outcome::Convertible},
        ExamineCase{"ByteAfterIdIgnored", With(SaveBytes(0x100000), 0x100, 0x00), Outcome::Convertible},
        ExamineCase{"FirstMarkerAloneWrongId", With(SaveBytes(0x100000, false), 0xF4E00, 0x3F),
                    Outcome::AlreadyConverted},
        ExamineCase{"SecondMarkerAloneWrongId", With(SaveBytes(0x100000, false), 0xF4E01, 0x2E),
                    Outcome::AlreadyConverted},
        ExamineCase{"MarkerValuesSwapped", With(With(SaveBytes(0x100000), 0xF4E00, 0x2E), 0xF4E01, 0x3F),
                    Outcome::Convertible},
        ExamineCase{"MarkerBytesOneLater", With(With(SaveBytes(0x100000), 0xF4E01, 0x3F), 0xF4E02, 0x2E),
                    Outcome::Convertible},
        ExamineCase{"ConvertedOutput", ConvertedBytes(SaveBytes(0x100000)), Outcome::AlreadyConverted},
        ExamineCase{"LongerThanImage", SaveBytes(0x100000 + 4096), Outcome::Convertible},
        ExamineCase{"MarkerBeyondTheImageIgnored", With(SaveBytes(0x100000 + 4096), 0x100000, 0x3F),
                    Outcome::Convertible}),
    CaseName());

// Convert writes exactly the documented block at 0xF4E00, whatever was there,
// and nothing else; the image then examines as converted.
struct ConvertCase {
    const char* name;
    friend void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }
    Bytes loaded;
};

class ConvertTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, WritesOnlyTheBlock) {
    const Bytes& loaded = GetParam().loaded;
    auto image = ImageOf(loaded);
    Convert(*image);
    Bytes expected = loaded;
    // Mirrors the padding in ImageOf, so ShortSave is also compared over the full image.
    expected.resize(0x100000, 0);
    // 5 values, 23 zeros and 4 values make 32 bytes, so the second copy starts 0x20 later and the
    // block ends before 0xF4E40.
    const Bytes half = {0x3F, 0x2E, 0x1D, 0x0C, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xC7, 0xD6, 0xE5, 0xF4};
    std::copy(half.begin(), half.end(), expected.begin() + 0xF4E00);
    std::copy(half.begin(), half.end(), expected.begin() + 0xF4E20);
    // ASSERT stops at the first wrong byte; EXPECT could report a million of them.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ((*image)[i], expected[i]) << "offset 0x" << std::hex << i;
    EXPECT_EQ(Examine(*image), Outcome::AlreadyConverted);
}

// Parentheses select the count-and-value constructor; braces would mean a list of two bytes.
Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

INSTANTIATE_TEST_SUITE_P(Images, ConvertTest,
                         testing::Values(ConvertCase{"FullSave", SaveBytes(0x100000)},
                                         ConvertCase{"ShortSave", SaveBytes(300)},
                                         // 0xFF everywhere: the block's zeros must be written too.
                                         ConvertCase{"AllOnes", Filled(0x100000, 0xFF)}),
                         CaseName());

// The old extension stays, so the output name differs from the input name. Both kinds of separator
// and non-ASCII letters must come through unchanged.
TEST(OutputNameTest, AppendsSuffixAfterAnyExtension) {
    EXPECT_EQ(OutputName(u"D:\\saves\\game.sav"), UnicodeString(u"D:\\saves\\game.sav.chang"));
    EXPECT_EQ(OutputName(u"D:\\saves\\game"), UnicodeString(u"D:\\saves\\game.chang"));
    EXPECT_EQ(OutputName(u"/home/u/\u00e9t\u00e9.srm"), UnicodeString(u"/home/u/\u00e9t\u00e9.srm.chang"));
}

}  // namespace
