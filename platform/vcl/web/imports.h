#pragma once
// What the web backend asks of the page, implemented in library.js. Every call
// returns at once except those marked "waits": the program is suspended there
// (Asyncify) until the user answers; only those are built as suspending imports.
// Elements are numbered by the page; the peers keep their numbers.
//
// The numbers both sides use are the enums below, written only here: the build
// gives each name to the script as it is (library.js writes {{{ SorvantaKindLabel }}}),
// so an enum here must be one line per name, `Name = number,` (cmake/web.cmake reads them).
// What the page calls back is in exports.h.
#include <cstddef>

#include "platform/rtl/web/page_failure.h"

extern "C" {

// The kinds of element sorvanta_control_create makes.
enum SorvantaKind {
    SorvantaKindLabel = 0,
    SorvantaKindEdit = 1,
    SorvantaKindButton = 2,
    SorvantaKindPicture = 3,
};

// A message box's answers, numbered as the system's message box numbers them.
enum SorvantaAnswer {
    SorvantaAnswerOk = 1,
    SorvantaAnswerYes = 6,
    SorvantaAnswerNo = 7,
};

void sorvanta_page_title(const char16_t* title);

// The form's window; `form` comes back in sorvanta_window_shown/_dropped. 0 when
// the page could not make it: the browser's words are then the failure's (page_failure.h).
int sorvanta_window_create(void* form);
void sorvanta_window_show(int window, int visible);
void sorvanta_window_client(int window, int width, int height);
// The focusable controls in tab order: the page puts them in that order and Tab goes round them.
void sorvanta_window_tab_order(int window, const int* controls, int count);
void sorvanta_window_accept_files(int window, int accept);

// kind: a SorvantaKind; a button's clicks come back with `control` in sorvanta_button_clicked.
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

// Waits. A SorvantaAnswer.
int sorvanta_message_box(const char16_t* text, const char16_t* caption, int yesNo, int error);
// Waits. The browser's file picker: the picked file's name length, or -1 when
// cancelled. The page then holds the file, and the name is handed name 0.
int sorvanta_pick_file(void);
// The names of the files the user last picked or dropped.
int sorvanta_handed_name_length(int index);
void sorvanta_handed_name_copy(int index, char16_t* buffer, int length);

}
