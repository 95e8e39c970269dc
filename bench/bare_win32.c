/* The floor for the Windows program's start: a bare Win32 window with the same
 * title and manifest (common controls 6, DPI awareness), two edits, two buttons. */
#include <windows.h>

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command, int show) {
    (void)previous;
    (void)command;
    WNDCLASSEXW wc = {sizeof wc};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"BareWindow";
    RegisterClassExW(&wc);
    const HWND form = CreateWindowExW(WS_EX_DLGMODALFRAME, L"BareWindow", L"" SORVANTA_TITLE,
                                      WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 587,
                                      318, NULL, NULL, instance, NULL);
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", child | ES_AUTOHSCROLL, 52, 48, 397, 21, form, (HMENU)101,
                    instance, NULL);
    CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", child | ES_AUTOHSCROLL, 52, 88, 397, 21, form, (HMENU)102,
                    instance, NULL);
    CreateWindowExW(0, L"BUTTON", L"Open", child | BS_PUSHBUTTON, 472, 46, 75, 25, form, (HMENU)103, instance, NULL);
    CreateWindowExW(0, L"BUTTON", L"Chang", child | BS_PUSHBUTTON, 472, 86, 75, 25, form, (HMENU)104, instance,
                    NULL);
    ShowWindow(form, show);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (IsDialogMessageW(form, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

#ifdef BARE_WITH_IMPORTS
#include <commctrl.h>
/* Named, never called: the libraries load with the program, as its own imports do
 * (the open dialog's, COM's and the shell's come later, when first used). */
void* const bare_imports[] = {(void*)InitCommonControlsEx, (void*)RegOpenKeyExW};
#endif
