#pragma once
// What the runtime layer asks of the page, implemented in library.js. Every
// call returns at once except those marked "waits": the program is suspended
// there (Asyncify) until the browser answers, and only those are listed as
// suspending imports in the build. The numbers both sides use are the enums
// here, written only here: the script gets each name from the build as it is
// (see platform/vcl/web/imports.h for the form they must have).
#include <cstddef>

#include "page_failure.h"

extern "C" {

// How a save ended: written, cancelled by the user in the save dialog, or the
// step in which the browser failed it.
enum SorvantaSave {
    SorvantaSaveWritten = 0,
    SorvantaSaveCancelled = 1,
    SorvantaSaveFailedDialog = 2,
    SorvantaSaveFailedCreate = 3,
    SorvantaSaveFailedWrite = 4,
    SorvantaSaveFailedClose = 5,
    SorvantaSaveFailedDownload = 6,
};

// A file the user handed the page, by its name: a handle, or -errno.
int sorvanta_file_open(const char16_t* name);
// The new position (origin 0 start, 1 current, 2 end), or -errno.
double sorvanta_file_seek(int handle, double offset, int origin);
// Waits. Up to count bytes from the position into buffer: the number read, or -errno.
int sorvanta_file_read(int handle, void* buffer, unsigned count);
void sorvanta_file_close(int handle);

// Waits. Hands the bytes to the browser under the name: the save dialog where
// it has one, else a download. A SorvantaSave; on a failure the browser's words
// are kept (page_failure.h).
int sorvanta_save_file(const char16_t* name, const void* data, std::size_t size);

}
