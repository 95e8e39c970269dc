#pragma once
// The RTL's integer-handle file routines. -1 stands for failure; the reason is
// then in GetLastOSError(). One implementation per platform, picked by the build.
#include <cstdint>

#include "unicode_string.h"

using THandle = std::intptr_t;  // wide enough for a Windows HANDLE
constexpr THandle InvalidHandle = -1;

// FileOpen modes: one access value, optionally or-ed with one share value.
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
constexpr unsigned fmShareExclusive = 0x0010;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyNone = 0x0040;

// Opens an existing regular file: never a folder, a device or a pipe.
THandle FileOpen(const UnicodeString& FileName, unsigned Mode);
// Origin 0: from the start, 1: from the current position, 2: from the end.
// Returns the new position, or -1.
std::int64_t FileSeek(THandle Handle, std::int64_t Offset, int Origin);
// The number of bytes read (possibly fewer than Count; 0 at the end), or -1.
// Files are written only whole, through SafeReplace (safe_replace.h).
int FileRead(THandle Handle, void* Buffer, unsigned Count);
void FileClose(THandle Handle);

// The folder part of a path, with its trailing delimiter ("" when there is none).
UnicodeString ExtractFilePath(const UnicodeString& FileName);
// A relative FileName taken as relative to Folder (as ExtractFilePath gives it),
// without asking or changing the process's current folder. An absolute or empty
// FileName, or an empty Folder, comes back unchanged; nothing else is cleaned up.
// POSIX: absolute means a leading '/'. Windows: both '\' and '/' delimit;
// "C:\x", "\\server\share\x" and "\\?\..." are absolute; "\x" is taken
// from the root of Folder's drive (or share), and "C:x" joins Folder when Folder
// is on drive C: (else it stays for the system to resolve against that drive).
UnicodeString ExpandFileNameFrom(const UnicodeString& FileName, const UnicodeString& Folder);
// A file name made full against the process's current folder; an absolute or
// empty one comes back unchanged. POSIX: leading "./" go, ".." stays (through a
// symbolic link it is not the folder above), and the current folder is named as
// the shell names it ($PWD) when that is the same folder. Windows: as the
// system's GetFullPathNameW makes it.
UnicodeString ExpandFileName(const UnicodeString& FileName);

// The code of the last failure of a routine above, and the system's words for it.
int GetLastOSError();
UnicodeString SysErrorMessage(int ErrorCode);
