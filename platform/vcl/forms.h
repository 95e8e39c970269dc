#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "message_box.h"

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                       poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

// Files dropped on a window, as full paths in the order the system gave them;
// what is not a local file comes as the text the drop carried (a URL, say).
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<UnicodeString>& Files)>;

// What a form class publishes to its description: members filled by component
// name and handlers bound by method name. C++ has no run-time type data for
// this, so each form class lists them (see FormClass below).
struct FormBindings {
    std::map<std::string, std::function<bool(TComponent*)>> members;  // false: wrong class
    std::map<std::string, TNotifyEvent> handlers;
    std::map<std::string, TDropFilesEvent> dropHandlers = {};  // OnDropFiles handlers
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    void SetCaption(const UnicodeString& text) { SetText(text); }
    UnicodeString GetCaption() const { return text_; }
    Property<TForm, UnicodeString, &TForm::GetCaption, &TForm::SetCaption> Caption{this};

    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TPosition Position = TPosition::poDefaultPosOnly;
    int ClientWidth = 0, ClientHeight = 0;
    std::string Color = "clBtnFace";
    TFont Font;
    int PixelsPerInch = 96, TextHeight = 13;

    // Builds the form from its description (the stored resource named after
    // `className`, upper-cased), then creates its window. Throws Exception with
    // a clear message for anything the description names that does not exist.
    void ReadDescription(const std::string& className, const FormBindings& bindings);
    // The same from a given text; the window is created too.
    void ReadDescriptionText(std::string_view text, const std::string& className, const FormBindings& bindings);

    FormPeer* GetFormPeer() const;
    void Show();
    // The window was closed by the user or the program.
    bool Closed = false;

    // Runs once the window has appeared on the screen and the event loop runs,
    // each time the form is shown; a message it shows comes over the window.
    TNotifyEvent OnShow;
    // Set: the window takes files dropped on it (from a file manager).
    TDropFilesEvent GetOnDropFiles() const { return onDropFiles_; }
    void SetOnDropFiles(const TDropFilesEvent& handler);
    Property<TForm, TDropFilesEvent, &TForm::GetOnDropFiles, &TForm::SetOnDropFiles> OnDropFiles{this};
    bool AcceptsFiles() const { return static_cast<bool>(onDropFiles_); }

    // For the backend: the window has appeared; files were dropped on it. Each
    // runs its handler as an event, so a failure is reported and the loop goes on.
    void Shown();
    void FilesDropped(const std::vector<UnicodeString>& files);

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    bool SetEvent(const std::string& name, TNotifyEvent handler) override;
    void CreatePeer(FormPeer& form) override;

private:
    void CreateNativeWindow();
    TDropFilesEvent onDropFiles_;
};

// Form classes declare `static FormBindings Published(T& form);` listing their
// members and handlers with these helpers.
template <class Form, class C>
std::pair<std::string, std::function<bool(TComponent*)>> PublishedMember(Form& form, const char* name, C* Form::*field) {
    return {name, [&form, field](TComponent* c) {
                auto* typed = dynamic_cast<C*>(c);
                if (!typed) return false;
                form.*field = typed;
                return true;
            }};
}
template <class Form>
std::pair<std::string, TNotifyEvent> PublishedHandler(Form& form, const char* name, void (Form::*method)(TObject*)) {
    return {name, [&form, method](TObject* sender) { (form.*method)(sender); }};
}
template <class Form>
std::pair<std::string, TDropFilesEvent> PublishedHandler(
    Form& form, const char* name, void (Form::*method)(TObject*, const std::vector<UnicodeString>&)) {
    return {name, [&form, method](TObject* sender, const std::vector<UnicodeString>& files) {
                (form.*method)(sender, files);
            }};
}

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    UnicodeString GetTitle() const { return title_; }
    void SetTitle(const UnicodeString& title);
    Property<TApplication, UnicodeString, &TApplication::GetTitle, &TApplication::SetTitle> Title{this};
    bool GetMainFormOnTaskBar() const { return mainFormOnTaskBar_; }
    void SetMainFormOnTaskBar(const bool& v) { mainFormOnTaskBar_ = v; }
    Property<TApplication, bool, &TApplication::GetMainFormOnTaskBar, &TApplication::SetMainFormOnTaskBar>
        MainFormOnTaskBar{this};

    TForm* MainForm = nullptr;

    // Creates a form owned by the application from its description; the first
    // one created becomes the main form.
    template <class T>
    void CreateForm(T** reference) {
        T* form = new T(this);
        *reference = form;
        try {
            form->ReadDescription(T::ClassName, T::Published(*form));
        } catch (...) {
            *reference = nullptr;
            delete form;
            throw;
        }
        if (!MainForm) MainForm = form;
    }

    void Run();
    int MessageBox(const UnicodeString& Text, const UnicodeString& Caption, int Flags);
    void ShowException(const Exception* E);
    // Reports a failure that escaped an event handler; the event loop goes on.
    void HandleException(std::exception_ptr failure);

private:
    UnicodeString title_;
    bool mainFormOnTaskBar_ = false;
};

extern TApplication* Application;

// A modal message with an OK button, captioned with the application's title.
void ShowMessage(const UnicodeString& Msg);
// Runs fn as an event handler: a failure that escapes it goes to Application.
void DispatchEvent(const std::function<void()>& fn);
