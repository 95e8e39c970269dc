#pragma once
// A Windows path split into its folder and its name: the name is what follows
// the last '\', '/' or drive colon ("C:x" is x on drive C:).
#include <string_view>

namespace win32_path {

template <class Char>
struct PathParts {
    std::basic_string_view<Char> folder;  // with its final delimiter; empty when there is none
    std::basic_string_view<Char> name;
};

template <class Char>
PathParts<Char> SplitPath(std::basic_string_view<Char> path) {
    constexpr Char delimiters[] = {Char('\\'), Char('/'), Char(':'), Char(0)};
    const std::size_t last = path.find_last_of(delimiters);
    const std::size_t name = last == path.npos ? 0 : last + 1;
    return {path.substr(0, name), path.substr(name)};
}

}  // namespace win32_path
