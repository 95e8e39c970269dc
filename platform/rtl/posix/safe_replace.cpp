#include "../safe_replace.h"

#include "../safe_replace_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "../file_routines.h"
#include "../temp_copy.h"
#include "fault_point.h"
#include "path_parts.h"

namespace {

// Our own codes, beside errno's (none of which is negative).
constexpr int kDanglingLink = -10;   // a symbolic link to nothing
constexpr int kMovedMeanwhile = -11;  // the file the kernel led to is no longer under the name it gave

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // Closes it now: 0, or the errno of a close that failed (EINTR too: Linux has closed it).
    int Close() {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && close(fd) != 0 ? errno : 0;
    }

private:
    int fd_ = -1;
};

// What the user reads for a step that failed with `code`: the system's words,
// or ours for a code of our own, and where a file that appeared was refused.
UnicodeString Reason(int code, FileStep step) {
    UnicodeString words = SysErrorMessage(code);
    if (code == kDanglingLink)
        words = "it is a symbolic link to a file that does not exist, and writing through it would make a file "
                "where you never named one";
    else if (code == kMovedMeanwhile)
        words = "the file was moved or replaced while it was looked at";
    else if (step == FileStep::MoveIntoPlace && code == EEXIST)
        words = AppearedWords;
    return InStep(words, step);
}

// The folder a path is in, as a path of its own ("." for a bare name).
std::string DirName(const std::string& path) {
    const std::size_t name = NameStart<char>(path);
    return name == 0 ? "." : name == 1 ? "/" : path.substr(0, name - 1);
}

std::string BaseName(const std::string& path) { return path.substr(NameStart<char>(path)); }

// At most `limit` bytes of the name, never ending inside a UTF-8 sequence: FAT
// and exFAT refuse a name that is not valid UTF-8.
std::string CutName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// What a replace acts on, as the kernel resolved it for this user: the folder by
// descriptor and the name in it, so that nothing swapped under a name between the
// look and the rename changes where the write goes.
struct Target {
    Descriptor folder;       // O_PATH
    std::string folderPath;  // for what the user reads
    std::string name;
    bool exists = false;
    Descriptor file;  // O_PATH, when it exists
    struct stat st {};
};

int OpenFolder(const std::string& path, Target& out) {
    const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    out.folder = Descriptor(fd);
    out.folderPath = path;
    return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name the kernel knows a descriptor's file by ("/proc/self/fd/N" leads to it).
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the file a link led to lives: the folder and name the kernel gives for
// it, checked to hold that very file. Since it has one name only (RefuseTarget),
// that is the one entry a rename must replace.
int PlaceOf(int fd, const struct stat& st, Target& out) {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = readlink(ProcPath(fd).c_str(), path.data(), path.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    if (path.empty() || path[0] != '/') return kMovedMeanwhile;
    if (const int code = OpenFolder(DirName(path), out)) return code;
    out.name = BaseName(path);
    struct stat there {};
    if (fstatat(out.folder.get(), out.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(there, st))
        return kMovedMeanwhile;
    return 0;
}

// Looks at the path the way the system resolves it for this user: the kernel
// opens the folder and follows a link at the name, so that its protection of
// shared folders (fs.protected_symlinks) refuses another user's link there as
// it would for any program. The user's own link leads to the file that is then
// replaced, and the link stays. A link to nothing is refused: it would make a
// file where the user never named one. Anything that is not a regular file is
// refused. `step` says where a failure is told.
int ResolveTarget(const std::string& path, Target& out, FileStep& step) {
    step = FileStep::CheckPath;
    if (const int code = FaultAt(FileStep::CheckPath)) return code;
    out.name = BaseName(path);
    if (out.name.empty()) return EISDIR;
    if (const int code = OpenFolder(DirName(path), out)) {
        // As when the temporary file cannot be made there: the folder is missing.
        if (code == ENOENT) step = FileStep::CreateTemp;
        return code;
    }
    struct stat st {};
    if (fstatat(out.folder.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    const bool link = S_ISLNK(st.st_mode);
    const int fd = openat(out.folder.get(), out.name.c_str(), O_PATH | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ENOENT ? (link ? kDanglingLink : kMovedMeanwhile) : errno;
    Descriptor file(fd);
    struct stat found {};
    if (fstat(fd, &found) != 0) return errno;
    if (!link && !SameFile(found, st)) return kMovedMeanwhile;
    if (S_ISDIR(found.st_mode)) return EISDIR;
    if (!S_ISREG(found.st_mode)) return EINVAL;
    if (link)
        if (const int code = PlaceOf(fd, found, out)) return code;
    out.exists = true;
    out.file = std::move(file);
    out.st = found;
    return 0;
}

// What stops the replace of an existing file before anything is made, or empty:
// a file nobody may write, or one the user may not write, is read-only even for
// root; other hard links would keep the old content under their names.
UnicodeString RefuseTarget(const Target& target) {
    if (!target.exists) return {};
    const auto refused = [](const UnicodeString& words) { return InStep(words, FileStep::CheckPath); };
    if ((target.st.st_mode & 0222) == 0) return refused("the file is read-only");
    if (faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == EACCES) return refused("the file is read-only");
        if (errno == EPERM || errno == EROFS) return refused(SysErrorMessage(errno));
    }
    if (target.st.st_nlink > 1) return refused(OtherHardLinksWords);
    return {};
}

// Exclusive create of a fresh name beside the target: never an existing file,
// never another file system.
int CreateTemp(const Target& target, std::string& tempName, Descriptor& file) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    const std::string prefix = "." + CutName(target.name, 200) + ".";
    // Only the user may open it until KeepAccess has given it the old owner and
    // group: until then it would carry the user's own group.
    const mode_t mode = target.exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100;) {
        tempName = prefix + std::to_string(rng() % 1000000000) + ".tmp";
        int code = FaultAt(FileStep::CreateTemp);
        if (code == 0) {
            const int fd =
                openat(target.folder.get(), tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                file = Descriptor(fd);
                return 0;
            }
            code = errno;
        }
        if (code == EINTR) continue;
        if (code != EEXIST) return code;
        ++attempt;
    }
    return EEXIST;
}

// The names of a file's extended attributes (its ACL is one of them).
int ListAttributes(ssize_t (*list)(const void*, char*, std::size_t), const void* file,
                   std::vector<std::string>& names) {
    ssize_t size = list(file, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    size = list(file, buffer.data(), buffer.size());
    if (size < 0) return errno;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        names.emplace_back(buffer.data() + at);
        at += names.back().size() + 1;
    }
    return 0;
}

ssize_t ListByPath(const void* path, char* buffer, std::size_t size) {
    return listxattr(static_cast<const char*>(path), buffer, size);
}

ssize_t ListByHandle(const void* fd, char* buffer, std::size_t size) {
    return flistxattr(*static_cast<const int*>(fd), buffer, size);
}

// Gives the new file exactly the old one's extended attributes: each copied,
// and those it got from the folder (an inherited default ACL) removed, which
// could otherwise let more people read it. Returns 0 or the first errno.
int CopyAttributes(const std::string& from, int fd) {
    std::vector<std::string> names, inherited;
    if (const int code = ListAttributes(ListByPath, from.c_str(), names)) return code;
    if (const int code = ListAttributes(ListByHandle, &fd, inherited)) return code;
    for (const std::string& name : inherited)
        if (std::find(names.begin(), names.end(), name) == names.end() && fremovexattr(fd, name.c_str()) != 0)
            return errno;
    for (const std::string& name : names) {
        const ssize_t length = getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) return errno;
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t got = getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) return errno;
        if (fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) return errno;
    }
    return 0;
}

// Makes the new file carry who may read and write the old one: a rename must
// never hand the content to other people. Empty, or why not: the part that could
// not be kept, in our words where the system's would not say it.
UnicodeString KeepAccess(int fd, const Target& target) {
    const auto failed = [](const UnicodeString& words) { return InStep(words, FileStep::KeepAccess); };
    if (const int code = FaultAt(FileStep::KeepAccess)) return failed(SysErrorMessage(code));
    if (!target.exists) return {};
    struct stat made {};
    if (fstat(fd, &made) != 0) return failed(SysErrorMessage(errno));
    const bool otherOwner = made.st_uid != target.st.st_uid;
    if ((otherOwner || made.st_gid != target.st.st_gid) &&
        fchown(fd, otherOwner ? target.st.st_uid : static_cast<uid_t>(-1), target.st.st_gid) != 0) {
        if (errno != EPERM) return failed(SysErrorMessage(errno));
        return failed(otherOwner ? OtherOwnerWords
                                 : "the file's group is not one of yours, and replacing it would change who may "
                                   "read it");
    }
    // The umask narrowed the create; give back exactly the old bits, set-id excepted.
    // A file system without modes (FAT through FUSE) shows the same bits for both.
    const mode_t mode = target.st.st_mode & 0777;
    if (fchmod(fd, mode) != 0) {
        const int code = errno;
        if (fstat(fd, &made) != 0 || (made.st_mode & 0777) != mode) return failed(SysErrorMessage(code));
    }
    if (const int code = CopyAttributes(ProcPath(target.file.get()), fd))
        return failed(SysErrorMessage(code) + ", so the file's access list and extended attributes cannot be kept");
    return {};
}

int WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        std::size_t chunk = size > (1u << 30) ? (1u << 30) : size;
        ssize_t n;
        if (const int code = FaultAt(FileStep::Write)) {
            n = -1;
            errno = code;
        } else {
            if (FaultAt(FileStep::ShortWrite) != 0) chunk = chunk / 2 + 1;
            n = write(fd, data, chunk);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int Flush(int fd, FileStep step) {
    for (;;) {
        int code = FaultAt(step);
        if (code == 0 && fsync(fd) != 0) code = errno;
        if (code != EINTR) return code;
    }
}

// After the fsync the pages the write filled are clean, and the kernel drops
// clean pages when asked, so that the read-back below goes to the device (what
// a card keeps in a cache of its own is out of any program's reach). When it
// cannot, a read-back would only see the cache: that is no check, and we say so.
int DropCache(int fd) {
    if (const int code = FaultAt(FileStep::DropCache)) return code;
    return posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// Whether the file holds exactly `data`, read from the device (see DropCache).
// Returns 0 with `same` set, or the errno of a read that failed.
int ReadBack(int fd, const unsigned char* data, std::size_t size, bool& same) {
    same = false;
    std::vector<unsigned char> buffer(256 * 1024);
    std::size_t at = 0;
    for (;;) {
        ssize_t n;
        if (const int code = FaultAt(FileStep::ReadBack)) {
            n = -1;
            errno = code;
        } else {
            n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        if (got > size - at || std::memcmp(buffer.data(), data + at, got) != 0) return 0;
        at += got;
    }
    same = at == size;
    return 0;
}

// Closes even when the seam fails the step: the descriptor must not leak.
int Close(Descriptor& file) {
    const int code = FaultAt(FileStep::Close);
    const int closed = file.Close();
    return code != 0 ? code : closed;
}

// Puts the copy under the target's name. A file that was there when we looked
// is replaced (the user said Yes to it); where there was none, a file that has
// appeared since is never replaced. A file system that cannot refuse that in the
// rename itself (FUSE drivers without rename2: FAT and exFAT on cards) is looked
// at once more right before the rename.
int PutInPlace(const Target& target, const std::string& tempName, FileStep& step) {
    const int dir = target.folder.get();
    step = target.exists ? FileStep::Replace : FileStep::MoveIntoPlace;
    if (const int code = FaultAt(step)) return code;
    if (target.exists) return renameat(dir, tempName.c_str(), dir, target.name.c_str()) != 0 ? errno : 0;
    if (renameat2(dir, tempName.c_str(), dir, target.name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (fstatat(dir, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return renameat(dir, tempName.c_str(), dir, target.name.c_str()) != 0 ? errno : 0;
}

// After the rename, only the folder's entry may still be in memory. A file
// system that cannot sync a folder (EINVAL, ENOTSUP) has nothing to confirm.
int SyncFolder(const Target& target) {
    const Descriptor folder(openat(target.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return errno;
    const int code = Flush(folder.get(), FileStep::SyncFolder);
    return code == EINVAL || code == ENOTSUP ? 0 : code;
}

}  // namespace

Result SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size, const MayReplace& Ask) {
    if (Path.IsEmpty()) return NotReplaced(Path, InStep(NoFileNameWords, FileStep::CheckPath));
    Target target;
    FileStep step = FileStep::CheckPath;
    if (const int code = ResolveTarget(ToUtf8(Path), target, step)) return NotReplaced(Path, Reason(code, step));
    if (const UnicodeString refused = RefuseTarget(target); !refused.IsEmpty()) return NotReplaced(Path, refused);
    if (target.exists && !Ask()) return Result::Cancelled();

    std::string tempName;
    Descriptor file;
    if (const int code = CreateTemp(target, tempName, file))
        return NotReplaced(Path, Reason(code, FileStep::CreateTemp));
    const TempCopy temp(Path, ExpandFileNameFrom(FromUtf8(tempName), FromUtf8(target.folderPath)), [&] {
        file.Close();
        const int code = FaultAt(FileStep::Cleanup);
        if (code != 0) return code;
        return unlinkat(target.folder.get(), tempName.c_str(), 0) != 0 && errno != ENOENT ? errno : 0;
    });
    const int fd = file.get();
    if (const UnicodeString failed = KeepAccess(fd, target); !failed.IsEmpty()) return temp.Abandon(failed);
    if (const int code = WriteAll(fd, static_cast<const unsigned char*>(Data), Size))
        return temp.Abandon(Reason(code, FileStep::Write));
    if (const int code = Flush(fd, FileStep::Flush)) return temp.Abandon(Reason(code, FileStep::Flush));
    if (const int code = DropCache(fd)) return temp.Abandon(Reason(code, FileStep::DropCache));
    // A copy the card does not give back as written never takes the old file's place.
    bool same = false;
    if (ReadBack(fd, static_cast<const unsigned char*>(Data), Size, same) != 0 || !same) return temp.Refuse();
    if (const int code = Close(file)) return temp.Abandon(Reason(code, FileStep::Close));
    if (const int code = PutInPlace(target, tempName, step)) return temp.Abandon(Reason(code, step));

    if (const int code = SyncFolder(target))
        return Result::Error(UnconfirmedWriteText(Path, Reason(code, FileStep::SyncFolder)));
    return Result::Done();
}
