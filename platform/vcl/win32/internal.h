#pragma once
// What the Win32 backend's files share; nothing outside platform/vcl/win32 sees it.
#include <windows.h>
#include <shellapi.h>
#undef MessageBox

#include <memory>
#include <vector>

#include "platform/rtl/file_routines.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/events.h"
#include "platform/vcl/forms.h"

namespace win32_backend {

// application.cpp ---------------------------------------------------------------

HINSTANCE Instance();
// A function of a system DLL, which is loaded from the system folder when it is
// first needed: the program imports only what its window needs to come up.
// Null when this system has none.
FARPROC SystemProc(const wchar_t* dll, const char* name);
template <class Fn>
Fn SystemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(SystemProc(dll, name)));
}
// How the first window shows (as the program was started: minimised, say); later ones normally.
int ShowCommand();
// Throws "Cannot WHAT: the system's reason" for a window (or its class) that could not
// be made; the program then ends with status 1 once it has said so: it did not start.
[[noreturn]] void CannotMakeWindow(const UnicodeString& what);

// form_window.cpp ---------------------------------------------------------------

// The DPI a window is shown at; controls are laid out at 96 dpi and scaled.
UINT DpiOf(HWND window);
inline int Scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

class ChildPeer;

// The form's top-level window: frame and client size per DPI, the font, tab
// order by z-order, the click of its buttons and the files dropped on it.
class FormWindow : public FormPeer {
public:
    explicit FormWindow(TForm& form);
    ~FormWindow() override;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_; }
    UINT Dpi() const { return dpi_; }
    void Add(ChildPeer* child) { children_.push_back(child); }
    void Remove(ChildPeer* child);
    int NextControlId() { return nextId_++; }

    void SetBounds(int left, int top, int clientWidth, int clientHeight) override;
    void SetText(const UnicodeString& text) override;
    void SetVisible(bool visible) override;
    void ChildrenCreated() override;
    void SetAcceptFiles(bool accept) override;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnDropFiles(HDROP drop);
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void MakeFont();
    void PlaceFrame();
    ChildPeer* ChildOf(HWND hwnd) const;

    TForm& form_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    DWORD style_ = 0, exStyle_ = 0;
    int left_ = 0, top_ = 0, clientWidth_ = 0, clientHeight_ = 0;  // designed
    HWND focus_ = nullptr;  // the control that gets the focus back when the window is activated
    std::vector<ChildPeer*> children_;
    int nextId_ = 100;      // clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter and Esc
};

// The window of a form, or null when it has none.
HWND WindowOf(const TForm* form);

// controls.cpp ------------------------------------------------------------------

// A control's child window on the form, placed and sized in designed pixels.
class ChildPeer : public ControlPeer {
public:
    ChildPeer(TControl& control, FormWindow& form, const wchar_t* windowClass, DWORD style, DWORD exStyle);
    ~ChildPeer() override;
    ChildPeer(const ChildPeer&) = delete;
    ChildPeer& operator=(const ChildPeer&) = delete;

    HWND Handle() const { return hwnd_; }
    const TControl& Control() const { return control_; }
    // The system destroyed the window together with the form's.
    void Forget() { hwnd_ = nullptr; }
    // Position, size and font for the form's current DPI.
    void Relayout();
    virtual void Clicked() {}

    void SetBounds(int left, int top, int width, int height) override;
    void SetText(const UnicodeString& text) override;
    void SetVisible(bool visible) override;

protected:
    // The size on the screen: the designed one, scaled; AutoSize controls have their own.
    virtual SIZE PixelSize() const;
    FormWindow& form_;
    int width_ = 0, height_ = 0;  // designed

private:
    const TControl& control_;
    HWND hwnd_ = nullptr;
    int left_ = 0, top_ = 0;
};

}  // namespace win32_backend
