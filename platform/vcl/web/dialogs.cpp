// Message boxes as modal dialogs in the page, and the browser's file picker.
// Both wait for the user while the page goes on (see imports.h).
#include "internal.h"

namespace vcl_backend {

MessageAnswer ShowMessageBox(TForm*, const UnicodeString& text, const UnicodeString& caption, MessageFlags flags) {
    const int answer = sorvanta_message_box(text.c_str(), caption.c_str(), flags.buttons == MessageButtons::YesNo,
                                            flags.icon == MessageIcon::Error);
    if (answer == SorvantaAnswerYes) return MessageAnswer::Yes;
    if (answer == SorvantaAnswerNo) return MessageAnswer::No;
    return MessageAnswer::Ok;
}

// The browser gives the picked file's name, never its folder: that name is the path.
bool ExecuteOpenDialog(TOpenDialog& dialog) {
    const int length = sorvanta_pick_file();
    if (length < 0) return false;
    dialog.FileName = web_backend::PageText([length] { return length; },
                                            [](char16_t* b, int n) { sorvanta_handed_name_copy(0, b, n); });
    return true;
}

}  // namespace vcl_backend
