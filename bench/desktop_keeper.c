/* Keeps Wine's desktop (explorer.exe) up between timed runs, as a Windows
 * session has it: one hidden window and a message loop, until killed. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command, int show) {
    (void)previous;
    (void)command;
    (void)show;
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"DesktopKeeper";
    RegisterClassW(&wc);
    CreateWindowExW(0, L"DesktopKeeper", L"", WS_OVERLAPPED, 0, 0, 1, 1, NULL, NULL, instance, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
