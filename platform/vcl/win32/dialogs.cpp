// Message boxes and the system's open-file dialog.
#include "internal.h"  // <windows.h> before the other system headers

#include <commdlg.h>

#include <string>

namespace vcl_backend {

using namespace win32_backend;

MessageAnswer ShowMessageBox(TForm* owner, const UnicodeString& text, const UnicodeString& caption,
                             MessageFlags flags) {
    const bool yesNo = flags.buttons == MessageButtons::YesNo;
    const UINT type = (yesNo ? MB_YESNO : MB_OK) | (flags.icon == MessageIcon::Error ? MB_ICONERROR : 0);
    switch (MessageBoxW(WindowOf(owner), text.w_str(), caption.w_str(), type)) {
    case IDYES: return MessageAnswer::Yes;
    case IDOK: return MessageAnswer::Ok;
    default: return yesNo ? MessageAnswer::No : MessageAnswer::Ok;  // IDNO, or no box at all
    }
}

// The dialog's library and COM (its shell folder view needs COM on this thread)
// come with the first dialog, not with the window.
bool ExecuteOpenDialog(TOpenDialog& dialog) {
    using OleInitializeFn = HRESULT(WINAPI*)(LPVOID);
    using OpenFn = BOOL(WINAPI*)(OPENFILENAMEW*);
    using ErrorFn = DWORD(WINAPI*)();
    static const auto oleInitialize = SystemFunction<OleInitializeFn>(L"ole32.dll", "OleInitialize");
    static const auto getOpenFileName = SystemFunction<OpenFn>(L"comdlg32.dll", "GetOpenFileNameW");
    static const auto extendedError = SystemFunction<ErrorFn>(L"comdlg32.dll", "CommDlgExtendedError");
    static const bool comStarted = oleInitialize && SUCCEEDED(oleInitialize(nullptr));
    if (!getOpenFileName || !extendedError || !comStarted)
        throw Exception(u"Cannot show the open-file dialog: " + SysErrorMessage(static_cast<int>(GetLastError())));

    // Room for the longest path the system takes, not just MAX_PATH.
    std::wstring file(32768, L'\0');
    const std::wstring initial = dialog.FileName().w_str();
    if (initial.size() < file.size()) file.replace(0, initial.size(), initial);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = WindowOf(FormOf(&dialog));
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // No OFN_FILEMUSTEXIST: the program itself says what is wrong with the file.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (getOpenFileName(&ofn)) {
        dialog.FileName = UnicodeString(file.c_str());
        return true;
    }
    if (const DWORD error = extendedError())
        throw Exception(FromUtf8("The open-file dialog failed (error " + std::to_string(error) + ")"));
    return false;
}

}  // namespace vcl_backend
