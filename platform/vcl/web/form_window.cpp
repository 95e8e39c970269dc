// The form's window in the page: its caption, client size, tab order, and the
// files dropped on the page.
#include "internal.h"

namespace web_backend {

namespace {

int MadeWindow(TForm& form) {
    const int element = sorvanta_window_create(&form);
    if (element == 0)
        throw Exception(u"the page could not make the program's window: " +
                        PageText(sorvanta_failure_length, sorvanta_failure_copy));
    return element;
}

}  // namespace

WebFormPeer::WebFormPeer(TForm& form) : form_(form), element_(MadeWindow(form)) {}

WebFormPeer::~WebFormPeer() { sorvanta_control_destroy(element_); }

// The page centres the window: the designed place on the screen has no meaning there.
void WebFormPeer::SetBounds(int, int, int clientWidth, int clientHeight) {
    sorvanta_window_client(element_, clientWidth, clientHeight);
}

void WebFormPeer::SetText(const UnicodeString& text) { sorvanta_control_text(element_, text.c_str()); }

// Shown: OnShow follows once the window is drawn (see sorvanta_window_shown).
void WebFormPeer::SetVisible(bool visible) {
    if (visible) form_.Closed = false;
    sorvanta_window_show(element_, visible ? 1 : 0);
}

void WebFormPeer::ChildrenCreated() {
    std::vector<int> order;
    for (TWinControl* control : form_.TabList())
        if (const int element = ElementOf(control)) order.push_back(element);
    sorvanta_window_tab_order(element_, order.data(), static_cast<int>(order.size()));
    for (TControl* c : form_.Controls())
        if (auto* label = dynamic_cast<TLabel*>(c))
            if (const int box = ElementOf(label->FocusControl)) sorvanta_label_for(ElementOf(label), box);
}

void WebFormPeer::SetAcceptFiles(bool accept) { sorvanta_window_accept_files(element_, accept ? 1 : 0); }

WebFormPeer& AsWebPeer(FormPeer& form) {
    auto* peer = dynamic_cast<WebFormPeer*>(&form);
    if (!peer) throw Exception(u"a control was put on a window that is not a page's window");
    return *peer;
}

}  // namespace web_backend

extern "C" {

void sorvanta_window_shown(void* form) { static_cast<TForm*>(form)->Shown(); }

// The page holds the dropped files; the form gets their names.
void sorvanta_window_dropped(void* form, int count) {
    std::vector<UnicodeString> names;
    for (int i = 0; i < count; ++i)
        names.push_back(web_backend::PageText([i] { return sorvanta_handed_name_length(i); },
                                              [i](char16_t* b, int n) { sorvanta_handed_name_copy(i, b, n); }));
    static_cast<TForm*>(form)->FilesDropped(names);
}

}

namespace vcl_backend {

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<web_backend::WebFormPeer>(form); }

}  // namespace vcl_backend
