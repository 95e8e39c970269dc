#include "../file_routines.h"

#include "fault_point.h"
#include "path_parts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Our own code for an input that is not a regular file; no errno is negative.
constexpr int kErrorNotAFile = -2;

thread_local int lastError = 0;

THandle Fail(int code) {
    lastError = code;
    return InvalidHandle;
}

int AccessFlags(unsigned mode) {
    switch (mode & 0x3) {
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
    }
}

}  // namespace

THandle FileOpen(const UnicodeString& FileName, unsigned Mode) {
    // Non-blocking only for the open itself, so that a FIFO does not hang us.
    const int fd = open(ToUtf8(FileName).c_str(), AccessFlags(Mode) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Fail(errno);
    struct stat st {};
    int code = 0;
    if (fstat(fd, &st) != 0) code = errno;
    else if (S_ISDIR(st.st_mode)) code = EISDIR;
    else if (!S_ISREG(st.st_mode)) code = kErrorNotAFile;  // a device or a pipe: no length, maybe no end
    if (code != 0) {
        close(fd);
        return Fail(code);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::int64_t FileSeek(THandle Handle, std::int64_t Offset, int Origin) {
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (Origin < 0 || Origin > 2) return Fail(EINVAL);
    const off_t pos = lseek(static_cast<int>(Handle), static_cast<off_t>(Offset), whence[Origin]);
    return pos < 0 ? Fail(errno) : static_cast<std::int64_t>(pos);
}

int FileRead(THandle Handle, void* Buffer, unsigned Count) {
    if (const int code = FaultAt(FileStep::Read)) return static_cast<int>(Fail(code));
    ssize_t n;
    do n = read(static_cast<int>(Handle), Buffer, Count); while (n < 0 && errno == EINTR);
    return n < 0 ? static_cast<int>(Fail(errno)) : static_cast<int>(n);
}

void FileClose(THandle Handle) {
    if (Handle != InvalidHandle) close(static_cast<int>(Handle));
}

UnicodeString ExtractFilePath(const UnicodeString& FileName) {
    return UnicodeString(FileName.str().substr(0, NameStart<char16_t>(FileName.str())));
}

UnicodeString ExpandFileNameFrom(const UnicodeString& FileName, const UnicodeString& Folder) {
    if (FileName.IsEmpty() || Folder.IsEmpty() || FileName.str().front() == u'/') return FileName;
    return Folder.str().back() == u'/' ? Folder + FileName : Folder + u"/" + FileName;
}

namespace {

// $PWD keeps the names of symbolic links on the way, where getcwd has none.
std::string CurrentFolder() {
    struct stat here {}, named {};
    const char* pwd = std::getenv("PWD");
    if (pwd && pwd[0] == '/' && stat(".", &here) == 0 && stat(pwd, &named) == 0 && here.st_dev == named.st_dev &&
        here.st_ino == named.st_ino)
        return pwd;
    std::string folder(256, '\0');
    while (!getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE) return {};  // gone, or not ours to name: the name stays relative
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

}  // namespace

UnicodeString ExpandFileName(const UnicodeString& FileName) {
    if (FileName.IsEmpty() || FileName.str().front() == u'/') return FileName;
    std::u16string_view name = FileName.str();
    while (name.starts_with(u"./")) name.remove_prefix(2);
    std::string folder = CurrentFolder();
    if (folder.empty()) return FileName;
    if (!folder.ends_with('/')) folder += '/';
    return FromUtf8(folder) + UnicodeString(name);
}

int GetLastOSError() { return lastError; }

UnicodeString SysErrorMessage(int ErrorCode) {
    if (ErrorCode == ENOSPC) return "The disk is full";  // a quota keeps the system's own words
    if (ErrorCode == kErrorNotAFile) return "it is not a regular file (a device or a pipe)";
    return FromUtf8(std::strerror(ErrorCode));
}
