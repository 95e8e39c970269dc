// Cards that fail quietly: the save's card takes the new copy without a word
// but gives back something else, or nothing. Chang must never say "OK" then,
// must leave the file of that name as it was and stay Ready for another try.
// The card is our own FUSE file system (faulty_card.cpp) over a plain folder,
// with the kernel's page cache in between or not.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "conversion/actions.h"
#include "fuse_mount.h"
#include "scripted_view.h"
#include "test_support.h"

namespace {

using Events = std::vector<std::string>;

const std::string kAsk = "ask: The file already exists,replaces it? [Message]";
const Bytes kOld = {0x4F, 0x4C, 0x44, 0x0A};

struct Card {
    const char* name;
    friend void PrintTo(const Card& c, std::ostream* os) { *os << c.name; }
    const char* fault;  // the driver's mode
    const char* cache;  // "cached" or "direct"
    bool good;
};

class FailingCardTest : public testing::TestWithParam<Card> {
protected:
    TempDir dir;
    const std::string folder = dir / "folder";  // what the card holds
    const std::string card = dir / "card";
    FuseMount driver;
    ConversionState state;
    ScriptedView view;
    const Bytes input = SaveBytes(ImageSize);

    void SetUp() override {
        // A card test that cannot run fails with the reason: it must never pass unseen.
        if (const std::string missing = SORVANTA_FAULTY_CARD_MISSING; !missing.empty()) FAIL() << missing;
        if (const std::string missing = FuseMissing(); !missing.empty()) FAIL() << missing;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(card.c_str(), 0755), 0);
        WriteBytes(folder + "/GAME.SAV", input);
        WriteBytes(folder + "/GAME.SAV.chang", kOld);
        Mount(GetParam().fault);
    }
    void Mount(const char* fault) {
        ASSERT_EQ(driver.Start({SORVANTA_FAULTY_CARD, fault, folder, card, GetParam().cache, "-f", "-s"}, card), "");
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : dir.Entries())
            if (e.starts_with("folder/")) names.push_back(e.substr(7));
        return names;
    }
};

TEST_P(FailingCardTest, OnlyACopyReadBackRightIsOk) {
    ASSERT_EQ(view.Open(state, card + "/GAME.SAV"), Events{});
    const Events told = view.Chang(state, {true});
    driver.Stop();
    const std::vector<std::string> both = {"GAME.SAV", "GAME.SAV.chang"};
    if (GetParam().good) {
        EXPECT_EQ(told, (Events{kAsk, "message: OK"}));
        EXPECT_EQ(ReadBytes(folder + "/GAME.SAV.chang"), ConvertedBytes(input));
        EXPECT_EQ(Names(), both);
        EXPECT_EQ(state.ConvertReady, 0);
        return;
    }
    EXPECT_EQ(told, (Events{kAsk, "error: Cannot write \"" + card +
                                      "/GAME.SAV.chang\": the copy on the card is not what was written: the card "
                                      "may be failing (reading the copy back). Your original save and any file of "
                                      "that name are untouched: keep the original, and try another card"}));
    EXPECT_EQ(ReadBytes(folder + "/GAME.SAV.chang"), kOld) << "the file of that name is untouched";
    EXPECT_EQ(ReadBytes(folder + "/GAME.SAV"), input);
    EXPECT_EQ(Names(), both) << "the bad copy is removed";
    ASSERT_EQ(state.ConvertReady, 1) << "Ready stays for another try";
    ASSERT_NE(state.Image, nullptr);

    // The same image on a good card.
    Mount("none");
    EXPECT_EQ(view.Chang(state, {true}), (Events{kAsk, "message: OK"}));
    driver.Stop();
    EXPECT_EQ(ReadBytes(folder + "/GAME.SAV.chang"), ConvertedBytes(input));
}

// A worn card that gives back less of the save than its length: what was read is
// no whole save, so it is never converted, and Chang has nothing to write.
TEST(WornCardTest, ASaveReadShortIsAReadErrorNeverZeros) {
    if (const std::string missing = SORVANTA_FAULTY_CARD_MISSING; !missing.empty()) FAIL() << missing;
    if (const std::string missing = FuseMissing(); !missing.empty()) FAIL() << missing;
    TempDir dir;
    const std::string folder = dir / "folder", card = dir / "card";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(card.c_str(), 0755), 0);
    // The save is whole on the card; its reads end after 512 KiB, well before the marker bytes.
    WriteBytes(folder + "/GAME.SAV", SaveBytes(ImageSize));
    FuseMount driver;
    ASSERT_EQ(driver.Start({SORVANTA_FAULTY_CARD, "ends=512", folder, card, "direct", "-f", "-s"}, card), "");
    ConversionState state;
    ScriptedView view;
    EXPECT_EQ(view.Open(state, card + "/GAME.SAV"),
              Events{"error: Cannot read \"" + card + "/GAME.SAV\": the read ended before the end of the file: the "
                     "card or disk may be failing"});
    EXPECT_EQ(state.ConvertReady, 0) << "nothing half-read may be written";
    EXPECT_EQ(view.Chang(state, {true}), Events{});
    driver.Stop();
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"card", "folder", "folder/GAME.SAV"}));
}

INSTANTIATE_TEST_SUITE_P(Cards, FailingCardTest,
                         testing::Values(Card{"GoodCached", "none", "cached", true},
                                         Card{"GoodDirect", "none", "direct", true},
                                         Card{"FlippedByteCached", "flip", "cached", false},
                                         Card{"FlippedByteDirect", "flip", "direct", false},
                                         Card{"FakeCapacityCached", "keep=512", "cached", false},
                                         Card{"FakeCapacityDirect", "keep=512", "direct", false},
                                         Card{"UnreadableCached", "eio", "cached", false},
                                         Card{"UnreadableDirect", "eio", "direct", false}),
                         CaseName());

}  // namespace
