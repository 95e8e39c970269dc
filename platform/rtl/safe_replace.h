#pragma once
// Writes a whole file so that the old one (or none) stays exactly as it was until
// the new content is complete on disk: temporary file beside the target, every
// byte written, flushed, then replaced in one step.
#include <cstddef>

#include "unicode_string.h"

struct ReplaceResult {
    bool Ok = false;         // the new content is whole under the path
    bool Confirmed = true;   // with Ok: the system confirmed that the change is on disk
    UnicodeString Reason;    // not Ok: what failed and in which step; Ok but not Confirmed: why not
};

ReplaceResult SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size);
