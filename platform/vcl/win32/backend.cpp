// The class layer's entry points for Windows. They all live in this one file:
// wWinMain names Start, which brings every one of them into the program.
#include "win32_backend.h"

#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>

#include <string>

namespace win32_backend {

namespace {
HINSTANCE instance = nullptr;
int showCommand = SW_SHOWNORMAL;
bool shownOnce = false;

HWND WindowOf(TForm* form) {
    auto* peer = form ? static_cast<FormWindow*>(form->GetFormPeer()) : nullptr;
    return peer ? peer->Handle() : nullptr;
}

// A TOpenDialog filter ("Saves|*.sav|All|*.*") as the system takes it: pairs
// separated by NULs, ended by two.
std::wstring SystemFilter(const UnicodeString& filter) {
    if (filter.IsEmpty()) return {};
    std::wstring out(filter.w_str());
    for (wchar_t& c : out)
        if (c == L'|') c = L'\0';
    out.append(2, L'\0');
    return out;
}
}  // namespace

void Start(HINSTANCE inst, int show) {
    instance = inst;
    showCommand = show;
}

HINSTANCE Instance() { return instance ? instance : GetModuleHandleW(nullptr); }

// The first window shows as the program was started (minimised, say); later ones normally.
int ShowCommand() {
    if (shownOnce) return SW_SHOWNORMAL;
    shownOnce = true;
    return showCommand;
}

int MessageBoxOver(TForm* owner, const UnicodeString& text, const UnicodeString& caption, int flags) {
    return MessageBoxW(WindowOf(owner), text.w_str(), caption.w_str(), static_cast<UINT>(flags));
}

bool OpenFileDialog(TForm* owner, TOpenDialog& dialog) {
    // Room for the longest path the system takes, not just MAX_PATH.
    std::wstring file(32768, L'\0');
    const std::wstring initial = dialog.FileName().w_str();
    if (initial.size() < file.size()) file.replace(0, initial.size(), initial);
    const std::wstring filter = SystemFilter(dialog.Filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = WindowOf(owner);
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = dialog.InitialDir.IsEmpty() ? nullptr : dialog.InitialDir.w_str();
    ofn.lpstrTitle = dialog.Title.IsEmpty() ? nullptr : dialog.Title.w_str();
    ofn.lpstrDefExt = dialog.DefaultExt.IsEmpty() ? nullptr : dialog.DefaultExt.w_str();
    // No OFN_FILEMUSTEXIST: the program itself says what is wrong with the file.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (GetOpenFileNameW(&ofn)) {
        dialog.FileName = UnicodeString(file.c_str());
        return true;
    }
    if (const DWORD error = CommDlgExtendedError())
        throw Exception(FromUtf8("The open-file dialog failed (error " + std::to_string(error) + ")"));
    return false;
}

}  // namespace win32_backend

namespace vcl_backend {

using namespace win32_backend;

void Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // The open-file dialog (its shell folder view) needs COM on this thread.
    OleInitialize(nullptr);
    StartPictures();
}

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<FormWindow>(form); }

std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form) {
    return MakeLabel(label, static_cast<FormWindow&>(form));
}
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit& edit, FormPeer& form) {
    return MakeEdit(edit, static_cast<FormWindow&>(form));
}
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form) {
    return MakeButton(button, static_cast<FormWindow&>(form));
}
std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form) {
    return MakePicture(image, static_cast<FormWindow&>(form));
}

// IsDialogMessage gives the form a dialog's keyboard: Tab, Shift+Tab, Space, Enter.
void Run(TForm& mainForm) {
    mainForm.Show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        const HWND form = WindowOf(&mainForm);
        if (form && IsDialogMessageW(form, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int ShowMessageBox(TForm* owner, const UnicodeString& text, const UnicodeString& caption, int flags) {
    return MessageBoxOver(owner, text, caption, flags);
}

bool ExecuteOpenDialog(TForm* owner, TOpenDialog& dialog) { return OpenFileDialog(owner, dialog); }

// The task bar shows the main form's own caption (MainFormOnTaskBar).
void TitleChanged(const UnicodeString&) {}

// Split by the system's own rules for quotes and backslashes, as every program's is.
std::vector<UnicodeString> CommandLine() {
    std::vector<UnicodeString> line;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return line;
    for (int i = 0; i < count; ++i) line.emplace_back(words[i]);
    LocalFree(words);
    return line;
}

UnicodeString FullPath(const UnicodeString& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.w_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            return UnicodeString(full.c_str());
        }
        full.resize(n);  // n is the size needed, its NUL included
    }
}

std::string_view FindResourceData(std::string_view name) {
    const std::wstring wide(name.begin(), name.end());
    const HRSRC found = FindResourceW(nullptr, wide.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const char*>(data), SizeofResource(nullptr, found)};
}

}  // namespace vcl_backend
