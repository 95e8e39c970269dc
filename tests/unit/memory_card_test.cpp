// Saves live on FAT and exFAT memory cards. Each case runs on a small card
// image made in the test and mounted through FUSE, the way a card reader's
// file system is reached on a machine without those kernel drivers.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/actions.h"
#include "fuse_mount.h"
#include "platform/rtl/fault_seam.h"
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

struct CardKind {
    const char* name;
    friend void PrintTo(const CardKind& c, std::ostream* os) { *os << c.name; }
    const char* mkfs;    // given the image path
    bool needsLoop;      // exfat-fuse run by root asks for a block device
    int full;            // the code the driver tells a full card with
    std::vector<std::pair<const char*, const char*>> tools;   // program, the Debian package with it
};

// One card image, mounted by a FUSE driver of Debian's.
class MemoryCardTest : public testing::TestWithParam<CardKind> {
protected:
    TempDir dir;
    const std::string image = dir / "card.img";
    const std::string card = dir / "card";
    std::string device;
    FuseMount driver;
    ConversionState state;
    ScriptedView view;

    void SetUp() override {
        // A card test that cannot run fails: it must never pass unseen.
        if (const std::string missing = FuseMissing(); !missing.empty()) FAIL() << missing;
        for (const auto& [tool, package] : GetParam().tools)
            if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0)
                FAIL() << tool << " is missing: install the package " << package;
        mkdir(card.c_str(), 0755);
        Shell("truncate -s 8M '" + image + "' && " + GetParam().mkfs + " '" + image + "' >/dev/null");
        Mount(false);
    }
    void TearDown() override {
        driver.Stop();
        if (!device.empty() && std::system(("losetup -d " + device).c_str()) != 0) { /* best effort */ }
    }

    void Mount(bool readOnly) {
        if (GetParam().needsLoop && device.empty()) device = Output("losetup -f --show '" + image + "'");
        std::vector<std::string> command;
        if (GetParam().needsLoop)
            command = {"mount.exfat-fuse", "-d", "-o", readOnly ? "ro" : "rw", device, card};
        else
            command = {"fusefat", "-f", "-o", readOnly ? "ro" : "rw+", image, card};
        const std::string failed = driver.Start(command, card);
        ASSERT_EQ(failed, "");
    }
    void Unmount() { driver.Stop(); }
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
    const std::string readOnlyWords = std::strerror(EROFS);
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + card + "/GAME.SAV.chang\": " + readOnlyWords +
                               " (checking the path)"}));
    view.output = card + "/OTHER.chang";
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + card + "/OTHER.chang\": " + readOnlyWords +
                               " (creating a temporary file in the folder)"}));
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
    const int code = GetParam().full;
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + card + "/GAME.SAV.chang\": " +
                               (code == ENOSPC ? std::string("The disk is full") : std::strerror(code)) + " (writing)"}));
    EXPECT_EQ(state.ConvertReady, 1);
    Remount();
    EXPECT_EQ(Names(), (std::vector<std::string>{"GAME.SAV", "PHOTOS.BIN"}));
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV"), input);
}

// A card's FUSE driver cannot refuse an existing name in the rename itself: a
// file another program saves at the Output name while the copy is flushed is
// still never replaced, and Chang asks about it the next time.
std::string appearing;
int AppearAtFlush(FileStep step) {
    if (step == FileStep::Flush && !appearing.empty()) {
        WriteBytes(appearing, {4, 5, 6});
        appearing.clear();
    }
    return 0;
}

TEST_P(MemoryCardTest, FileThatAppearsMeanwhileIsKept) {
    WriteBytes(card + "/GAME.SAV", SaveBytes(ImageSize));
    ASSERT_EQ(Open(card + "/GAME.SAV"), Events{});
    appearing = card + "/GAME.SAV.chang";
    SetFaultHook(AppearAtFlush);
    const Events told = Chang();
    SetFaultHook(nullptr);
    EXPECT_EQ(told, (Events{"error: Cannot write \"" + card +
                            "/GAME.SAV.chang\": a file of that name appeared meanwhile, and it was left as it is "
                            "(moving the file into place)"}));
    Remount();
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV.chang"), (Bytes{4, 5, 6}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"GAME.SAV", "GAME.SAV.chang"}));
    EXPECT_EQ(Chang({true}), (Events{kAsk, "message: OK"}));
}

// A mount namespace made elsewhere while the card is mounted (a container or a sandboxed
// service starting, another test run's root) holds a copy of the mount: unmounting still
// ends, soon, and the copy Chang wrote (and flushed) is on the card.
TEST_P(MemoryCardTest, UnmountsWhileAnotherNamespaceHoldsTheCard) {
    const Bytes input = SaveBytes(300000);
    WriteBytes(card + "/GAME.SAV", input);
    Remount();
    // Made from the mount namespace this test was started in (its parent's), as a container would be.
    const std::string parent = std::to_string(getppid());
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        execlp("nsenter", "nsenter", "--target", parent.c_str(), "--mount", "unshare", "--mount", "--propagation",
               "private", "sleep", "45", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto nsOf = [](const std::string& pid) { return Output("readlink /proc/" + pid + "/ns/mnt"); };
    for (int i = 0; i < 400 && nsOf(std::to_string(holder)) == nsOf("self"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const bool holding = nsOf(std::to_string(holder)) != nsOf("self");
    Events said;
    std::chrono::steady_clock::duration took{};
    if (holding) {
        EXPECT_EQ(Open(card + "/GAME.SAV"), Events{});
        said = Chang();
        const auto began = std::chrono::steady_clock::now();
        Remount();
        took = std::chrono::steady_clock::now() - began;
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(holding) << "unshare made no mount namespace of its own";
    EXPECT_EQ(said, Events{"message: OK"});
    EXPECT_LT(took, std::chrono::seconds(30)) << "unmounting waited for the other namespace to end";
    EXPECT_EQ(ReadBytes(card + "/GAME.SAV.chang"), ConvertedBytes(input)) << "on the card after a remount";
}

const CardKind kExFat{"ExFat", "mkfs.exfat", true, ENOSPC,
                      {{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}, {"losetup", "mount"}}};

INSTANTIATE_TEST_SUITE_P(Cards, MemoryCardTest,
                         testing::Values(CardKind{"Fat", "mkfs.vfat", false, EPERM,
                                                  {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}}},
                                         kExFat),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Cards, UnicodeCardTest, testing::Values(kExFat), CaseName());

}  // namespace
