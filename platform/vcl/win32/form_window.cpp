#include <algorithm>

#include "win32_backend.h"

namespace win32_backend {

namespace {

constexpr wchar_t kFormClass[] = L"SorvantaForm";
// Posted by Show: the window is on the screen and painted, and the loop runs.
constexpr UINT kShownMessage = WM_APP + 1;

struct FrameStyle {
    DWORD style, exStyle;
};

FrameStyle StyleFor(TFormBorderStyle border) {
    constexpr DWORD caption = WS_CAPTION | WS_SYSMENU;
    switch (border) {
    case TFormBorderStyle::bsNone: return {WS_POPUP, 0};
    case TFormBorderStyle::bsSingle: return {caption | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0};
    case TFormBorderStyle::bsDialog: return {caption, WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE};
    case TFormBorderStyle::bsToolWindow: return {caption, WS_EX_TOOLWINDOW};
    case TFormBorderStyle::bsSizeToolWin: return {caption | WS_THICKFRAME, WS_EX_TOOLWINDOW};
    case TFormBorderStyle::bsSizeable: break;
    }
    return {WS_OVERLAPPEDWINDOW, 0};
}

bool Centered(TPosition p) {
    return p == TPosition::poScreenCenter || p == TPosition::poDesktopCenter || p == TPosition::poMainFormCenter ||
           p == TPosition::poOwnerFormCenter;
}

bool DesignedPlace(TPosition p) { return p == TPosition::poDesigned || p == TPosition::poDefaultSizeOnly; }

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
    if (!RegisterClassExW(&wc))
        throw Exception(u"Cannot register the window class: " + SysErrorMessage(static_cast<int>(GetLastError())));
    done = true;
}

}  // namespace

FormWindow::FormWindow(TForm& form) : form_(form) {
    RegisterFormClass(&FormWindow::Proc);
    const FrameStyle frame = StyleFor(form.BorderStyle);
    style_ = frame.style | WS_CLIPCHILDREN;
    exStyle_ = frame.exStyle | WS_EX_CONTROLPARENT;
    const bool designed = DesignedPlace(form.Position);
    // Made hidden at its place first: its DPI, and so its size, follows from the monitor it is on.
    hwnd_ = CreateWindowExW(exStyle_, kFormClass, form.GetCaption().w_str(), style_,
                            designed ? form.GetLeft() : CW_USEDEFAULT, designed ? form.GetTop() : CW_USEDEFAULT,
                            100, 100, nullptr, nullptr, Instance(), this);
    if (!hwnd_) throw Exception(u"Cannot create the window: " + SysErrorMessage(static_cast<int>(GetLastError())));
    dpi_ = DpiOf(hwnd_);
    MakeFont();
    PlaceFrame();
    AcceptFilesChanged();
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
    auto has = [&](TFontStyle s) { return std::find(f.Style.begin(), f.Style.end(), s) != f.Style.end(); };
    const HFONT font =
        CreateFontW(Scaled(f.Height, dpi_), 0, 0, 0, has(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL,
                    has(TFontStyle::fsItalic), has(TFontStyle::fsUnderline), has(TFontStyle::fsStrikeOut),
                    static_cast<BYTE>(f.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, f.Name.w_str());
    if (!font) return;  // the system font stays
    if (font_) DeleteObject(font_);
    font_ = font;
}

// The client area is what the form describes; the frame is whatever this
// system's caption and borders need around it at this DPI.
void FormWindow::PlaceFrame() {
    RECT frame;
    if (form_.ClientWidth > 0 && form_.ClientHeight > 0) {
        frame = FrameForClient(form_.ClientWidth, form_.ClientHeight, style_, exStyle_, dpi_);
    } else {
        frame = {0, 0, Scaled(std::max(form_.GetWidth(), 1), dpi_), Scaled(std::max(form_.GetHeight(), 1), dpi_)};
    }
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0, y = 0;
    if (Centered(form_.Position)) {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi);
        x = (mi.rcWork.left + mi.rcWork.right - width) / 2;
        y = (mi.rcWork.top + mi.rcWork.bottom - height) / 2;
    } else if (DesignedPlace(form_.Position)) {
        x = form_.GetLeft();
        y = form_.GetTop();
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(hwnd_, nullptr, x, y, width, height, flags);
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

void FormWindow::Show() {
    if (!hwnd_) return;
    ShowWindow(hwnd_, ShowCommand());
    UpdateWindow(hwnd_);
    if (focus_ && GetActiveWindow() == hwnd_) SetFocus(focus_);
    PostMessageW(hwnd_, kShownMessage, 0, 0);
}

// Files dropped on the window or on any control of it (edit boxes take none).
void FormWindow::AcceptFilesChanged() {
    if (hwnd_) DragAcceptFiles(hwnd_, form_.AcceptsFiles() ? TRUE : FALSE);
}

void FormWindow::OnDropFiles(HDROP drop) {
    std::vector<UnicodeString> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
        files.emplace_back(name.c_str());
    }
    DragFinish(drop);
    // A modal box disables its owner; the drop waits for nothing and is let go.
    if (IsWindowEnabled(hwnd_)) form_.FilesDropped(files);
}

void FormWindow::BoundsChanged() {
    if (hwnd_) PlaceFrame();
}

void FormWindow::TextChanged() {
    if (hwnd_) SetWindowTextW(hwnd_, form_.GetCaption().w_str());
}

void FormWindow::VisibleChanged() {
    if (hwnd_) ShowWindow(hwnd_, form_.GetVisible() ? SW_SHOW : SW_HIDE);
}

void FormWindow::Focus() {
    if (hwnd_) SetActiveWindow(hwnd_);
}

void FormWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const auto control = reinterpret_cast<HWND>(lParam);
    if (control) {
        if (HIWORD(wParam) == BN_CLICKED)
            if (ChildPeer* child = ChildOf(control)) child->Clicked();
        return;
    }
    // Enter and Esc, as IsDialogMessage reports them: Enter presses the focused
    // button, else the form's Default one; Esc presses the Cancel one.
    const WORD id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL) return;
    const HWND focused = GetFocus();
    TButton* target = nullptr;
    for (ChildPeer* c : children_) {
        auto* button = dynamic_cast<TButton*>(&c->Control());
        if (!button) continue;
        if (id == IDOK && c->Handle() == focused) {
            target = button;
            break;
        }
        if (!target && (id == IDOK ? button->Default : button->Cancel)) target = button;
    }
    if (target) target->Click();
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
            SetFocus(focus_);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (focus_) SetFocus(focus_);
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
    return Guarded([&] { return self->OnMessage(msg, wParam, lParam); });
}

}  // namespace win32_backend
