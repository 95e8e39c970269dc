#pragma once
// What the page calls in the program (library.js, as Module['_name']). The build
// exports exactly these and main (cmake/web.cmake reads this list, and checks that
// library.js calls nothing else); what the program asks of the page is in imports.h.

extern "C" {

// A click of the user's on a button: `button` as sorvanta_control_create was given it.
void sorvanta_button_clicked(void* button);
// The window is drawn: the form's OnShow follows.
void sorvanta_window_shown(void* form);
// `count` files were dropped on the page, which now holds them: handed names 0 to count - 1.
void sorvanta_window_dropped(void* form, int count);

}
