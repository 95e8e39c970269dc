#pragma once
// The page's words for its last failure (a save's, or its making of the program's
// window), in UTF-16 code units: kept by the runtime layer's script (library.js,
// $SorvantaFailure), read by the runtime layer and by the web backend alike.

extern "C" {

int sorvanta_failure_length(void);
// Into a buffer with room for `length` units and the terminating zero.
void sorvanta_failure_copy(char16_t* buffer, int length);
}
