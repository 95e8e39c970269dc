// The Windows tests, and the child processes they start from the same program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_support.h"

int wmain(int argc, wchar_t** argv) {
    if (const int code = RunChildMode(argc, argv); code >= 0) return code;
    std::vector<std::string> narrow;
    for (int i = 0; i < argc; ++i) narrow.push_back(Narrow(argv[i]));
    std::vector<char*> args;
    for (std::string& a : narrow) args.push_back(a.data());
    int count = argc;
    testing::InitGoogleTest(&count, args.data());
    return RUN_ALL_TESTS();
}
