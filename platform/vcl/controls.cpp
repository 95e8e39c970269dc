#include "controls.h"

#include <algorithm>

#include "backend.h"
#include "forms.h"

bool TFont::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Name") Name = DfmString(value, "Font.Name");
    else if (name == "Height") Height = DfmInt(value, "Font.Height");
    else if (name == "Size") Height = -(DfmInt(value, "Font.Size") * 96 + 36) / 72;
    else if (name == "Color") Color = DfmIdent(value, "Font.Color");
    else if (name == "Charset") {
        if (value.kind == DfmValue::Kind::Integer) Charset = DfmInt(value, "Font.Charset");
        else if (DfmIdent(value, "Font.Charset") == "DEFAULT_CHARSET") Charset = 1;
        else if (value.identifier == "ANSI_CHARSET") Charset = 0;
        else return false;
    } else if (name == "Style") {
        if (value.kind != DfmValue::Kind::Set) return false;
        static const std::pair<const char*, TFontStyle> styles[] = {
            {"fsBold", TFontStyle::fsBold}, {"fsItalic", TFontStyle::fsItalic},
            {"fsUnderline", TFontStyle::fsUnderline}, {"fsStrikeOut", TFontStyle::fsStrikeOut}};
        Style.clear();
        for (const auto& member : value.set) {
            auto it = std::find_if(std::begin(styles), std::end(styles), [&](auto& s) { return member == s.first; });
            if (it == std::end(styles)) return false;
            Style.push_back(it->second);
        }
    } else return false;
    return true;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent) return;
    if (parent_) std::erase(parent_->controls_, this);
    parent_ = parent;
    if (parent_) parent_->controls_.push_back(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (peer_) peer_->BoundsChanged();
}

void TControl::SetVisible(const bool& v) {
    visible_ = v;
    if (peer_) peer_->VisibleChanged();
}

void TControl::SetText(const UnicodeString& text) {
    text_ = text;
    if (peer_) peer_->TextChanged();
}

void TControl::DestroyPeer() { peer_.reset(); }

bool TControl::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Left") SetLeft(DfmInt(value, name));
    else if (name == "Top") SetTop(DfmInt(value, name));
    else if (name == "Width") SetWidth(DfmInt(value, name));
    else if (name == "Height") SetHeight(DfmInt(value, name));
    else if (name == "Visible") SetVisible(DfmBool(value, name));
    else return TComponent::SetProperty(name, value);
    return true;
}

TWinControl::~TWinControl() {
    for (TControl* child : std::vector<TControl*>(controls_)) child->SetParent(nullptr);
}

void TWinControl::SetFocus() {
    if (peer_) peer_->Focus();
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabStop && w->GetVisible()) list.push_back(w);
    std::stable_sort(list.begin(), list.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->GetTabOrder() < b->GetTabOrder(); });
    return list;
}

bool TWinControl::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "TabOrder") SetTabOrder(DfmInt(value, name));
    else if (name == "TabStop") TabStop = DfmBool(value, name);
    else return TControl::SetProperty(name, value);
    return true;
}

bool TLabel::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Caption") SetCaption(DfmString(value, name));
    else if (name == "AutoSize") AutoSize = DfmBool(value, name);
    else if (name == "FocusControl") {
        const std::string& target = DfmIdent(value, name);
        TComponent* owner = GetOwner();
        auto* control = owner ? dynamic_cast<TWinControl*>(owner->FindComponent(FromUtf8(target))) : nullptr;
        if (!control)
            throw Exception(FromUtf8("form description, line " + std::to_string(value.line) +
                                     ": FocusControl names no control: " + target));
        FocusControl = control;
    } else return TControl::SetProperty(name, value);
    return true;
}

void TLabel::CreatePeer(FormPeer& form) { peer_ = vcl_backend::CreateLabelPeer(*this, form); }

UnicodeString TEdit::GetText() const {
    UnicodeString shown;
    if (peer_ && peer_->ReadText(shown)) return shown;
    return text_;
}

bool TEdit::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Text") SetText(DfmString(value, name));
    else return TWinControl::SetProperty(name, value);
    return true;
}

void TEdit::CreatePeer(FormPeer& form) { peer_ = vcl_backend::CreateEditPeer(*this, form); }

void TButton::Click() {
    if (OnClick) DispatchEvent([this] { OnClick(this); });
}

bool TButton::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "Caption") SetCaption(DfmString(value, name));
    else if (name == "Default") Default = DfmBool(value, name);
    else if (name == "Cancel") Cancel = DfmBool(value, name);
    else return TWinControl::SetProperty(name, value);
    return true;
}

bool TButton::SetEvent(const std::string& name, TNotifyEvent handler) {
    if (name != "OnClick") return false;
    OnClick = std::move(handler);
    return true;
}

void TButton::CreatePeer(FormPeer& form) { peer_ = vcl_backend::CreateButtonPeer(*this, form); }

bool TImage::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "AutoSize") AutoSize = DfmBool(value, name);
    else if (name == "Picture.Data") {
        // The graphic's class name, length-prefixed, then the graphic's own bytes.
        if (value.kind != DfmValue::Kind::Binary || value.binary.empty() ||
            value.binary[0] + 1u > value.binary.size())
            throw Exception(FromUtf8("form description, line " + std::to_string(value.line) +
                                     ": Picture.Data is not a stored picture"));
        const std::size_t nameLength = value.binary[0];
        Picture.GraphicClass.assign(value.binary.begin() + 1, value.binary.begin() + 1 + nameLength);
        Picture.Data.assign(value.binary.begin() + 1 + nameLength, value.binary.end());
        if (Picture.GraphicClass != "TGIFImage")
            throw Exception(FromUtf8("form description, line " + std::to_string(value.line) +
                                     ": unsupported picture class " + Picture.GraphicClass));
    } else return TControl::SetProperty(name, value);
    return true;
}

void TImage::CreatePeer(FormPeer& form) { peer_ = vcl_backend::CreateImagePeer(*this, form); }

bool TOpenDialog::Execute() {
    return vcl_backend::ExecuteOpenDialog(Application ? Application->MainForm : nullptr, *this);
}

bool TOpenDialog::SetProperty(const std::string& name, const DfmValue& value) {
    if (name == "FileName") fileName_ = DfmString(value, name);
    else if (name == "Filter") Filter = DfmString(value, name);
    else if (name == "Title") Title = DfmString(value, name);
    else if (name == "InitialDir") InitialDir = DfmString(value, name);
    else if (name == "DefaultExt") DefaultExt = DfmString(value, name);
    else return TComponent::SetProperty(name, value);
    return true;
}
