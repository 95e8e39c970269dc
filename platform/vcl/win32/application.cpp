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

}  // namespace win32_backend

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    win32_backend::instance = instance;
    win32_backend::showCommand = showCommand;
    return ProgramMain();
}

namespace vcl_backend {

using namespace win32_backend;

void Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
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

// The task bar shows the main form's own caption (MainFormOnTaskBar).
void TitleChanged(const UnicodeString&) {}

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
