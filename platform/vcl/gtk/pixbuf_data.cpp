#include <cstring>

#include "gtk_backend.h"

namespace gtk_backend {

namespace {

// The format by its first bytes, for the two the program holds. Naming it spares
// GdkPixbuf from guessing by content, which reads the system's MIME database.
const char* FormatOf(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= 4 && std::memcmp(bytes, "GIF8", 4) == 0) return "gif";
    if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
    return nullptr;
}

// A loader that has been fed all of the bytes; the caller unrefs it.
GdkPixbufLoader* Loaded(const void* data, std::size_t size) {
    const char* format = FormatOf(data, size);
    GdkPixbufLoader* loader = format ? gdk_pixbuf_loader_new_with_type(format, nullptr) : nullptr;
    if (!loader) loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &error);
    // Closed even after a failed write, or GdkPixbuf complains when it goes.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    if (!ok) {
        const UnicodeString reason = FromUtf8(error ? error->message : "unknown format");
        g_clear_error(&error);
        g_object_unref(loader);
        throw Exception(u"cannot read a picture held in the program: " + reason);
    }
    return loader;
}

}  // namespace

GdkPixbufAnimation* LoadAnimation(const void* data, std::size_t size) {
    GdkPixbufLoader* loader = Loaded(data, size);
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);
    if (animation) g_object_ref(animation);
    g_object_unref(loader);
    if (!animation) throw Exception(u"cannot read a picture held in the program");
    return animation;
}

GdkPixbuf* LoadPixbuf(const void* data, std::size_t size) {
    GdkPixbufLoader* loader = Loaded(data, size);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    if (!pixbuf) throw Exception(u"cannot read a picture held in the program");
    return pixbuf;
}

}  // namespace gtk_backend
