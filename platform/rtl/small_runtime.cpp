// The programs carry their C++ runtime inside (Windows: one file to copy; GTK:
// nothing to load and bind at start). Two parts of that runtime weigh far more
// than they give this program, so it has smaller ones of its own, linked in
// their place:
//  - the library's failures (a string grown past its limit, an index past the
//    end) reach the program's handlers with the library's own words, but as a
//    plain std::exception: the library's std::logic_error family carries an old
//    copy of the whole string class (some 40 KiB);
//  - the handler of a failure nothing caught writes the same two lines and
//    ends the program, without the library's name demangler (some 45 KiB).
// Every function that the library's own object holds is given here, so that
// the linker never takes that object in beside these.
#include <cxxabi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include "small_runtime.h"

namespace small_runtime {

// The library's format has %zu (sizes), %s and %%, the only ones it uses there.
void Format(char* out, std::size_t size, const char* format, va_list args) {
    std::size_t at = 0;
    const auto put = [&](char c) {
        if (at + 1 < size) out[at++] = c;
    };
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
            char digits[24];
            int n = 0;
            for (std::size_t value = va_arg(args, std::size_t); n == 0 || value; value /= 10)
                digits[n++] = static_cast<char>('0' + value % 10);
            while (n > 0) put(digits[--n]);
            p += 2;
        } else if (p[0] == '%' && p[1] == 's') {
            for (const char* s = va_arg(args, const char*); *s; ++s) put(*s);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    if (size > 0) out[at] = '\0';
}

LibraryFailure::LibraryFailure(const char* text) {
    std::size_t n = 0;
    for (; text && text[n] && n + 1 < sizeof text_; ++n) text_[n] = text[n];
    text_[n] = '\0';
}

}  // namespace small_runtime

namespace {

[[noreturn]] void Throw(const char* text) { throw small_runtime::LibraryFailure(text); }

}  // namespace

namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* text) { Throw(text); }
void __throw_domain_error(const char* text) { Throw(text); }
void __throw_invalid_argument(const char* text) { Throw(text); }
void __throw_length_error(const char* text) { Throw(text); }
void __throw_out_of_range(const char* text) { Throw(text); }
void __throw_runtime_error(const char* text) { Throw(text); }
void __throw_range_error(const char* text) { Throw(text); }
void __throw_overflow_error(const char* text) { Throw(text); }
void __throw_underflow_error(const char* text) { Throw(text); }

void __throw_out_of_range_fmt(const char* format, ...) {
    small_runtime::LibraryFailure failure("");
    va_list args;
    va_start(args, format);
    small_runtime::Format(failure.Text(), small_runtime::LibraryFailure::kSize, format, args);
    va_end(args);
    throw failure;
}

}  // namespace std

namespace __gnu_cxx {

// The library's words, with the type's name as the compiler wrote it; fputs
// alone, as the formatted printing of this runtime is large too.
void __verbose_terminate_handler() {
    static bool terminating = false;
    if (terminating) {
        std::fputs("terminate called recursively\n", stderr);
        std::abort();
    }
    terminating = true;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        std::fputs("terminate called after throwing an instance of '", stderr);
        std::fputs(type->name(), stderr);
        std::fputs("'\n", stderr);
        try {
            throw;
        } catch (const std::exception& e) {
            std::fputs("  what():  ", stderr);
            std::fputs(e.what(), stderr);
            std::fputs("\n", stderr);
        } catch (...) {
        }
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
