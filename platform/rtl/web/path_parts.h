#pragma once
// A name on a page: the browser saves under a name only, so what was typed is
// taken apart at its last '/' or '\' (either way of writing a folder), and what
// follows is the name. One place for the file routines and the save alike.
#include <string_view>

// Where the name starts in `path`: after its last '/' or '\', or 0 when it names no folder.
inline std::size_t NameStart(std::u16string_view path) {
    const auto delimiter = path.find_last_of(u"/\\");
    return delimiter == std::u16string_view::npos ? 0 : delimiter + 1;
}
