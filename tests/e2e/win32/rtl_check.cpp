// The Win32 file routines and safe replace on real files, under Wine or on
// Windows. Prints one line per case; exits non-zero when any case fails.
//   rtl_check.exe            run every case
//   rtl_check.exe hold PATH  (internal) keep PATH open for writing until told
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/file_routines.h"
#include "platform/rtl/safe_replace.h"
#include "platform/rtl/win32/long_path.h"

namespace {

using Bytes = std::string;
// Differs from kNew in both length and first byte, so one read is enough to tell which version a
// file holds.
const Bytes kOld = "old content";
// Holds zero bytes, the very first byte among them, so code that stops at a terminator is caught.
// The i / 251 term breaks the 256-byte period of i * 7: bytes 65536 apart differ by 5 or 6, so a
// skipped or repeated buffer shows up in a comparison.
const Bytes kNew = [] {
    Bytes b(300000, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + i / 251);
    return b;
}();

// Used for the checks' own system calls, and kept apart from win32_path::ForApi so that the two do
// not share a mistake. CreateDirectoryW refuses plain paths of 248 characters or more, so 247 stay
// as they are and 248 get the prefix. The prefix turns off path normalisation, so the input must
// be an absolute drive path with backslashes.
std::wstring Api(const std::wstring& path) { return path.size() < 248 ? path : L"\\\\?\\" + path; }

// Works per UTF-16 unit, so a character outside the basic plane prints as two question marks.
std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}
std::string Narrow(const UnicodeString& s) { return ToUtf8(s); }
// Cuts long text so that a mismatch involving kNew does not print 300000 bytes.
std::string Narrow(const std::string& s) { return s.size() > 40 ? s.substr(0, 40) + "..." : s; }

void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    const HANDLE h = CreateFileW(Api(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

// Sharing both reading and writing lets this open a file that another handle still has open for
// writing, as long as that handle shares reading.
Bytes ReadFileBytes(const std::wstring& path) {
    const HANDLE h = CreateFileW(Api(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // Stands for every failed open, and equals neither kOld, kNew nor an empty file, so a content
    // check then fails instead of passing by accident.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    Bytes out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

// Sorted because the enumeration order depends on the file system, and the cases compare the
// result with a fixed list. A folder that cannot be listed gives an empty result.
std::vector<std::wstring> Entries(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    const HANDLE f = FindFirstFileW(Api(dir + L"\\*").c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) return names;
    do {
        // Without this test RemoveTree would follow the two dot entries back into the folder
        // itself and up into its parent.
        if (std::wcscmp(fd.cFileName, L".") && std::wcscmp(fd.cFileName, L"..")) names.push_back(fd.cFileName);
    } while (FindNextFileW(f, &fd));
    FindClose(f);
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the folder depth first, since RemoveDirectoryW only removes an empty one.
void RemoveTree(const std::wstring& dir) {
    for (const std::wstring& name : Entries(dir)) {
        const std::wstring p = dir + L"\\" + name;
        const DWORD attrs = GetFileAttributesW(Api(p).c_str());
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(p);
        else {
            // DeleteFileW refuses read-only files, and some cases leave such files behind.
            SetFileAttributesW(Api(p).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Api(p).c_str());
        }
    }
    RemoveDirectoryW(Api(dir).c_str());
}

// A fresh folder per case, removed afterwards.
class Folder {
public:
    explicit Folder(const std::wstring& root) {
        // Shared by every Folder in the run, so names never repeat: the first is case1, the next
        // case2.
        static int n = 0;
        path_ = root + L"\\case" + std::to_wstring(++n);
        // Creates the last level only, so root must already exist; wmain makes it before the first
        // case runs.
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // Declare the Folder first in a case: locals made after it are destroyed before it, so an
    // OtherProcessHolding lets go of its file before the tree is deleted.
    ~Folder() { RemoveTree(path_); }
    const std::wstring& operator*() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Collects failures instead of stopping, so the rest of a case still runs after a failed check. An
// empty string means the case passed.
struct Check {
    std::string failures;
    void That(bool ok, const std::string& what) {
        if (!ok) failures += "\n    " + what;
    }
    // Both types need a Narrow overload. The message is built even when the values match.
    template <class A, class B>
    void Equal(const A& found, const B& expected, const std::string& what) {
        That(found == expected, what + ": found \"" + Narrow(found) + "\", expected \"" + Narrow(expected) + "\"");
    }
};

// Passes the length explicitly, because kNew contains zero bytes.
ReplaceResult Replace(const std::wstring& path, const Bytes& bytes = kNew) {
    return SafeReplace(UnicodeString(path.c_str()), bytes.data(), bytes.size());
}

// The cast relies on the string's units being as wide as wchar_t, which is 16 bits on Windows. The
// text is copied into the result, so it may outlive r.
std::wstring Reason(const ReplaceResult& r) { return reinterpret_cast<const wchar_t*>(r.Reason.c_str()); }

// Another program that keeps the file open for writing, as an editor or a copy would.
class OtherProcessHolding {
public:
    // Runs this same executable again in its hold mode and returns once the child reports that it
    // has the file open, or after ten seconds without a report.
    explicit OtherProcessHolding(const std::wstring& path) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(self) + L"\" hold \"" + path + L"\"";
        // Marks the events as inheritable. The child gets them only because CreateProcessW is also
        // told to inherit handles; both settings are needed.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        ready_ = CreateEventW(&inherit, TRUE, FALSE, nullptr);
        done_ = CreateEventW(&inherit, TRUE, FALSE, nullptr);
        // An inherited handle has the same value in the child, so passing the number as decimal
        // text is enough. Hold turns it back into a handle.
        cmd += L" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(ready_)) + L" " +
               std::to_wstring(reinterpret_cast<std::uintptr_t>(done_));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // CreateProcessW may write into the command line, hence the mutable buffer. A child that
        // cannot open the file exits without signalling, so the wait runs out and started_ stays
        // false.
        started_ = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_) &&
                   WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0;
    }
    ~OtherProcessHolding() { Release(); }
    bool Started() const { return started_; }
    // May be called twice: clearing pi_ at the end makes the destructor's call return at once
    // after an explicit release.
    void Release() {
        if (!pi_.hProcess) return;
        SetEvent(done_);
        // Waits for the child to exit, not just for the signal to be sent, because callers go on
        // to open the file and need the child's handle closed.
        WaitForSingleObject(pi_.hProcess, 10000);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
        CloseHandle(ready_);
        CloseHandle(done_);
        pi_ = {};
    }

private:
    PROCESS_INFORMATION pi_{};
    HANDLE ready_ = nullptr, done_ = nullptr;
    bool started_ = false;
};

// The child's side of OtherProcessHolding. It signals ready only after the open has succeeded, so
// the parent never tests against a file that is not held yet.
int Hold(const wchar_t* path, const wchar_t* ready, const wchar_t* done) {
    const HANDLE h =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 2;
    SetEvent(reinterpret_cast<HANDLE>(std::wcstoull(ready, nullptr, 10)));
    // The limit of one minute keeps the child from staying behind if the parent ends without
    // signalling.
    WaitForSingleObject(reinterpret_cast<HANDLE>(std::wcstoull(done, nullptr, 10)), 60000);
    CloseHandle(h);
    return 0;
}

// The copy is made before the temporary string returned by SysErrorMessage is destroyed.
std::wstring MessageFor(int code) { return reinterpret_cast<const wchar_t*>(SysErrorMessage(code).c_str()); }

// What the hook saw at the moment of the replace.
struct AtReplace {
    std::wstring target, temp;
    Bytes targetThen, tempThen;
    bool called = false;
} atReplace;

// Reads both files while SafeReplace is paused in the hook. The target must have been set before
// the hook is installed.
void Seen(const UnicodeString& temp) {
    atReplace.called = true;
    atReplace.temp = temp.w_str();
    atReplace.targetThen = ReadFileBytes(atReplace.target);
    atReplace.tempThen = ReadFileBytes(atReplace.temp);
}

// C:\a\b.sav gives C:\a; a name without a backslash comes back whole.
std::wstring FolderOf(const std::wstring& p) { return p.substr(0, p.rfind(L'\\')); }

// The input is refused as in use while someone writes it, and opens once release() lets it go.
void RefusedWhileHeld(const std::wstring& path, Check& c, const std::function<void()>& release) {
    c.That(FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite) == InvalidHandle,
           "FileOpen succeeded while the file is open for writing");
    // Must come right after the failed open, since later system calls can overwrite the error
    // code.
    c.Equal(MessageFor(GetLastOSError()), std::wstring(L"The file is in use by another program"), "reason");
    // The callback must not return before the writer's handle is closed, or the open below would
    // be refused as well.
    release();
    const THandle h = FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite);
    c.That(h != InvalidHandle, "FileOpen once the writer is gone");
    FileClose(h);
}

// Each run gets the shared root and a Check of its own, so a failure counts against one case only.
struct Case {
    const char* name;
    std::function<void(const std::wstring& root, Check& c)> run;
};

const Case kCases[] = {
    // Wine takes long paths without the prefix; Windows does not, so the form is checked itself.
    {"long paths get the \\\\?\\ form, short ones stay as they are",
     [](const std::wstring&, Check& c) {
         // Long enough to take any path containing it past MAX_PATH, which is 260.
         const std::wstring name(300, L'n');
         struct Row {
             std::wstring given, api;
         };
         // Slashes are turned and dot-dot parts resolved even in short paths. A network path
         // trades its two leading backslashes for the UNC form, and a path that already has the
         // prefix must not get a second one.
         const Row rows[] = {
             {L"C:\\saves\\game.sav", L"C:\\saves\\game.sav"},
             {L"C:/saves/game.sav", L"C:\\saves\\game.sav"},
             {L"C:\\saves\\x\\..\\game.sav", L"C:\\saves\\game.sav"},
             {L"C:\\saves\\" + name, L"\\\\?\\C:\\saves\\" + name},
             {L"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + name},
             {L"\\\\?\\C:\\saves\\" + name, L"\\\\?\\C:\\saves\\" + name},
         };
         for (const Row& row : rows) c.Equal(win32_path::ForApi(UnicodeString(row.given.c_str())), row.api, "ForApi");
     }},
    {"a read-only input opens for reading, not for writing",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"in.sav", "12345");
         SetFileAttributesW((dir / L"in.sav").c_str(), FILE_ATTRIBUTE_READONLY);
         const THandle h = FileOpen((dir / L"in.sav").c_str(), fmOpenRead | fmShareDenyWrite);
         c.That(h != InvalidHandle, "FileOpen failed: " + Narrow(SysErrorMessage(GetLastOSError())));
         // Origin 2 counts from the end and 0 from the start: the five bytes give 5, then the
         // position becomes 1. The read below therefore returns four bytes, "2345", though the
         // buffer has room for eight.
         c.That(FileSeek(h, 0, 2) == 5 && FileSeek(h, 1, 0) == 1, "FileSeek to the end and back");
         char buf[8] = {};
         c.That(FileRead(h, buf, sizeof buf) == 4 && Bytes(buf, 4) == "2345", "FileRead after the seek");
         c.That(FileWrite(h, "x", 1) == -1, "FileWrite on a handle opened for reading");
         c.That(FileSeek(h, 0, 3) == -1, "FileSeek with an unknown origin");
         FileClose(h);
     }},
    {"an input another handle is writing is refused as in use",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"in.sav", kOld);
         // The writer shares reading and writing, so the refusal comes from the reader's own
         // demand that nobody else writes.
         const HANDLE writer = CreateFileW((dir / L"in.sav").c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
         RefusedWhileHeld(dir / L"in.sav", c, [&] { CloseHandle(writer); });
     }},
    {"an input another process is writing is refused as in use",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"in.sav", kOld);
         OtherProcessHolding other(dir / L"in.sav");
         c.That(other.Started(), "the other process did not start holding the file");
         RefusedWhileHeld(dir / L"in.sav", c, [&] { other.Release(); });
     }},
    {"folders are not files",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"f", "x");
         CreateDirectoryW((dir / L"d").c_str(), nullptr);
         c.That(FileExists((dir / L"f").c_str()), "FileExists on a file");
         c.That(!FileExists((dir / L"d").c_str()), "FileExists on a folder");
         c.That(!FileExists((dir / L"none").c_str()), "FileExists on nothing");
         c.That(FileOpen((dir / L"d").c_str(), fmOpenRead) == InvalidHandle, "FileOpen on a folder");
         c.Equal(MessageFor(GetLastOSError()), std::wstring(L"It is a folder, not a file"), "reason");
         // A missing file in an existing folder gives a different code from a missing folder,
         // which the FileCreate case checks.
         c.That(FileOpen((dir / L"none").c_str(), fmOpenRead) == InvalidHandle &&
                    GetLastOSError() == ERROR_FILE_NOT_FOUND,
                "FileOpen on nothing");
     }},
    {"FileCreate empties an existing file and needs its folder",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"f", "12345");
         // The new content is shorter than the old on purpose: without truncation the file would
         // read "ab345".
         const THandle h = FileCreate((dir / L"f").c_str());
         c.That(h != InvalidHandle && FileWrite(h, "ab", 2) == 2, "FileCreate and FileWrite");
         FileClose(h);
         c.Equal(ReadFileBytes(dir / L"f"), Bytes("ab"), "content");
         c.That(FileCreate((dir / L"missing\\f").c_str()) == InvalidHandle &&
                    GetLastOSError() == ERROR_PATH_NOT_FOUND,
                "FileCreate in a missing folder");
     }},
    {"a new file is written whole, nothing else is left",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         const ReplaceResult r = Replace(dir / L"new.chang");
         c.That(r.Ok, "SafeReplace: " + Narrow(r.Reason));
         c.That(ReadFileBytes(dir / L"new.chang") == kNew, "content");
         // Comparing the whole listing catches a leftover temporary file whatever its name is.
         c.That(Entries(*dir) == std::vector<std::wstring>{L"new.chang"}, "a stray file is left");
     }},
    {"an existing file keeps its content until the replace, and its attributes after",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"out.chang", kOld);
         SetFileAttributesW((dir / L"out.chang").c_str(), FILE_ATTRIBUTE_HIDDEN);
         // Clears the previous contents and the called flag, so the checks below cannot pass on
         // stale values.
         atReplace = {};
         atReplace.target = dir / L"out.chang";
         SetBeforeReplaceHook(&Seen);
         const ReplaceResult r = Replace(dir / L"out.chang");
         // The hook stays set until it is replaced, so without this line the replaces in later
         // cases would run Seen too.
         SetBeforeReplaceHook(nullptr);
         c.That(r.Ok, "SafeReplace: " + Narrow(r.Reason));
         c.That(atReplace.called, "the hook was not called");
         c.That(atReplace.targetThen == kOld, "the old file changed before the replace");
         c.That(atReplace.tempThen == kNew, "the temporary file was not complete before the replace");
         // A temporary file beside its target is on the same volume, where a rename moves it into
         // place without copying.
         c.Equal(FolderOf(atReplace.temp), *dir, "the temporary file's folder");
         c.That(ReadFileBytes(dir / L"out.chang") == kNew, "content after");
         c.That(GetFileAttributesW((dir / L"out.chang").c_str()) & FILE_ATTRIBUTE_HIDDEN,
                "the hidden attribute was lost");
         c.That(Entries(*dir) == std::vector<std::wstring>{L"out.chang"}, "a stray file is left");
     }},
    {"a relative name is written in the current folder",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         wchar_t before[MAX_PATH];
         GetCurrentDirectoryW(MAX_PATH, before);
         SetCurrentDirectoryW((*dir).c_str());
         const ReplaceResult r = Replace(L"rel.chang");
         // The current folder belongs to the whole process, and Windows does not remove a folder
         // that is current, so it is restored before the Folder is cleaned up.
         SetCurrentDirectoryW(before);
         c.That(r.Ok, "SafeReplace: " + Narrow(r.Reason));
         c.That(Entries(*dir) == std::vector<std::wstring>{L"rel.chang"}, "the file is not where it belongs");
     }},
    {"failures leave no temporary file and say which step failed",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         CreateDirectoryW((dir / L"folder").c_str(), nullptr);
         WriteFileBytes(dir / L"locked.chang", kOld);
         SetFileAttributesW((dir / L"locked.chang").c_str(), FILE_ATTRIBUTE_READONLY);
         struct Row {
             std::wstring path, reason;
         };
         // Apart from the empty name, each reason is the cause followed by the failed step in
         // parentheses. The rows fail at different stages: creating the temporary file, checking
         // the path and the final replace.
         const Row rows[] = {
             {L"", L"no file name was given"},
             {dir / L"missing\\out.chang",
              MessageFor(ERROR_PATH_NOT_FOUND) + L" (creating a temporary file in the folder)"},
             {dir / L"folder", L"It is a folder, not a file (checking the path)"},
             {dir / L"locked.chang", MessageFor(ERROR_ACCESS_DENIED) + L" (replacing the file)"},
         };
         for (const Row& row : rows) {
             const ReplaceResult r = Replace(row.path);
             c.That(!r.Ok, "SafeReplace succeeded for " + Narrow(row.path));
             c.Equal(Reason(r), row.reason, "reason for " + Narrow(row.path));
         }
         // Checked once after all rows, so a temporary file left by any of them shows up here.
         c.That(Entries(*dir) == std::vector<std::wstring>{L"folder", L"locked.chang"}, "a stray file is left");
         c.That(Entries(dir / L"folder").empty(), "a stray file is left in the folder");
         c.That(ReadFileBytes(dir / L"locked.chang") == kOld, "the read-only file changed");
     }},
    {"a target another process holds open is reported, and stays as it was",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         WriteFileBytes(dir / L"out.chang", kOld);
         OtherProcessHolding other(dir / L"out.chang");
         c.That(other.Started(), "the other process did not start holding the file");
         const ReplaceResult r = Replace(dir / L"out.chang");
         // Released only after the attempt, so the file is held for the whole of it.
         other.Release();
         c.That(!r.Ok, "SafeReplace succeeded while another process holds the target");
         c.Equal(Reason(r), std::wstring(L"The file is in use by another program (replacing the file)"), "reason");
         c.That(ReadFileBytes(dir / L"out.chang") == kOld, "the old file changed");
         c.That(Entries(*dir) == std::vector<std::wstring>{L"out.chang"}, "a stray file is left");
     }},
    {"names beyond ASCII",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         const std::wstring sub = dir / L"S\u00e4v\u00e9 \u30c0\u30f3\u30b8\u30e7\u30f3";
         CreateDirectoryW(sub.c_str(), nullptr);
         // The last character before the extension needs a surrogate pair, so the name also covers
         // characters that take two UTF-16 units.
         const std::wstring path = sub + L"\\save \u2713 \U0001F3AE.sav";
         for (int round = 0; round < 2; ++round) {  // new, then replaced
             const ReplaceResult r = Replace(path);
             c.That(r.Ok, "SafeReplace: " + Narrow(r.Reason));
         }
         c.That(FileExists(path.c_str()), "FileExists");
         const THandle h = FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite);
         c.That(h != InvalidHandle && FileSeek(h, 0, 2) == static_cast<std::int64_t>(kNew.size()), "FileOpen and size");
         FileClose(h);
         c.That(Entries(sub).size() == 1, "a stray file is left");
     }},
    {"paths longer than MAX_PATH",
     [](const std::wstring& root, Check& c) {
         Folder dir(root);
         std::wstring deep = *dir;
         // Each pass adds 61 characters and creates one level, as CreateDirectoryW does not make
         // missing parents. The loop ends at 300 characters or more, while each single name stays
         // below the file system's limit of 255.
         while (deep.size() < MAX_PATH + 40) {
             deep += L"\\" + std::wstring(60, L'd');
             CreateDirectoryW(Api(deep).c_str(), nullptr);
         }
         const std::wstring path = deep + L"\\a save with a long name.chang";
         for (int round = 0; round < 2; ++round) {  // new, then replaced
             // The rounds write different content, so the read below proves that the second one
             // really replaced the first.
             const ReplaceResult r = Replace(path, round ? kNew : kOld);
             c.That(r.Ok, "SafeReplace: " + Narrow(r.Reason));
         }
         c.That(FileExists(path.c_str()), "FileExists");
         const THandle h = FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite);
         char first[4] = {};
         // The first bytes of kNew are 0, 7, 14 and 21, which cannot be confused with the start of
         // kOld.
         c.That(h != InvalidHandle && FileRead(h, first, 4) == 4 && Bytes(first, 4) == kNew.substr(0, 4),
                "FileOpen and FileRead");
         FileClose(h);
         c.That(Entries(deep) == std::vector<std::wstring>{L"a save with a long name.chang"}, "a stray file is left");
         c.That(!FileExists((deep + L"\\none").c_str()), "FileExists on nothing");
     }},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Tested before anything is created, so the child only holds its file. The five arguments are
    // the program, the word hold, the path and the two event handles.
    if (argc == 5 && std::wstring(argv[1]) == L"hold") return Hold(argv[2], argv[3], argv[4]);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path ending in a backslash, so none is added. The process id keeps
    // runs at the same time out of each other's folders.
    const std::wstring root = std::wstring(temp) + L"sorvanta-rtl-check-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), nullptr);
    int failed = 0;
    for (const Case& test : kCases) {
        Check c;
        test.run(root, c);
        std::printf("%s  %s%s\n", c.failures.empty() ? "ok  " : "FAIL", test.name, c.failures.c_str());
        if (!c.failures.empty()) ++failed;
    }
    RemoveTree(root);
    std::printf("%d of %d cases failed\n", failed, static_cast<int>(std::size(kCases)));
    return failed ? 1 : 0;
}
