/*
 * Holds the state of a form's controls and mirrors it to native widgets. SetProperty takes the
 * names a class knows and passes the rest to its base, ending in TComponent, which returns false
 * for an unknown one. Text, bounds and visibility may be set before or after CreatePeer: setters
 * forward to the peer if there is one, and attaching a peer pushes what was stored. TEdit differs
 * in that its text lives in the widget while that exists. Parent links are plain pointers,
 * separate from ownership.
 */
#include "controls.h"

#include <algorithm>

#include "backend.h"
#include "events.h"

bool TFont::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Name") Name = DfmString(value, "Font.Name");
    else if (name == "Height") Height = DfmInt(value, "Font.Height");
    // The window takes the desktop's colours: the colour is checked and left.
    else if (name == "Color") DfmIdent(value, "Font.Color");
    // And its character set, with no style: nothing else is kept.
    else if (name == "Charset") {
        if (DfmIdent(value, "Font.Charset") != "DEFAULT_CHARSET") DfmError(value.line, "Font.Charset must be DEFAULT_CHARSET");
    } else if (name == "Style") {
        // Only an empty set passes; a listed style is an error, not ignored.
        if (value.kind != DfmValue::Kind::Set || !value.set.empty()) DfmError(value.line, "Font.Style must be []");
    } else return false;
    return true;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    SetParent(nullptr);
}

// Keeps both sides of the link in step: the child is in the controls_ of its current parent and no
// other. Null just detaches it.
void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent) return;
    if (parent_) std::erase(parent_->controls_, this);
    parent_ = parent;
    if (parent_) parent_->controls_.push_back(this);
}

// The four single setters come through here too, so changing one value sends the peer the whole
// rectangle.
void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (peer_) peer_->SetBounds(left, top, width, height);
}

void TControl::SetVisible(const bool& v) {
    visible_ = v;
    if (peer_) peer_->SetVisible(v);
}

void TControl::SetText(const UnicodeString& text) {
    text_ = text;
    if (peer_) peer_->SetText(text);
}

void TControl::AttachPeer(std::unique_ptr<ControlPeer> peer) {
    peer_ = std::move(peer);
    PushState();
}

// Reads text_ directly, because TEdit::GetText would ask the new widget, which has not been given
// the text yet. Visibility goes last, so the widget has its text and place before it is shown.
void TControl::PushState() {
    peer_->SetText(text_);
    peer_->SetBounds(left_, top_, width_, height_);
    peer_->SetVisible(visible_);
}

void TControl::DestroyPeer() { peer_.reset(); }

bool TControl::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Left") SetLeft(DfmInt(value, name));
    else if (name == "Top") SetTop(DfmInt(value, name));
    else if (name == "Width") SetWidth(DfmInt(value, name));
    else if (name == "Height") SetHeight(DfmInt(value, name));
    else return TComponent::SetProperty(name, value);
    return true;
}

TWinControl::~TWinControl() {
    // Loops over a copy, since SetParent erases the child from controls_. Children outliving this
    // control are left with a null parent, not a dangling one.
    for (TControl* child : std::vector<TControl*>(controls_)) child->SetParent(nullptr);
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->GetVisible()) list.push_back(w);
    // Stable, so equal orders keep the order in which the controls were added. Orders 2, -1, 0
    // come out as -1, 0, 2: a control whose order was never set goes first.
    std::stable_sort(list.begin(), list.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->GetTabOrder() < b->GetTabOrder(); });
    return list;
}

bool TWinControl::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "TabOrder") SetTabOrder(DfmInt(value, name));
    else return TControl::SetProperty(name, value);
    return true;
}

bool TLabel::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Caption") SetCaption(DfmString(value, name));
    else if (name == "FocusControl") {
        const std::string& target = DfmIdent(value, name);
        TComponent* owner = GetOwner();
        // Resolved at once, so the target must already exist under this owner and have its Name. A
        // missing owner, an unknown name and a component that is not a TWinControl all give null
        // and end in the error below.
        auto* control = owner ? dynamic_cast<TWinControl*>(owner->FindComponent(FromUtf8(target))) : nullptr;
        if (!control) DfmError(value.line, "FocusControl names no control: " + target);
        FocusControl = control;
    } else return TControl::SetProperty(name, value);
    return true;
}

void TLabel::CreatePeer(FormPeer& form) { AttachPeer(vcl_backend::CreateLabelPeer(*this, form)); }

UnicodeString TEdit::GetText() const { return peer_ ? peer_->GetText() : text_; }

void TEdit::SetText(const UnicodeString& text) {
    // text_ goes stale while the widget exists; DestroyPeer brings it up to date.
    if (peer_) peer_->SetText(text);
    else text_ = text;
}

bool TEdit::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Text") SetText(DfmString(value, name));
    else return TWinControl::SetProperty(name, value);
    return true;
}

void TEdit::CreatePeer(FormPeer& form) { AttachPeer(vcl_backend::CreateEditPeer(*this, form)); }

// The box's text comes back here, as the user left it.
void TEdit::DestroyPeer() {
    // Must come before the base call, which deletes the widget and the user's edits with it.
    if (peer_) text_ = peer_->GetText();
    TWinControl::DestroyPeer();
}

// Does nothing without a handler. An exception escaping from here would end the program, because
// the method is noexcept.
void TButton::Click() noexcept {
    if (OnClick) DispatchEvent([this] { OnClick(this); });
}

bool TButton::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Caption") SetCaption(DfmString(value, name));
    else return TWinControl::SetProperty(name, value);
    return true;
}

bool TButton::SetEvent(const std::string& name, TNotifyEvent handler) {
    if (name != "OnClick") return false;
    OnClick = std::move(handler);
    return true;
}

void TButton::CreatePeer(FormPeer& form) { AttachPeer(vcl_backend::CreateButtonPeer(*this, form)); }

bool TImage::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "AutoSize") AutoSize = DfmBool(value, name);
    else if (name == "Picture.Data") {
        // The graphic's class name, length-prefixed, then the graphic's own bytes.
        static constexpr std::string_view gif = "TGIFImage";
        const std::vector<std::uint8_t>& stored = value.binary;
        // The first byte is the name's length. For "TGIFImage" it is 9, so at least 10 bytes are
        // needed: the length byte and the name. The picture then starts at offset 10.
        if (value.kind != DfmValue::Kind::Binary || stored.empty() || stored[0] + 1u > stored.size())
            DfmError(value.line, "Picture.Data is not a stored picture");
        const std::string graphicClass(stored.begin() + 1, stored.begin() + 1 + stored[0]);
        if (graphicClass != gif) DfmError(value.line, "unsupported picture class " + graphicClass);
        Picture.Data.assign(stored.begin() + 1 + stored[0], stored.end());
    } else return TControl::SetProperty(name, value);
    return true;
}

void TImage::CreatePeer(FormPeer& form) { AttachPeer(vcl_backend::CreateImagePeer(*this, form)); }

bool TOpenDialog::Execute() { return vcl_backend::ExecuteOpenDialog(*this); }
