// The program's own copies of the C++ runtime's throw functions and of its
// handler of a failure nothing caught (platform/rtl/small_runtime.cpp), linked
// into this test program as into the programs: the Windows one, and the GTK one
// (each with the C++ runtime inside).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/rtl/small_runtime.h"

#ifdef _WIN32
#include "win32_support.h"
#else
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

// A failure of the library escapes a function that may not throw (the Windows
// tests' "terminate" mode runs it too).
void EscapeFromNoexcept(std::size_t at) noexcept {
    const std::string text = "abc";
    if (text.substr(at).empty()) std::abort();
}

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

TEST(SmallRuntimeTest, LibraryFailuresArriveWithTheLibrarysWords) {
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

TEST(SmallRuntimeTest, FormatFillsSizesAndTextsAndCutsToFit) {
    EXPECT_EQ(Formatted(64, "a %zu b %zu c", std::size_t{0}, SIZE_MAX),
              "a 0 b " + std::to_string(SIZE_MAX) + " c");
    EXPECT_EQ(Formatted(64, "%s: 100%% of %zu", "name", std::size_t{42}), "name: 100% of 42");
    EXPECT_EQ(Formatted(8, "%s and more", "long text"), "long te");
    EXPECT_EQ(Formatted(1, "anything %zu", std::size_t{7}), "");
    EXPECT_EQ(small_runtime::LibraryFailure(std::string(400, 'x').c_str()).what(),
              std::string(small_runtime::LibraryFailure::kSize - 1, 'x'));
}

// A failure nothing catches: the handler says what it was, as the library's
// does, and the program ends by abort().
#ifdef _WIN32
// The program again, in its "terminate" mode: its standard error and its exit code (abort's is 3).
bool AbortedTelling(std::string* errors) {
    const DWORD code = RunSelf(L"terminate 5", errors);
    std::erase(*errors, '\r');  // standard error is written as text
    return code == 3u;
}
#else
// In a child process, its standard error into a pipe: ended by SIGABRT?
bool AbortedTelling(std::string* errors) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        EscapeFromNoexcept(five);
        _exit(0);
    }
    close(pipeEnds[1]);
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) errors->append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}
#endif

TEST(SmallRuntimeTest, FailureNothingCatchesIsToldAndEndsTheProgram) {
    std::string errors;
    EXPECT_TRUE(AbortedTelling(&errors));
    EXPECT_NE(errors.find("terminate called after throwing an instance of '"), std::string::npos) << errors;
    EXPECT_NE(errors.find("LibraryFailure"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\n  what():  basic_string::substr: __pos (which is 5) > this->size() (which is 3)\n"),
              std::string::npos)
        << errors;
}

}  // namespace
