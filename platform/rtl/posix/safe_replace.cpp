#include "../safe_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../file_routines.h"

namespace {

BeforeReplaceHook beforeReplace = nullptr;

ReplaceResult Failure(int code, const char* step) {
    return {false, SysErrorMessage(code) + " (" + step + ")"};
}

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Target {
    std::string path;       // the file to replace, links resolved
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

// Exclusive create of a fresh name beside the target: never an existing file,
// never another file system.
int CreateTemp(const Target& target, std::string& tempPath) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    const std::string prefix = DirName(target.path) + "/." + BaseName(target.path).substr(0, 200) + ".";
    const mode_t mode = target.exists ? (target.st.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix + std::to_string(rng() % 1000000000) + ".tmp";
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            if (target.exists) {
                // Keep owner and mode of the file we replace (the umask must not narrow it).
                if (fchown(fd, target.st.st_uid, target.st.st_gid) != 0) { /* not ours to give away */ }
                fchmod(fd, mode);
            }
            return fd;
        }
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

int WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int n = FileWrite(fd, data, chunk);
        if (n < 0) return GetLastOSError();
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

void SyncFolder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

void SetBeforeReplaceHook(BeforeReplaceHook Hook) { beforeReplace = Hook; }

ReplaceResult SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size) {
    if (Path.IsEmpty()) return {false, "no file name was given"};
    Target target;
    if (const int code = ResolveTarget(ToUtf8(Path), target)) return Failure(code, "checking the path");

    std::string tempPath;
    const int fd = CreateTemp(target, tempPath);
    if (fd < 0) return Failure(-fd, "creating a temporary file in the folder");

    auto abandon = [&](int code, const char* step) {
        unlink(tempPath.c_str());
        return Failure(code, step);
    };
    if (const int code = WriteAll(fd, static_cast<const unsigned char*>(Data), Size)) {
        close(fd);
        return abandon(code, "writing");
    }
    if (fsync(fd) != 0) {
        const int code = errno;
        close(fd);
        return abandon(code, "flushing to disk");
    }
    if (close(fd) != 0) return abandon(errno, "closing");

    if (beforeReplace) beforeReplace(FromUtf8(tempPath));
    if (rename(tempPath.c_str(), target.path.c_str()) != 0) return abandon(errno, "replacing the file");
    SyncFolder(DirName(target.path));
    return {true, {}};
}
