#include <windows.h>

#include <random>
#include <string>

#include "../file_routines.h"
#include "../safe_replace.h"
#include "long_path.h"

namespace {

constexpr DWORD kErrorIsFolder = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED, as FileOpen gives it

BeforeReplaceHook beforeReplace = nullptr;

ReplaceResult Failure(DWORD code, const char* step) {
    return {false, SysErrorMessage(static_cast<int>(code)) + " (" + step + ")"};
}

struct Target {
    std::wstring path;  // full, links resolved, no prefix
    bool exists = false;
    DWORD attributes = 0;
};

// The file a link leads to, so that the link stays and its target is replaced.
// Asked for every file: Wine shows a Linux symbolic link as a plain file.
DWORD FinalPath(HANDLE h, std::wstring& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return GetLastError();
        if (n < buffer.size()) {
            buffer.resize(n);
            path = win32_path::WithoutPrefix(buffer);
            return 0;
        }
        buffer.assign(n, L'\0');
    }
}

// Only a regular file (or nothing yet) may be replaced: a folder or a device
// is refused before anything is written.
DWORD ResolveTarget(const UnicodeString& given, Target& out) {
    std::wstring full = win32_path::FullPath(given);
    const std::wstring api = win32_path::ForApi(full);
    const DWORD attrs = GetFileAttributesW(api.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // A missing folder is told when the temporary file cannot be made there.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return code;
        out = {full, false, 0};
        return 0;
    }
    const HANDLE h = CreateFileW(api.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD code = 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK) code = ERROR_NOT_SUPPORTED;
    else if (!GetFileInformationByHandle(h, &info)) code = GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) code = kErrorIsFolder;
    else if (const DWORD failed = FinalPath(h, full); failed && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) code = failed;
    CloseHandle(h);
    if (code == 0) out = {full, true, info.dwFileAttributes};
    return code;
}

std::wstring FolderOf(const std::wstring& full) { return full.substr(0, full.rfind(L'\\')); }
std::wstring NameOf(const std::wstring& full) { return full.substr(full.rfind(L'\\') + 1); }

// Exclusive create of a fresh name beside the target: never an existing file,
// never another volume (a move across volumes is a copy).
DWORD CreateTemp(const Target& target, std::wstring& tempPath, HANDLE& h) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    const std::wstring prefix = FolderOf(target.path) + L"\\." + NameOf(target.path).substr(0, 200) + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix + std::to_wstring(rng() % 1000000000) + L".tmp";
        h = CreateFileW(win32_path::ForApi(tempPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return 0;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return code;
    }
    return ERROR_FILE_EXISTS;
}

DWORD WriteAll(HANDLE h, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!WriteFile(h, data, chunk, &n, nullptr)) return GetLastError();
        if (n == 0) return ERROR_DISK_FULL;
        data += n;
        size -= n;
    }
    return 0;
}

// The attributes a user gave the old file (hidden, say) go to the new one.
void TakeAttributes(const Target& target, const std::wstring& temp) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (target.exists && (target.attributes & kept))
        SetFileAttributesW(win32_path::ForApi(temp).c_str(), target.attributes & kept);
}

// Whether anyone holds the old file so that it cannot go now. Asked first,
// because a replace that fails half-way may leave files of its own behind.
DWORD HeldNow(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : 0;
    CloseHandle(h);
    return 0;
}

bool HeldByOthers(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

enum class Leftover { Removable, OnlyCopy };

// One try. ReplaceFileW keeps the old file's attributes and security; a new
// file is moved into place with write-through.
DWORD ReplaceOnce(const Target& target, const std::wstring& temp, Leftover& leftover) {
    const std::wstring to = win32_path::ForApi(target.path), from = win32_path::ForApi(temp);
    constexpr DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (target.exists) {
        if (const DWORD held = HeldNow(to)) return held;
        if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return 0;
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            // The old file went away meanwhile: a plain move does it.
        } else if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file is out of the way already; the new one must not be lost.
            if (MoveFileExW(from.c_str(), to.c_str(), moveFlags)) return 0;
            leftover = Leftover::OnlyCopy;
            return code;
        } else {
            return code;
        }
    }
    return MoveFileExW(from.c_str(), to.c_str(), moveFlags) ? 0 : GetLastError();
}

// Another program may hold the target for a moment (a virus scanner, an
// indexer): a few tries within about half a second, then we say so.
DWORD Replace(const Target& target, const std::wstring& temp, Leftover& leftover) {
    DWORD code = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) Sleep(100);
        code = ReplaceOnce(target, temp, leftover);
        if (code == 0 || leftover == Leftover::OnlyCopy || !HeldByOthers(code)) break;
    }
    return code;
}

}  // namespace

void SetBeforeReplaceHook(BeforeReplaceHook Hook) { beforeReplace = Hook; }

ReplaceResult SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size) {
    if (Path.IsEmpty()) return {false, "no file name was given"};
    Target target;
    if (const DWORD code = ResolveTarget(Path, target)) return Failure(code, "checking the path");

    std::wstring tempPath;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const DWORD code = CreateTemp(target, tempPath, h))
        return Failure(code, "creating a temporary file in the folder");

    auto abandon = [&](DWORD code, const char* step) {
        DeleteFileW(win32_path::ForApi(tempPath).c_str());
        return Failure(code, step);
    };
    if (const DWORD code = WriteAll(h, static_cast<const unsigned char*>(Data), Size)) {
        CloseHandle(h);
        return abandon(code, "writing");
    }
    if (!FlushFileBuffers(h)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        return abandon(code, "flushing to disk");
    }
    if (!CloseHandle(h)) return abandon(GetLastError(), "closing");

    TakeAttributes(target, tempPath);
    if (beforeReplace) beforeReplace(UnicodeString(tempPath.c_str()));
    Leftover leftover = Leftover::Removable;
    if (const DWORD code = Replace(target, tempPath, leftover)) {
        if (leftover == Leftover::Removable) return abandon(code, "replacing the file");
        return {false, SysErrorMessage(static_cast<int>(code)) + " (replacing the file; the new content is in " +
                           UnicodeString(tempPath.c_str()) + ")"};
    }
    return {true, {}};
}
