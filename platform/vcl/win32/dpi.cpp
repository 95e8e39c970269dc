/*
 * Finds the DPI of a window and works out the outer frame around a client area at a given DPI,
 * with the per-window calls where user32 exports them and the system-wide ones elsewhere.
 */
#include "win32_backend.h"

namespace win32_backend {

namespace {

// Per-window DPI arrived with Windows 10; older systems have one DPI for all.
template <class Fn>
Fn User32Function(const char* name) {
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    // Also the way for a null window or an answer of 0.
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

RECT FrameForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
    RECT r{0, 0, Scaled(width, dpi), Scaled(height, dpi)};
    if (adjustForDpi) adjustForDpi(&r, style, FALSE, exStyle, dpi);
    else AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // Left and top are zero or negative, so the outer width is right minus left, not right alone.
    return r;
}

}  // namespace win32_backend
