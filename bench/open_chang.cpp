// Open and Chang as the window runs them, with nothing on screen: picks the
// given save, writes SAVE.chang (answering Yes when it exists) and exits.
//   open_chang SAVE          exit status 0 when Chang said "OK"
#include <cstdio>

#include "tests/unit/scripted_view.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: open_chang SAVE\n", stderr);
        return 2;
    }
    ConversionState state;
    ScriptedView view;
    const std::string said = view.OpenAndChang(state, argv[1]);
    if (!said.empty()) {
        std::fprintf(stderr, "open_chang: %s\n", said.c_str());
        return 1;
    }
    return 0;
}
