#pragma once
// What the Win32 backend's files share. The class layer's headers come after
// <windows.h>, so its MB_* values are the system's own.
#include <windows.h>
#include <shellapi.h>
#undef MessageBox

#include <memory>
#include <vector>

#include "platform/vcl/backend.h"
#include "platform/rtl/file_routines.h"
#include "platform/vcl/forms.h"

namespace win32_backend {

// Called by wWinMain before the program starts.
void Start(HINSTANCE instance, int showCommand);
HINSTANCE Instance();
int ShowCommand();

// The DPI a window is shown at; controls are laid out at 96 dpi and scaled.
UINT DpiOf(HWND window);
RECT FrameForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi);
inline int Scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// Runs a window procedure's work; a C++ failure must not unwind through the system.
template <class Fn>
LRESULT Guarded(Fn&& fn) {
    try {
        return fn();
    } catch (...) {
        Application->HandleException(std::current_exception());
        return 0;
    }
}

class ChildPeer;

// The form's top-level window: frame and client size per DPI, the font, tab
// order by z-order, and the click of its buttons.
class FormWindow : public FormPeer {
public:
    explicit FormWindow(TForm& form);
    ~FormWindow() override;

    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_; }
    UINT Dpi() const { return dpi_; }
    void Add(ChildPeer* child) { children_.push_back(child); }
    void Remove(ChildPeer* child);
    int NextControlId() { return nextId_++; }

    void ChildrenCreated() override;
    void Show() override;
    void BoundsChanged() override;
    void TextChanged() override;
    void VisibleChanged() override;
    void Focus() override;
    void AcceptFilesChanged() override;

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
    HWND focus_ = nullptr;  // the control that gets the focus back when the window is activated
    std::vector<ChildPeer*> children_;
    int nextId_ = 100;      // clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter and Esc
};

// A control's child window on the form.
class ChildPeer : public ControlPeer {
public:
    ChildPeer(TControl& control, FormWindow& form, const wchar_t* windowClass, DWORD style, DWORD exStyle);
    ~ChildPeer() override;
    ChildPeer(const ChildPeer&) = delete;
    ChildPeer& operator=(const ChildPeer&) = delete;

    HWND Handle() const { return hwnd_; }
    TControl& Control() const { return control_; }
    // The system destroyed the window together with the form's.
    void Forget() { hwnd_ = nullptr; }
    // Position, size and font for the form's current DPI.
    virtual void Relayout();
    virtual void Clicked() {}

    void BoundsChanged() override { Relayout(); }
    void TextChanged() override;
    void VisibleChanged() override;
    void Focus() override;

protected:
    virtual SIZE PixelSize() const;
    FormWindow& form_;

private:
    TControl& control_;
    HWND hwnd_ = nullptr;
};

std::unique_ptr<ControlPeer> MakeLabel(TLabel& label, FormWindow& form);
std::unique_ptr<ControlPeer> MakeEdit(TEdit& edit, FormWindow& form);
std::unique_ptr<ControlPeer> MakeButton(TButton& button, FormWindow& form);
std::unique_ptr<ControlPeer> MakePicture(TImage& image, FormWindow& form);
void StartPictures();

int MessageBoxOver(TForm* owner, const UnicodeString& text, const UnicodeString& caption, int flags);
bool OpenFileDialog(TForm* owner, TOpenDialog& dialog);

}  // namespace win32_backend
