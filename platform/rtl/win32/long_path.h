#pragma once
// Paths as the wide file API takes them. A full path at or past the classic
// MAX_PATH limit only works with the \\?\ prefix, which also turns off the
// API's own clean-up of the name, so we make the path full first.
#include <windows.h>

#include <string>

#include "../unicode_string.h"

namespace win32_path {

// The absolute form of a path ("." and ".." resolved, "/" turned into "\");
// the path as given when the system cannot make it absolute.
inline std::wstring FullPath(const UnicodeString& path) {
    if (path.IsEmpty()) return {};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.w_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path.w_str();
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.assign(n, L'\0');
    }
}

inline bool HasPrefix(const std::wstring& path) {
    return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

// A full path ready for CreateFileW, MoveFileExW ...: prefixed only when long,
// so short names keep the behaviour users know. 248 is where folders stop.
inline std::wstring ForApi(const std::wstring& full) {
    if (full.size() < 248 || HasPrefix(full)) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

inline std::wstring ForApi(const UnicodeString& path) { return ForApi(FullPath(path)); }

// The plain form of a path the system gave back with a prefix.
inline std::wstring WithoutPrefix(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

}  // namespace win32_path
