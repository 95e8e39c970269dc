// A memory card that fails the way cheap cards do, for the tests: a FUSE file
// system that passes everything through to a folder, except what is done to
// files made through it (the copy a write leaves on the card):
//   flip      one byte of what is written is stored changed (a worn card)
//   keep=N    only the first N KiB of a file are kept, zeros after (a fake-capacity card)
//   eio       reads fail with EIO (a card that can no longer be read)
//   ends=N    reads of the files that were on the card before (the save) end after
//             N KiB, while the file keeps its length (a worn card that gives back less)
//   none      nothing: a good card
// Otherwise the files that were on the card before read and write as they are.
//
//   sorvanta_faulty_card MODE FOLDER MOUNTPOINT [cached|direct] [FUSE options...]
//
// "cached" (the default) lets the kernel keep what was read or written in its
// page cache, as for any disk, and write it back later; "direct" sends every
// read and write to us at once.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Mode { None, Flip, Keep, Eio, Ends };

Mode mode = Mode::None;
off_t keepBytes = 0;  // keep=N and ends=N, in bytes
bool directIo = false;
std::string folder;
// The descriptors of files made through the card since it was mounted.
std::set<uint64_t> made;

// Where the flipped byte is: inside the first write of any file of more than a few KiB.
constexpr off_t kFlipAt = 5000;

std::string Real(const char* path) { return folder + path; }
int Errno(int result) { return result < 0 ? -errno : result; }
bool Faulty(const fuse_file_info* fi) { return fi && made.count(fi->fh) != 0; }

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    // Cached, what is written stays in the kernel's pages until a sync sends it
    // here, and a read is answered from those pages while they are kept.
    if (!directIo && (conn->capable & FUSE_CAP_WRITEBACK_CACHE)) conn->want |= FUSE_CAP_WRITEBACK_CACHE;
    cfg->use_ino = 1;
    cfg->hard_remove = 1;
    // The kernel asks again at once: a rename or a removal shows without delay.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    return Errno(fi ? fstat(static_cast<int>(fi->fh), st) : lstat(Real(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    DIR* dir = opendir(Real(path).c_str());
    if (!dir) return -errno;
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    closedir(dir);
    return 0;
}

void Opened(fuse_file_info* fi, int fd) {
    fi->fh = static_cast<uint64_t>(fd);
    fi->direct_io = directIo;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = open(Real(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0) return -errno;
    Opened(fi, fd);
    return 0;
}

int Create(const char* path, mode_t m, fuse_file_info* fi) {
    const int fd = open(Real(path).c_str(), fi->flags | O_CREAT, m);
    if (fd < 0) return -errno;
    Opened(fi, fd);
    made.insert(fi->fh);
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi) {
    if (mode == Mode::Eio && Faulty(fi)) return -EIO;
    if (mode == Mode::Ends && !Faulty(fi)) {
        if (off >= keepBytes) return 0;
        size = std::min(size, static_cast<size_t>(keepBytes - off));
    }
    return static_cast<int>(Errno(static_cast<int>(pread(static_cast<int>(fi->fh), buf, size, off))));
}

int Write(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
    std::vector<char> stored(buf, buf + size);
    if (Faulty(fi) && mode == Mode::Flip && kFlipAt >= off && kFlipAt < off + static_cast<off_t>(size))
        stored[static_cast<size_t>(kFlipAt - off)] ^= 0x01;
    if (Faulty(fi) && mode == Mode::Keep)
        for (off_t at = off < keepBytes ? keepBytes : off; at < off + static_cast<off_t>(size); ++at)
            stored[static_cast<size_t>(at - off)] = 0;
    const ssize_t n = pwrite(static_cast<int>(fi->fh), stored.data(), size, off);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
    made.erase(fi->fh);
    close(static_cast<int>(fi->fh));
    return 0;
}

int Flush(const char*, fuse_file_info*) { return 0; }
int Fsync(const char*, int, fuse_file_info* fi) { return Errno(fsync(static_cast<int>(fi->fh))); }

int FsyncDir(const char* path, int, fuse_file_info*) {
    const int fd = open(Real(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -errno;
    const int result = Errno(fsync(fd));
    close(fd);
    return result;
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags) return -EINVAL;
    return Errno(rename(Real(from).c_str(), Real(to).c_str()));
}

int Unlink(const char* path) { return Errno(unlink(Real(path).c_str())); }
int MkDir(const char* path, mode_t m) { return Errno(mkdir(Real(path).c_str(), m)); }
int RmDir(const char* path) { return Errno(rmdir(Real(path).c_str())); }

int ChMod(const char* path, mode_t m, fuse_file_info* fi) {
    return Errno(fi ? fchmod(static_cast<int>(fi->fh), m) : chmod(Real(path).c_str(), m));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    return Errno(fi ? fchown(static_cast<int>(fi->fh), uid, gid) : lchown(Real(path).c_str(), uid, gid));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    return Errno(fi ? ftruncate(static_cast<int>(fi->fh), size) : truncate(Real(path).c_str(), size));
}

int UTimens(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
    return Errno(fi ? futimens(static_cast<int>(fi->fh), tv)
                    : utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char* path, struct statvfs* st) { return Errno(statvfs(Real(path).c_str(), st)); }

int Usage(const char* why) {
    std::fprintf(stderr, "%s\nusage: sorvanta_faulty_card none|flip|keep=KIB|ends=KIB|eio FOLDER MOUNTPOINT [cached|direct] "
                         "[FUSE options]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage("too few arguments");
    const std::string how = argv[1];
    if (how == "none") mode = Mode::None;
    else if (how == "flip") mode = Mode::Flip;
    else if (how == "eio") mode = Mode::Eio;
    else if ((how.rfind("keep=", 0) == 0 || how.rfind("ends=", 0) == 0) && std::atol(how.c_str() + 5) > 0) {
        mode = how[0] == 'k' ? Mode::Keep : Mode::Ends;
        keepBytes = static_cast<off_t>(std::atol(how.c_str() + 5)) * 1024;
    } else {
        return Usage(("unknown mode " + how).c_str());
    }
    char* real = realpath(argv[2], nullptr);
    if (!real) return Usage(("no folder " + std::string(argv[2])).c_str());
    folder = real;
    std::free(real);

    std::vector<char*> args = {argv[0], argv[3]};
    int next = 4;
    if (next < argc && (std::strcmp(argv[next], "cached") == 0 || std::strcmp(argv[next], "direct") == 0))
        directIo = std::strcmp(argv[next++], "direct") == 0;
    for (; next < argc; ++next) args.push_back(argv[next]);

    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.flush = Flush;
    ops.fsync = Fsync;
    ops.fsyncdir = FsyncDir;
    ops.rename = Rename;
    ops.unlink = Unlink;
    ops.mkdir = MkDir;
    ops.rmdir = RmDir;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.utimens = UTimens;
    ops.statfs = StatFs;
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
