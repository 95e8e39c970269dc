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

UnicodeString InStep(const UnicodeString& words, const char* step) { return words + u" (" + step + u")"; }

UnicodeString TempLeftText(const UnicodeString& temp, const UnicodeString& words) {
    return u"; the temporary file " + Quoted(temp) + u" is left: " + words;
}
