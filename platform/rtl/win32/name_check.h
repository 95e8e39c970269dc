#pragma once
// Names that Windows takes for something other than a plain file. Under the
// \\?\ prefix they even make files that no other tool can open or delete, so
// they are refused before anything is created.
#include <array>
#include <string>
#include <string_view>

namespace win32_name {

inline wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// CON, NUL, COM1 ... whatever follows them after a dot ("CON.chang" is CON too).
inline bool IsDeviceName(std::wstring_view name) {
    std::wstring base(name.substr(0, name.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = Upper(c);
    static constexpr std::array<std::wstring_view, 6> plain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view device : plain)
        if (base == device) return true;
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
        const wchar_t n = base[3];
        return (n >= L'0' && n <= L'9') || n == L'\u00b9' || n == L'\u00b2' || n == L'\u00b3';
    }
    return false;
}

// Empty when the name may be one part of a file path, else why not.
inline std::wstring ProblemWithPart(std::wstring_view part) {
    const std::wstring quoted = L"\"" + std::wstring(part) + L"\"";
    if (part == L"." || part == L"..") return {};
    if (part.find(L':') != part.npos)
        return quoted + L": a file name cannot contain \":\" (Windows takes it for a stream inside a file)";
    for (wchar_t c : part)
        if (c < 0x20 || std::wstring_view(L"<>\"|?*").find(c) != std::wstring_view::npos)
            return quoted + L": a file name cannot contain < > \" | ? * or control characters";
    if (part.back() == L'.' || part.back() == L' ')
        return quoted + L": a file name cannot end with a dot or a space";
    if (IsDeviceName(part)) return quoted + L": the name of a device on Windows, not of a file";
    return {};
}

// Looks at every part of the path after its root (the drive, \\server\share,
// the \\?\ prefix); empty when the path names a plain file.
inline std::wstring ProblemWithPath(std::wstring_view path) {
    std::size_t start = 0;
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        start = 8;
    } else if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
        start = 4;
    } else if (path.starts_with(L"\\\\") || path.starts_with(L"//")) {
        start = 2;
    }
    const bool unc = start == 2 || start == 8;
    if (unc) {
        // The server and the share are not file names.
        for (int skip = 0; skip < 2 && start < path.size(); ++skip) {
            const std::size_t sep = path.find_first_of(L"\\/", start);
            start = sep == path.npos ? path.size() : sep + 1;
        }
    } else if (path.size() >= start + 2 && path[start + 1] == L':' &&
               ((path[start] >= L'A' && path[start] <= L'Z') || (path[start] >= L'a' && path[start] <= L'z'))) {
        start += 2;
    }
    while (start < path.size()) {
        std::size_t end = path.find_first_of(L"\\/", start);
        if (end == path.npos) end = path.size();
        if (end > start)
            if (std::wstring problem = ProblemWithPart(path.substr(start, end - start)); !problem.empty())
                return problem;
        start = end + 1;
    }
    return {};
}

}  // namespace win32_name
