#pragma once
// The seam between the class layer and a toolkit. Each backend (gtk/, win32/,
// web/, null/) defines everything declared here; the build compiles exactly one.
#include <memory>
#include <string_view>
#include <vector>

#include "message_flags.h"
#include "platform/rtl/unicode_string.h"

class TButton;
class TEdit;
class TForm;
class TImage;
class TLabel;
class TOpenDialog;

// A control's native widget. The class layer gives it the control's whole state
// right after making it, and then every change, as values.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    // In designed pixels (96 per inch); the peer scales them to the screen.
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void SetText(const UnicodeString& text) = 0;
    virtual void SetVisible(bool visible) = 0;
    // The text the user sees now, their edits included; only a box has one.
    virtual UnicodeString GetText() const { return {}; }
};

// A form's window. Its bounds are where it goes on the screen and the size of
// its client area; SetVisible(true) shows it and, once it is on the screen and
// the event loop runs, calls the form's Shown.
class FormPeer : public ControlPeer {
public:
    // Every child peer exists: apply the tab order and the first focus.
    virtual void ChildrenCreated() = 0;
    // Take files dropped on the window (the form has an OnDropFiles), or stop.
    virtual void SetAcceptFiles(bool accept) = 0;
};

namespace vcl_backend {

void Initialize();
// Peers take what a control only has at creation (a picture, AutoSize, the
// border style) from the control; everything else comes as values.
std::unique_ptr<FormPeer> CreateFormPeer(TForm& form);
std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form);
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit& edit, FormPeer& form);
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form);
std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form);

// Shows the main form and processes events until it is closed.
void Run(TForm& mainForm);
// A modal message box over `owner` (may be null).
MessageAnswer ShowMessageBox(TForm* owner, const UnicodeString& text, const UnicodeString& caption,
                             MessageFlags flags);
// The system's open-file dialog over the form that owns `dialog` (see FormOf);
// on true, dialog.FileName holds the full path.
bool ExecuteOpenDialog(TOpenDialog& dialog);
void TitleChanged(const UnicodeString& title);
// True: the main form's own window carries the program's task bar button; false:
// a window of the application's, titled with its title, carries it and owns the
// main form's window.
void MainFormOnTaskBarChanged(bool onTaskBar);

// The command line, the program's own name first (see ParamStr).
std::vector<UnicodeString> CommandLine();

// Data stored in the program at build time (the form description "TFORM1" ...);
// empty when there is none of that name.
std::string_view FindResourceData(std::string_view name);

}  // namespace vcl_backend
