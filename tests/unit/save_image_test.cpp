#include "conversion/save_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"

namespace {

std::unique_ptr<SaveImage> ImageOf(const Bytes& bytes) {
    auto image = std::make_unique<SaveImage>();
    image->fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), ImageSize), image->begin());
    return image;
}

struct ExamineCase {
    const char* name;
    friend void PrintTo(const ExamineCase& c, std::ostream* os) { *os << c.name; }
    Bytes bytes;
    Outcome expected;
};

Bytes With(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes.at(offset) = value;
    return bytes;
}

class ExamineTest : public testing::TestWithParam<ExamineCase> {};

TEST_P(ExamineTest, ClassifiesImage) {
    EXPECT_EQ(Examine(*ImageOf(GetParam().bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExamineTest,
    testing::Values(
        ExamineCase{"Empty", {}, Outcome::NotGameSave},
        ExamineCase{"IdCutShortBy255Bytes", SaveBytes(255), Outcome::NotGameSave},
        ExamineCase{"ShortestIdentified", SaveBytes(256), Outcome::Convertible},
        ExamineCase{"EndsJustBeforeMarkers", SaveBytes(BlockOffset), Outcome::Convertible},
        ExamineCase{"FullSizeIdentified", SaveBytes(ImageSize), Outcome::Convertible},
        ExamineCase{"FullSizeUnidentified", SaveBytes(ImageSize, false), Outcome::NotGameSave},
        ExamineCase{"IdFirstByteWrong", With(SaveBytes(ImageSize), IdOffset, 0x2D), Outcome::NotGameSave},
        ExamineCase{"IdLastByteWrong", With(SaveBytes(ImageSize), IdOffset + 15, 0x58), Outcome::NotGameSave},
        ExamineCase{"FirstMarkerAloneWrongId", With(SaveBytes(ImageSize, false), BlockOffset, 0x3F),
                    Outcome::AlreadyConverted},
        ExamineCase{"SecondMarkerAloneWrongId", With(SaveBytes(ImageSize, false), BlockOffset + 1, 0x2E),
                    Outcome::AlreadyConverted},
        ExamineCase{"MarkerValuesSwapped", With(With(SaveBytes(ImageSize), BlockOffset, 0x2E), BlockOffset + 1, 0x3F),
                    Outcome::Convertible},
        ExamineCase{"ConvertedOutput", ConvertedBytes(SaveBytes(ImageSize)), Outcome::AlreadyConverted},
        ExamineCase{"LongerThanImage", SaveBytes(ImageSize + 4096), Outcome::Convertible}),
    CaseName());

TEST(ConvertBlockTest, HasTheDocumentedBytes) {
    Bytes expected(64, 0);
    const Bytes head = {0x3F, 0x2E, 0x1D, 0x0C, 0x1A}, tail = {0xC7, 0xD6, 0xE5, 0xF4};
    for (std::size_t half : {0u, 32u}) {
        std::copy(head.begin(), head.end(), expected.begin() + half);
        std::copy(tail.begin(), tail.end(), expected.begin() + half + 28);
    }
    EXPECT_EQ(Bytes(ConvertBlock.begin(), ConvertBlock.end()), expected);
}

TEST(ConvertTest, ChangesOnlyTheBlockAndMarksTheImage) {
    const Bytes loaded = SaveBytes(ImageSize);
    auto image = ImageOf(loaded);
    Convert(*image);
    for (std::size_t i = 0; i < ImageSize; ++i) {
        const bool inBlock = i >= BlockOffset && i < BlockOffset + ConvertBlock.size();
        const std::uint8_t want = inBlock ? ConvertBlock[i - BlockOffset] : loaded[i];
        ASSERT_EQ((*image)[i], want) << "offset " << i;
    }
    EXPECT_EQ(Examine(*image), Outcome::AlreadyConverted);
}

TEST(OutputNameTest, AppendsSuffixAfterAnyExtension) {
    EXPECT_EQ(OutputName(u"D:\\saves\\game.sav"), UnicodeString(u"D:\\saves\\game.sav.chang"));
    EXPECT_EQ(OutputName(u"D:\\saves\\game"), UnicodeString(u"D:\\saves\\game.chang"));
    EXPECT_EQ(OutputName(u"/home/u/\u00e9t\u00e9.srm"), UnicodeString(u"/home/u/\u00e9t\u00e9.srm.chang"));
}

}  // namespace
