/*
 * Each call asks the backend for the command line anew; nothing is kept here.
 */
#include "system.h"

#include "backend.h"

int ParamCount() {
    const std::size_t n = vcl_backend::CommandLine().size();
    // An empty line counts as 0 arguments instead of wrapping below zero.
    return n > 0 ? static_cast<int>(n - 1) : 0;
}

UnicodeString ParamStr(int Index) {
    const std::vector<UnicodeString> line = vcl_backend::CommandLine();
    return Index >= 0 && static_cast<std::size_t>(Index) < line.size() ? line[static_cast<std::size_t>(Index)]
                                                                        : UnicodeString();
}
