#pragma once
// The parts of a safe replace's messages that both platforms word alike; for
// the two implementations of SafeReplace only.
#include "safe_replace.h"

// "<words> (<step>)": what failed, and in which step of the replace.
UnicodeString InStep(const UnicodeString& words, const char* step);
// Follows a failure's reason when the temporary file could not be removed either.
UnicodeString TempLeftText(const UnicodeString& temp, const UnicodeString& words);

// The old file, or none, is still there; the reason says why it was not replaced.
inline Result NotReplaced(const UnicodeString& path, const UnicodeString& reason) {
    return Result::Error(WriteErrorText(path, reason));
}
