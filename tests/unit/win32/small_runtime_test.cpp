// The program's own copies of the C++ runtime's throw functions and of its
// handler of a failure nothing caught (platform/vcl/win32/small_runtime.cpp),
// linked into this test program as into the Windows program.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/vcl/win32/small_runtime.h"
#include "win32_support.h"

namespace {

// What a failure inside the library reaches the program's handlers as.
struct Caught {
    std::string kind;  // "bad_alloc", "bad_array_new_length" or "exception"
    std::string what;
};

template <class Step>
Caught CaughtFrom(Step step) {
    try {
        step();
    } catch (const std::bad_array_new_length& e) {
        return {"bad_array_new_length", e.what()};
    } catch (const std::bad_alloc& e) {
        return {"bad_alloc", e.what()};
    } catch (const std::exception& e) {
        return {"exception", e.what()};
    }
    return {"nothing", ""};
}

// Sizes the compiler cannot see through, so that every check stays in the code.
volatile std::size_t five = 5, seven = 7;

TEST(Win32SmallRuntimeTest, LibraryFailuresArriveWithTheLibrarysWords) {
    const struct {
        const char* name;
        std::function<void()> step;
        Caught expected;
    } rows[] = {
        {"substr past the end", [] { (void)std::string("abc").substr(five); },
         {"exception", "basic_string::substr: __pos (which is 5) > this->size() (which is 3)"}},
        {"UTF-16 substr past the end", [] { (void)std::u16string(u"ab").substr(seven); },
         {"exception", "basic_string::substr: __pos (which is 7) > this->size() (which is 2)"}},
        {"vector at past the end", [] { (void)std::vector<int>(2).at(seven); },
         {"exception", "vector::_M_range_check: __n (which is 7) >= this->size() (which is 2)"}},
        {"string beyond its limit", [] { std::string().reserve(std::string().max_size() + five); },
         {"exception", "basic_string::_M_create"}},
        {"vector beyond its limit", [] { std::vector<int>().reserve(std::vector<int>().max_size() + five); },
         {"exception", "vector::reserve"}},
        {"string from a null pointer",
         [] {
             const char* volatile none = nullptr;
             (void)std::string(none);
         },
         {"exception", "basic_string: construction from null is not valid"}},
        {"allocation past the address space",
         [] { (void)std::allocator<int>().allocate(SIZE_MAX / sizeof(int) - five); },
         {"bad_alloc", "std::bad_alloc"}},
        {"allocation past any size",
         [] { (void)std::allocator<int>().allocate(SIZE_MAX / sizeof(int) + seven); },
         {"bad_array_new_length", "std::bad_array_new_length"}},
    };
    for (const auto& row : rows) {
        const Caught caught = CaughtFrom(row.step);
        EXPECT_EQ(caught.kind, row.expected.kind) << row.name;
        EXPECT_EQ(caught.what, row.expected.what) << row.name;
    }
}

std::string Formatted(std::size_t size, const char* format, ...) {
    std::string out(size, '#');
    va_list args;
    va_start(args, format);
    small_runtime::Format(out.data(), size, format, args);
    va_end(args);
    return out.substr(0, out.find('\0'));
}

TEST(Win32SmallRuntimeTest, FormatFillsSizesAndTextsAndCutsToFit) {
    EXPECT_EQ(Formatted(64, "a %zu b %zu c", std::size_t{0}, SIZE_MAX),
              "a 0 b " + std::to_string(SIZE_MAX) + " c");
    EXPECT_EQ(Formatted(64, "%s: 100%% of %zu", "name", std::size_t{42}), "name: 100% of 42");
    EXPECT_EQ(Formatted(8, "%s and more", "long text"), "long te");
    EXPECT_EQ(Formatted(1, "anything %zu", std::size_t{7}), "");
    EXPECT_EQ(small_runtime::LibraryFailure(std::string(400, 'x').c_str()).what(),
              std::string(small_runtime::LibraryFailure::kSize - 1, 'x'));
}

// A failure nothing catches: the handler says what it was, as the library's
// does, and the program ends by abort() (exit code 3).
TEST(Win32SmallRuntimeTest, FailureNothingCatchesIsToldAndEndsTheProgram) {
    std::string errors;
    EXPECT_EQ(RunSelf(L"terminate 5", &errors), 3u);
    std::erase(errors, '\r');  // standard error is written as text
    EXPECT_NE(errors.find("terminate called after throwing an instance of '"), std::string::npos) << errors;
    EXPECT_NE(errors.find("LibraryFailure"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\n  what():  basic_string::substr: __pos (which is 5) > this->size() (which is 3)\n"),
              std::string::npos)
        << errors;
}

}  // namespace
