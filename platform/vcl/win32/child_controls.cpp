/*
 * Makes the native child windows of labels, edits and buttons and keeps them in step with their
 * controls. The base constructor creates a window without size and adds the peer to its form; each
 * derived constructor then calls Relayout, which gives it the form's font and its place and size
 * scaled to the form's DPI. Text and visibility go from control to window, while typed text comes
 * back through ReadText and clicks through Clicked.
 */
#include <string>

#include "win32_backend.h"

namespace win32_backend {

namespace {
// The text the program set; TEdit's own GetText would read the window back.
UnicodeString ProgramText(const TControl& control) { return control.TControl::GetText(); }
}  // namespace

ChildPeer::ChildPeer(TControl& control, FormWindow& form, const wchar_t* windowClass, DWORD style, DWORD exStyle)
    : form_(form), control_(control) {
    style |= WS_CHILD | (control.GetVisible() ? WS_VISIBLE : 0);
    hwnd_ = CreateWindowExW(exStyle, windowClass, ProgramText(control).w_str(), style, 0, 0, 0, 0, form.Handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.NextControlId())), Instance(), nullptr);
    // Thrown before Add, so the form never holds a peer whose construction failed.
    if (!hwnd_)
        throw Exception(u"Cannot create the window of " + control.Name + u": " +
                        SysErrorMessage(static_cast<int>(GetLastError())));
    form.Add(this);
}

ChildPeer::~ChildPeer() {
    form_.Remove(this);
    if (hwnd_) DestroyWindow(hwnd_);
}

SIZE ChildPeer::PixelSize() const {
    return {Scaled(control_.GetWidth(), form_.Dpi()), Scaled(control_.GetHeight(), form_.Dpi())};
}

void ChildPeer::Relayout() {
    if (!hwnd_) return;
    // FALSE asks for no repaint yet; the InvalidateRect at the end covers font, place and size
    // together.
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.Font()), FALSE);
    const SIZE size = PixelSize();
    SetWindowPos(hwnd_, nullptr, Scaled(control_.GetLeft(), form_.Dpi()), Scaled(control_.GetTop(), form_.Dpi()),
                 size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ChildPeer::TextChanged() {
    if (hwnd_) SetWindowTextW(hwnd_, ProgramText(control_).w_str());
}

void ChildPeer::VisibleChanged() {
    // SW_SHOWNA shows the control without activating it.
    if (hwnd_) ShowWindow(hwnd_, control_.GetVisible() ? SW_SHOWNA : SW_HIDE);
}

void ChildPeer::Focus() {
    if (hwnd_) SetFocus(hwnd_);
}

namespace {

class LabelPeer : public ChildPeer {
public:
    LabelPeer(TLabel& label, FormWindow& form)
        : ChildPeer(label, form, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0), label_(label) {
        // Called here and not in the base constructor, where the virtual PixelSize would still be
        // ChildPeer's and pass over AutoSize.
        Relayout();
    }
    void TextChanged() override {
        ChildPeer::TextChanged();
        Relayout();  // an AutoSize label grows or shrinks with its text
    }

protected:
    // AutoSize: as large as the text in the form's font, so nothing is cut off.
    SIZE PixelSize() const override {
        if (!label_.AutoSize) return ChildPeer::PixelSize();
        const HDC dc = GetDC(Handle());
        // A fresh DC carries the system's default font, so the form's must be selected before
        // measuring.
        const HGDIOBJ old = SelectObject(dc, form_.Font());
        const UnicodeString caption = label_.GetCaption();
        const std::u16string& text = caption.str();
        RECT r{0, 0, 0, 0};
        // An empty caption keeps the height of one line: with tmHeight 16 the label is 0 wide and
        // 16 high.
        if (text.empty()) {
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            r.bottom = tm.tmHeight;
        } else {
            // DT_CALCRECT only measures. DT_NOPREFIX matches the window's SS_NOPREFIX, so an
            // ampersand counts as a character in both.
            DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()), &r,
                      DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP);
        }
        // The old font goes back before the release, so that the form's font is not left selected
        // in the DC.
        SelectObject(dc, old);
        ReleaseDC(Handle(), dc);
        return {r.right - r.left, r.bottom - r.top};
    }

private:
    TLabel& label_;
};

class EditPeer : public ChildPeer {
public:
    EditPeer(TEdit& edit, FormWindow& form)
        : ChildPeer(edit, form, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | (edit.TabStop ? WS_TABSTOP : 0),
                    WS_EX_CLIENTEDGE) {
        SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);  // long paths: no 32767-character cap
        Relayout();
    }
    bool ReadText(UnicodeString& text) const override {
        if (!Handle()) return false;
        // One more than the length, for the terminating zero: "abc" needs 4, the copy returns 3,
        // and the resize drops the zero.
        std::wstring buffer(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
        const int n = GetWindowTextW(Handle(), buffer.data(), static_cast<int>(buffer.size()));
        buffer.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        text = UnicodeString(buffer.c_str());
        return true;
    }
};

class ButtonPeer : public ChildPeer {
public:
    ButtonPeer(TButton& button, FormWindow& form)
        : ChildPeer(button, form, L"BUTTON",
                    (button.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (button.TabStop ? WS_TABSTOP : 0), 0),
          button_(button) {
        Relayout();
    }
    void Clicked() override { button_.Click(); }

private:
    TButton& button_;
};

}  // namespace

std::unique_ptr<ControlPeer> MakeLabel(TLabel& label, FormWindow& form) {
    return std::make_unique<LabelPeer>(label, form);
}
std::unique_ptr<ControlPeer> MakeEdit(TEdit& edit, FormWindow& form) { return std::make_unique<EditPeer>(edit, form); }
std::unique_ptr<ControlPeer> MakeButton(TButton& button, FormWindow& form) {
    return std::make_unique<ButtonPeer>(button, form);
}

}  // namespace win32_backend
