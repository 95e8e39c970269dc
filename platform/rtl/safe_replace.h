#pragma once
// Writes a whole file so that the old one (or none) stays exactly as it was until
// the new content is complete on disk: temporary file beside the target, every
// byte written, flushed, then replaced in one step.
#include <cstddef>
#include <functional>

#include "result.h"
#include "unicode_string.h"

// Asked when a file is already at the path, from the very look at the name that
// the write then acts on; true lets the write replace it.
using MayReplace = std::function<bool()>;

// Done: the new content is whole under the path and the system confirmed it is
// on disk. Otherwise an error whose text is the whole message for the user (see
// safe_replace_text.h): the old file (or none) is still there, or the new content
// is in place but may not survive a crash. Cancelled: the user said No to
// replacing the file, or withdrew in the system's save dialog (only a page has
// one); nothing written. A file that appears at the path after the look found
// none is never replaced: the write then fails and says so.
Result SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size, const MayReplace& Ask);
