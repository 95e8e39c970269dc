#include "../safe_replace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "../file_routines.h"
#include "fault_point.h"

namespace {

constexpr const char* kCheckPath = "checking the path";
constexpr const char* kCreateTemp = "creating a temporary file in the folder";
constexpr const char* kKeepAccess = "keeping the file's owner and access";
constexpr const char* kWrite = "writing";
constexpr const char* kFlush = "flushing to disk";
constexpr const char* kClose = "closing";
constexpr const char* kReplace = "replacing the file";
constexpr const char* kSyncFolder = "syncing the folder";

ReplaceResult Refused(const UnicodeString& reason, const char* step) {
    return {.Ok = false, .Confirmed = false, .Reason = reason + " (" + step + ")"};
}

ReplaceResult Failed(int code, const char* step) { return Refused(SysErrorMessage(code), step); }

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most `limit` bytes of the name, never ending inside a UTF-8 sequence: FAT
// and exFAT refuse a name that is not valid UTF-8.
std::string CutName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

struct Target {
    std::string path;  // the file to replace, links resolved
    bool exists = false;
    struct stat st {};
};

// Follows symbolic links so that the file a link points to is replaced and the
// link itself stays. Anything existing that is not a regular file is refused.
int ResolveTarget(std::string path, Target& out) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            out = {path, false, {}};
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            const ssize_t n = readlink(path.c_str(), link.data(), link.size());
            if (n < 0) return errno;
            link.resize(static_cast<std::size_t>(n));
            path = (!link.empty() && link[0] == '/') ? link : DirName(path) + "/" + link;
            continue;
        }
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return EINVAL;
        out = {path, true, st};
        return 0;
    }
    return ELOOP;
}

// What stops the replace of an existing file before anything is made: a file
// nobody may write, or one the user may not write, is read-only even for root;
// other hard links would keep the old content under their names.
std::optional<ReplaceResult> RefuseTarget(const Target& target) {
    if (!target.exists) return std::nullopt;
    if ((target.st.st_mode & 0222) == 0) return Refused("the file is read-only", kCheckPath);
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES) return Refused("the file is read-only", kCheckPath);
        if (errno == EPERM || errno == EROFS) return Failed(errno, kCheckPath);
    }
    if (target.st.st_nlink > 1)
        return Refused("the file has other hard links, and replacing it would split them", kCheckPath);
    return std::nullopt;
}

// Exclusive create of a fresh name beside the target: never an existing file,
// never another file system. Returns the descriptor or -errno.
int CreateTemp(const Target& target, std::string& tempPath) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    const std::string prefix = DirName(target.path) + "/." + CutName(BaseName(target.path), 200) + ".";
    // Only the user may open it until KeepAccess has given it the old owner and
    // group: until then it would carry the user's own group.
    const mode_t mode = target.exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100;) {
        tempPath = prefix + std::to_string(rng() % 1000000000) + ".tmp";
        int code = FaultAt(FileStep::CreateTemp);
        if (code == 0) {
            const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) return fd;
            code = errno;
        }
        if (code == EINTR) continue;
        if (code != EEXIST) return -code;
        ++attempt;
    }
    return -EEXIST;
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

// Makes the new file carry who may read and write the old one, or tells why it
// cannot: a rename must never hand the content to other people.
std::optional<ReplaceResult> KeepAccess(int fd, const Target& target) {
    if (const int code = FaultAt(FileStep::KeepAccess)) return Failed(code, kKeepAccess);
    if (!target.exists) return std::nullopt;
    struct stat made {};
    if (fstat(fd, &made) != 0) return Failed(errno, kKeepAccess);
    const bool otherOwner = made.st_uid != target.st.st_uid;
    if ((otherOwner || made.st_gid != target.st.st_gid) &&
        fchown(fd, otherOwner ? target.st.st_uid : static_cast<uid_t>(-1), target.st.st_gid) != 0) {
        if (errno != EPERM) return Failed(errno, kKeepAccess);
        return Refused(otherOwner ? "the file belongs to another user, and replacing it would change who may read it"
                                  : "the file's group is not one of yours, and replacing it would change who may "
                                    "read it",
                       kKeepAccess);
    }
    // The umask narrowed the create; give back exactly the old bits, set-id excepted.
    // A file system without modes (FAT through FUSE) shows the same bits for both.
    const mode_t mode = target.st.st_mode & 0777;
    if (fchmod(fd, mode) != 0) {
        const int code = errno;
        if (fstat(fd, &made) != 0 || (made.st_mode & 0777) != mode) return Failed(code, kKeepAccess);
    }
    if (const int code = CopyAttributes(target.path, fd))
        return Refused(SysErrorMessage(code) + ", so the file's access list and extended attributes cannot be kept",
                       kKeepAccess);
    return std::nullopt;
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

// Closes even when the seam fails the step: the descriptor must not leak.
int Close(int fd) {
    const int code = FaultAt(FileStep::Close);
    if (close(fd) != 0 && code == 0) return errno;  // EINTR too: Linux has closed it
    return code;
}

// After the rename, only the folder's entry may still be in memory. A file
// system that cannot sync a folder (EINVAL, ENOTSUP) has nothing to confirm.
int SyncFolder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int code = Flush(fd, FileStep::SyncFolder);
    close(fd);
    return code == EINVAL || code == ENOTSUP ? 0 : code;
}

}  // namespace

ReplaceResult SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size) {
    if (Path.IsEmpty()) return Refused("no file name was given", kCheckPath);
    if (const int code = FaultAt(FileStep::CheckPath)) return Failed(code, kCheckPath);
    Target target;
    if (const int code = ResolveTarget(ToUtf8(Path), target)) return Failed(code, kCheckPath);
    if (auto refused = RefuseTarget(target)) return *refused;

    std::string tempPath;
    const int fd = CreateTemp(target, tempPath);
    if (fd < 0) return Failed(-fd, kCreateTemp);

    // Every failure from here on removes the temporary file, or says where it is left.
    auto abandon = [&](ReplaceResult result) {
        int code = FaultAt(FileStep::Cleanup);
        if (code == 0 && unlink(tempPath.c_str()) != 0 && errno != ENOENT) code = errno;
        if (code != 0)
            result.Reason += "; the temporary file \"" + FromUtf8(tempPath) + "\" is left: " + SysErrorMessage(code);
        return result;
    };
    if (auto refused = KeepAccess(fd, target)) {
        close(fd);
        return abandon(*refused);
    }
    if (const int code = WriteAll(fd, static_cast<const unsigned char*>(Data), Size)) {
        close(fd);
        return abandon(Failed(code, kWrite));
    }
    if (const int code = Flush(fd, FileStep::Flush)) {
        close(fd);
        return abandon(Failed(code, kFlush));
    }
    if (const int code = Close(fd)) return abandon(Failed(code, kClose));

    int code = FaultAt(FileStep::Replace);
    if (code == 0 && rename(tempPath.c_str(), target.path.c_str()) != 0) code = errno;
    if (code != 0) return abandon(Failed(code, kReplace));

    if (const int syncCode = SyncFolder(DirName(target.path)))
        return {.Ok = true, .Confirmed = false, .Reason = SysErrorMessage(syncCode) + " (" + kSyncFolder + ")"};
    return {.Ok = true, .Confirmed = true, .Reason = {}};
}
