// Every step of Chang's write failed with each error it can really return, and
// the process killed between every two steps: the old file or the new one is
// whole on disk, the message names the path, the step and the reason, and a
// failed write keeps the image and the Ready state.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/actions.h"
#include "platform/rtl/fault_seam.h"
#include "scripted_view.h"
#include "test_support.h"

namespace {

using Events = std::vector<std::string>;

const Bytes kOld = {0x4F, 0x4C, 0x44, 0x0A};
const std::string kAsk = "ask: The file already exists,replaces it? [Message]";

// One injected error: calls number `from` .. `from + count - 1` of the step fail.
struct Fault {
    FileStep step;
    int code;
    int from = 1;
    int count = 1;
};

std::vector<Fault> faults;
int calls[32];

int Inject(FileStep step) {
    const int call = ++calls[static_cast<int>(step)];
    for (const Fault& f : faults)
        if (f.step == step && call >= f.from && call < f.from + f.count) return f.code;
    return 0;
}

void Arm(std::vector<Fault> list) {
    faults = std::move(list);
    std::fill(std::begin(calls), std::end(calls), 0);
    SetFaultHook(Inject);
}

class WriteFaultFixture : public testing::Test {
protected:
    TempDir dir;
    ConversionState state;
    ScriptedView view;
    const Bytes input = SaveBytes(ImageSize);
    const std::string save = dir / "game.sav";
    const std::string out = dir / "game.sav.chang";

    void SetUp() override {
        WriteBytes(save, input);
        WriteBytes(out, kOld);
        view.picks.push_back(save);
        OpenAction(state, view);
        ASSERT_EQ(view.TakeEvents(), Events{});
        ASSERT_EQ(state.ConvertReady, 1);
    }
    void TearDown() override { SetFaultHook(nullptr); }
    Events Chang() { return view.Chang(state, {true}); }
    // The names beside the save other than the save and its output.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> rest;
        for (const auto& e : dir.Entries())
            if (e != "game.sav" && e != "game.sav.chang") rest.push_back(e);
        return rest;
    }
};

enum class After { OldKept, NewWritten, WrittenUnconfirmed };

// Why a copy that the card gives back wrong, or not at all, was refused.
const std::string kBadCopy =
    "the copy on the card is not what was written: the card may be failing (reading the copy back). Your original "
    "save and any file of that name are untouched: keep the original, and try another card";

// In a row's reason "{EIO}" and the like stand for the system's words for that
// code, which are the C library's and not ours to check; "{BadCopy}" for the
// refusal of a bad copy, "{BadCopyLeft}" for it with the temporary file left.
std::string ExpandReason(std::string reason) {
    static const std::vector<std::pair<std::string, std::string>> words = {
        {"{BadCopyLeft}", "the copy on the card is not what was written: the card may be failing (reading the copy "
                          "back); the temporary file \"{temp}\" is left: {EACCES}. Your original save and any file "
                          "of that name are untouched: keep the original, and try another card"},
        {"{BadCopy}", kBadCopy},
        {"{EIO}", std::strerror(EIO)},
        {"{EACCES}", std::strerror(EACCES)},
        {"{EEXIST}", std::strerror(EEXIST)},
        {"{EDQUOT}", std::strerror(EDQUOT)},
        {"{EINTR}", std::strerror(EINTR)},
        {"{EINVAL}", std::strerror(EINVAL)},
    };
    for (const auto& [key, value] : words)
        for (auto at = reason.find(key); at != std::string::npos; at = reason.find(key, at + value.size()))
            reason.replace(at, key.size(), value);
    return reason;
}

struct FaultRow {
    const char* name;
    friend void PrintTo(const FaultRow& c, std::ostream* os) { *os << c.name; }
    std::vector<Fault> faults;
    After after;
    std::string reason;  // "<reason> (<step>)"; {temp} stands for the temporary file left behind
    bool asked = true;   // the look at the name found the old file, and the question came
};

class FaultMatrixTest : public WriteFaultFixture, public testing::WithParamInterface<FaultRow> {};

TEST_P(FaultMatrixTest, OldOrNewIsWholeAndTheOutcomeIsTold) {
    const FaultRow& row = GetParam();
    Arm(row.faults);
    const Events events = Chang();
    SetFaultHook(nullptr);

    const auto left = Leftovers();
    std::string reason = ExpandReason(row.reason);
    if (const auto at = reason.find("{temp}"); at != std::string::npos) {
        ASSERT_EQ(left.size(), 1u) << "the message names the one temporary file left";
        EXPECT_TRUE(left[0].starts_with(".game.sav.chang.") && left[0].ends_with(".tmp")) << left[0];
        reason.replace(at, 6, dir / left[0]);
    } else {
        EXPECT_EQ(left, std::vector<std::string>{}) << "no temporary file is left";
    }
    switch (row.after) {
    case After::OldKept:
        EXPECT_EQ(events, row.asked ? (Events{kAsk, "error: Cannot write \"" + out + "\": " + reason})
                                    : (Events{"error: Cannot write \"" + out + "\": " + reason}));
        EXPECT_EQ(ReadBytes(out), kOld);
        break;
    case After::NewWritten:
        EXPECT_EQ(events, (Events{kAsk, "message: OK"}));
        EXPECT_EQ(ReadBytes(out), ConvertedBytes(input));
        break;
    case After::WrittenUnconfirmed:
        EXPECT_EQ(events, (Events{kAsk, "error: Written, but the system could not confirm it is on disk: \"" + out +
                                            "\": " + reason}));
        EXPECT_EQ(ReadBytes(out), ConvertedBytes(input));
        break;
    }
    EXPECT_EQ(ReadBytes(save), input);
    // Only a confirmed write ends Ready; otherwise the same image can be written again.
    const bool done = row.after == After::NewWritten;
    EXPECT_EQ(state.ConvertReady, done ? 0 : 1);
    EXPECT_EQ(state.Image == nullptr, done);
    if (!done) {
        EXPECT_EQ(Chang(), (Events{kAsk, "message: OK"})) << "a retry without the fault";
        EXPECT_EQ(ReadBytes(out), ConvertedBytes(input));
    }
}

using S = FileStep;
const After Old = After::OldKept, New = After::NewWritten, Unconfirmed = After::WrittenUnconfirmed;

// One row per step for an error the program passes on in the system's words
// (EIO), and a row for every code it treats in its own way: retried, told in
// its own words, or taken as nothing to confirm.
INSTANTIATE_TEST_SUITE_P(
    Posix, FaultMatrixTest,
    testing::Values(
        FaultRow{"CheckPath", {{S::CheckPath, EIO}}, Old, "{EIO} (checking the path)", false},

        FaultRow{"CreateTemp", {{S::CreateTemp, EIO}}, Old, "{EIO} (creating a temporary file in the folder)"},
        FaultRow{"CreateTempEINTRIsRetried", {{S::CreateTemp, EINTR}}, New, ""},
        FaultRow{"CreateTempNameTakenIsRetried", {{S::CreateTemp, EEXIST, 1, 3}}, New, ""},
        FaultRow{"CreateTempNameTakenEveryTime", {{S::CreateTemp, EEXIST, 1, 1000}}, Old,
                 "{EEXIST} (creating a temporary file in the folder)"},

        FaultRow{"KeepAccess", {{S::KeepAccess, EIO}}, Old, "{EIO} (keeping the file's owner and access)"},

        FaultRow{"Write", {{S::Write, EIO}}, Old, "{EIO} (writing)"},
        FaultRow{"WriteENOSPC", {{S::Write, ENOSPC}}, Old, "The disk is full (writing)"},
        FaultRow{"WriteEDQUOTKeepsTheSystemsWords", {{S::Write, EDQUOT}}, Old, "{EDQUOT} (writing)"},
        FaultRow{"WriteEINTRIsRetried", {{S::Write, EINTR, 1, 2}}, New, ""},
        FaultRow{"ShortWritesAreContinued", {{S::ShortWrite, 1, 1, 3}}, New, ""},
        FaultRow{"ShortWriteThenDiskFull", {{S::ShortWrite, 1}, {S::Write, ENOSPC, 2}}, Old,
                 "The disk is full (writing)"},

        FaultRow{"Flush", {{S::Flush, EIO}}, Old, "{EIO} (flushing to disk)"},
        FaultRow{"FlushEINTRIsRetried", {{S::Flush, EINTR}}, New, ""},

        // Without the cache dropped the read-back would check nothing: what failed is said, not a bad card.
        FaultRow{"DropCache", {{S::DropCache, EINVAL}}, Old,
                 "{EINVAL} (dropping the system's cached copy before reading it back)"},
        FaultRow{"ReadBack", {{S::ReadBack, EIO}}, Old, "{BadCopy}"},
        FaultRow{"ReadBackLaterChunk", {{S::ReadBack, EIO, 3}}, Old, "{BadCopy}"},
        FaultRow{"ReadBackEINTRIsRetried", {{S::ReadBack, EINTR, 1, 2}}, New, ""},

        FaultRow{"Close", {{S::Close, EIO}}, Old, "{EIO} (closing)"},
        // Linux has closed the file even so: a retry would close another one.
        FaultRow{"CloseEINTRIsNotRetried", {{S::Close, EINTR}}, Old, "{EINTR} (closing)"},

        FaultRow{"Replace", {{S::Replace, EIO}}, Old, "{EIO} (replacing the file)"},

        FaultRow{"SyncFolder", {{S::SyncFolder, EIO}}, Unconfirmed, "{EIO} (flushing the folder to disk)"},
        FaultRow{"SyncFolderEINTRIsRetried", {{S::SyncFolder, EINTR}}, New, ""},
        FaultRow{"SyncFolderNotSupportedEINVAL", {{S::SyncFolder, EINVAL}}, New, ""},
        FaultRow{"SyncFolderNotSupportedENOTSUP", {{S::SyncFolder, ENOTSUP}}, New, ""},

        FaultRow{"Cleanup", {{S::Write, EIO}, {S::Cleanup, EACCES}}, Old,
                 "{EIO} (writing); the temporary file \"{temp}\" is left: {EACCES}"},
        FaultRow{"CleanupAfterABadCopy", {{S::ReadBack, EIO}, {S::Cleanup, EACCES}}, Old,
                 "{BadCopyLeft}"}),
    CaseName());

// A new output that fails leaves no file at all, and nothing is asked.
TEST_F(WriteFaultFixture, FailedNewOutputLeavesNothing) {
    view.output = dir / "fresh.chang";
    for (const Fault& f : {Fault{S::Write, ENOSPC}, Fault{S::ReadBack, EIO}, Fault{S::MoveIntoPlace, EIO},
                           Fault{S::SyncFolder, EIO}}) {
        Arm({f});
        ChangAction(state, view);
        SetFaultHook(nullptr);
        const Events events = view.TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        if (f.step == S::SyncFolder) {
            EXPECT_EQ(events[0], "error: Written, but the system could not confirm it is on disk: \"" + dir.path() +
                                     "/fresh.chang\": " + std::strerror(EIO) + " (flushing the folder to disk)");
            EXPECT_EQ(ReadBytes(dir / "fresh.chang"), ConvertedBytes(input));
        } else {
            EXPECT_TRUE(events[0].starts_with("error: Cannot write \"" + dir.path() + "/fresh.chang\": ")) << events[0];
            EXPECT_FALSE(PathExists(dir / "fresh.chang"));
        }
        EXPECT_EQ(Leftovers(), (f.step == S::SyncFolder ? std::vector<std::string>{"fresh.chang"}
                                                         : std::vector<std::string>{}));
        EXPECT_EQ(state.ConvertReady, 1);
    }
}

// The copy changed on its way to the card and back: whatever differs (one
// byte, a cut or a longer copy) keeps the old file and removes the copy.
struct ChangedCopy {
    const char* name;
    friend void PrintTo(const ChangedCopy& c, std::ostream* os) { *os << c.name; }
    void (*change)(int fd);  // done to the copy, through a second descriptor, before it is read back
};

class ChangedCopyTest : public WriteFaultFixture, public testing::WithParamInterface<ChangedCopy> {};

std::string copyFolder;
void (*changeCopy)(int fd);

TEST_P(ChangedCopyTest, IsRefusedAndTheOldFileStays) {
    copyFolder = dir.path();
    changeCopy = GetParam().change;
    Arm({});
    SetFaultHook([](FileStep step) {
        if (step == FileStep::ReadBack && ++calls[static_cast<int>(step)] == 1) {
            for (const auto& entry : std::filesystem::directory_iterator(copyFolder)) {
                if (entry.path().extension() != ".tmp") continue;
                const int fd = open(entry.path().c_str(), O_RDWR);
                if (fd < 0) throw std::runtime_error("cannot open the copy " + entry.path().string());
                changeCopy(fd);
                close(fd);
            }
        }
        return 0;
    });
    const Events events = Chang();
    SetFaultHook(nullptr);
    EXPECT_EQ(events, (Events{kAsk, "error: Cannot write \"" + out + "\": " + kBadCopy}));
    EXPECT_EQ(ReadBytes(out), kOld);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "the bad copy is removed";
    EXPECT_EQ(state.ConvertReady, 1);
    EXPECT_EQ(Chang(), (Events{kAsk, "message: OK"})) << "the same image written again";
    EXPECT_EQ(ReadBytes(out), ConvertedBytes(input));
}

void Put(int fd, off_t at, std::uint8_t byte) {
    if (pwrite(fd, &byte, 1, at) != 1) throw std::runtime_error("cannot change the copy");
}
void Cut(int fd, off_t size) {
    if (ftruncate(fd, size) != 0) throw std::runtime_error("cannot cut the copy");
}

INSTANTIATE_TEST_SUITE_P(
    Posix, ChangedCopyTest,
    testing::Values(ChangedCopy{"FirstByte", [](int fd) { Put(fd, 0, 0x00); }},
                    ChangedCopy{"InTheLastChunk", [](int fd) { Put(fd, layout::Image - 1, 0xA5); }},
                    ChangedCopy{"CutShort", [](int fd) { Cut(fd, layout::Image - 1); }},
                    ChangedCopy{"Empty", [](int fd) { Cut(fd, 0); }},
                    ChangedCopy{"OneByteLonger", [](int fd) { Put(fd, layout::Image, 0x00); }}),
    CaseName());

// A crash between two steps: killed in a child while the parent, still Ready,
// looks at the folder and then writes the same image.
struct KillRow {
    const char* name;
    friend void PrintTo(const KillRow& c, std::ostream* os) { *os << c.name; }
    std::vector<Fault> before;  // faults that lead up to the kill
    FileStep step;              // killed when this step is about to run
    int call;
    bool newWhole;   // the rename had happened
    bool tempLeft;   // a temporary file had been made and not yet renamed
};

class KillBetweenStepsTest : public WriteFaultFixture, public testing::WithParamInterface<KillRow> {};

FileStep killStep;
int killCall;

TEST_P(KillBetweenStepsTest, OldOrNewIsWholeAndTheWriteCanBeDoneAgain) {
    const KillRow& row = GetParam();
    ASSERT_EQ(state.ConvertReady, 1) << "Ready where the parent sees it";
    ASSERT_NE(state.Image, nullptr);
    const int status = InChild([&] {
        killStep = row.step;
        killCall = row.call;
        Arm(row.before);
        SetFaultHook([](FileStep step) {
            if (step == killStep && calls[static_cast<int>(step)] + 1 == killCall) raise(SIGKILL);
            return Inject(step);
        });
        Chang();
        return 0;
    });
    ASSERT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(ReadBytes(out), row.newWhole ? ConvertedBytes(input) : kOld);
    EXPECT_EQ(ReadBytes(save), input);
    const auto left = Leftovers();
    if (row.tempLeft) {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with(".game.sav.chang.") && left[0].ends_with(".tmp")) << left[0];
    } else {
        EXPECT_EQ(left, std::vector<std::string>{});
    }

    ASSERT_EQ(state.ConvertReady, 1) << "the parent's state is untouched by the child";
    EXPECT_EQ(Chang(), (Events{kAsk, "message: OK"}));
    EXPECT_EQ(ReadBytes(out), ConvertedBytes(input));
}

INSTANTIATE_TEST_SUITE_P(
    Posix, KillBetweenStepsTest,
    testing::Values(KillRow{"BeforeCheckPath", {}, S::CheckPath, 1, false, false},
                    KillRow{"BeforeCreateTemp", {}, S::CreateTemp, 1, false, false},
                    KillRow{"BeforeKeepAccess", {}, S::KeepAccess, 1, false, true},
                    KillRow{"BeforeWrite", {}, S::Write, 1, false, true},
                    KillRow{"InTheMiddleOfWriting", {{S::ShortWrite, 1}}, S::Write, 2, false, true},
                    KillRow{"BeforeFlush", {}, S::Flush, 1, false, true},
                    KillRow{"BeforeReadBack", {}, S::ReadBack, 1, false, true},
                    KillRow{"BeforeClose", {}, S::Close, 1, false, true},
                    KillRow{"BeforeReplace", {}, S::Replace, 1, false, true},
                    KillRow{"BeforeSyncFolder", {}, S::SyncFolder, 1, true, false},
                    KillRow{"BeforeCleanup", {{S::Write, EIO}}, S::Cleanup, 1, false, true}),
    CaseName());

}  // namespace
