#pragma once
// The failure the program's own copy of the library's throw functions raises
// (small_runtime.cpp): a plain std::exception with the library's words.
#include <cstdarg>
#include <cstddef>
#include <exception>

namespace small_runtime {

class LibraryFailure : public std::exception {
public:
    static constexpr std::size_t kSize = 256;
    explicit LibraryFailure(const char* text);
    const char* what() const noexcept override { return text_; }
    char* Text() { return text_; }

private:
    char text_[kSize];
};

// The library's message format, its %zu, %s and %% filled in, cut to fit `size`.
void Format(char* out, std::size_t size, const char* format, va_list args);

}  // namespace small_runtime
