// Message boxes and the desktop's own open-file dialog.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "internal.h"

namespace gtk_backend {

namespace {

struct Choice {
    const char* label;
    MessageAnswer answer;
};

// The first is the default; closing the box without a button gives the last.
std::vector<Choice> ChoicesOf(MessageButtons buttons) {
    if (buttons == MessageButtons::YesNo) return {{"_Yes", MessageAnswer::Yes}, {"_No", MessageAnswer::No}};
    return {{"_OK", MessageAnswer::Ok}};
}

// GTK 3 message boxes show no icon of their own any more; the image is the
// only way left to show one, deprecated or not.
void SetErrorIcon(GtkMessageDialog* dialog) {
    GtkWidget* image = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    atk_object_set_name(gtk_widget_get_accessible(image), "Error");  // what a screen reader says for it
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(dialog, image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
}

// Runs a modal dialog; the windows under it ignore attempts to close them meanwhile.
int RunModal(GtkWidget* dialog) {
    const ModalScope modal;
    return gtk_dialog_run(GTK_DIALOG(dialog));
}

// The chooser's own size (some 60 characters by 45 lines of its font) is more than
// a small or a highly scaled screen has room for: kept to the work area of its
// owner's monitor, frame included, its buttons stay in reach.
void FitWorkArea(GtkWindow* chooser, GtkWindow* owner) {
    GdkWindow* ownerWindow = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
    if (!ownerWindow) return;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(ownerWindow), ownerWindow);
    if (!monitor) return;
    GdkRectangle area{}, frame{};
    gdk_monitor_get_workarea(monitor, &area);
    // The owner's frame stands for the chooser's: the same window manager draws both.
    gdk_window_get_frame_extents(ownerWindow, &frame);
    GdkGeometry limits{};
    limits.max_width = std::max(area.width - (frame.width - gdk_window_get_width(ownerWindow)), 1);
    limits.max_height = std::max(area.height - (frame.height - gdk_window_get_height(ownerWindow)), 1);
    gtk_window_set_geometry_hints(chooser, nullptr, &limits, GDK_HINT_MAX_SIZE);
}

}  // namespace

}  // namespace gtk_backend

namespace vcl_backend {

MessageAnswer ShowMessageBox(TForm* owner, const UnicodeString& text, const UnicodeString& caption,
                             MessageFlags flags) {
    using namespace gtk_backend;
    const std::vector<Choice> choices = ChoicesOf(flags.buttons);
    if (!Ready()) {
        // No display to show it on: stderr is the best that can be done.
        const char* program = g_get_prgname();
        const std::string who = !caption.IsEmpty() ? ToUtf8(caption) : program ? program : "sorvanta";
        std::fprintf(stderr, "%s: %s\n", who.c_str(), ToUtf8(text).c_str());
        return choices.front().answer;
    }
    const bool error = flags.icon == MessageIcon::Error;
    GtkWidget* dialog = gtk_message_dialog_new(WindowOf(owner), GTK_DIALOG_MODAL,
                                               error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
                                               "%s", Shown(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Shown(caption).c_str());
    // A short text ("OK") would leave a box too narrow for its own caption.
    gtk_widget_set_size_request(dialog, 260, -1);
    // GTK names the box after its kind ("Error"); it is announced by its title,
    // as on Windows, and the icon says the kind.
    atk_object_set_name(gtk_widget_get_accessible(dialog), Shown(caption).c_str());
    // The answers double as response ids: all of them are positive, GTK's own are negative.
    for (const Choice& choice : choices)
        gtk_dialog_add_button(GTK_DIALOG(dialog), choice.label, static_cast<int>(choice.answer));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(choices.front().answer));
    if (error) SetErrorIcon(GTK_MESSAGE_DIALOG(dialog));

    const int response = RunModal(dialog);
    gtk_widget_destroy(dialog);
    for (const Choice& choice : choices)
        if (response == static_cast<int>(choice.answer)) return choice.answer;
    return choices.back().answer;
}

bool ExecuteOpenDialog(TOpenDialog& dialog) {
    using namespace gtk_backend;
    if (!Ready()) throw Exception(u"cannot show the open-file dialog: there is no display");
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Open", WindowOf(FormOf(&dialog)), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                     nullptr);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    FitWorkArea(GTK_WINDOW(chooser), WindowOf(FormOf(&dialog)));

    const int response = RunModal(chooser);
    gchar* picked = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))
                                                    : nullptr;
    gtk_widget_destroy(chooser);
    if (!picked) return false;
    // FromUtf8 keeps bytes that are not UTF-8, so the path opens the very file picked.
    dialog.FileName = FromUtf8(picked);
    g_free(picked);
    return true;
}

}  // namespace vcl_backend
