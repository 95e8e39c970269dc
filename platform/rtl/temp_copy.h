#pragma once
// The temporary copy a replace writes beside its target, from its exclusive create
// to the moment it takes the target's place: every failure on the way removes it,
// or says where it is left. One way out for every platform's SafeReplace.
#include <functional>
#include <utility>

#include "result.h"
#include "unicode_string.h"

class TempCopy {
public:
    // `path` is the target as the user named it; `shown` the copy's full name;
    // `remove` closes the copy if it is still open and deletes it: 0, or the
    // system's code (for SysErrorMessage) for why it could not.
    TempCopy(UnicodeString path, UnicodeString shown, std::function<int()> remove)
        : path_(std::move(path)), shown_(std::move(shown)), remove_(std::move(remove)) {}

    // Removes the copy: empty when it is gone, else what TempLeftText says of it.
    UnicodeString Remove() const;
    // The old file (or none) is still there: the reason, then what became of the copy.
    Result Abandon(const UnicodeString& reason) const;
    // A copy the card did not give back as written.
    Result Refuse() const;

private:
    UnicodeString path_, shown_;
    std::function<int()> remove_;
};
