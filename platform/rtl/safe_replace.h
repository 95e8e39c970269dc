#pragma once
// Writes a whole file so that the old one (or none) stays exactly as it was until
// the new content is complete on disk: temporary file beside the target, every
// byte written, flushed, then replaced in one step.
#include <cstddef>

#include "result.h"
#include "unicode_string.h"

// Done: the new content is whole under the path and the system confirmed it is
// on disk. Otherwise an error whose text is the whole message for the user:
// WriteErrorText when the old file (or none) is still there, UnconfirmedWriteText
// when the new content is in place but may not survive a crash. Cancelled: the
// user withdrew in the system's save dialog (only a page has one); nothing written.
Result SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size);

// The reason says what failed and in which step.
UnicodeString WriteErrorText(const UnicodeString& path, const UnicodeString& reason);
// The whole content is under the path, but the system did not confirm that it will survive a crash.
UnicodeString UnconfirmedWriteText(const UnicodeString& path, const UnicodeString& reason);
