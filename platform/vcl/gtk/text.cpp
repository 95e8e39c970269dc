#include "gtk_backend.h"

namespace gtk_backend {

std::string Shown(const UnicodeString& text) {
    // ToUtf8 turns the stand-ins for undecodable file name bytes back into those
    // bytes; GTK would refuse them, so they are shown as U+FFFD.
    const std::string utf8 = ToUtf8(text);
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return utf8;
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    std::string shown(valid);
    g_free(valid);
    return shown;
}

}  // namespace gtk_backend
