// Saves live on FAT and exFAT memory cards. Each case runs on a small card
// image made in the test and mounted through FUSE, the way a card reader's
// file system is reached on a machine without those kernel drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "conversion/actions.h"
#include "scripted_view.h"
#include "test_support.h"

namespace {

using Events = std::vector<std::string>;

const std::string kAsk = "ask: The file already exists,replaces it? [Message]";

std::string Output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) text += buf;
        pclose(p);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

bool Mounted(const std::string& dir) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
        if (point == dir) return true;
    return false;
}

struct CardKind {
    const char* name;
    friend void PrintTo(const CardKind& c, std::ostream* os) { *os << c.name; }
    const char* mkfs;    // given the image path
    bool needsLoop;      // exfat-fuse run by root asks for a block device
    const char* full;    // how the driver tells a full card
    std::vector<std::pair<const char*, const char*>> tools;   // program, the Debian package with it
};

// One card image, mounted by a FUSE driver that runs in the foreground as our
// child, so that unmounting can wait for it to have written everything back.
class MemoryCardTest : public testing::TestWithParam<CardKind> {
protected:
    TempDir dir;
    const std::string image = dir / "card.img";
    const std::string card = dir / "card";
    std::string device;
    pid_t driver = -1;
    ConversionState state;
    ScriptedView view;

    void SetUp() override {
        // A card that cannot be mounted is a failure with its reason, never a skipped test.
        if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_FAIL() << "no usable /dev/fuse here: FUSE cannot mount";
        for (const auto& [tool, package] : GetParam().tools)
            if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0)
                GTEST_FAIL() << tool << " is missing: install the package " << package;
        mkdir(card.c_str(), 0755);
        Shell("truncate -s 8M '" + image + "' && " + GetParam().mkfs + " '" + image + "' >/dev/null");
        Mount(false);
    }
    void TearDown() override {
        if (driver > 0) Unmount();
        if (!device.empty() && std::system(("losetup -d " + device).c_str()) != 0) { /* best effort */ }
    }

    void Mount(bool readOnly) {
        if (GetParam().needsLoop && device.empty()) device = Output("losetup -f --show '" + image + "'");
        driver = fork();
        if (driver == 0) {
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
            if (GetParam().needsLoop)
                execlp("mount.exfat-fuse", "mount.exfat-fuse", "-d", "-o", readOnly ? "ro" : "rw", device.c_str(),
                       card.c_str(), nullptr);
            else if (readOnly)
                execlp("fusefat", "fusefat", "-f", "-o", "ro", image.c_str(), card.c_str(), nullptr);
            else
                execlp("fusefat", "fusefat", "-f", "-o", "rw+", image.c_str(), card.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && !Mounted(card); ++i) {
            int status = 0;
            ASSERT_EQ(waitpid(driver, &status, WNOHANG), 0) << "the FUSE driver ended; is it installed?";
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(Mounted(card));
    }
    void Unmount() {
        Shell("umount '" + card + "'");
        int status = 0;
        waitpid(std::exchange(driver, -1), &status, 0);
    }
    void Remount(bool readOnly = false) {
        Unmount();
        Mount(readOnly);
    }

    Events Open(const std::string& path) { return view.Open(state, path); }
    Events Chang(std::deque<bool> answers = {}) { return view.Chang(state, std::move(answers)); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : dir.Entries())
            if (e.starts_with("card/")) names.push_back(e.substr(5));
        return names;
    }
};

TEST_P(MemoryCardTest, ConvertsAndReplacesOnTheCard) {
    const Bytes input = SaveBytes(300000);
    WriteBytes(card + "/GAME.SAV", input);
    ASSERT_EQ(Open(card + "/GAME.SAV"), Events{});
    EXPECT_EQ(Chang(), Events{"message: OK"});
    Remount();
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV.chang"), ConvertedBytes(input)) << "on the card after a remount";

    // A new save beside it (the FAT driver cannot empty a file in place).
    const Bytes second = SaveBytes(ImageSize);
    ASSERT_EQ(unlink((card + "/GAME.SAV").c_str()), 0);
    WriteBytes(card + "/GAME.SAV", second);
    ASSERT_EQ(Open(card + "/GAME.SAV"), Events{});
    EXPECT_EQ(Chang({true}), (Events{kAsk, "message: OK"}));
    Remount();
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV.chang"), ConvertedBytes(second));
    EXPECT_EQ(Names(), (std::vector<std::string>{"GAME.SAV", "GAME.SAV.chang"}));
}

// A long name whose 200th byte is inside a character: the temporary name must
// still be valid UTF-8, or exFAT refuses it (the FAT driver takes only ASCII names).
using UnicodeCardTest = MemoryCardTest;

TEST_P(UnicodeCardTest, LongUnicodeNameIsWritten) {
    const std::string name = std::string(199, 'a') + "\xc3\xa9" + ".sav";
    const Bytes input = SaveBytes(ImageSize);
    WriteBytes(card + "/" + name, input);
    ASSERT_EQ(Open(card + "/" + name), Events{});
    EXPECT_EQ(Chang(), Events{"message: OK"});
    EXPECT_EQ(ReadBytes(card + "/" + name + ".chang"), ConvertedBytes(input));
}

TEST_P(MemoryCardTest, ReadOnlyCardIsRefusedAndKeepsTheOldFile) {
    const Bytes input = SaveBytes(ImageSize);
    WriteBytes(card + "/GAME.SAV", input);
    WriteBytes(card + "/GAME.SAV.chang", {1, 2, 3});
    Remount(true);
    ASSERT_EQ(Open(card + "/GAME.SAV"), Events{}) << "a read-only card can still be read";
    EXPECT_EQ(Chang({true}), (Events{kAsk, "error: Cannot write \"" + card +
                                               "/GAME.SAV.chang\": Read-only file system (checking the path)"}));
    view.output = card + "/OTHER.chang";
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + card +
                               "/OTHER.chang\": Read-only file system (creating a temporary file in the folder)"}));
    EXPECT_EQ(state.ConvertReady, 1);
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV.chang"), (Bytes{1, 2, 3}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"GAME.SAV", "GAME.SAV.chang"}));
}

// The card holds the 1 MiB save and not another 1 MiB.
TEST_P(MemoryCardTest, FullCardIsToldAndLeavesNothing) {
    const Bytes input = SaveBytes(ImageSize);
    WriteBytes(card + "/GAME.SAV", input);
    struct statvfs fs {};
    ASSERT_EQ(statvfs(card.c_str(), &fs), 0);
    const std::size_t room = fs.f_bavail * fs.f_frsize;
    ASSERT_GT(room, ImageSize);
    WriteBytes(card + "/PHOTOS.BIN", Bytes(room - ImageSize / 2, 0x5A));
    ASSERT_EQ(Open(card + "/GAME.SAV"), Events{});
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + card + "/GAME.SAV.chang\": " + GetParam().full +
                               " (writing)"}));
    EXPECT_EQ(state.ConvertReady, 1);
    Remount();
    EXPECT_EQ(Names(), (std::vector<std::string>{"GAME.SAV", "PHOTOS.BIN"}));
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV"), input);
}

const CardKind kExFat{"ExFat", "mkfs.exfat", true, "The disk is full",
                      {{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}, {"losetup", "mount"}}};

INSTANTIATE_TEST_SUITE_P(Cards, MemoryCardTest,
                         testing::Values(CardKind{"Fat", "mkfs.vfat", false, "Operation not permitted",
                                                  {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}}},
                                         kExFat),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Cards, UnicodeCardTest, testing::Values(kExFat), CaseName());

}  // namespace
