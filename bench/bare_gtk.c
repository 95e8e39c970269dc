/* The floor for the GTK program's start: a bare GTK 3 window with the same
 * title and about the same content (two entries, two buttons, a label). */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), SORVANTA_TITLE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_attach(GTK_GRID(grid), gtk_entry_new(), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("Open"), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_entry_new(), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("Chang"), 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Notice"), 0, 2, 2, 1);
    gtk_container_add(GTK_CONTAINER(window), grid);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
