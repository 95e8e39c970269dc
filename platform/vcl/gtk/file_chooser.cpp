// The desktop's own open-file dialog.
#include "gtk_backend.h"

namespace vcl_backend {

bool ExecuteOpenDialog(TForm* owner, TOpenDialog& dialog) {
    using namespace gtk_backend;
    if (!Ready()) throw Exception(u"cannot show the open-file dialog: there is no display");
    const std::string title = dialog.Title.IsEmpty() ? std::string("Open") : Shown(dialog.Title);
    GtkWidget* chooser = gtk_file_chooser_dialog_new(title.c_str(), WindowOf(owner), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                     nullptr);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    // File names go to GLib as the bytes they are on disk.
    if (!dialog.InitialDir.IsEmpty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), ToUtf8(dialog.InitialDir).c_str());

    int response;
    {
        const ModalScope modal;
        response = gtk_dialog_run(GTK_DIALOG(chooser));
    }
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
