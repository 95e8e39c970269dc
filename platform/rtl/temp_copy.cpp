/*
 * Turns a failed replace into its Result, deleting the copy first so the text can tell of a
 * leftover.
 */
#include "temp_copy.h"

#include "file_routines.h"
#include "safe_replace_text.h"

UnicodeString TempCopy::Remove() const {
    // No call is remembered: each one runs the callback again.
    const int left = remove_();
    return left != 0 ? TempLeftText(shown_, SysErrorMessage(left)) : UnicodeString();
}

Result TempCopy::Abandon(const UnicodeString& reason) const { return NotReplaced(path_, reason + Remove()); }

Result TempCopy::Refuse() const { return NotReplaced(path_, BadCopyText(Remove())); }
