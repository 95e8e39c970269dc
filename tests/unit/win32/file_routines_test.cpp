// The Win32 file routines on real files, under Wine or on Windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "conversion/actions.h"
#include "platform/rtl/file_routines.h"
#include "platform/rtl/win32/long_path.h"
#include "scripted_view.h"
#include "win32_support.h"

namespace {

std::wstring MessageFor(int code) { return Wide(SysErrorMessage(code)); }

// Wine takes long paths without the prefix; Windows does not, so the form is checked itself.
TEST(Win32FileRoutinesTest, LongPathsGetThePrefixShortOnesStay) {
    const std::wstring name(300, L'n');
    const struct {
        std::wstring given, api;
    } rows[] = {
        {L"C:\\saves\\game.sav", L"C:\\saves\\game.sav"},
        {L"C:/saves/game.sav", L"C:\\saves\\game.sav"},
        {L"C:\\saves\\x\\..\\game.sav", L"C:\\saves\\game.sav"},
        {L"C:\\saves\\" + name, L"\\\\?\\C:\\saves\\" + name},
        {L"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + name},
        {L"\\\\?\\C:\\saves\\" + name, L"\\\\?\\C:\\saves\\" + name},
    };
    for (const auto& row : rows)
        EXPECT_EQ(win32_path::ForApi(UnicodeString(row.given.c_str())), row.api) << Narrow(row.given);
}

TEST(Win32FileRoutinesTest, ReadOnlyInputOpensForReadingNotWriting) {
    TempFolder dir;
    WriteFileBytes(dir / L"in.sav", "12345");
    SetFileAttributesW((dir / L"in.sav").c_str(), FILE_ATTRIBUTE_READONLY);
    const THandle h = FileOpen((dir / L"in.sav").c_str(), fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(h, InvalidHandle) << ToUtf8(SysErrorMessage(GetLastOSError()));
    EXPECT_EQ(FileSeek(h, 0, 2), 5);
    EXPECT_EQ(FileSeek(h, 1, 0), 1);
    char buf[8] = {};
    EXPECT_EQ(FileRead(h, buf, sizeof buf), 4);
    EXPECT_EQ(Bytes(buf, 4), "2345");
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(reinterpret_cast<HANDLE>(h), "x", 1, &written, nullptr)) << "opened for reading only";
    EXPECT_EQ(FileSeek(h, 0, 3), -1) << "an unknown origin";
    FileClose(h);
}

// The input is refused as in use while someone writes it, and opens once the writer lets it go.
struct Writer {
    const char* name;
    friend void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }
};

class Win32FileRoutinesHeldTest : public testing::TestWithParam<Writer> {};

TEST_P(Win32FileRoutinesHeldTest, InputBeingWrittenIsRefusedAsInUse) {
    TempFolder dir;
    const std::wstring path = dir / L"in.sav";
    WriteFileBytes(path, "old content");
    HANDLE writer = INVALID_HANDLE_VALUE;
    std::unique_ptr<OtherProcessHolding> other;
    if (std::string(GetParam().name) == "AnotherHandle") {
        writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    } else {
        other = std::make_unique<OtherProcessHolding>(path);
        ASSERT_TRUE(other->Started()) << "the other process did not start holding the file";
    }
    EXPECT_EQ(FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite), InvalidHandle);
    EXPECT_EQ(MessageFor(GetLastOSError()), L"The file is in use by another program");
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    if (other) other->Release();
    const THandle h = FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite);
    EXPECT_NE(h, InvalidHandle) << "once the writer is gone";
    FileClose(h);
}

INSTANTIATE_TEST_SUITE_P(Writers, Win32FileRoutinesHeldTest,
                         testing::Values(Writer{"AnotherHandle"}, Writer{"AnotherProcess"}),
                         CaseName());

// A save that another program is still writing is never taken for a save: Open
// says it cannot read it, nothing is ready to write, and the input is not held.
TEST(Win32FileRoutinesTest, OpenOfASaveBeingWrittenIsAReadError) {
    TempFolder dir;
    const std::wstring path = dir / L"game.sav";
    WriteFileBytes(path, Pattern(1 << 20, 1));
    const HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ConversionState state;
    state.ConvertReady = 1;
    ScriptedView view;
    OpenPickedFile(state, view, UnicodeString(path.c_str()));
    CloseHandle(writer);
    EXPECT_EQ(state.ConvertReady, 0);
    EXPECT_EQ(view.TakeEvents(), std::vector<std::string>{"error: Cannot read \"" + Narrow(path) +
                                                           "\": The file is in use by another program"});
    // Nothing of ours still holds it: another program may write it at once.
    const HANDLE again = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// While Open reads the input nobody may write it; once the message shows, it is no longer ours.
std::wstring held;
DWORD writeOpenWhileRead = 0;

class CheckingView : public ScriptedView {
public:
    bool freeWhenShown = false;
    void Tell(const Result& result) override {
        const HANDLE h = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        freeWhenShown = h != INVALID_HANDLE_VALUE;
        if (freeWhenShown) CloseHandle(h);
        ScriptedView::Tell(result);
    }
};

TEST(Win32FileRoutinesTest, InputIsHeldAgainstWritersOnlyWhileItIsRead) {
    TempFolder dir;
    held = dir / L"other.sav";
    WriteFileBytes(held, Pattern(5000, 4));
    writeOpenWhileRead = 0;
    ConversionState state;
    CheckingView view;
    {
        FaultPlan none;
        const Faults observing(none, [](FileStep step) {
            if (step != FileStep::Read || writeOpenWhileRead) return;
            const HANDLE h = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
            writeOpenWhileRead = h == INVALID_HANDLE_VALUE ? GetLastError() : 1;  // 1: it opened
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        });
        OpenPickedFile(state, view, UnicodeString(held.c_str()));
    }
    EXPECT_EQ(writeOpenWhileRead, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "a writer got in while it was read";
    EXPECT_EQ(view.TakeEvents(), std::vector<std::string>{"message: no the Zelda save"});
    EXPECT_TRUE(view.freeWhenShown) << "the input was still open while the message showed";
}

TEST(Win32FileRoutinesTest, FoldersAreNotFiles) {
    TempFolder dir;
    WriteFileBytes(dir / L"f", "x");
    CreateDirectoryW((dir / L"d").c_str(), nullptr);
    const THandle file = FileOpen((dir / L"f").c_str(), fmOpenRead);
    EXPECT_NE(file, InvalidHandle);
    FileClose(file);
    EXPECT_EQ(FileOpen((dir / L"d").c_str(), fmOpenRead), InvalidHandle);
    EXPECT_EQ(MessageFor(GetLastOSError()), L"It is a folder, not a file");
    EXPECT_EQ(FileOpen((dir / L"none").c_str(), fmOpenRead), InvalidHandle);
    EXPECT_EQ(GetLastOSError(), ERROR_FILE_NOT_FOUND);
}

// A device or a pipe picked as the save is refused at once, before anything is
// read from it: a pipe whose writer never writes must not hang the window.
struct OpenRun {
    std::wstring path;
    ConversionState state;
    ScriptedView view;
};

DWORD WINAPI RunOpen(void* run) {
    auto& r = *static_cast<OpenRun*>(run);
    OpenPickedFile(r.state, r.view, UnicodeString(r.path.c_str()));
    return 0;
}

// What Open told, starting from a converted save ready to write. An Open that has
// not come back within 10 s ends this program, so that a hang fails in seconds.
std::vector<std::string> OpenWithinSeconds(const std::wstring& path, int& readyAfter) {
    OpenRun run{path, {}, {}};
    run.state.ConvertReady = 1;
    const HANDLE worker = CreateThread(nullptr, 0, RunOpen, &run, 0, nullptr);
    if (!worker) throw std::runtime_error("cannot start a thread");
    if (WaitForSingleObject(worker, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "Open of %s hung: ending the tests\n", Narrow(path).c_str());
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(worker);
    readyAfter = run.state.ConvertReady;
    return run.view.TakeEvents();
}

TEST(Win32FileRoutinesTest, DevicesAndPipesAreNotReadable) {
    // Nothing is made on disk, so that a run ended by a hang leaves nothing behind.
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring pipe = L"\\\\.\\pipe\\sorvanta-test-" + std::to_wstring(GetCurrentProcessId());
    // The writer end, which never writes.
    const HANDLE writer = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                           4096, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
    const struct {
        const char* name;
        std::wstring path;
    } rows[] = {{"Nul", L"NUL"}, {"NulInAFolder", std::wstring(temp) + L"nul"}, {"PipeNobodyWritesTo", pipe}};
    for (const auto& row : rows) {
        int ready = -1;
        EXPECT_EQ(OpenWithinSeconds(row.path, ready),
                  std::vector<std::string>{"error: Cannot read \"" + Narrow(row.path) +
                                           "\": it is not a regular file (a device or a pipe)"})
            << row.name;
        EXPECT_EQ(ready, 0) << row.name;
    }
    CloseHandle(writer);
}

TEST(Win32FileRoutinesTest, ExtractFilePathKeepsTheDelimiter) {
    const struct {
        const char16_t *given, *folder;
    } rows[] = {
        {u"D:\\saves\\game.sav", u"D:\\saves\\"},
        {u"D:/saves/game.sav", u"D:/saves/"},
        {u"D:game.sav", u"D:"},
        {u"\\\\server\\share\\game.sav", u"\\\\server\\share\\"},
        {u"game.sav", u""},
    };
    for (const auto& row : rows) EXPECT_EQ(ExtractFilePath(row.given), UnicodeString(row.folder)) << ToUtf8(row.given);
}

// A relative Output path starts in the folder of the save last picked, whatever
// the process's current folder is (which this must not change either).
TEST(Win32FileRoutinesTest, RelativeOutputPathsStartInThePickedFolder) {
    const struct {
        const char16_t *name, *folder, *expanded;
    } rows[] = {
        {u"x.chang", u"D:\\saves\\", u"D:\\saves\\x.chang"},
        {u"sub\\x.chang", u"D:\\saves\\", u"D:\\saves\\sub\\x.chang"},
        {u"..\\x.chang", u"D:\\saves\\", u"D:\\saves\\..\\x.chang"},
        {u"x.chang", u"D:\\saves", u"D:\\saves\\x.chang"},
        {u"\\x.chang", u"D:\\saves\\", u"D:\\x.chang"},
        {u"/x.chang", u"D:\\saves\\", u"D:/x.chang"},
        {u"\\x.chang", u"\\\\server\\share\\saves\\", u"\\\\server\\share\\x.chang"},
        {u"\\x.chang", u"\\\\?\\D:\\saves\\", u"\\\\?\\D:\\x.chang"},
        {u"d:x.chang", u"D:\\saves\\", u"D:\\saves\\x.chang"},
        {u"C:x.chang", u"D:\\saves\\", u"C:x.chang"},  // C:'s own current folder, the system's to say
        {u"C:\\x.chang", u"D:\\saves\\", u"C:\\x.chang"},
        {u"\\\\server\\share\\x.chang", u"D:\\saves\\", u"\\\\server\\share\\x.chang"},
        {u"\\\\?\\C:\\x.chang", u"D:\\saves\\", u"\\\\?\\C:\\x.chang"},
        {u"", u"D:\\saves\\", u""},
        {u"x.chang", u"", u"x.chang"},
    };
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    for (const auto& row : rows)
        EXPECT_EQ(ToUtf8(ExpandFileNameFrom(row.name, row.folder)), ToUtf8(row.expanded))
            << ToUtf8(row.name) << " in " << ToUtf8(row.folder);
    wchar_t after[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(after, before);
}

// A name from the command line is made full against the current folder, with
// the system's own clean-up of "." and ".." and of "/".
TEST(Win32FileRoutinesTest, CommandLineNamesAreMadeFullFromTheCurrentFolder) {
    const TempFolder dir;
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW((*dir).c_str()));
    const struct {
        const wchar_t *name, *expanded;
    } rows[] = {
        {L"game.sav", L"game.sav"},
        {L".\\game.sav", L"game.sav"},
        {L"./sub/../game.sav", L"game.sav"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Narrow(Wide(ExpandFileName(UnicodeString(row.name)))), Narrow(dir / row.expanded)) << Narrow(row.name);
    EXPECT_EQ(ExpandFileName(u"D:\\saves\\game.sav"), UnicodeString(u"D:\\saves\\game.sav"));
    EXPECT_EQ(ExpandFileName(u""), UnicodeString(u""));
    ASSERT_TRUE(SetCurrentDirectoryW(before));
}

// End to end through the actions: the dialog left the current folder elsewhere,
// and a bare name in the Output box still lands beside the picked save.
TEST(Win32FileRoutinesTest, ChangWritesABareNameBesideThePickedSave) {
    TempFolder saves, elsewhere;
    const std::wstring input = saves / L"game.sav";
    WriteFileBytes(input, Pattern(1000, 2));
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW((*elsewhere).c_str());
    ConversionState state;
    ScriptedView view;
    OpenPickedFile(state, view, UnicodeString(input.c_str()));
    view.TakeEvents();
    state.ConvertReady = 1;  // as if it were a save that needs converting
    view.output = "copy.chang";
    ChangAction(state, view);
    SetCurrentDirectoryW(before);
    EXPECT_EQ(view.TakeEvents(), std::vector<std::string>{"message: OK"});
    EXPECT_EQ(saves.Entries(), (std::vector<std::wstring>{L"copy.chang", L"game.sav"}));
    EXPECT_TRUE(elsewhere.Entries().empty());
    EXPECT_EQ(ReadFileBytes(saves / L"copy.chang").substr(0, 1000), Pattern(1000, 2));
}

}  // namespace
