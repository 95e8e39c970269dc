// Message boxes: the text, the caption, the buttons and icon the MB_* flags ask for.
#include <cstdio>
#include <vector>

#include "gtk_backend.h"

namespace gtk_backend {

namespace {

struct Choice {
    const char* label;
    int result;
};

struct Buttons {
    std::vector<Choice> choices;
    int closed;  // the answer when the box is closed without a button
};

Buttons ButtonsOf(int flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO:
        return {{{"_Yes", IDYES}, {"_No", IDNO}}, IDNO};
    case MB_OKCANCEL:
        return {{{"_OK", IDOK}, {"_Cancel", IDCANCEL}}, IDCANCEL};
    default:
        return {{{"_OK", IDOK}}, IDOK};
    }
}

struct Icon {
    GtkMessageType type;
    const char* iconName;  // null: no icon
    const char* spoken;    // what a screen reader says for it
};

Icon IconOf(int flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return {GTK_MESSAGE_ERROR, "dialog-error", "Error"};
    case MB_ICONQUESTION:
        return {GTK_MESSAGE_QUESTION, "dialog-question", "Question"};
    case MB_ICONWARNING:
        return {GTK_MESSAGE_WARNING, "dialog-warning", "Warning"};
    case MB_ICONINFORMATION:
        return {GTK_MESSAGE_INFO, "dialog-information", "Information"};
    default:
        return {GTK_MESSAGE_OTHER, nullptr, nullptr};
    }
}

// GTK 3 message boxes show no icon of their own any more; the image is the
// only way left to show one, deprecated or not.
void SetIcon(GtkMessageDialog* dialog, const Icon& icon) {
    if (!icon.iconName) return;
    GtkWidget* image = gtk_image_new_from_icon_name(icon.iconName, GTK_ICON_SIZE_DIALOG);
    atk_object_set_name(gtk_widget_get_accessible(image), icon.spoken);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(dialog, image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
}

int Answer(int response, const Buttons& buttons) {
    for (const Choice& choice : buttons.choices)
        if (response == choice.result) return choice.result;
    return buttons.closed;
}

}  // namespace

}  // namespace gtk_backend

namespace vcl_backend {

int ShowMessageBox(TForm* owner, const UnicodeString& text, const UnicodeString& caption, int flags) {
    using namespace gtk_backend;
    const Buttons buttons = ButtonsOf(flags);
    if (!Ready()) {
        // No display to show it on: stderr is the best that can be done.
        const char* program = g_get_prgname();
        const std::string who = !caption.IsEmpty() ? ToUtf8(caption) : program ? program : "sorvanta";
        std::fprintf(stderr, "%s: %s\n", who.c_str(), ToUtf8(text).c_str());
        return buttons.choices.front().result;
    }
    const Icon icon = IconOf(flags);
    GtkWidget* dialog = gtk_message_dialog_new(WindowOf(owner), GTK_DIALOG_MODAL, icon.type, GTK_BUTTONS_NONE,
                                               "%s", Shown(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Shown(caption).c_str());
    // A short text ("OK") would leave a box too narrow for its own caption.
    gtk_widget_set_size_request(dialog, 260, -1);
    // GTK names the box after its kind ("Error"); it is announced by its title,
    // as on Windows, and the icon says the kind.
    atk_object_set_name(gtk_widget_get_accessible(dialog), Shown(caption).c_str());
    // The ID* values double as response ids: all of them are positive, GTK's own are negative.
    for (const Choice& choice : buttons.choices) gtk_dialog_add_button(GTK_DIALOG(dialog), choice.label, choice.result);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.choices.front().result);
    SetIcon(GTK_MESSAGE_DIALOG(dialog), icon);

    int response;
    {
        const ModalScope modal;
        response = gtk_dialog_run(GTK_DIALOG(dialog));
    }
    gtk_widget_destroy(dialog);
    return Answer(response, buttons);
}

}  // namespace vcl_backend
