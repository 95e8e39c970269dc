// Labels, boxes and buttons on the form's GtkFixed.
#include "internal.h"

namespace gtk_backend {

WidgetPeer::WidgetPeer(GtkFormPeer& form, GtkWidget* widget, bool fixedSize)
    : form_(form), widget_(widget), fixedSize_(fixedSize) {
    // Held until the control goes, even once the window has been destroyed.
    g_object_ref_sink(widget_);
    gtk_fixed_put(form_.Fixed(), widget_, 0, 0);
}

WidgetPeer::~WidgetPeer() {
    g_signal_handlers_disconnect_by_data(widget_, this);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
}

void WidgetPeer::SetBounds(int left, int top, int width, int height) {
    if (fixedSize_) gtk_widget_set_size_request(widget_, form_.Scaled(width), form_.Scaled(height));
    else gtk_widget_set_size_request(widget_, -1, -1);
    // Not once the window is gone (the user closed it, the form is going).
    if (gtk_widget_get_parent(widget_) == GTK_WIDGET(form_.Fixed()))
        gtk_fixed_move(form_.Fixed(), widget_, form_.Scaled(left), form_.Scaled(top));
}

void WidgetPeer::SetVisible(bool visible) { gtk_widget_set_visible(widget_, visible); }

GtkWidget* WidgetOf(const TControl* control) {
    auto* peer = control ? dynamic_cast<WidgetPeer*>(control->Peer()) : nullptr;
    return peer ? peer->Widget() : nullptr;
}

namespace {

// "Input:" names its box "Input", as a screen reader would say it.
std::string AccessibleName(const UnicodeString& caption) {
    std::string name = Shown(caption);
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    return name;
}

class LabelPeer : public WidgetPeer {
public:
    LabelPeer(TLabel& label, GtkFormPeer& form)
        : WidgetPeer(form, gtk_label_new(nullptr), !label.AutoSize), label_(label) {
        GtkLabel* widget = GTK_LABEL(widget_);
        gtk_label_set_xalign(widget, 0.0f);
        gtk_label_set_yalign(widget, 0.0f);
        gtk_label_set_ellipsize(widget, PANGO_ELLIPSIZE_NONE);
        gtk_label_set_line_wrap(widget, FALSE);
    }
    void SetText(const UnicodeString& text) override {
        // Plain text: no markup, no mnemonic, every space kept.
        gtk_label_set_text(GTK_LABEL(widget_), Shown(text).c_str());
        NameByLabel(label_, text);
    }

private:
    const TLabel& label_;
};

class EditPeer : public WidgetPeer {
public:
    explicit EditPeer(GtkFormPeer& form) : WidgetPeer(form, gtk_entry_new(), true) {
        // As a Windows edit box: what is dropped on it goes to the window, which
        // takes files; a file manager's drop would otherwise paste its URI here.
        gtk_drag_dest_unset(widget_);
    }
    // No user event follows: nothing listens to the box's "changed".
    void SetText(const UnicodeString& text) override {
        set_ = text;
        shown_ = Shown(text);
        gtk_entry_set_text(GTK_ENTRY(widget_), shown_.c_str());
    }
    UnicodeString GetText() const override {
        const char* now = gtk_entry_get_text(GTK_ENTRY(widget_));
        // Untouched, the box gives back exactly what was put in, so a file name
        // with bytes that are not UTF-8 survives being shown.
        return shown_ == now ? set_ : FromUtf8(now);
    }

private:
    UnicodeString set_;
    std::string shown_;
};

class ButtonPeer : public WidgetPeer {
public:
    ButtonPeer(TButton& button, GtkFormPeer& form) : WidgetPeer(form, gtk_button_new(), true), button_(button) {
        // The caption as it is: an underscore in it is shown, not a mnemonic.
        gtk_button_set_use_underline(GTK_BUTTON(widget_), FALSE);
        g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
    }
    void SetText(const UnicodeString& text) override {
        gtk_button_set_label(GTK_BUTTON(widget_), Shown(text).c_str());
    }

private:
    static void OnClicked(GtkButton*, gpointer self) { static_cast<ButtonPeer*>(self)->button_.Click(); }
    TButton& button_;
};

}  // namespace

void NameByLabel(const TLabel& label, const UnicodeString& caption) {
    GtkWidget* target = WidgetOf(label.FocusControl);
    GtkWidget* labelWidget = WidgetOf(&label);
    if (!target || !labelWidget) return;
    AtkObject* box = gtk_widget_get_accessible(target);
    AtkObject* name = gtk_widget_get_accessible(labelWidget);
    atk_object_set_name(box, AccessibleName(caption).c_str());
    // Adding twice is harmless: ATK keeps one relation per pair.
    atk_object_add_relationship(box, ATK_RELATION_LABELLED_BY, name);
    atk_object_add_relationship(name, ATK_RELATION_LABEL_FOR, box);
}

}  // namespace gtk_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form) {
    return std::make_unique<gtk_backend::LabelPeer>(label, gtk_backend::AsGtkPeer(form));
}
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit&, FormPeer& form) {
    return std::make_unique<gtk_backend::EditPeer>(gtk_backend::AsGtkPeer(form));
}
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form) {
    return std::make_unique<gtk_backend::ButtonPeer>(button, gtk_backend::AsGtkPeer(form));
}

}  // namespace vcl_backend
