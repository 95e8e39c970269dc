#pragma once
// What the web backend asks of the page, implemented in library.js. Every call
// returns at once except those marked "waits": the program is suspended there
// (Asyncify) until the user answers; only those are built as suspending imports.
// Elements are numbered by the page; the peers keep their numbers.
#include <cstddef>

extern "C" {

void sorvanta_page_title(const char16_t* title);

// The form's window; `form` comes back in sorvanta_window_shown/_dropped.
int sorvanta_window_create(void* form);
void sorvanta_window_show(int window, int visible);
void sorvanta_window_client(int window, int width, int height);
// The focusable controls in tab order: the page puts them in that order and Tab goes round them.
void sorvanta_window_tab_order(int window, const int* controls, int count);
void sorvanta_window_accept_files(int window, int accept);

// kind: 0 label, 1 edit box, 2 button, 3 picture; a button's clicks come back
// with `control` in sorvanta_button_clicked.
int sorvanta_control_create(int window, int kind, void* control);
void sorvanta_control_destroy(int control);
// In designed pixels; a width or height < 0 leaves the element its natural size.
void sorvanta_control_bounds(int control, int left, int top, int width, int height);
void sorvanta_control_text(int control, const char16_t* text);
void sorvanta_control_visible(int control, int visible);
int sorvanta_edit_text_length(int edit);
void sorvanta_edit_text_copy(int edit, char16_t* buffer, int length);
void sorvanta_label_for(int label, int box);
void sorvanta_picture(int image, const void* gif, std::size_t size);

// Waits. 1 OK, 6 Yes, 7 No (the system's numbers).
int sorvanta_message_box(const char16_t* text, const char16_t* caption, int yesNo, int error);
// Waits. The browser's file picker: the picked file's name length, or -1 when
// cancelled. The page then holds the file, and the name is handed name 0.
int sorvanta_pick_file(void);
// The names of the files the user last picked or dropped.
int sorvanta_handed_name_length(int index);
void sorvanta_handed_name_copy(int index, char16_t* buffer, int length);

}
