#pragma once
// A backend without a display, for tests: message boxes are recorded and
// answered from a script, the open-file dialog returns scripted picks.
#include <deque>
#include <optional>
#include <vector>

#include "platform/vcl/backend.h"
#include "platform/vcl/message_flags.h"

namespace null_backend {

struct ShownBox {
    UnicodeString text, caption;
    MessageFlags flags;
};

extern std::vector<ShownBox> shown;             // every message box, in order
extern std::deque<MessageAnswer> answers;       // results for boxes; OK when empty
extern std::deque<std::optional<UnicodeString>> picks;  // nullopt: dialog cancelled
extern int runs;                                // times Run was called
extern bool withoutResources;                   // the program's stored data is missing
extern std::vector<UnicodeString> arguments;    // the command line, the program first; may be empty

}  // namespace null_backend
