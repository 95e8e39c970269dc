/*
 * Builds the messages from fragments: InStep adds the step in parentheses to a reason, and
 * WriteErrorText or UnconfirmedWriteText then puts the quoted path before it.
 */
#include "safe_replace_text.h"

namespace {

UnicodeString Quoted(const UnicodeString& path) { return u"\"" + path + u"\""; }

}  // namespace

UnicodeString WriteErrorText(const UnicodeString& path, const UnicodeString& reason) {
    return u"Cannot write " + Quoted(path) + u": " + reason;
}

UnicodeString UnconfirmedWriteText(const UnicodeString& path, const UnicodeString& reason) {
    return u"Written, but the system could not confirm it is on disk: " + Quoted(path) + u": " + reason;
}

UnicodeString InStep(const UnicodeString& words, FileStep step) { return words + u" (" + StepWords(step) + u")"; }

// Opens with a semicolon and has no full stop, so that it can follow a finished reason directly.
UnicodeString TempLeftText(const UnicodeString& temp, const UnicodeString& words) {
    return u"; the temporary file " + Quoted(temp) + u" is left: " + words;
}

// A const pointer at namespace scope is local to its file by default; the header's extern
// declaration, included above, lets other files link to it.
const char* const NoFileNameWords = "no file name was given";

// `left` goes in before the full stop, so an empty one still leaves a well-formed sentence.
UnicodeString BadCopyText(const UnicodeString& left) {
    return InStep("the copy on the card is not what was written: the card may be failing", FileStep::ReadBack) + left +
           u". Your original save and any file of that name are untouched: keep the original, and try another card";
}

const char* const AppearedWords = "a file of that name appeared meanwhile, and it was left as it is";

const char* const OtherHardLinksWords = "the file has other hard links, and replacing it would split them";
const char* const OtherOwnerWords =
    "the file belongs to another user, and replacing it would change who may read it";
