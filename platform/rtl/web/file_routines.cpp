// The file routines in a page. A page reaches no folder of the user's: it holds
// the files the user handed it (picked or dropped), by name, and reads them in
// pieces as the program asks, never a whole large file at once. Saving goes
// through the browser (see safe_replace.cpp).
#include "../file_routines.h"

#include <cerrno>
#include <cstring>

#include "imports.h"
#include "path_parts.h"

namespace {

int lastError = 0;

// The routines give failures as -errno; the number goes to GetLastOSError.
template <class T>
T Checked(T value) {
    if (value < 0) lastError = static_cast<int>(-value);
    return value < 0 ? T(-1) : value;
}

}  // namespace

THandle FileOpen(const UnicodeString& FileName, unsigned) {
    // Only reading: the page cannot write to the file the user handed it.
    return Checked<THandle>(sorvanta_file_open(FileName.c_str()));
}

std::int64_t FileSeek(THandle Handle, std::int64_t Offset, int Origin) {
    if (Origin < 0 || Origin > 2) return Checked<std::int64_t>(-EINVAL);
    return Checked(static_cast<std::int64_t>(
        sorvanta_file_seek(static_cast<int>(Handle), static_cast<double>(Offset), Origin)));
}

int FileRead(THandle Handle, void* Buffer, unsigned Count) {
    return Checked(sorvanta_file_read(static_cast<int>(Handle), Buffer, Count));
}

void FileClose(THandle Handle) {
    if (Handle != InvalidHandle) sorvanta_file_close(static_cast<int>(Handle));
}

// A name on a page has no folder: the browser gives a picked file's name only,
// and a typed folder is dropped when the save takes the name (path_parts.h).
UnicodeString ExtractFilePath(const UnicodeString& FileName) {
    return UnicodeString(FileName.str().substr(0, NameStart(FileName.str())));
}

// Nothing to resolve against: the save dialog or the downloads folder is where
// it goes, and a name the browser gave is all there is of it.
UnicodeString ExpandFileNameFrom(const UnicodeString& FileName, const UnicodeString&) { return FileName; }
UnicodeString ExpandFileName(const UnicodeString& FileName) { return FileName; }

int GetLastOSError() { return lastError; }

UnicodeString SysErrorMessage(int ErrorCode) {
    switch (ErrorCode) {
    case ENOENT: return u"the page holds no file of that name (pick it with Open, or drop it on the page)";
    case EIO: return u"the browser could not read it (moved, changed or removed since it was picked?)";
    default: return FromUtf8(std::strerror(ErrorCode));
    }
}
