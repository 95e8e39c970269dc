#pragma once
// What an operation has to tell the user: a level, which picks the message box's
// icon, and the text. Information without text is a plain success.
#include "unicode_string.h"

enum class Level { Information, Error };

struct Result {
    Level level = Level::Information;
    UnicodeString Text;

    bool Failed() const { return level == Level::Error; }
    static Result Done() { return {}; }
    static Result Inform(const UnicodeString& text) { return {Level::Information, text}; }
    static Result Error(const UnicodeString& text) { return {Level::Error, text}; }
};
