#include "forms.h"

#include <cctype>
#include <new>

#include "backend.h"

namespace {

[[noreturn]] void DescriptionError(int line, const std::string& what) {
    throw Exception(FromUtf8("form description, line " + std::to_string(line) + ": " + what));
}

using Factory = TComponent* (*)(TComponent* owner);
template <class T>
TComponent* Make(TComponent* owner) { return new T(owner); }

// The classes a form description may name.
const std::map<std::string, Factory>& ComponentClasses() {
    static const std::map<std::string, Factory> classes = {
        {"TLabel", &Make<TLabel>}, {"TEdit", &Make<TEdit>},   {"TButton", &Make<TButton>},
        {"TImage", &Make<TImage>}, {"TOpenDialog", &Make<TOpenDialog>}};
    return classes;
}

std::string Describe(const DfmObject& obj) { return obj.name + " (" + obj.className + ")"; }

void ApplyProperties(TComponent& component, const DfmObject& obj, const FormBindings& bindings) {
    for (const DfmProperty& p : obj.properties) {
        const bool isEvent = p.name.size() > 2 && p.name.starts_with("On") && std::isupper(p.name[2]);
        if (isEvent) {
            if (p.value.kind != DfmValue::Kind::Identifier)
                DescriptionError(p.value.line, p.name + " of " + Describe(obj) + " needs a handler name");
            auto handler = bindings.handlers.find(p.value.identifier);
            auto dropHandler = bindings.dropHandlers.find(p.value.identifier);
            bool bound = false;
            if (handler != bindings.handlers.end()) {
                bound = component.SetEvent(p.name, handler->second);
            } else if (dropHandler != bindings.dropHandlers.end()) {
                // Only a form takes files, and only through this event.
                auto* form = dynamic_cast<TForm*>(&component);
                bound = form && p.name == "OnDropFiles";
                if (bound) form->OnDropFiles = dropHandler->second;
            } else {
                DescriptionError(p.value.line, "unknown handler " + p.value.identifier + " for " + p.name + " of " +
                                                   Describe(obj));
            }
            if (!bound) DescriptionError(p.value.line, "unknown event " + p.name + " of " + Describe(obj));
        } else if (!component.SetProperty(p.name, p.value)) {
            DescriptionError(p.value.line, "unknown property " + p.name + " of " + Describe(obj));
        }
    }
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {}

TForm::~TForm() {
    // Child widgets go before the window that holds them.
    for (TControl* c : Controls()) c->DestroyPeer();
    DestroyPeer();
}

void TForm::ReadDescription(const std::string& className, const FormBindings& bindings) {
    std::string resource = className;
    for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view text = vcl_backend::FindResourceData(resource);
    if (text.empty()) throw Exception(FromUtf8("the program holds no form description for " + className));
    ReadDescriptionText(text, className, bindings);
}

void TForm::ReadDescriptionText(std::string_view text, const std::string& className, const FormBindings& bindings) {
    const DfmObject root = ParseDfm(text);
    if (root.className != className)
        DescriptionError(root.line, "the description is of " + root.className + ", not " + className);
    Name = FromUtf8(root.name);
    ApplyProperties(*this, root, bindings);

    std::map<std::string, bool> filled;
    for (const auto& [member, bind] : bindings.members) filled[member] = false;
    for (const DfmObject& child : root.children) {
        auto factory = ComponentClasses().find(child.className);
        if (factory == ComponentClasses().end())
            DescriptionError(child.line, "unknown class " + child.className + " of " + child.name);
        if (!child.children.empty()) DescriptionError(child.line, Describe(child) + " cannot hold other components");
        auto member = bindings.members.find(child.name);
        if (member == bindings.members.end())
            DescriptionError(child.line, "the form declares no member " + child.name);
        if (filled[child.name]) DescriptionError(child.line, "a second component named " + child.name);

        TComponent* component = factory->second(this);
        component->Name = FromUtf8(child.name);
        if (auto* control = dynamic_cast<TControl*>(component)) control->SetParent(this);
        ApplyProperties(*component, child, bindings);
        if (!member->second(component))
            DescriptionError(child.line, "member " + child.name + " is not of class " + child.className);
        filled[child.name] = true;
    }
    for (const auto& [member, done] : filled)
        if (!done) DescriptionError(root.line, "no component for the member " + member);
    CreateNativeWindow();
}

void TForm::CreateNativeWindow() {
    peer_ = vcl_backend::CreateFormPeer(*this);
    FormPeer& form = *GetFormPeer();
    for (TControl* c : Controls()) c->CreatePeer(form);
    form.ChildrenCreated();
}

FormPeer* TForm::GetFormPeer() const { return static_cast<FormPeer*>(peer_.get()); }

void TForm::Show() {
    if (FormPeer* p = GetFormPeer()) p->Show();
}

void TForm::CreatePeer(FormPeer&) { CreateNativeWindow(); }

bool TForm::SetEvent(const std::string& name, TNotifyEvent handler) {
    if (name != "OnShow") return TWinControl::SetEvent(name, std::move(handler));
    OnShow = std::move(handler);
    return true;
}

void TForm::SetOnDropFiles(const TDropFilesEvent& handler) {
    onDropFiles_ = handler;
    if (FormPeer* p = GetFormPeer()) p->AcceptFilesChanged();
}

void TForm::Shown() {
    if (OnShow) DispatchEvent([this] { OnShow(this); });
}

void TForm::FilesDropped(const std::vector<UnicodeString>& files) {
    if (onDropFiles_ && !files.empty()) DispatchEvent([this, &files] { onDropFiles_(this, files); });
}

bool TForm::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Caption") SetCaption(DfmString(value, name));
    else if (name == "ClientWidth") ClientWidth = DfmInt(value, name);
    else if (name == "ClientHeight") ClientHeight = DfmInt(value, name);
    else if (name == "Color") Color = value.kind == DfmValue::Kind::Integer ? std::to_string(value.integer)
                                                                            : DfmIdent(value, name);
    else if (name == "PixelsPerInch") PixelsPerInch = DfmInt(value, name);
    else if (name == "TextHeight") TextHeight = DfmInt(value, name);
    else if (name == "OldCreateOrder") DfmBool(value, name);
    else if (name.starts_with("Font.")) return Font.SetProperty(name.substr(5), value);
    else if (name == "BorderStyle") {
        static const std::map<std::string, TFormBorderStyle> styles = {
            {"bsNone", TFormBorderStyle::bsNone},         {"bsSingle", TFormBorderStyle::bsSingle},
            {"bsSizeable", TFormBorderStyle::bsSizeable}, {"bsDialog", TFormBorderStyle::bsDialog},
            {"bsToolWindow", TFormBorderStyle::bsToolWindow}, {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}};
        auto it = styles.find(DfmIdent(value, name));
        if (it == styles.end()) DescriptionError(value.line, "unknown BorderStyle " + value.identifier);
        BorderStyle = it->second;
    } else if (name == "Position") {
        static const std::map<std::string, TPosition> positions = {
            {"poDesigned", TPosition::poDesigned},       {"poDefault", TPosition::poDefault},
            {"poDefaultPosOnly", TPosition::poDefaultPosOnly}, {"poDefaultSizeOnly", TPosition::poDefaultSizeOnly},
            {"poScreenCenter", TPosition::poScreenCenter}, {"poDesktopCenter", TPosition::poDesktopCenter},
            {"poMainFormCenter", TPosition::poMainFormCenter}, {"poOwnerFormCenter", TPosition::poOwnerFormCenter}};
        auto it = positions.find(DfmIdent(value, name));
        if (it == positions.end()) DescriptionError(value.line, "unknown Position " + value.identifier);
        Position = it->second;
    } else return TWinControl::SetProperty(name, value);
    return true;
}

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() { vcl_backend::Initialize(); }

void TApplication::SetTitle(const UnicodeString& title) {
    title_ = title;
    vcl_backend::TitleChanged(title);
}

void TApplication::Run() {
    if (MainForm) vcl_backend::Run(*MainForm);
}

int TApplication::MessageBox(const UnicodeString& Text, const UnicodeString& Caption, int Flags) {
    return vcl_backend::ShowMessageBox(MainForm, Text, Caption, Flags);
}

void TApplication::ShowException(const Exception* E) {
    MessageBox(E ? E->Message : UnicodeString(), title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        ShowException(&e);
    } catch (const std::bad_alloc&) {
        const Exception e(u"Out of memory");
        ShowException(&e);
    } catch (const std::exception& e) {
        const Exception wrapped(FromUtf8(e.what()));
        ShowException(&wrapped);
    } catch (...) {
        const Exception unknown(u"");
        ShowException(&unknown);
    }
}

namespace {
TApplication theApplication;
}
TApplication* Application = &theApplication;

void ShowMessage(const UnicodeString& Msg) { Application->MessageBox(Msg, Application->Title, MB_OK); }

void DispatchEvent(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}
