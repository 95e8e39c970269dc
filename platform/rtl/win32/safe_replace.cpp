#include <windows.h>
#include <aclapi.h>
#include <ntsecapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "../file_routines.h"
#include "../safe_replace.h"
#include "../safe_replace_text.h"
#include "../temp_copy.h"
#include "fault_point.h"
#include "long_path.h"
#include "name_check.h"
#include "path_parts.h"

namespace {

constexpr DWORD kErrorIsFolder = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED, as FileOpen gives it

// What a user may have given the file, and what it may carry to a new one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

UnicodeString Words(DWORD code) { return SysErrorMessage(static_cast<int>(code)); }
UnicodeString Quoted(const std::wstring& path) { return u"\"" + UnicodeString(path.c_str()) + u"\""; }
// The system's words, or ours where the owner could not be kept: only someone
// allowed to restore files may give a file to another user.
UnicodeString Reason(DWORD code, FileStep step) {
    const bool otherOwner = step == FileStep::KeepOwner && (code == ERROR_INVALID_OWNER || code == ERROR_ACCESS_DENIED ||
                                                        code == ERROR_PRIVILEGE_NOT_HELD);
    // A move onto a name that is taken: Windows and Wine say ERROR_ALREADY_EXISTS, and
    // ERROR_FILE_EXISTS means the same (a create's word for it).
    const bool appeared = step == FileStep::MoveIntoPlace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS);
    const UnicodeString words = otherOwner ? UnicodeString(OtherOwnerWords)
                                : appeared ? UnicodeString(AppearedWords)
                                           : Words(code);
    return InStep(words, step);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(win32_path::ForApi(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct Target {
    std::wstring path;  // full, links resolved, no prefix
    bool exists = false;
    DWORD attributes = 0;
    DWORD links = 0;  // the names the file has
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

// Only a regular file the user may write (or nothing yet) may be replaced: a
// folder, a device or a read-only file is refused before anything is written.
DWORD ResolveTarget(const UnicodeString& given, Target& out) {
    if (const DWORD code = FaultAt(FileStep::CheckPath)) return code;
    std::wstring full = win32_path::FullPath(given);
    const std::wstring api = win32_path::ForApi(full);
    const DWORD attrs = GetFileAttributesW(api.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // A missing folder is told when the temporary file cannot be made there.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return code;
        out = {full, false, 0, 0};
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
    // Windows would retry and then say "Access is denied"; the attribute says why at once.
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) code = ERROR_FILE_READ_ONLY;
    else if (const DWORD failed = FinalPath(h, full); failed && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) code = failed;
    CloseHandle(h);
    if (code == 0) out = {full, true, info.dwFileAttributes, info.nNumberOfLinks};
    return code;
}

// The folder of a full path without its final delimiter ("C:" for "C:\x"), and its name.
std::wstring FolderOf(const std::wstring& full) {
    const std::wstring_view folder = win32_path::SplitPath(std::wstring_view(full)).folder;
    return std::wstring(folder.empty() ? full : folder.substr(0, folder.size() - 1));
}
std::wstring NameOf(const std::wstring& full) {
    return std::wstring(win32_path::SplitPath(std::wstring_view(full)).name);
}

// The start of the target's name for the names beside it, short enough for
// any file system and never cut between the two halves of a surrogate pair.
std::wstring ShortName(const std::wstring& name) {
    std::size_t keep = std::min<std::size_t>(name.size(), 200);
    if (keep < name.size() && name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
    return name.substr(0, keep);
}

// Up to nine decimal digits, different from one call to the next and from one
// process to the next: the system's random numbers, else the clock's.
std::wstring RandomDigits() {
    unsigned long long value = 0;
    if (!RtlGenRandom(&value, sizeof value)) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        value = static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
    }
    const std::string digits = std::to_string(value % 1000000000);
    return std::wstring(digits.begin(), digits.end());
}

// The temporary file, and the name the old file has while it is replaced.
struct Names {
    std::wstring temp, backup;
};

// An access list that lets in this process's user alone, protected from the
// folder's inheritable entries (the Linux program's 0600).
struct UserOnly {
    alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    alignas(ACL) unsigned char acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR sd;
};

DWORD MakeUserOnly(UserOnly& only) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, only.user, sizeof only.user, &size);
    const DWORD code = known ? 0 : GetLastError();
    CloseHandle(token);
    if (code) return code;
    const PSID user = reinterpret_cast<TOKEN_USER*>(only.user)->User.Sid;
    const PACL acl = reinterpret_cast<PACL>(only.acl);
    const bool made = InitializeAcl(acl, sizeof only.acl, ACL_REVISION) &&
                      AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) &&
                      InitializeSecurityDescriptor(&only.sd, SECURITY_DESCRIPTOR_REVISION) &&
                      SetSecurityDescriptorDacl(&only.sd, TRUE, acl, FALSE) &&
                      SetSecurityDescriptorControl(&only.sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    return made ? 0 : GetLastError();
}

// Exclusive create of a fresh name beside the target: never an existing file,
// never another volume (a move across volumes is a copy). Hidden, as a dot name
// is on POSIX, so that what a crash leaves does not clutter the folder. The copy
// of an existing file lets in nobody but the user until KeepAccess gives it the
// old file's list: the folder's list may let in more people than the old file
// does. A new file has the folder's list, as any file made there.
DWORD CreateTemp(const Target& target, Names& names, HANDLE& h) {
    if (const DWORD code = FaultAt(FileStep::CreateTemp)) return code;
    UserOnly only;
    SECURITY_ATTRIBUTES userOnly{sizeof userOnly, &only.sd, FALSE};
    if (target.exists)
        if (const DWORD code = MakeUserOnly(only)) return code;
    const std::wstring prefix = FolderOf(target.path) + L"\\." + ShortName(NameOf(target.path)) + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring stem = prefix + RandomDigits();
        names = {stem + L".tmp", stem + L".bak"};
        if (Exists(names.backup)) continue;
        h = CreateFileW(win32_path::ForApi(names.temp).c_str(), GENERIC_WRITE, 0, target.exists ? &userOnly : nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) return 0;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return code;
    }
    return ERROR_FILE_EXISTS;
}

DWORD WriteAll(HANDLE h, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        if (const DWORD code = FaultAt(FileStep::Write)) return code;
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (FaultAt(FileStep::ShortWrite) && chunk > 1) chunk /= 2;
        DWORD n = 0;
        if (!WriteFile(h, data, chunk, &n, nullptr)) return GetLastError();
        if (n == 0) return ERROR_DISK_FULL;
        data += n;
        size -= n;
    }
    return 0;
}

DWORD Flush(HANDLE h) {
    if (const DWORD code = FaultAt(FileStep::Flush)) return code;
    return FlushFileBuffers(h) ? 0 : GetLastError();
}

// Closes even when the seam fails the step; the handle is then no more.
DWORD Close(HANDLE& h) {
    const DWORD code = FaultAt(FileStep::Close);
    const bool closed = CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE));
    if (!closed) return GetLastError();
    return code;
}

// Whether the copy holds exactly `data`, read from the device: without
// buffering, reads pass the system's cache by and go to the disk (what a card
// keeps in a cache of its own is out of any program's reach). Returns 0 with
// `same` set, or the code of a read that failed.
DWORD ReadBack(const std::wstring& path, const unsigned char* data, std::size_t size, bool& same) {
    same = false;
    const HANDLE h = CreateFileW(win32_path::ForApi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    // Unbuffered reads ask for whole sectors into memory aligned to a sector:
    // page-aligned 256 KiB is both on any disk. The last read may return less.
    constexpr DWORD kChunk = 256 * 1024;
    void* const buffer = VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD code = buffer ? 0 : GetLastError();
    for (std::size_t at = 0; buffer;) {
        DWORD n = 0;
        if ((code = FaultAt(FileStep::ReadBack)) != 0) break;
        if (!ReadFile(h, buffer, kChunk, &n, nullptr)) {
            code = GetLastError();
            break;
        }
        if (n == 0) {
            same = at == size;
            break;
        }
        if (n > size - at || std::memcmp(buffer, data + at, n) != 0) break;
        at += n;
    }
    if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
    CloseHandle(h);
    return code;
}

// Whether a list takes entries from the folder: not protected, and holding one it inherited.
bool Inherits(PSECURITY_DESCRIPTOR sd, PACL dacl) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!dacl || !GetSecurityDescriptorControl(sd, &control, &revision) || (control & SE_DACL_PROTECTED)) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(dacl, i, &ace) && (static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE)) return true;
    }
    return false;
}

// Who may open the old file goes over to the new one. A list inherited from the
// folder is inherited again; a list of the file's own is given as it is, whole,
// and never through SetNamedSecurityInfoW, which under Wine adds the folder's
// entries to any list (Wine marks none as inherited, and keeps no protection)
// and would open a private save to everyone who may read the folder.
DWORD CopyPermissions(const std::wstring& from, const std::wstring& to) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD code = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &dacl, nullptr, &sd);
    if (code != ERROR_SUCCESS) return code;
    if (Inherits(sd, dacl)) {
        std::wstring target = to;
        code = SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, dacl, nullptr);
    } else if (!SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, sd)) {
        code = GetLastError();
    }
    LocalFree(sd);
    return code;
}

// The owner of a file (who may always change who else may open it).
DWORD OwnerOf(const std::wstring& path, PSID& owner, PSECURITY_DESCRIPTOR& sd) {
    return GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                 nullptr, &sd);
}

// Only someone with the right to restore files may make another user the owner
// of a file. An administrator holds that right, but turned off until asked for:
// it is turned on for the life of this object, and off again afterwards when it
// was off before. Without the right (or a token) nothing changes, and the system
// then refuses the call that needs it.
class RestoreRight {
public:
    RestoreRight() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
            token_ = nullptr;
            return;
        }
        TOKEN_PRIVILEGES on{};
        on.PrivilegeCount = 1;
        on.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD size = 0;
        // The previous state lists what was there to change: nothing when the right is not held.
        if (!LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &on.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token_, FALSE, &on, sizeof before_, &before_, &size))
            before_.PrivilegeCount = 0;
        turnedOn_ = before_.PrivilegeCount == 1 && !(before_.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED);
    }
    ~RestoreRight() {
        if (turnedOn_) AdjustTokenPrivileges(token_, FALSE, &before_, 0, nullptr, nullptr);
        if (token_) CloseHandle(token_);
    }
    RestoreRight(const RestoreRight&) = delete;
    RestoreRight& operator=(const RestoreRight&) = delete;

private:
    HANDLE token_ = nullptr;
    TOKEN_PRIVILEGES before_{};
    bool turnedOn_ = false;
};

// Gives the file another user as its owner: the one call that needs the right.
DWORD SetOwner(const std::wstring& path, PSID owner) {
    const RestoreRight right;
    if (const DWORD code = FaultAt(FileStep::SetOwner)) return code;
    std::wstring target = path;
    return SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                                 nullptr);
}

// ReplaceFileW keeps the old file's access list but not its owner: the new one
// is given the old owner, or the replace is refused.
DWORD KeepOwner(const std::wstring& from, const std::wstring& to) {
    if (const DWORD code = FaultAt(FileStep::KeepOwner)) return code;
    PSID oldOwner = nullptr, newOwner = nullptr;
    PSECURITY_DESCRIPTOR oldSd = nullptr, newSd = nullptr;
    DWORD code = OwnerOf(from, oldOwner, oldSd);
    if (code == ERROR_SUCCESS) code = OwnerOf(to, newOwner, newSd);
    // A file system without owners (FAT, exFAT) shows none: nothing to keep.
    if (code == ERROR_SUCCESS && oldOwner && newOwner &&
        (!EqualSid(oldOwner, newOwner) || FaultAt(FileStep::OtherOwner) != 0))
        code = SetOwner(to, oldOwner);
    LocalFree(oldSd);
    LocalFree(newSd);
    return code;
}

// Who may open the old file goes over to the new one before it takes its place;
// `step` tells which part could not be kept.
DWORD KeepAccess(const Target& target, const std::wstring& temp, FileStep& step) {
    step = FileStep::KeepAccess;
    if (const DWORD code = FaultAt(FileStep::KeepAccess)) return code;
    if (!target.exists) return 0;
    const std::wstring from = win32_path::ForApi(target.path), to = win32_path::ForApi(temp);
    if (const DWORD code = CopyPermissions(from, to)) return code;
    step = FileStep::KeepOwner;
    return KeepOwner(from, to);
}

// The attributes a user gave the old file (hidden, say) go to the new one, and
// a new file loses the temporary file's hidden mark. Done at the last moment,
// so that a crash before it leaves a temporary file that stays out of sight.
DWORD TakeAttributes(const Target& target, const std::wstring& temp) {
    const DWORD attributes = target.exists ? target.attributes & kKeptAttributes : 0;
    return SetFileAttributesW(temp.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) ? 0 : GetLastError();
}

bool HeldByOthers(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Another program may hold a file for a moment (a virus scanner, an indexer):
// a few tries within about half a second.
template <class Step>
DWORD WithRetries(Step step) {
    DWORD code = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) Sleep(100);
        code = step();
        if (code == 0 || !HeldByOthers(code)) break;
    }
    return code;
}

DWORD Remove(const std::wstring& path, FileStep step) {
    return WithRetries([&]() -> DWORD {
        if (const DWORD code = FaultAt(step)) return code;
        if (DeleteFileW(win32_path::ForApi(path).c_str())) return 0;
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND ? 0 : code;
    });
}

// Whether anyone holds the old file so that it cannot go now. Asked first, so
// that a replace that cannot work is not even begun.
DWORD HeldNow(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : 0;
    CloseHandle(h);
    return 0;
}

// For the fault seam: what ReplaceFileW has done by the time it fails with
// these errors. The old file is then under the backup name, the new one not in.
void HalfDoneBySeam(DWORD code, const std::wstring& to, const std::wstring& backup) {
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        MoveFileExW(to.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH);
}

// After a failed replace the old file must be under its own name again. The
// new one never got there, so whatever holds the name now is the old file.
DWORD PutBack(const std::wstring& to, const std::wstring& backup) {
    if (!Exists(backup)) return 0;
    if (Exists(to)) {
        Remove(backup, FileStep::RemoveBackup);  // a copy: the old file itself is in place
        return 0;
    }
    return WithRetries([&]() -> DWORD {
        if (const DWORD code = FaultAt(FileStep::Restore)) return code;
        return MoveFileExW(win32_path::ForApi(backup).c_str(), win32_path::ForApi(to).c_str(),
                           MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : GetLastError();
    });
}

// One try. ReplaceFileW keeps the old file's streams and security and parks
// the old file under the backup name until the new one is in; a merge it
// cannot do fails the replace. A new file is moved in with write-through, and
// never over a file: one that appeared since the look was never asked about.
// `step` says which way it went; a failed way back leaves its code in
// `restoreCode`, and the old file under the backup name.
DWORD ReplaceOnce(const Target& target, const Names& names, FileStep& step, DWORD& restoreCode) {
    const std::wstring to = win32_path::ForApi(target.path), from = win32_path::ForApi(names.temp),
                       backup = win32_path::ForApi(names.backup);
    auto move = [&]() -> DWORD {
        step = FileStep::MoveIntoPlace;
        DWORD code = FaultAt(step);
        if (code == 0) code = TakeAttributes(target, from);
        if (code == 0 && !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) code = GetLastError();
        return code;
    };
    restoreCode = 0;
    if (!target.exists) return move();

    step = FileStep::Replace;
    DWORD code = FaultAt(step);
    if (code) HalfDoneBySeam(code, to, backup);
    else code = HeldNow(to);
    if (code == 0) code = TakeAttributes(target, from);
    if (code == 0) {
        if (ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(), 0, nullptr, nullptr)) return 0;
        code = GetLastError();
    }
    restoreCode = PutBack(target.path, names.backup);
    if (restoreCode) return code;
    // The old file went away meanwhile: a move does it, unless another took its name.
    if (code == ERROR_FILE_NOT_FOUND && !Exists(target.path)) return move();
    return code;
}

DWORD Replace(const Target& target, const Names& names, FileStep& step, DWORD& restoreCode) {
    DWORD code = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) Sleep(100);
        code = ReplaceOnce(target, names, step, restoreCode);
        if (code == 0 || restoreCode || !HeldByOthers(code)) break;
    }
    return code;
}

// ReplaceFileW cannot write through: the new file is flushed under its new name.
DWORD FlushReplaced(const std::wstring& path) {
    if (const DWORD code = FaultAt(FileStep::FlushReplaced)) return code;
    const HANDLE h = CreateFileW(win32_path::ForApi(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    const DWORD code = FlushFileBuffers(h) ? 0 : GetLastError();
    CloseHandle(h);
    return code;
}

// The folder's new entry is made durable by flushing the folder itself, opened
// as a folder (backup semantics) with the right to add files, which the flush
// asks for. A file system that cannot flush a folder has nothing to confirm.
DWORD FlushFolder(const std::wstring& folder) {
    DWORD code = FaultAt(FileStep::SyncFolder);
    if (code == 0) {
        // A drive's top folder is "C:\", not "C:" (the current folder there).
        const std::wstring dir = folder.size() == 2 && folder[1] == L':' ? folder + L"\\" : folder;
        const HANDLE h = CreateFileW(win32_path::ForApi(dir).c_str(), FILE_ADD_FILE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        code = FlushFileBuffers(h) ? 0 : GetLastError();
        CloseHandle(h);
    }
    return code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ? 0 : code;
}

}  // namespace

Result SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size, const MayReplace& Ask) {
    if (Path.IsEmpty()) return NotReplaced(Path, InStep(NoFileNameWords, FileStep::CheckPath));
    if (const std::wstring problem = win32_name::ProblemWithPath(Path.w_str()); !problem.empty())
        return NotReplaced(Path, InStep(UnicodeString(problem.c_str()), FileStep::CheckPath));
    Target target;
    if (const DWORD code = ResolveTarget(Path, target)) return NotReplaced(Path, Reason(code, FileStep::CheckPath));
    // A replace would leave the old content under the other names.
    if (target.links > 1) return NotReplaced(Path, InStep(OtherHardLinksWords, FileStep::CheckPath));
    if (target.exists && !Ask()) return Result::Cancelled();

    Names names;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const DWORD code = CreateTemp(target, names, h))
        return NotReplaced(Path, Reason(code, FileStep::CreateTemp));
    const TempCopy temp(Path, UnicodeString(names.temp.c_str()), [&] {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE));
        return static_cast<int>(Remove(names.temp, FileStep::Cleanup));
    });
    if (const DWORD code = WriteAll(h, static_cast<const unsigned char*>(Data), Size))
        return temp.Abandon(Reason(code, FileStep::Write));
    if (const DWORD code = Flush(h)) return temp.Abandon(Reason(code, FileStep::Flush));
    if (const DWORD code = Close(h)) return temp.Abandon(Reason(code, FileStep::Close));
    // A copy the card does not give back as written never takes the old file's place.
    bool same = false;
    if (ReadBack(names.temp, static_cast<const unsigned char*>(Data), Size, same) != 0 || !same)
        return temp.Refuse();
    FileStep step = FileStep::KeepAccess;
    if (const DWORD code = KeepAccess(target, names.temp, step)) return temp.Abandon(Reason(code, step));

    DWORD restoreCode = 0;
    if (const DWORD code = Replace(target, names, step, restoreCode)) {
        UnicodeString reason = Reason(code, step) + temp.Remove();
        if (restoreCode)
            reason += "; the old file could not be put back (" + Words(restoreCode) + ") and is now " +
                      Quoted(names.backup);
        return NotReplaced(Path, reason);
    }
    const std::wstring folder = FolderOf(target.path);
    if (!target.exists) {
        if (const DWORD code = FlushFolder(folder))
            return Result::Error(UnconfirmedWriteText(Path, Reason(code, FileStep::SyncFolder)));
        return Result::Done();
    }

    // Until it is gone, the old file under its backup name stays out of sight.
    SetFileAttributesW(win32_path::ForApi(names.backup).c_str(),
                       (target.attributes & kKeptAttributes) | FILE_ATTRIBUTE_HIDDEN);
    UnicodeString unconfirmed;
    if (const DWORD code = FlushReplaced(target.path)) unconfirmed = Reason(code, FileStep::FlushReplaced);
    if (const DWORD code = Remove(names.backup, FileStep::RemoveBackup)) {
        if (!unconfirmed.IsEmpty()) unconfirmed += "; ";
        unconfirmed +=
            "the old content is left in " + Quoted(names.backup) + ": " + Reason(code, FileStep::RemoveBackup);
    }
    // After the backup is gone, so that the folder is flushed as it stays.
    if (const DWORD code = FlushFolder(folder)) {
        if (!unconfirmed.IsEmpty()) unconfirmed += "; ";
        unconfirmed += Reason(code, FileStep::SyncFolder);
    }
    if (unconfirmed.IsEmpty()) return Result::Done();
    return Result::Error(UnconfirmedWriteText(Path, unconfirmed));
}
