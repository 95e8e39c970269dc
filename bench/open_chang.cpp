// Open and Chang as the window runs them, with nothing on screen: picks the
// given save, writes SAVE.chang (answering Yes when it exists) and exits.
//   open_chang SAVE          exit status 0 when Chang said "OK"
#include <cstdio>

#include "scripted_view.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: open_chang SAVE\n", stderr);
        return 2;
    }
    ConversionState state;
    ScriptedView view(FromUtf8(argv[1]));
    OpenAction(state, view);
    ChangAction(state, view);
    if (view.Failed() || view.Last() != WrittenText) {
        std::fprintf(stderr, "open_chang: %s\n", ToUtf8(view.Last()).c_str());
        return 1;
    }
    return 0;
}
