#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "events.h"
#include "message_flags.h"

enum class TFormBorderStyle { bsSizeable, bsDialog };
enum class TPosition { poDefaultPosOnly, poDesigned };

// Files dropped on a window, as full paths in the order the system gave them;
// what is not a local file comes as the text the drop carried (a URL, say).
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<UnicodeString>& Files)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    CaptionProperty Caption{this};

    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TPosition Position = TPosition::poDefaultPosOnly;
    int ClientWidth = 0, ClientHeight = 0;
    TFont Font;
    int PixelsPerInch = 96;

    // Builds the form from its description (the stored resource named after
    // `className`, upper-cased), then creates its window. Throws Exception with
    // a clear message for anything the description names that does not exist.
    void ReadDescription(const std::string& className);
    // The same from a given text; the window is created too.
    void ReadDescriptionText(std::string_view text, const std::string& className);

    // What the description fills and binds by name: members (see Published
    // below) and the handlers of the form class's table (see PublishHandlers).
    void PublishMember(const std::string& name, std::function<bool(TComponent*)> fill);
    void PublishHandler(const std::string& name, TNotifyEvent handler);
    void PublishHandler(const std::string& name, TDropFilesEvent handler);

    FormPeer* GetFormPeer() const;
    void Show() { SetVisible(true); }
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
    // runs its handler as an event (see DispatchEvent).
    void Shown() noexcept;
    void FilesDropped(const std::vector<UnicodeString>& files) noexcept;

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    bool SetEvent(const std::string& name, TNotifyEvent handler) override;
    void CreatePeer(FormPeer& form) override;

protected:
    // The window's client size and its drop target go with the rest.
    void PushState() override;

private:
    void ApplyProperties(TComponent& component, const DfmObject& obj);
    void CreateNativeWindow();
    TDropFilesEvent onDropFiles_;
    std::map<std::string, std::function<bool(TComponent*)>> members_;
    std::map<std::string, TNotifyEvent> handlers_;
    std::map<std::string, TDropFilesEvent> dropHandlers_;
};

// A member of a form class that the description fills, declared as
//   Published<TEdit> Edit1{this, "Edit1"};
// and used as the pointer it holds (Edit1->Text); null until the description is read.
template <class C>
class Published {
public:
    Published(TForm* form, const char* name) {
        form->PublishMember(name, [this](TComponent* c) { return (component_ = dynamic_cast<C*>(c)) != nullptr; });
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;
    C* operator->() const { return component_; }
    operator C*() const { return component_; }

private:
    C* component_ = nullptr;
};

// A form class's table of handlers, by the names its description gives them:
//   const FormHandlers<TForm1> TForm1::Handlers = {{"OpenClick", &TForm1::OpenClick}, ...};
template <class Form>
struct FormHandler {
    using Click = void (Form::*)(TObject*);
    using Drop = void (Form::*)(TObject*, const std::vector<UnicodeString>&);
    FormHandler(const char* n, Click m) : name(n), click(m) {}
    FormHandler(const char* n, Drop m) : name(n), drop(m) {}
    const char* name;
    Click click = nullptr;
    Drop drop = nullptr;
};
template <class Form>
using FormHandlers = std::vector<FormHandler<Form>>;

template <class Form>
void PublishHandlers(Form& form, const FormHandlers<Form>& handlers) {
    for (const FormHandler<Form>& h : handlers) {
        if (h.click) form.PublishHandler(h.name, TNotifyEvent([&form, m = h.click](TObject* s) { (form.*m)(s); }));
        if (h.drop)
            form.PublishHandler(h.name, TDropFilesEvent([&form, m = h.drop](TObject* s, const auto& files) {
                                    (form.*m)(s, files);
                                }));
    }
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
    void SetMainFormOnTaskBar(const bool& v);
    Property<TApplication, bool, &TApplication::GetMainFormOnTaskBar, &TApplication::SetMainFormOnTaskBar>
        MainFormOnTaskBar{this};

    TForm* MainForm = nullptr;

    // Creates a form owned by the application from its description; the first
    // one created becomes the main form. The form class names its description
    // (ClassName) and its handlers (Handlers).
    template <class T>
    void CreateForm(T** reference) {
        T* form = new T(this);
        *reference = form;
        try {
            PublishHandlers(*form, T::Handlers);
            form->ReadDescription(T::ClassName);
        } catch (...) {
            *reference = nullptr;
            delete form;
            throw;
        }
        if (!MainForm) MainForm = form;
    }

    void Run();
    MessageAnswer MessageBox(const UnicodeString& Text, const UnicodeString& Caption, MessageFlags Flags);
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

// The form a component belongs to: the first form among its owners, itself
// included; null when there is none.
TForm* FormOf(TComponent* component);
