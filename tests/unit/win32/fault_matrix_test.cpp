// Every step of the write path failed with the errors Windows really gives
// there, through the file routines' seam, and a crash before every step. The
// half-done replace errors are acted out as ReplaceFileW leaves them (the old
// file under the backup name, the new one not in), so the way back is real.
#include <gtest/gtest.h>

#include <climits>

#include "conversion/actions.h"
#include "scripted_view.h"
#include "win32_support.h"

namespace {

const Bytes kOld = "old content";
const Bytes kNew = Pattern(1048576, 5);  // the whole image Chang writes

// The system's own words for a code, as FormatMessage gives them, without the final dot.
std::string SystemWords(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words(text ? text : L"", n);
    if (text) LocalFree(text);
    while (!words.empty() && std::wstring_view(L" .\r\n").find(words.back()) != std::wstring_view::npos)
        words.pop_back();
    return Narrow(words);
}

// In a row's text "{code}" and "{also}" stand for the system's words for the
// plan's two codes; {path} for the output, {temp} and {backup} for the names
// beside it that the write left.
std::string Expand(std::string text, const FaultPlan& plan, const std::wstring& path, const std::wstring& temp,
                   const std::wstring& backup) {
    const auto put = [&](const std::string& key, const std::string& value) {
        for (auto at = text.find(key); at != text.npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    };
    put("{code}", SystemWords(plan.code));
    put("{also}", SystemWords(plan.alsoCode));
    put("{path}", Narrow(path));
    put("{temp}", Narrow(temp));
    put("{backup}", Narrow(backup));
    return text;
}

enum class OnDisk { Old, New, Nothing };
enum class Left { Nothing, HiddenTemp, OldInBackup };

struct Row {
    const char* name;
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
    bool existing;  // an old file is there (and the user said Yes to replacing it)
    FaultPlan plan;
    OnDisk onDisk;
    Left left;
};

FaultPlan Fail(FileStep step, DWORD code, int times = INT_MAX) {
    FaultPlan p;
    p.step = step;
    p.code = code;
    p.times = times;
    return p;
}
// `first` answered `firstCode` every time, `step` as Fail says after `skip` askings.
FaultPlan FailAfter(FileStep first, DWORD firstCode, FileStep step, DWORD code, int times = INT_MAX, int skip = 0) {
    FaultPlan p = Fail(step, code, times);
    p.also = first;
    p.alsoCode = firstCode;
    p.skip = skip;
    return p;
}

// The same plan, with the step let through `skip` times first.
FaultPlan Later(FaultPlan p, int skip) {
    p.skip = skip;
    return p;
}

constexpr const char* kError = "error: Cannot write \"{path}\": ";
constexpr const char* kUnconfirmed = "error: Written, but the system could not confirm it is on disk: \"{path}\": ";

// A copy the card gave back wrong, or not at all.
constexpr const char* kBadCopy =
    "the copy on the card is not what was written: the card may be failing (reading the copy back). Your original "
    "save and any file of that name are untouched: keep the original, and try another card";
constexpr const char* kAppeared =
    "a file of that name appeared meanwhile, and it was left as it is (moving the file into place)";
constexpr const char* kOtherOwner =
    "the file belongs to another user, and replacing it would change who may read it (keeping the file's "
    "owner and access)";

std::string Error(const std::string& reason) { return std::string(kError) + reason; }
std::string Unconfirmed(const char* reason) { return std::string(kUnconfirmed) + reason; }

struct Case {
    Row row;
    std::string shown;  // the one event Chang leaves (after the question)
};

class Win32FaultMatrixTest : public testing::TestWithParam<Case> {};

std::wstring NameEnding(const std::vector<std::wstring>& entries, const wchar_t* end) {
    for (const std::wstring& e : entries)
        if (e.ends_with(end)) return e;
    return {};
}

TEST_P(Win32FaultMatrixTest, DiskHoldsOldOrNewWholeAndTheMessageSaysWhatFailed) {
    const Row& row = GetParam().row;
    TempFolder dir;
    const std::wstring path = dir / L"out.chang";
    if (row.existing) WriteFileBytes(path, kOld);

    ConversionState state;
    state.Image = std::make_unique<SaveImage>();
    std::copy(kNew.begin(), kNew.end(), reinterpret_cast<char*>(state.Image->data()));
    state.ConvertReady = 1;
    ScriptedView view;
    view.output = Narrow(path);
    if (row.existing) view.answers.push_back(true);
    {
        const Faults faults(row.plan);
        ChangAction(state, view);
    }
    std::vector<std::string> events = view.TakeEvents();
    // The question comes once the look at the name has found the old file.
    if (row.existing && row.plan.step != FileStep::CheckPath) {
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "ask: The file already exists,replaces it? [Message]");
        events.erase(events.begin());
    }

    std::vector<std::wstring> entries = dir.Entries();
    std::erase(entries, L"out.chang");
    const std::wstring temp = NameEnding(entries, L".tmp"), backup = NameEnding(entries, L".bak");
    EXPECT_EQ(events, std::vector<std::string>{Expand(GetParam().shown, row.plan, path, dir / temp, dir / backup)});

    switch (row.onDisk) {
    case OnDisk::Old: EXPECT_EQ(ReadFileBytes(path), kOld) << "the old file is not whole"; break;
    case OnDisk::New: EXPECT_EQ(ReadFileBytes(path), kNew) << "the new file is not whole"; break;
    case OnDisk::Nothing: EXPECT_FALSE(PathExists(path)); break;
    }
    switch (row.left) {
    case Left::Nothing: EXPECT_TRUE(entries.empty()) << Narrow(entries.front()); break;
    case Left::HiddenTemp:
        ASSERT_EQ(entries, std::vector<std::wstring>{temp});
        EXPECT_TRUE(OwnAttributes(dir / temp) & FILE_ATTRIBUTE_HIDDEN);
        break;
    case Left::OldInBackup:
        ASSERT_EQ(entries, std::vector<std::wstring>{backup});
        EXPECT_EQ(ReadFileBytes(dir / backup), kOld);
        break;
    }
}

std::vector<Case> Cases() {
    using enum FileStep;
    const std::vector<std::pair<Row, std::string>> rows = {
        // Before anything is written.
        {{"CheckPathAccessDenied", true, Fail(CheckPath, ERROR_ACCESS_DENIED), OnDisk::Old, Left::Nothing},
         Error("{code} (checking the path)")},
        {{"CheckPathBadNetPath", false, Fail(CheckPath, ERROR_BAD_NETPATH), OnDisk::Nothing, Left::Nothing},
         Error("{code} (checking the path)")},
        {{"CreateTempAccessDenied", true, Fail(CreateTemp, ERROR_ACCESS_DENIED), OnDisk::Old, Left::Nothing},
         Error("{code} (creating a temporary file in the folder)")},
        {{"CreateTempDiskFull", true, Fail(CreateTemp, ERROR_DISK_FULL), OnDisk::Old, Left::Nothing},
         Error("The disk is full (creating a temporary file in the folder)")},
        {{"CreateTempWriteProtected", false, Fail(CreateTemp, ERROR_WRITE_PROTECT), OnDisk::Nothing, Left::Nothing},
         Error("{code} (creating a temporary file in the folder)")},
        // Writing and closing the temporary file.
        {{"WriteDiskFull", true, Fail(Write, ERROR_DISK_FULL), OnDisk::Old, Left::Nothing},
         Error("The disk is full (writing)")},
        {{"WriteHandleDiskFull", true, Fail(Write, ERROR_HANDLE_DISK_FULL), OnDisk::Old, Left::Nothing},
         Error("The disk is full (writing)")},
        {{"WriteShareGone", false, Fail(Write, ERROR_NETNAME_DELETED), OnDisk::Nothing, Left::Nothing},
         Error("{code} (writing)")},
        {{"ShortWriteThenDiskFull", true, FailAfter(ShortWrite, 1, Write, ERROR_DISK_FULL, INT_MAX, 1), OnDisk::Old,
          Left::Nothing},
         Error("The disk is full (writing)")},
        {{"ShortWritesAreCompleted", true, FailAfter(ShortWrite, 1, Write, 0), OnDisk::New, Left::Nothing},
         "message: OK"},
        {{"FlushDiskFull", true, Fail(Flush, ERROR_DISK_FULL), OnDisk::Old, Left::Nothing},
         Error("The disk is full (flushing to disk)")},
        {{"FlushDeviceError", true, Fail(Flush, ERROR_IO_DEVICE), OnDisk::Old, Left::Nothing},
         Error("{code} (flushing to disk)")},
        {{"CloseShareGone", true, Fail(Close, ERROR_NETNAME_DELETED), OnDisk::Old, Left::Nothing},
         Error("{code} (closing)")},
        {{"CloseDiskFull", false, Fail(Close, ERROR_DISK_FULL), OnDisk::Nothing, Left::Nothing},
         Error("The disk is full (closing)")},
        // Reading the copy back from the card, before it takes the old file's place.
        {{"ReadBackCrcError", true, Fail(ReadBack, ERROR_CRC), OnDisk::Old, Left::Nothing}, Error(kBadCopy)},
        {{"ReadBackLaterChunkDeviceError", true, Later(Fail(ReadBack, ERROR_IO_DEVICE), 2), OnDisk::Old, Left::Nothing},
         Error(kBadCopy)},
        {{"NewReadBackDeviceError", false, Fail(ReadBack, ERROR_IO_DEVICE), OnDisk::Nothing, Left::Nothing},
         Error(kBadCopy)},
        {{"ReadBackThenCleanupAccessDenied", true, FailAfter(ReadBack, ERROR_CRC, Cleanup, ERROR_ACCESS_DENIED),
          OnDisk::Old, Left::HiddenTemp},
         Error("the copy on the card is not what was written: the card may be failing (reading the copy back); the "
               "temporary file \"{temp}\" is left: {code}. Your original save and any file of that name are "
               "untouched: keep the original, and try another card")},
        // Our own merge of the old file's access and attributes onto the new one.
        {{"MergeAccessDenied", true, Fail(KeepAccess, ERROR_ACCESS_DENIED), OnDisk::Old, Left::Nothing},
         Error("{code} (keeping the file's owner and access)")},
        {{"MergePrivilegeNotHeld", true, Fail(KeepAccess, ERROR_PRIVILEGE_NOT_HELD), OnDisk::Old, Left::Nothing},
         Error("{code} (keeping the file's owner and access)")},
        // Another user's file: only someone allowed to restore files may give the copy that owner.
        {{"OwnerInvalid", true, Fail(KeepOwner, ERROR_INVALID_OWNER), OnDisk::Old, Left::Nothing}, Error(kOtherOwner)},
        {{"OwnerPrivilegeNotHeld", true, Fail(KeepOwner, ERROR_PRIVILEGE_NOT_HELD), OnDisk::Old, Left::Nothing},
         Error(kOtherOwner)},
        {{"OwnerAccessDenied", true, Fail(KeepOwner, ERROR_ACCESS_DENIED), OnDisk::Old, Left::Nothing},
         Error(kOtherOwner)},
        {{"OwnerDeviceError", true, Fail(KeepOwner, ERROR_IO_DEVICE), OnDisk::Old, Left::Nothing},
         Error("{code} (keeping the file's owner and access)")},
        // The replace itself; ReplaceFileW's own merge failing shows as access denied with nothing moved.
        {{"ReplaceSharingViolation", true, Fail(Replace, ERROR_SHARING_VIOLATION), OnDisk::Old, Left::Nothing},
         Error("The file is in use by another program (replacing the file)")},
        {{"ReplaceHeldForAMoment", true, Fail(Replace, ERROR_SHARING_VIOLATION, 2), OnDisk::New, Left::Nothing},
         "message: OK"},
        {{"ReplaceAccessDenied", true, Fail(Replace, ERROR_ACCESS_DENIED), OnDisk::Old, Left::Nothing},
         Error("{code} (replacing the file)")},
        {{"ReplaceUnableToMoveReplacement", true, Fail(Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT), OnDisk::Old,
          Left::Nothing},
         Error("{code} (replacing the file)")},
        {{"ReplaceUnableToMoveReplacement2", true, Fail(Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), OnDisk::Old,
          Left::Nothing},
         Error("{code} (replacing the file)")},
        {{"ReplaceUnableToRemoveReplaced", true, Fail(Replace, ERROR_UNABLE_TO_REMOVE_REPLACED), OnDisk::Old,
          Left::Nothing},
         Error("{code} (replacing the file)")},
        {{"MoveNewAccessDenied", false, Fail(MoveIntoPlace, ERROR_ACCESS_DENIED), OnDisk::Nothing, Left::Nothing},
         Error("{code} (moving the file into place)")},
        {{"MoveNewDiskFull", false, Fail(MoveIntoPlace, ERROR_DISK_FULL), OnDisk::Nothing, Left::Nothing},
         Error("The disk is full (moving the file into place)")},
        // A file appeared at the name since the look found none: it is never replaced.
        {{"MoveNewNameTaken", false, Fail(MoveIntoPlace, ERROR_ALREADY_EXISTS), OnDisk::Nothing, Left::Nothing},
         Error(kAppeared)},
        {{"MoveNewFileExists", false, Fail(MoveIntoPlace, ERROR_FILE_EXISTS), OnDisk::Nothing, Left::Nothing},
         Error(kAppeared)},
        // A half-done replace whose way back fails too: the old file is kept under
        // the backup name, and the message says where.
        {{"RestoreAccessDenied", true, FailAfter(Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT, Restore, ERROR_ACCESS_DENIED),
          OnDisk::Nothing, Left::OldInBackup},
         Error("{also} (replacing the file); the old file could not be put back "
               "({code}) and is now \"{backup}\"")},
        // After the replace: the new file is whole, but not everything could be confirmed.
        {{"FlushReplacedAccessDenied", true, Fail(FlushReplaced, ERROR_ACCESS_DENIED), OnDisk::New, Left::Nothing},
         Unconfirmed("{code} (flushing the replaced file to disk)")},
        {{"FlushReplacedDeviceError", true, Fail(FlushReplaced, ERROR_IO_DEVICE), OnDisk::New, Left::Nothing},
         Unconfirmed("{code} (flushing the replaced file to disk)")},
        {{"FlushFolderDeviceError", true, Fail(SyncFolder, ERROR_IO_DEVICE), OnDisk::New, Left::Nothing},
         Unconfirmed("{code} (flushing the folder to disk)")},
        {{"NewFlushFolderDeviceError", false, Fail(SyncFolder, ERROR_IO_DEVICE), OnDisk::New, Left::Nothing},
         Unconfirmed("{code} (flushing the folder to disk)")},
        {{"FlushReplacedAndFolderFail", true, FailAfter(FlushReplaced, ERROR_IO_DEVICE, SyncFolder, ERROR_IO_DEVICE),
          OnDisk::New, Left::Nothing},
         Unconfirmed("{code} (flushing the replaced file to disk); {code} (flushing the folder to disk)")},
        // A file system that cannot flush a folder has nothing more to confirm.
        {{"FlushFolderNotSupported", true, Fail(SyncFolder, ERROR_INVALID_FUNCTION), OnDisk::New, Left::Nothing},
         "message: OK"},
        {{"NewFlushFolderNotSupported", false, Fail(SyncFolder, ERROR_NOT_SUPPORTED), OnDisk::New, Left::Nothing},
         "message: OK"},
        {{"RemoveBackupHeldForAMoment", true, Fail(RemoveBackup, ERROR_SHARING_VIOLATION, 2), OnDisk::New,
          Left::Nothing},
         "message: OK"},
        {{"RemoveBackupAccessDenied", true, Fail(RemoveBackup, ERROR_ACCESS_DENIED), OnDisk::New, Left::OldInBackup},
         Unconfirmed("the old content is left in \"{backup}\": {code} (removing the backup)")},
        // Removing the temporary file after a failure.
        {{"CleanupHeldForAMoment", true, FailAfter(Write, ERROR_DISK_FULL, Cleanup, ERROR_SHARING_VIOLATION, 2),
          OnDisk::Old, Left::Nothing},
         Error("The disk is full (writing)")},
        {{"CleanupAccessDenied", true, FailAfter(Write, ERROR_DISK_FULL, Cleanup, ERROR_ACCESS_DENIED), OnDisk::Old,
          Left::HiddenTemp},
         Error("The disk is full (writing); the temporary file \"{temp}\" is left: {code}")},
    };
    std::vector<Case> cases;
    for (const auto& [row, shown] : rows) cases.push_back({row, shown});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, Win32FaultMatrixTest, testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.row.name); });

// A crash before each step: a child process of this program that the seam ends there.
struct Crash {
    const char* name;
    friend void PrintTo(const Crash& c, std::ostream* os) { *os << c.name; }
    bool existing;
    FileStep step;
    int skip;           // let the step pass this often first
    DWORD replaceError;  // a half-done replace before the crash (0: none)
    OnDisk onDisk;
    std::vector<const wchar_t*> left;  // the endings of the names left beside it
    Bytes tempHolds;                   // what a temporary file left holds
};

class Win32FaultMatrixCrashTest : public testing::TestWithParam<Crash> {};

TEST_P(Win32FaultMatrixCrashTest, DiskHoldsOldOrNewWholeAndLeftoversAreHidden) {
    const Crash& c = GetParam();
    TempFolder dir;
    const std::wstring path = dir / L"out.chang";
    if (c.existing) WriteFileBytes(path, kOld);
    std::wstring args = L"crash \"" + path + L"\" 1048576 5 " + std::to_wstring(static_cast<int>(c.step)) + L" " +
                        std::to_wstring(c.skip);
    if (c.replaceError) args += L" " + std::to_wstring(c.replaceError);
    ASSERT_EQ(RunSelf(args), kKilledBySeam) << "the child was not ended at the step";

    switch (c.onDisk) {
    case OnDisk::Old: EXPECT_EQ(ReadFileBytes(path), kOld) << "the old file is not whole"; break;
    case OnDisk::New: EXPECT_EQ(ReadFileBytes(path), kNew) << "the new file is not whole"; break;
    case OnDisk::Nothing: EXPECT_FALSE(PathExists(path)); break;
    }
    std::vector<std::wstring> entries = dir.Entries();
    std::erase(entries, L"out.chang");
    ASSERT_EQ(entries.size(), c.left.size());
    for (const wchar_t* end : c.left) {
        const std::wstring name = NameEnding(entries, end);
        ASSERT_FALSE(name.empty()) << Narrow(end);
        EXPECT_TRUE(name.starts_with(L".out.chang.")) << Narrow(name);
        if (std::wstring(end) == L".tmp") {
            EXPECT_EQ(ReadFileBytes(dir / name), c.tempHolds);
            EXPECT_TRUE(OwnAttributes(dir / name) & FILE_ATTRIBUTE_HIDDEN) << "a visible temporary file";
        } else {
            EXPECT_EQ(ReadFileBytes(dir / name), kOld);
            if (!c.replaceError) {
                EXPECT_TRUE(OwnAttributes(dir / name) & FILE_ATTRIBUTE_HIDDEN) << "a visible backup";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Win32FaultMatrixCrashTest,
    testing::Values(
        Crash{"BeforeCheckPath", true, FileStep::CheckPath, 0, 0, OnDisk::Old, {}, {}},
        Crash{"BeforeCreateTemp", true, FileStep::CreateTemp, 0, 0, OnDisk::Old, {}, {}},
        Crash{"BeforeWrite", true, FileStep::Write, 0, 0, OnDisk::Old, {L".tmp"}, ""},
        Crash{"BeforeFlush", true, FileStep::Flush, 0, 0, OnDisk::Old, {L".tmp"}, kNew},
        Crash{"BeforeClose", true, FileStep::Close, 0, 0, OnDisk::Old, {L".tmp"}, kNew},
        Crash{"BeforeKeepAccess", true, FileStep::KeepAccess, 0, 0, OnDisk::Old, {L".tmp"}, kNew},
        Crash{"BeforeReplace", true, FileStep::Replace, 0, 0, OnDisk::Old, {L".tmp"}, kNew},
        Crash{"BeforeReadBack", true, FileStep::ReadBack, 0, 0, OnDisk::Old, {L".tmp"}, kNew},
        Crash{"BeforeKeepOwner", true, FileStep::KeepOwner, 0, 0, OnDisk::Old, {L".tmp"}, kNew},
        Crash{"BeforeFlushReplaced", true, FileStep::FlushReplaced, 0, 0, OnDisk::New, {L".bak"}, {}},
        Crash{"BeforeRemoveBackup", true, FileStep::RemoveBackup, 0, 0, OnDisk::New, {L".bak"}, {}},
        Crash{"BeforeFlushFolder", true, FileStep::SyncFolder, 0, 0, OnDisk::New, {}, {}},
        // ReplaceFileW failed half-way: until it is put back, the old file is whole under the backup name.
        Crash{"BeforeRestore", true, FileStep::Restore, 0, ERROR_UNABLE_TO_MOVE_REPLACEMENT, OnDisk::Nothing,
              {L".bak", L".tmp"}, kNew},
        Crash{"NewBeforeWrite", false, FileStep::Write, 0, 0, OnDisk::Nothing, {L".tmp"}, ""},
        Crash{"NewBeforeMove", false, FileStep::MoveIntoPlace, 0, 0, OnDisk::Nothing, {L".tmp"}, kNew},
        Crash{"NewBeforeFlushFolder", false, FileStep::SyncFolder, 0, 0, OnDisk::New, {}, {}}),
    CaseName());

}  // namespace
