// Every step of Chang's write failed with each error it can really return, and
// the process killed between every two steps: the old file or the new one is
// whole on disk, the message names the path, the step and the reason, and a
// failed write keeps the image and the Ready state.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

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
int calls[16];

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
    Events Chang() {
        view.answers.push_back(true);
        ChangAction(state, view);
        return view.TakeEvents();
    }
    // The names beside the save other than the save and its output.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> rest;
        for (const auto& e : dir.Entries())
            if (e != "game.sav" && e != "game.sav.chang") rest.push_back(e);
        return rest;
    }
};

enum class After { OldKept, NewWritten, WrittenUnconfirmed };

struct FaultRow {
    const char* name;
    friend void PrintTo(const FaultRow& c, std::ostream* os) { *os << c.name; }
    std::vector<Fault> faults;
    After after;
    std::string reason;  // "<reason> (<step>)"; {temp} stands for the temporary file left behind
};

class FaultMatrixTest : public WriteFaultFixture, public testing::WithParamInterface<FaultRow> {};

TEST_P(FaultMatrixTest, OldOrNewIsWholeAndTheOutcomeIsTold) {
    const FaultRow& row = GetParam();
    Arm(row.faults);
    const Events events = Chang();
    SetFaultHook(nullptr);

    const auto left = Leftovers();
    std::string reason = row.reason;
    if (const auto at = reason.find("{temp}"); at != std::string::npos) {
        ASSERT_EQ(left.size(), 1u) << "the message names the one temporary file left";
        EXPECT_TRUE(left[0].starts_with(".game.sav.chang.") && left[0].ends_with(".tmp")) << left[0];
        reason.replace(at, 6, dir / left[0]);
    } else {
        EXPECT_EQ(left, std::vector<std::string>{}) << "no temporary file is left";
    }
    switch (row.after) {
    case After::OldKept:
        EXPECT_EQ(events, (Events{kAsk, "error: Cannot write \"" + out + "\": " + reason}));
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

INSTANTIATE_TEST_SUITE_P(
    Posix, FaultMatrixTest,
    testing::Values(
        FaultRow{"CheckPathEACCES", {{S::CheckPath, EACCES}}, Old, "Permission denied (checking the path)"},
        FaultRow{"CheckPathEIO", {{S::CheckPath, EIO}}, Old, "Input/output error (checking the path)"},

        FaultRow{"CreateTempEACCES", {{S::CreateTemp, EACCES}}, Old,
                 "Permission denied (creating a temporary file in the folder)"},
        FaultRow{"CreateTempEPERM", {{S::CreateTemp, EPERM}}, Old,
                 "Operation not permitted (creating a temporary file in the folder)"},
        FaultRow{"CreateTempEROFS", {{S::CreateTemp, EROFS}}, Old,
                 "Read-only file system (creating a temporary file in the folder)"},
        FaultRow{"CreateTempENOSPC", {{S::CreateTemp, ENOSPC}}, Old,
                 "The disk is full (creating a temporary file in the folder)"},
        FaultRow{"CreateTempEDQUOT", {{S::CreateTemp, EDQUOT}}, Old,
                 "Disk quota exceeded (creating a temporary file in the folder)"},
        FaultRow{"CreateTempEIO", {{S::CreateTemp, EIO}}, Old,
                 "Input/output error (creating a temporary file in the folder)"},
        FaultRow{"CreateTempEINTRIsRetried", {{S::CreateTemp, EINTR}}, New, ""},
        FaultRow{"CreateTempNameTakenIsRetried", {{S::CreateTemp, EEXIST, 1, 3}}, New, ""},

        FaultRow{"KeepAccessEPERM", {{S::KeepAccess, EPERM}}, Old,
                 "Operation not permitted (keeping the file's owner and access)"},
        FaultRow{"KeepAccessEIO", {{S::KeepAccess, EIO}}, Old, "Input/output error (keeping the file's owner and access)"},
        FaultRow{"KeepAccessENOSPC", {{S::KeepAccess, ENOSPC}}, Old,
                 "The disk is full (keeping the file's owner and access)"},
        FaultRow{"KeepAccessEDQUOT", {{S::KeepAccess, EDQUOT}}, Old,
                 "Disk quota exceeded (keeping the file's owner and access)"},

        FaultRow{"WriteEIO", {{S::Write, EIO}}, Old, "Input/output error (writing)"},
        FaultRow{"WriteENOSPC", {{S::Write, ENOSPC}}, Old, "The disk is full (writing)"},
        FaultRow{"WriteEDQUOT", {{S::Write, EDQUOT}}, Old, "Disk quota exceeded (writing)"},
        FaultRow{"WriteEFBIG", {{S::Write, EFBIG}}, Old, "File too large (writing)"},
        FaultRow{"WriteEINTRIsRetried", {{S::Write, EINTR, 1, 2}}, New, ""},
        FaultRow{"ShortWritesAreContinued", {{S::ShortWrite, 1, 1, 3}}, New, ""},
        FaultRow{"ShortWriteThenDiskFull", {{S::ShortWrite, 1}, {S::Write, ENOSPC, 2}}, Old,
                 "The disk is full (writing)"},
        FaultRow{"ShortWriteThenQuota", {{S::ShortWrite, 1}, {S::Write, EDQUOT, 2}}, Old,
                 "Disk quota exceeded (writing)"},

        FaultRow{"FlushEIO", {{S::Flush, EIO}}, Old, "Input/output error (flushing to disk)"},
        FaultRow{"FlushENOSPC", {{S::Flush, ENOSPC}}, Old, "The disk is full (flushing to disk)"},
        FaultRow{"FlushEDQUOT", {{S::Flush, EDQUOT}}, Old, "Disk quota exceeded (flushing to disk)"},
        FaultRow{"FlushEINTRIsRetried", {{S::Flush, EINTR}}, New, ""},

        FaultRow{"CloseEIO", {{S::Close, EIO}}, Old, "Input/output error (closing)"},
        FaultRow{"CloseENOSPC", {{S::Close, ENOSPC}}, Old, "The disk is full (closing)"},
        FaultRow{"CloseEDQUOT", {{S::Close, EDQUOT}}, Old, "Disk quota exceeded (closing)"},
        FaultRow{"CloseEINTR", {{S::Close, EINTR}}, Old, "Interrupted system call (closing)"},

        FaultRow{"ReplaceEACCES", {{S::Replace, EACCES}}, Old, "Permission denied (replacing the file)"},
        FaultRow{"ReplaceEPERM", {{S::Replace, EPERM}}, Old, "Operation not permitted (replacing the file)"},
        FaultRow{"ReplaceEROFS", {{S::Replace, EROFS}}, Old, "Read-only file system (replacing the file)"},
        FaultRow{"ReplaceEBUSY", {{S::Replace, EBUSY}}, Old, "Device or resource busy (replacing the file)"},
        FaultRow{"ReplaceEXDEV", {{S::Replace, EXDEV}}, Old, "Invalid cross-device link (replacing the file)"},
        FaultRow{"ReplaceEIO", {{S::Replace, EIO}}, Old, "Input/output error (replacing the file)"},
        FaultRow{"ReplaceENOSPC", {{S::Replace, ENOSPC}}, Old, "The disk is full (replacing the file)"},
        FaultRow{"ReplaceEDQUOT", {{S::Replace, EDQUOT}}, Old, "Disk quota exceeded (replacing the file)"},

        FaultRow{"SyncFolderEIO", {{S::SyncFolder, EIO}}, Unconfirmed, "Input/output error (syncing the folder)"},
        FaultRow{"SyncFolderENOSPC", {{S::SyncFolder, ENOSPC}}, Unconfirmed, "The disk is full (syncing the folder)"},
        FaultRow{"SyncFolderEDQUOT", {{S::SyncFolder, EDQUOT}}, Unconfirmed,
                 "Disk quota exceeded (syncing the folder)"},
        FaultRow{"SyncFolderEACCES", {{S::SyncFolder, EACCES}}, Unconfirmed,
                 "Permission denied (syncing the folder)"},
        FaultRow{"SyncFolderEINTRIsRetried", {{S::SyncFolder, EINTR}}, New, ""},
        FaultRow{"SyncFolderNotSupportedEINVAL", {{S::SyncFolder, EINVAL}}, New, ""},
        FaultRow{"SyncFolderNotSupportedENOTSUP", {{S::SyncFolder, ENOTSUP}}, New, ""},

        FaultRow{"CleanupEIO", {{S::Write, EIO}, {S::Cleanup, EIO}}, Old,
                 "Input/output error (writing); the temporary file \"{temp}\" is left: Input/output error"},
        FaultRow{"CleanupEBUSY", {{S::Flush, EIO}, {S::Cleanup, EBUSY}}, Old,
                 "Input/output error (flushing to disk); the temporary file \"{temp}\" is left: Device or "
                 "resource busy"},
        FaultRow{"CleanupEROFS", {{S::Replace, EXDEV}, {S::Cleanup, EROFS}}, Old,
                 "Invalid cross-device link (replacing the file); the temporary file \"{temp}\" is left: "
                 "Read-only file system"},
        FaultRow{"CleanupEACCES", {{S::KeepAccess, EPERM}, {S::Cleanup, EACCES}}, Old,
                 "Operation not permitted (keeping the file's owner and access); the temporary file \"{temp}\" is "
                 "left: Permission denied"}),
    CaseName());

// A new output that fails leaves no file at all, and nothing is asked.
TEST_F(WriteFaultFixture, FailedNewOutputLeavesNothing) {
    view.output = dir / "fresh.chang";
    for (const Fault& f : {Fault{S::Write, ENOSPC}, Fault{S::Replace, EIO}, Fault{S::SyncFolder, EIO}}) {
        Arm({f});
        ChangAction(state, view);
        SetFaultHook(nullptr);
        const Events events = view.TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        if (f.step == S::SyncFolder) {
            EXPECT_EQ(events[0], "error: Written, but the system could not confirm it is on disk: \"" + dir.path() +
                                     "/fresh.chang\": Input/output error (syncing the folder)");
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
                    KillRow{"BeforeClose", {}, S::Close, 1, false, true},
                    KillRow{"BeforeReplace", {}, S::Replace, 1, false, true},
                    KillRow{"BeforeSyncFolder", {}, S::SyncFolder, 1, true, false},
                    KillRow{"BeforeCleanup", {{S::Write, EIO}}, S::Cleanup, 1, false, true}),
    CaseName());

}  // namespace
