#pragma once
// A POSIX path's parts: its folder (up to its last '/') and its name (after it).
// One place for the file routines and the safe replace alike.
#include <string_view>

// Where the name starts in `path`: after its last '/', or 0 when it names no folder.
template <class Char>
std::size_t NameStart(std::basic_string_view<Char> path) {
    const auto slash = path.rfind(Char('/'));
    return slash == std::basic_string_view<Char>::npos ? 0 : slash + 1;
}
