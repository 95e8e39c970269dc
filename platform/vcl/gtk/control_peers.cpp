// Labels, boxes and buttons.
#include "gtk_backend.h"

namespace gtk_backend {

namespace {

// "Input:" names its box "Input", as a screen reader would say it.
std::string AccessibleName(const UnicodeString& caption) {
    std::string name = Shown(caption);
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    return name;
}

class LabelPeer : public WidgetPeer {
public:
    LabelPeer(TLabel& label, GtkFormPeer& form) : WidgetPeer(label, form, gtk_label_new(nullptr)), label_(label) {
        GtkLabel* widget = GTK_LABEL(widget_);
        gtk_label_set_xalign(widget, 0.0f);
        gtk_label_set_yalign(widget, 0.0f);
        gtk_label_set_ellipsize(widget, PANGO_ELLIPSIZE_NONE);
        gtk_label_set_line_wrap(widget, FALSE);
        TextChanged();
        ApplyState();
    }
    void TextChanged() override {
        // Plain text: no markup, no mnemonic, every space kept.
        gtk_label_set_text(GTK_LABEL(widget_), Shown(label_.GetCaption()).c_str());
        NameByLabel(label_, widget_);
    }

private:
    bool FixedSize() const override { return !label_.AutoSize; }
    TLabel& label_;
};

class EditPeer : public WidgetPeer {
public:
    EditPeer(TEdit& edit, GtkFormPeer& form) : WidgetPeer(edit, form, gtk_entry_new()), edit_(edit) {
        // As a Windows edit box: what is dropped on it goes to the window, which
        // takes files; a file manager's drop would otherwise paste its URI here.
        gtk_drag_dest_unset(widget_);
        TextChanged();
        ApplyState();
    }
    void TextChanged() override {
        // The text last set, not what the box shows (TEdit::GetText asks us).
        // No user event follows: nothing listens to the box's "changed".
        set_ = edit_.TControl::GetText();
        shown_ = Shown(set_);
        gtk_entry_set_text(GTK_ENTRY(widget_), shown_.c_str());
    }
    bool ReadText(UnicodeString& text) const override {
        const char* now = gtk_entry_get_text(GTK_ENTRY(widget_));
        // Untouched, the box gives back exactly what was put in, so a file name
        // with bytes that are not UTF-8 survives being shown.
        text = shown_ == now ? set_ : FromUtf8(now);
        return true;
    }

private:
    TEdit& edit_;
    UnicodeString set_;
    std::string shown_;
};

class ButtonPeer : public WidgetPeer {
public:
    ButtonPeer(TButton& button, GtkFormPeer& form) : WidgetPeer(button, form, gtk_button_new()), button_(button) {
        TextChanged();
        ApplyState();
        g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
    }
    void TextChanged() override {
        // The caption as it is: an underscore in it is shown, not a mnemonic.
        gtk_button_set_use_underline(GTK_BUTTON(widget_), FALSE);
        gtk_button_set_label(GTK_BUTTON(widget_), Shown(button_.GetCaption()).c_str());
    }

private:
    static void OnClicked(GtkButton*, gpointer self) {
        Guarded([self] { static_cast<ButtonPeer*>(self)->button_.Click(); });
    }
    TButton& button_;
};

}  // namespace

void NameByLabel(const TLabel& label, GtkWidget* labelWidget) {
    GtkWidget* target = WidgetOf(label.FocusControl);
    if (!target || !labelWidget) return;
    AtkObject* box = gtk_widget_get_accessible(target);
    AtkObject* name = gtk_widget_get_accessible(labelWidget);
    atk_object_set_name(box, AccessibleName(label.GetCaption()).c_str());
    // Adding twice is harmless: ATK keeps one relation per pair.
    atk_object_add_relationship(box, ATK_RELATION_LABELLED_BY, name);
    atk_object_add_relationship(name, ATK_RELATION_LABEL_FOR, box);
}

}  // namespace gtk_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel& label, FormPeer& form) {
    return std::make_unique<gtk_backend::LabelPeer>(label, gtk_backend::AsGtkPeer(form));
}
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit& edit, FormPeer& form) {
    return std::make_unique<gtk_backend::EditPeer>(edit, gtk_backend::AsGtkPeer(form));
}
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton& button, FormPeer& form) {
    return std::make_unique<gtk_backend::ButtonPeer>(button, gtk_backend::AsGtkPeer(form));
}

}  // namespace vcl_backend
