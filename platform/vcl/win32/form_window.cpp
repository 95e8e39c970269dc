// The form's top-level window: its frame and client size at the monitor's DPI,
// the font, the tab order, button clicks and dropped files.
#include <algorithm>

#include "internal.h"
#include "platform/vcl/placement.h"

namespace win32_backend {

namespace {

// Per-window DPI arrived with Windows 10; older systems have one DPI for all.
template <class Fn>
Fn User32Function(const char* name) {
    return SystemFunction<Fn>(L"user32.dll", name);
}

RECT FrameForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
    RECT r{0, 0, Scaled(width, dpi), Scaled(height, dpi)};
    if (adjustForDpi) adjustForDpi(&r, style, FALSE, exStyle, dpi);
    else AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return r;
}

constexpr wchar_t kFormClass[] = L"SorvantaForm";
// Posted once the window shows: it is on the screen and painted, and the loop runs.
constexpr UINT kShownMessage = WM_APP + 1;

struct FrameStyle {
    DWORD style, exStyle;
};

// A dialog's frame: a caption with a close button, no minimise, maximise or resize.
FrameStyle StyleFor(TFormBorderStyle border) {
    if (border == TFormBorderStyle::bsDialog) return {WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE};
    return {WS_OVERLAPPEDWINDOW, 0};
}

void RegisterFormClass(WNDPROC proc) {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = Instance();
    wc.hIcon = LoadIconW(Instance(), L"MAINICON");
    wc.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFormClass;
    if (!RegisterClassExW(&wc)) CannotMakeWindow(u"register the window class");
    done = true;
}

}  // namespace

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

HWND WindowOf(const TForm* form) {
    auto* peer = form ? static_cast<FormWindow*>(form->GetFormPeer()) : nullptr;
    return peer ? peer->Handle() : nullptr;
}

FormWindow::FormWindow(TForm& form) : form_(form) {
    RegisterFormClass(&FormWindow::Proc);
    const FrameStyle frame = StyleFor(form.BorderStyle);
    style_ = frame.style | WS_CLIPCHILDREN;
    exStyle_ = frame.exStyle | WS_EX_CONTROLPARENT;
    // Made hidden; SetBounds puts it in its place, and its DPI, and so its size,
    // follows from the monitor it is then on.
    hwnd_ = CreateWindowExW(exStyle_, kFormClass, L"", style_, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                            nullptr, Instance(), this);
    if (!hwnd_) CannotMakeWindow(u"create the window");
    dpi_ = DpiOf(hwnd_);
    MakeFont();
}

FormWindow::~FormWindow() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (font_) DeleteObject(font_);
}

void FormWindow::MakeFont() {
    const TFont& f = form_.Font;
    const HFONT font = CreateFontW(Scaled(f.Height, dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, f.Name.w_str());
    if (!font) return;  // the system font stays
    if (font_) DeleteObject(font_);
    font_ = font;
}

// The client area is what the form describes; the frame is whatever this
// system's caption and borders need around it at this DPI.
// At its designed place only where all of it is on the work area of the monitor
// there; else as little away from it as brings it all on.
void FormWindow::PlaceFrame() {
    const int width = Scaled(std::max(clientWidth_, 1), dpi_), height = Scaled(std::max(clientHeight_, 1), dpi_);
    const RECT frame = FrameForClient(std::max(clientWidth_, 1), std::max(clientHeight_, 1), style_, exStyle_, dpi_);
    const bool designed = form_.Position == TPosition::poDesigned;
    TPoint at{left_, top_};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (designed && GetMonitorInfoW(MonitorFromPoint(POINT{left_, top_}, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        at = PlaceOnWorkArea(at, width, height, {-frame.left, -frame.top, frame.right - width, frame.bottom - height},
                             {work.left, work.top, work.right, work.bottom});
    }
    SetWindowPos(hwnd_, nullptr, at.X, at.Y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (designed ? 0 : SWP_NOMOVE));
}

void FormWindow::SetBounds(int left, int top, int clientWidth, int clientHeight) {
    left_ = left;
    top_ = top;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    if (!hwnd_) return;
    if (form_.Position == TPosition::poDesigned) {
        // First to its place: the monitor there gives the DPI it is sized for.
        SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        if (const UINT dpi = DpiOf(hwnd_); dpi != dpi_) {
            dpi_ = dpi;
            MakeFont();
            for (ChildPeer* c : children_) c->Relayout();
        }
    }
    PlaceFrame();
}

void FormWindow::Remove(ChildPeer* child) { std::erase(children_, child); }

ChildPeer* FormWindow::ChildOf(HWND hwnd) const {
    for (ChildPeer* c : children_)
        if (c->Handle() == hwnd) return c;
    return nullptr;
}

// Tab and Shift+Tab follow the z-order (IsDialogMessage), and a screen reader
// names a box by the label just before it: so each label goes before its box.
void FormWindow::ChildrenCreated() {
    std::vector<TControl*> order;
    auto add = [&](TControl* c) {
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
    };
    const std::vector<TWinControl*> tabList = form_.TabList();
    for (TWinControl* w : tabList) {
        for (TControl* c : form_.Controls())
            if (auto* label = dynamic_cast<TLabel*>(c); label && label->FocusControl == w) add(label);
        add(w);
    }
    for (TControl* c : form_.Controls()) add(c);

    HWND after = HWND_TOP;
    for (TControl* c : order) {
        for (ChildPeer* p : children_) {
            if (&p->Control() != c || !p->Handle()) continue;
            SetWindowPos(p->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = p->Handle();
        }
    }
    focus_ = nullptr;
    for (TWinControl* w : tabList)
        for (ChildPeer* p : children_)
            if (!focus_ && &p->Control() == w) focus_ = p->Handle();
}

void FormWindow::SetVisible(bool visible) {
    if (!hwnd_) return;
    if (!visible) {
        ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    ShowWindow(hwnd_, ShowCommand());
    UpdateWindow(hwnd_);
    if (focus_ && GetActiveWindow() == hwnd_) ::SetFocus(focus_);
    PostMessageW(hwnd_, kShownMessage, 0, 0);
}

// Files dropped on the window or on any control of it (edit boxes take none).
// The style is all the shell's DragAcceptFiles would set.
void FormWindow::SetAcceptFiles(bool accept) {
    if (!hwnd_) return;
    const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, accept ? style | WS_EX_ACCEPTFILES : style & ~LONG_PTR{WS_EX_ACCEPTFILES});
}

void FormWindow::OnDropFiles(HDROP drop) {
    using QueryFn = UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT);
    using FinishFn = void(WINAPI*)(HDROP);
    static const auto query = SystemFunction<QueryFn>(L"shell32.dll", "DragQueryFileW");
    static const auto finish = SystemFunction<FinishFn>(L"shell32.dll", "DragFinish");
    std::vector<UnicodeString> files;
    DispatchEvent([&] {
        if (!query) throw Exception(u"Cannot read the dropped files: " + SysErrorMessage(static_cast<int>(GetLastError())));
        const UINT count = query(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = query(drop, i, nullptr, 0);
            std::wstring name(length + 1, L'\0');
            name.resize(query(drop, i, name.data(), length + 1));
            files.emplace_back(name.c_str());
        }
    });
    if (finish) finish(drop);
    // A modal box disables its owner; the drop waits for nothing and is let go.
    if (IsWindowEnabled(hwnd_)) form_.FilesDropped(files);
}

void FormWindow::SetText(const UnicodeString& text) {
    if (hwnd_) SetWindowTextW(hwnd_, text.w_str());
}

void FormWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const auto control = reinterpret_cast<HWND>(lParam);
    if (control) {
        if (HIWORD(wParam) == BN_CLICKED)
            if (ChildPeer* child = ChildOf(control)) child->Clicked();
        return;
    }
    // Enter, as IsDialogMessage reports it for a form that has no default button:
    // it presses the focused button, as on a dialog; Esc (IDCANCEL) presses nothing.
    if (LOWORD(wParam) != IDOK) return;
    if (ChildPeer* child = ChildOf(GetFocus())) child->Clicked();
}

void FormWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    MakeFont();
    for (ChildPeer* c : children_) c->Relayout();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT FormWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        OnCommand(wParam, lParam);
        return 0;
    case kShownMessage:
        form_.Shown();
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_ACTIVATE:
        // The focus leaves with a message box and must come back to the same box.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focused = GetFocus();
            if (focused && IsChild(hwnd_, focused)) focus_ = focused;
            break;
        }
        if (focus_ && !HIWORD(wParam)) {
            ::SetFocus(focus_);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (focus_) ::SetFocus(focus_);
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        form_.Closed = true;
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The child windows are gone with this one.
        for (ChildPeer* c : children_) c->Forget();
        hwnd_ = nullptr;
        return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK FormWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->OnMessage(msg, wParam, lParam);
}

}  // namespace win32_backend

namespace vcl_backend {

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<win32_backend::FormWindow>(form); }

}  // namespace vcl_backend
