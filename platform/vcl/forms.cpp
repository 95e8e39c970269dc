/*
 * Builds a form from its description, gives it a window through the backend, and holds the
 * application object that runs the main form and reports failures. ReadDescriptionText sets the
 * form's own properties, makes each child and hands it to the member published under its name, and
 * creates the native window last. Members and handlers must therefore be published before the
 * description is read. OnShow and OnDropFiles run through DispatchEvent, and what escapes them
 * comes back to TApplication::HandleException by the reporter its constructor sets.
 */
#include "forms.h"

#include <cctype>
#include <new>

#include "backend.h"
#include "message_box.h"

namespace {

using Factory = TComponent* (*)(TComponent* owner);
template <class T>
TComponent* Make(TComponent* owner) { return new T(owner); }

// The classes a form description may name.
const std::map<std::string, Factory>& ComponentClasses() {
    // Names match exactly, case included. A class has to be listed here before a description can
    // use it, and its constructor must take the owner.
    static const std::map<std::string, Factory> classes = {
        {"TLabel", &Make<TLabel>}, {"TEdit", &Make<TEdit>},   {"TButton", &Make<TButton>},
        {"TImage", &Make<TImage>}, {"TOpenDialog", &Make<TOpenDialog>}};
    return classes;
}

std::string Describe(const DfmObject& obj) { return obj.name + " (" + obj.className + ")"; }

}  // namespace

// A name counts as an event when a capital follows "On": OnClick is looked up among the handlers,
// while Online would go to SetProperty. SetProperty and SetEvent answer false for a name they do
// not know, which becomes an error with the line of the property.
void TForm::ApplyProperties(TComponent& component, const DfmObject& obj) {
    for (const DfmProperty& p : obj.properties) {
        const bool isEvent = p.name.size() > 2 && p.name.starts_with("On") && std::isupper(p.name[2]);
        if (!isEvent) {
            if (!component.SetProperty(p.name, p.value))
                DfmError(p.value.line, "unknown property " + p.name + " of " + Describe(obj));
            continue;
        }
        if (p.value.kind != DfmValue::Kind::Identifier)
            DfmError(p.value.line, p.name + " of " + Describe(obj) + " needs a handler name");
        // The two kinds of handler live in separate tables. A name found in both is taken as a
        // TNotifyEvent.
        auto handler = handlers_.find(p.value.identifier);
        auto dropHandler = dropHandlers_.find(p.value.identifier);
        bool bound = false;
        if (handler != handlers_.end()) {
            bound = component.SetEvent(p.name, handler->second);
        } else if (dropHandler != dropHandlers_.end()) {
            // Only a form takes files, and only through this event.
            bound = &component == this && p.name == "OnDropFiles";
            if (bound) OnDropFiles = dropHandler->second;
        } else {
            DfmError(p.value.line, "unknown handler " + p.value.identifier + " for " + p.name + " of " + Describe(obj));
        }
        if (!bound) DfmError(p.value.line, "unknown event " + p.name + " of " + Describe(obj));
    }
}

// A form is hidden until it is shown.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) { visible_ = false; }

TForm::~TForm() {
    // Child widgets go before the window that holds them.
    for (TControl* c : Controls()) c->DestroyPeer();
    DestroyPeer();
}

void TForm::PublishMember(const std::string& name, std::function<bool(TComponent*)> fill) {
    // Publishing a name again replaces the earlier entry.
    members_[name] = std::move(fill);
}
void TForm::PublishHandler(const std::string& name, TNotifyEvent handler) { handlers_[name] = std::move(handler); }
void TForm::PublishHandler(const std::string& name, TDropFilesEvent handler) {
    dropHandlers_[name] = std::move(handler);
}

// TForm1 is looked up as TFORM1, but the name goes on unchanged, since the description's class is
// compared with case.
void TForm::ReadDescription(const std::string& className) {
    std::string resource = className;
    for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view text = vcl_backend::FindResourceData(resource);
    if (text.empty()) throw Exception(FromUtf8("the program holds no form description for " + className));
    ReadDescriptionText(text, className);
}

void TForm::ReadDescriptionText(std::string_view text, const std::string& className) {
    const DfmObject root = ParseDfm(text);
    if (root.className != className)
        DfmError(root.line, "the description is of " + root.className + ", not " + className);
    Name = FromUtf8(root.name);
    ApplyProperties(*this, root);

    std::map<std::string, bool> filled;
    // Starts with one false entry for each published member. It serves twice: to refuse a second
    // component of the same name, and after the loop to find members left without one.
    for (const auto& [member, fill] : members_) filled[member] = false;
    for (const DfmObject& child : root.children) {
        auto factory = ComponentClasses().find(child.className);
        if (factory == ComponentClasses().end())
            DfmError(child.line, "unknown class " + child.className + " of " + child.name);
        if (!child.children.empty()) DfmError(child.line, Describe(child) + " cannot hold other components");
        auto member = members_.find(child.name);
        if (member == members_.end())
            DfmError(child.line, "the form declares no member " + child.name);
        if (filled[child.name]) DfmError(child.line, "a second component named " + child.name);

        TComponent* component = factory->second(this);
        component->Name = FromUtf8(child.name);
        // A component that is not a TControl has no place in the window and gets no parent.
        if (auto* control = dynamic_cast<TControl*>(component)) control->SetParent(this);
        ApplyProperties(*component, child);
        // The fill function casts to the member's class and answers false when the cast gives
        // null, so the description and the C++ declaration must agree on the class.
        if (!member->second(component))
            DfmError(child.line, "member " + child.name + " is not of class " + child.className);
        filled[child.name] = true;
    }
    // A member without a component would stay null and fail at its first use, so it is refused
    // now.
    for (const auto& [member, done] : filled)
        if (!done) DfmError(root.line, "no component for the member " + member);
    // Comes last, when all properties are set and the children are known to Controls().
    CreateNativeWindow();
}

// The window comes first because each control's peer is created inside it; ChildrenCreated then
// tells the backend that the set is complete.
void TForm::CreateNativeWindow() {
    AttachPeer(vcl_backend::CreateFormPeer(*this));
    FormPeer& form = *GetFormPeer();
    for (TControl* c : Controls()) c->CreatePeer(form);
    form.ChildrenCreated();
}

// Null until CreateNativeWindow has run. The cast holds because the peer attached there comes from
// CreateFormPeer.
FormPeer* TForm::GetFormPeer() const { return static_cast<FormPeer*>(peer_.get()); }

// Needs an attached peer, as it makes no test for null. Visibility goes last, so the window has
// its text, size and drop setting before it appears.
void TForm::PushState() {
    FormPeer& peer = *GetFormPeer();
    peer.SetText(text_);
    peer.SetBounds(GetLeft(), GetTop(), ClientWidth, ClientHeight);
    peer.SetAcceptFiles(AcceptsFiles());
    peer.SetVisible(visible_);
}

// A form is a window of its own, so the form passed in is not used.
void TForm::CreatePeer(FormPeer&) { CreateNativeWindow(); }

bool TForm::SetEvent(const std::string& name, TNotifyEvent handler) {
    if (name != "OnShow") return TWinControl::SetEvent(name, std::move(handler));
    OnShow = std::move(handler);
    return true;
}

void TForm::SetOnDropFiles(const TDropFilesEvent& handler) {
    // Stored first, because AcceptsFiles reads it. Before the window exists nothing more is done,
    // and PushState passes the setting on later; an empty handler turns dropping off.
    onDropFiles_ = handler;
    if (FormPeer* p = GetFormPeer()) p->SetAcceptFiles(AcceptsFiles());
}

void TForm::Shown() noexcept {
    if (OnShow) DispatchEvent([this] { OnShow(this); });
}

// Capturing `files` by reference works because DispatchEvent runs the function before it returns.
void TForm::FilesDropped(const std::vector<UnicodeString>& files) noexcept {
    if (onDropFiles_ && !files.empty()) DispatchEvent([this, &files] { onDropFiles_(this, files); });
}

// A Font property is passed on without its first five characters, so Font.Name reaches the font as
// Name. ClientWidth and ClientHeight are plain fields: the window gets them in PushState, not on
// assignment.
bool TForm::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Caption") SetCaption(DfmString(value, name));
    else if (name == "ClientWidth") ClientWidth = DfmInt(value, name);
    else if (name == "ClientHeight") ClientHeight = DfmInt(value, name);
    else if (name == "PixelsPerInch") PixelsPerInch = DfmInt(value, name);
    // The designer's own notes, and a colour the window takes from the desktop:
    // checked, and not kept.
    else if (name == "Color") DfmIdent(value, name);
    else if (name == "TextHeight") DfmInt(value, name);
    else if (name == "OldCreateOrder") DfmBool(value, name);
    else if (name.starts_with("Font.")) return Font.SetProperty(name.substr(5), value);
    // A fixed dialog at its designed place is the one window this layer makes.
    else if (name == "BorderStyle") {
        if (DfmIdent(value, name) != "bsDialog") DfmError(value.line, "unknown BorderStyle " + value.identifier);
        BorderStyle = TFormBorderStyle::bsDialog;
    } else if (name == "Position") {
        if (DfmIdent(value, name) != "poDesigned") DfmError(value.line, "unknown Position " + value.identifier);
        Position = TPosition::poDesigned;
    } else return TWinControl::SetProperty(name, value);
    return true;
}

TApplication::TApplication() : TComponent(nullptr) {
    SetEventFailureReporter([this](std::exception_ptr failure) { HandleException(failure); });
}
// The reporter holds a pointer to this object, so it must go first; later failures are written to
// stderr.
TApplication::~TApplication() { SetEventFailureReporter(nullptr); }

void TApplication::Initialize() { vcl_backend::Initialize(); }

void TApplication::SetTitle(const UnicodeString& title) {
    title_ = title;
    vcl_backend::TitleChanged(title);
}

void TApplication::Run() {
    // Without a main form there is no loop to run, and Run returns at once.
    if (MainForm) vcl_backend::Run(*MainForm);
}

MessageAnswer TApplication::MessageBox(const UnicodeString& Text, const UnicodeString& Caption, MessageFlags Flags) {
    // MainForm may be null here, since CreateForm sets it only after the description has been
    // read.
    return vcl_backend::ShowMessageBox(MainForm, Text, Caption, Flags);
}

void TApplication::ShowException(const Exception* E) {
    MessageBox(E ? E->Message : UnicodeString(), title_, MB_OK | MB_ICONERROR);
}

// Rethrows the failure to sort it by type, so the pointer must not be null. Exception and
// bad_alloc have to stand before std::exception, their base, or it would catch them. If the
// message box itself throws, DispatchEvent catches that and writes to stderr.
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
// The address is a constant, so the pointer is set before constructors of globals run, though the
// object itself is built in its turn.
TApplication* Application = &theApplication;

void ShowMessage(const UnicodeString& Msg) { Application->MessageBox(Msg, Application->Title, MB_OK); }

// For a button made from a description the first step finds no form and the second finds its
// owner. A null component gives null.
TForm* FormOf(TComponent* component) {
    for (TComponent* c = component; c; c = c->GetOwner())
        if (auto* form = dynamic_cast<TForm*>(c)) return form;
    return nullptr;
}
