// Labels, boxes and buttons in the window's client area.
#include "internal.h"

namespace web_backend {

ElementPeer::ElementPeer(WebFormPeer& form, int kind, void* control, bool fixedSize)
    : element_(sorvanta_control_create(form.Element(), kind, control)), fixedSize_(fixedSize) {}

// Copying is deleted, so one peer holds the element's number and gives the element back once.
ElementPeer::~ElementPeer() { sorvanta_control_destroy(element_); }

void ElementPeer::SetBounds(int left, int top, int width, int height) {
    // An AutoSize label designed 80 by 13 sends -1 and -1: only its place reaches the page.
    sorvanta_control_bounds(element_, left, top, fixedSize_ ? width : -1, fixedSize_ ? height : -1);
}

void ElementPeer::SetText(const UnicodeString& text) { sorvanta_control_text(element_, text.c_str()); }

void ElementPeer::SetVisible(bool visible) { sorvanta_control_visible(element_, visible ? 1 : 0); }

int ElementOf(const TControl* control) {
    // A null control, one with no peer and a peer of another class all end as 0, which
    // ChildrenCreated takes as nothing to order or link.
    auto* peer = control ? dynamic_cast<ElementPeer*>(control->Peer()) : nullptr;
    return peer ? peer->Element() : 0;
}

namespace {

class EditPeer : public ElementPeer {
public:
    EditPeer(TEdit& edit, WebFormPeer& form) : ElementPeer(form, SorvantaKindEdit, &edit, true) {}
    // What the box holds now, the user's typing included; lone surrogates and all.
    UnicodeString GetText() const override {
        // Neither call waits for the user, so no typing can come between the length and the copy.
        return PageText([this] { return sorvanta_edit_text_length(element_); },
                        [this](char16_t* b, int n) { sorvanta_edit_text_copy(element_, b, n); });
    }
};

}  // namespace

}  // namespace web_backend

// A click of the user's, from the page.
extern "C" void sorvanta_button_clicked(void* button) { static_cast<TButton*>(button)->Click(); }

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form) {
    // AutoSize is read once, here; fixedSize_ keeps the answer for each later SetBounds.
    return std::make_unique<web_backend::ElementPeer>(web_backend::AsWebPeer(form), SorvantaKindLabel, &label,
                                                      !label.AutoSize);
}
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit& edit, FormPeer& form) {
    return std::make_unique<web_backend::EditPeer>(edit, web_backend::AsWebPeer(form));
}
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form) {
    // The address goes out as a TButton pointer, because sorvanta_button_clicked casts the bare
    // pointer it gets back straight to TButton.
    return std::make_unique<web_backend::ElementPeer>(web_backend::AsWebPeer(form), SorvantaKindButton, &button,
                                                      true);
}

}  // namespace vcl_backend
