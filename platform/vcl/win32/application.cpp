// The program's wWinMain, start-up, the event loop, the command line and the
// program's built-in data.
#include "internal.h"  // <windows.h> before the other system headers

#include <commctrl.h>

#include <cwchar>
#include <string>

#include "platform/vcl/program.h"

namespace win32_backend {

namespace {
HINSTANCE instance = nullptr;
int showCommand = SW_SHOWNORMAL;
bool shownOnce = false;
bool noWindow = false;  // a window could not be made: the program ends with 1

// Who carries the task bar button: the main form (MainFormOnTaskBar), or the
// application's own window, which then owns it.
bool onTaskBar = false;
std::wstring title;
HWND applicationWindow = nullptr;
const TForm* running = nullptr;  // the form Run shows

constexpr wchar_t kApplicationClass[] = L"SorvantaApplication";

// The task bar's button and its menu act on this window; the form it owns is
// the one the user means.
LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND form = WindowOf(running);
    switch (msg) {
    case WM_ACTIVATE:
        if (form && LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            // Or the message box over it.
            SetActiveWindow(GetLastActivePopup(form));
            return 0;
        }
        break;
    case WM_CLOSE:
        // Not while a message box waits for an answer (the form is disabled).
        if (form && IsWindowEnabled(form)) PostMessageW(form, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Made once, the first time it is asked for: it has no size, so that only its
// button is seen.
HWND ApplicationWindow() {
    if (applicationWindow) return applicationWindow;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ApplicationProc;
    wc.hInstance = Instance();
    wc.hIcon = LoadIconW(Instance(), L"MAINICON");
    wc.lpszClassName = kApplicationClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        CannotMakeWindow(u"register the window class");
    applicationWindow = CreateWindowExW(0, kApplicationClass, title.c_str(),
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr,
                                        nullptr, Instance(), nullptr);
    if (!applicationWindow) CannotMakeWindow(u"create the window");
    return applicationWindow;
}

// The task bar reads a window's style when the window is shown: one that is
// on the screen already goes off and comes back.
void ApplyTaskBar() {
    const HWND form = WindowOf(running);
    if (!form) return;
    const bool visible = IsWindowVisible(form);
    const bool active = GetActiveWindow() == form;
    if (visible) ShowWindow(form, SW_HIDE);
    const LONG_PTR exStyle = GetWindowLongPtrW(form, GWL_EXSTYLE);
    if (onTaskBar) {
        SetWindowLongPtrW(form, GWLP_HWNDPARENT, 0);
        SetWindowLongPtrW(form, GWL_EXSTYLE, exStyle | WS_EX_APPWINDOW);
        if (applicationWindow) ShowWindow(applicationWindow, SW_HIDE);
    } else {
        const HWND owner = ApplicationWindow();
        SetWindowLongPtrW(form, GWL_EXSTYLE, exStyle & ~LONG_PTR{WS_EX_APPWINDOW});
        SetWindowLongPtrW(form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        ShowWindow(owner, SW_SHOWNA);
    }
    if (visible) ShowWindow(form, active ? SW_SHOW : SW_SHOWNA);
}

}  // namespace

HINSTANCE Instance() { return instance ? instance : GetModuleHandleW(nullptr); }

FARPROC SystemProc(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? GetProcAddress(module, name) : nullptr;
}

int ShowCommand() {
    if (shownOnce) return SW_SHOWNORMAL;
    shownOnce = true;
    return showCommand;
}

void CannotMakeWindow(const UnicodeString& what) {
    const int error = static_cast<int>(GetLastError());
    noWindow = true;
    throw Exception(u"Cannot " + what + u": " + SysErrorMessage(error));
}

}  // namespace win32_backend

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    win32_backend::instance = instance;
    win32_backend::showCommand = showCommand;
    const int status = ProgramMain();
    // A program that could not make its window has not started, whatever it returns.
    return status != 0 ? status : win32_backend::noWindow ? 1 : 0;
}

namespace vcl_backend {

using namespace win32_backend;

void Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}

// IsDialogMessage gives the form a dialog's keyboard: Tab, Shift+Tab, Space, Enter.
void Run(TForm& mainForm) {
    running = &mainForm;
    ApplyTaskBar();
    mainForm.Show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        const HWND form = WindowOf(&mainForm);
        if (form && IsDialogMessageW(form, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    running = nullptr;
    if (applicationWindow) ShowWindow(applicationWindow, SW_HIDE);
}

// The button of the application's window says the title (without
// MainFormOnTaskBar); the main form's says its own caption.
void TitleChanged(const UnicodeString& text) {
    title = text.w_str();
    if (applicationWindow) SetWindowTextW(applicationWindow, title.c_str());
}

void MainFormOnTaskBarChanged(bool value) {
    onTaskBar = value;
    ApplyTaskBar();
}

// Split by the system's own rules for quotes and backslashes, as every program's
// is. The program's own name ends at its closing quote, or else at the first
// blank; when nothing but blanks follows, there is nothing else to split.
std::vector<UnicodeString> CommandLine() {
    std::vector<UnicodeString> line;
    const wchar_t* all = GetCommandLineW();
    const wchar_t* rest = all;
    std::wstring program;
    if (*rest == L'"') {
        const wchar_t* end = std::wcschr(rest + 1, L'"');
        if (!end) end = rest + std::wcslen(rest);
        program.assign(rest + 1, end);
        rest = *end ? end + 1 : end;
    } else {
        while (*rest && *rest != L' ' && *rest != L'\t') program += *rest++;
    }
    while (*rest == L' ' || *rest == L'\t') ++rest;
    if (*all && !*rest) {
        line.emplace_back(program.c_str());
        return line;
    }
    using SplitFn = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    const auto split = SystemFunction<SplitFn>(L"shell32.dll", "CommandLineToArgvW");
    if (!split) throw Exception(u"Cannot read the command line: " + SysErrorMessage(static_cast<int>(GetLastError())));
    int count = 0;
    LPWSTR* words = split(all, &count);
    if (!words) return line;
    for (int i = 0; i < count; ++i) line.emplace_back(words[i]);
    LocalFree(words);
    return line;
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
