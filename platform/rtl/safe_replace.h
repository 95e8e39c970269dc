#pragma once
// Writes a whole file so that the old one (or none) stays exactly as it was until
// the new content is complete on disk: temporary file beside the target, every
// byte written, flushed, then replaced in one step.
#include <cstddef>

#include "unicode_string.h"

struct ReplaceResult {
    bool Ok = false;
    UnicodeString Reason;  // what went wrong, in words for the user; empty when Ok
};

ReplaceResult SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size);

// Test seam: called with the temporary file's path once it is complete and
// flushed, just before the replace. A test may end the process there.
using BeforeReplaceHook = void (*)(const UnicodeString& TempPath);
void SetBeforeReplaceHook(BeforeReplaceHook Hook);
