// Labels, boxes and buttons as the system's own child windows.
#include <algorithm>
#include <string>

#include "internal.h"

namespace win32_backend {

// The form takes this peer into its list last, so a failed creation throws before the form holds a
// pointer to it. The window starts hidden and with no size; SetBounds and SetVisible do the rest.
ChildPeer::ChildPeer(TControl& control, FormWindow& form, const wchar_t* windowClass, DWORD style, DWORD exStyle)
    : form_(form), control_(control) {
    hwnd_ = CreateWindowExW(exStyle, windowClass, L"", style | WS_CHILD, 0, 0, 0, 0, form.Handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.NextControlId())), Instance(), nullptr);
    if (!hwnd_) CannotMakeWindow(u"create the window of " + control.Name);
    form.Add(this);
}

ChildPeer::~ChildPeer() {
    // Off the form's list first, so that no message handled while the window is destroyed can
    // reach this peer through ChildOf.
    form_.Remove(this);
    if (hwnd_) DestroyWindow(hwnd_);
}

SIZE ChildPeer::PixelSize() const { return {Scaled(width_, form_.Dpi()), Scaled(height_, form_.Dpi())}; }

// Runs from SetBounds and again for the form's children when its DPI changes. MakeFont deletes the
// old font then, so the control must be handed the new one along with its new size.
void ChildPeer::Relayout() {
    if (!hwnd_) return;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.Font()), FALSE);
    const SIZE size = PixelSize();
    SetWindowPos(hwnd_, nullptr, Scaled(left_, form_.Dpi()), Scaled(top_, form_.Dpi()), size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The bounds are kept unscaled, so a DPI change scales from the original numbers and rounding does
// not pile up.
void ChildPeer::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Relayout();
}

void ChildPeer::SetText(const UnicodeString& text) {
    if (hwnd_) SetWindowTextW(hwnd_, text.w_str());
}

void ChildPeer::SetVisible(bool visible) {
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

namespace {

class LabelPeer : public ChildPeer {
public:
    // AutoSize is read once, here. SS_NOPREFIX shows an ampersand as typed, so the measuring in
    // PixelSize must use DT_NOPREFIX to match.
    LabelPeer(TLabel& label, FormWindow& form)
        : ChildPeer(label, form, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0), autoSize_(label.AutoSize) {}
    void SetText(const UnicodeString& text) override {
        ChildPeer::SetText(text);
        Relayout();  // an AutoSize label grows or shrinks with its text
    }

protected:
    // AutoSize: as large as its text in the form's font, so nothing is cut off.
    SIZE PixelSize() const override {
        if (!autoSize_) return ChildPeer::PixelSize();
        const int length = GetWindowTextLengthW(Handle());
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        // The buffer has room for the terminator too: "Name" gives length 4, a buffer of 5, then a
        // resize to the 4 characters really copied.
        text.resize(static_cast<std::size_t>(std::max(GetWindowTextW(Handle(), text.data(), length + 1), 0)));
        const HDC dc = GetDC(Handle());
        // A fresh DC holds the system font, which would give the wrong size.
        const HGDIOBJ old = SelectObject(dc, form_.Font());
        RECT r{0, 0, 0, 0};
        // Empty text is zero wide but still one line high.
        if (text.empty()) {
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            r.bottom = tm.tmHeight;
        } else {
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                      DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP);
        }
        SelectObject(dc, old);
        ReleaseDC(Handle(), dc);
        return {r.right - r.left, r.bottom - r.top};
    }

private:
    bool autoSize_;
};

class EditPeer : public ChildPeer {
public:
    EditPeer(TEdit& edit, FormWindow& form)
        : ChildPeer(edit, form, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE) {
        SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);  // long paths: no 32767-character cap
    }
    // Empty when there is no window. The reported length may exceed the real one, so the count
    // copied decides the size.
    UnicodeString GetText() const override {
        if (!Handle()) return {};
        std::wstring buffer(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
        const int n = GetWindowTextW(Handle(), buffer.data(), static_cast<int>(buffer.size()));
        buffer.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return UnicodeString(buffer.c_str());
    }
};

class ButtonPeer : public ChildPeer {
public:
    ButtonPeer(TButton& button, FormWindow& form)
        : ChildPeer(button, form, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0), button_(button) {}
    // Reached from the form's OnCommand, by a click or by Enter while the button has the focus.
    void Clicked() override { button_.Click(); }

private:
    TButton& button_;
};

}  // namespace

}  // namespace win32_backend

namespace vcl_backend {

// The form must be this backend's own FormWindow, as CreateFormPeer makes it, for the cast to
// hold.
std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form) {
    return std::make_unique<win32_backend::LabelPeer>(label, static_cast<win32_backend::FormWindow&>(form));
}
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit& edit, FormPeer& form) {
    return std::make_unique<win32_backend::EditPeer>(edit, static_cast<win32_backend::FormWindow&>(form));
}
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form) {
    return std::make_unique<win32_backend::ButtonPeer>(button, static_cast<win32_backend::FormWindow&>(form));
}

}  // namespace vcl_backend
