#pragma once
// The seam between the class layer and a toolkit. Each backend (gtk/, win32/,
// null/) implements everything declared here; the build links exactly one.
#include <memory>
#include <string_view>
#include <vector>

#include "controls.h"

class TForm;
class TOpenDialog;

// A control's native widget. Made when the form's window is created, it first
// applies all of the control's current state, then follows its changes.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    virtual void BoundsChanged() {}
    virtual void TextChanged() {}
    virtual void VisibleChanged() {}
    virtual void Focus() {}
    // A box's text as the user sees it now; false when the peer keeps none.
    virtual bool ReadText(UnicodeString&) const { return false; }
};

class FormPeer : public ControlPeer {
public:
    // Every child peer exists: apply tab order and the first focus.
    virtual void ChildrenCreated() = 0;
    virtual void Show() = 0;
    // The form's OnDropFiles was set or cleared: take file drops, or stop.
    virtual void AcceptFilesChanged() {}
};

namespace vcl_backend {

void Initialize();
std::unique_ptr<FormPeer> CreateFormPeer(TForm& form);
std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form);
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit& edit, FormPeer& form);
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form);
std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form);

// Shows the main form and processes events until it is closed.
void Run(TForm& mainForm);
// A modal message box over `owner` (may be null); flags and result as MB_* and ID*.
int ShowMessageBox(TForm* owner, const UnicodeString& text, const UnicodeString& caption, int flags);
// The system's open-file dialog; on true, dialog.FileName holds the full path.
bool ExecuteOpenDialog(TForm* owner, TOpenDialog& dialog);
void TitleChanged(const UnicodeString& title);

// The command line, the program's own name first (see ParamStr).
std::vector<UnicodeString> CommandLine();
// The path made full against the process's current folder (see ExpandFileName).
UnicodeString FullPath(const UnicodeString& path);

// Data stored in the program at build time (the form description "TFORM1" ...);
// empty when there is none of that name.
std::string_view FindResourceData(std::string_view name);

}  // namespace vcl_backend
