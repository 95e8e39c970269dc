#include <windows.h>

#include <climits>
#include <string>

#include "../file_routines.h"
#include "fault_point.h"
#include "long_path.h"
#include "path_parts.h"

namespace {

// Not in every SDK's headers, and without words in some systems' tables.
constexpr DWORD kErrorIsFolder = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
// Bit 29 marks a code of the program's own, which no system code carries.
constexpr DWORD kErrorNotAFile = 0x20000000 | 1;

thread_local DWORD lastError = 0;

THandle Fail(DWORD code) {
    lastError = code;
    return InvalidHandle;
}

HANDLE AsHandle(THandle h) { return reinterpret_cast<HANDLE>(h); }

DWORD Access(unsigned mode) {
    switch (mode & 0x3) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

// What others may do with the file while we hold it open.
DWORD Share(unsigned mode) {
    switch (mode & 0xF0) {
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case 0x30: return FILE_SHARE_WRITE;  // deny read
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // exclusive, and the old compatibility mode
    }
}

bool IsFolder(const std::wstring& apiPath) {
    const DWORD attrs = GetFileAttributesW(apiPath.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Trimmed(const wchar_t* text, DWORD length) {
    std::wstring s(text, length);
    while (!s.empty() && (s.back() == L'\r' || s.back() == L'\n' || s.back() == L' ' || s.back() == L'.'))
        s.pop_back();
    return s;
}

}  // namespace

THandle FileOpen(const UnicodeString& FileName, unsigned Mode) {
    const std::wstring path = win32_path::ForApi(FileName);
    const HANDLE h = CreateFileW(path.c_str(), Access(Mode), Share(Mode), nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder is refused as "access denied"; say what it really is.
        return Fail(code == ERROR_ACCESS_DENIED && IsFolder(path) ? kErrorIsFolder : code);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return Fail(kErrorIsFolder);
    }
    // A device or a pipe (NUL, CONIN$, \\.\pipe\...) has no length to check and may never end.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Fail(kErrorNotAFile);
    }
    return reinterpret_cast<THandle>(h);
}

std::int64_t FileSeek(THandle Handle, std::int64_t Offset, int Origin) {
    static constexpr DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (Origin < 0 || Origin > 2) return Fail(ERROR_INVALID_PARAMETER);
    LARGE_INTEGER distance, position;
    distance.QuadPart = Offset;
    if (!SetFilePointerEx(AsHandle(Handle), distance, &position, method[Origin])) return Fail(GetLastError());
    return position.QuadPart;
}

int FileRead(THandle Handle, void* Buffer, unsigned Count) {
    if (const DWORD code = FaultAt(FileStep::Read)) return static_cast<int>(Fail(code));
    DWORD n = 0;
    if (!ReadFile(AsHandle(Handle), Buffer, Count > INT_MAX ? INT_MAX : Count, &n, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE) return 0;  // the writer is gone: the end
        return static_cast<int>(Fail(code));
    }
    return static_cast<int>(n);
}

void FileClose(THandle Handle) {
    if (Handle != InvalidHandle) CloseHandle(AsHandle(Handle));
}

namespace {

bool IsDelimiter(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// How long the root of a path is: "C:", "\\server\share", "\\?\C:",
// "\\?\UNC\server\share"; 0 for a path that has none.
std::size_t RootLength(const std::u16string& p) {
    std::size_t start = 0;
    bool unc = false;
    if (p.starts_with(u"\\\\?\\UNC\\")) {
        start = 8;
        unc = true;
    } else if (p.starts_with(u"\\\\?\\") || p.starts_with(u"\\\\.\\")) {
        start = 4;
    } else if (p.size() >= 2 && IsDelimiter(p[0]) && IsDelimiter(p[1])) {
        start = 2;
        unc = true;
    }
    if (unc) {
        std::size_t end = start;
        for (int part = 0; part < 2; ++part) {
            while (end < p.size() && !IsDelimiter(p[end])) ++end;
            if (part == 0 && end < p.size()) ++end;
        }
        return end;
    }
    if (p.size() >= start + 2 && IsLetter(p[start]) && p[start + 1] == u':') return start + 2;
    return start;
}

}  // namespace

UnicodeString ExtractFilePath(const UnicodeString& FileName) {
    return UnicodeString(std::u16string(win32_path::SplitPath(std::u16string_view(FileName.str())).folder));
}

UnicodeString ExpandFileNameFrom(const UnicodeString& FileName, const UnicodeString& Folder) {
    const std::u16string& name = FileName.str();
    const std::u16string& folder = Folder.str();
    if (name.empty() || folder.empty()) return FileName;
    if (name.size() >= 2 && IsDelimiter(name[0]) && IsDelimiter(name[1])) return FileName;  // \\server\x, \\?\x
    const bool drive = name.size() >= 2 && IsLetter(name[0]) && name[1] == u':';
    if (drive && name.size() >= 3 && IsDelimiter(name[2])) return FileName;                // C:\x
    const std::size_t root = RootLength(folder);
    if (IsDelimiter(name[0])) {
        // From the root of the folder's own drive or share.
        return root ? UnicodeString(folder.substr(0, root) + name) : FileName;
    }
    std::u16string base = folder;
    if (!IsDelimiter(base.back()) && base.back() != u':') base += u'\\';
    if (drive) {
        // "C:x" is relative to drive C:'s current folder; the picked folder is that one only on C:.
        const std::size_t letter = root >= 2 ? root - 2 : 0;
        const bool same = root >= 2 && folder[root - 1] == u':' && Upper(folder[letter]) == Upper(name[0]);
        return same ? UnicodeString(base + name.substr(2)) : FileName;
    }
    return UnicodeString(base + name);
}

UnicodeString ExpandFileName(const UnicodeString& FileName) {
    return UnicodeString(win32_path::FullPath(FileName).c_str());
}

int GetLastOSError() { return static_cast<int>(lastError); }

UnicodeString SysErrorMessage(int ErrorCode) {
    const auto code = static_cast<DWORD>(ErrorCode);
    // Our own words where the system's are terse or missing.
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return "The disk is full";
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return "The file is in use by another program";
    if (code == kErrorIsFolder) return "It is a folder, not a file";
    if (code == kErrorNotAFile) return "it is not a regular file (a device or a pipe)";
    if (code == ERROR_FILE_READ_ONLY) return "The file is read-only";

    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n ? Trimmed(text, n) : std::wstring();
    if (text) LocalFree(text);
    if (words.empty()) return FromUtf8("Unknown error " + std::to_string(code));
    return UnicodeString(words.c_str());
}
