// Saving from a page: the browser's save dialog (showSaveFilePicker) where it
// has one, which asks before it replaces a file and writes the file whole or
// not at all; elsewhere a download. Either way the browser, not the program,
// puts the bytes on disk, so "done" here is less than the desktop's promise:
// written and closed by the browser, or handed to its downloads.
#include "../safe_replace.h"

#include "../safe_replace_text.h"
#include "imports.h"
#include "path_parts.h"

namespace {

// The browser takes a name, not a path: the last part of what was typed.
UnicodeString LastPart(const UnicodeString& path) { return UnicodeString(path.str().substr(NameStart(path.str()))); }

// The browser's words for the failure, without the full stop that ends most of
// them: the step follows in brackets.
UnicodeString BrowserReason() {
    std::u16string reason(static_cast<std::size_t>(sorvanta_failure_length()), u'\0');
    sorvanta_failure_copy(reason.data(), static_cast<int>(reason.size()));
    while (!reason.empty() && (reason.back() == u' ' || reason.back() == u'\n')) reason.pop_back();
    if (!reason.empty() && reason.back() == u'.') reason.pop_back();
    return reason;
}

// A save's failed step, in the desktop's words where the browser does the same.
FileStep FailedStep(int code) {
    switch (code) {
    case SorvantaSaveFailedDialog: return FileStep::SaveDialog;
    case SorvantaSaveFailedCreate: return FileStep::CreateTemp;
    case SorvantaSaveFailedWrite: return FileStep::Write;
    case SorvantaSaveFailedClose: return FileStep::Close;
    default: return FileStep::Download;
    }
}

}  // namespace

// The page sees no file of the user's, so it never asks: the browser's save dialog does.
Result SafeReplace(const UnicodeString& Path, const void* Data, std::size_t Size, const MayReplace&) {
    const UnicodeString name = LastPart(Path);
    if (name.IsEmpty()) return NotReplaced(Path, InStep(NoFileNameWords, FileStep::CheckPath));
    switch (const int done = sorvanta_save_file(name.c_str(), Data, Size)) {
    case SorvantaSaveWritten: return Result::Done();
    case SorvantaSaveCancelled: return Result::Cancelled();
    default: return NotReplaced(name, InStep(BrowserReason(), FailedStep(done)));
    }
}
