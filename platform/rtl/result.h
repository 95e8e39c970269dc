#pragma once
// What an operation has to tell the user: a level, which picks the message box's
// icon, and the text. Information without text is a plain success; Cancelled
// means the user withdrew in a dialog of the system's, and nothing is told.
#include "unicode_string.h"

enum class Level { Information, Error, Cancelled };

struct Result {
    Level level = Level::Information;
    UnicodeString Text;

    bool Failed() const { return level == Level::Error; }
    bool WasCancelled() const { return level == Level::Cancelled; }
    static Result Done() { return {}; }
    static Result Inform(const UnicodeString& text) { return {Level::Information, text}; }
    static Result Error(const UnicodeString& text) { return {Level::Error, text}; }
    static Result Cancelled() { return {Level::Cancelled, {}}; }
};
