#pragma once
// The words of a safe replace's messages, for every platform's SafeReplace.
#include "file_step.h"
#include "result.h"
#include "unicode_string.h"

// The reason says what failed and in which step; the old file, or none, is still there.
UnicodeString WriteErrorText(const UnicodeString& path, const UnicodeString& reason);
// The whole content is under the path, but the system did not confirm that it will survive a crash.
UnicodeString UnconfirmedWriteText(const UnicodeString& path, const UnicodeString& reason);

// "<words> (<step>)": what failed, and in which step of the replace.
UnicodeString InStep(const UnicodeString& words, FileStep step);
// Follows a failure's reason when the temporary file could not be removed either.
UnicodeString TempLeftText(const UnicodeString& temp, const UnicodeString& words);

// Why nothing was written when the path names no file.
extern const char* const NoFileNameWords;

// Why a copy read back from the card was refused (it differs, or it could not be read);
// `left` is empty or what TempLeftText says of a temporary file that could not be removed.
UnicodeString BadCopyText(const UnicodeString& left);

// Why a new file was not put in place: another program made one of that name
// after the look at the name found none, and nobody was asked about it.
extern const char* const AppearedWords;

// Our words for the refusals both platforms make before anything is written.
extern const char* const OtherHardLinksWords;
extern const char* const OtherOwnerWords;

// The old file, or none, is still there; the reason says why it was not replaced.
inline Result NotReplaced(const UnicodeString& path, const UnicodeString& reason) {
    return Result::Error(WriteErrorText(path, reason));
}
