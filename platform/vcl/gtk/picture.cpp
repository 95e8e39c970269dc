// A picture stored with the form; an animated GIF plays as it would in the designer.
// It is drawn, not put in a GtkImage, so that it grows with the layout and with
// the screen's scale by whole pixels: pixel art blurs when it is smoothed.
#include <cstring>

#include "internal.h"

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

// What the loader made of all the bytes (`get` picks the still or the animation); the caller unrefs it.
template <class Picture>
Picture* LoadWith(const void* data, std::size_t size, Picture* (*get)(GdkPixbufLoader*)) {
    GdkPixbufLoader* loader = Loaded(data, size);
    Picture* picture = get(loader);
    if (picture) g_object_ref(picture);
    g_object_unref(loader);
    if (!picture) throw Exception(u"cannot read a picture held in the program");
    return picture;
}

GdkPixbufAnimation* LoadAnimation(const void* data, std::size_t size) {
    return LoadWith(data, size, &gdk_pixbuf_loader_get_animation);
}

class ImagePeer : public WidgetPeer {
public:
    ImagePeer(TImage& image, GtkFormPeer& form)
        : WidgetPeer(form, gtk_drawing_area_new(), !image.AutoSize), autoSize_(image.AutoSize) {
        if (!image.Picture.Data.empty()) {
            animation_ = LoadAnimation(image.Picture.Data.data(), image.Picture.Data.size());
            frames_ = gdk_pixbuf_animation_get_iter(animation_, nullptr);
        }
        atk_object_set_role(gtk_widget_get_accessible(widget_), ATK_ROLE_IMAGE);
        g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
        NextFrameLater();
    }
    ~ImagePeer() override {
        if (timer_) g_source_remove(timer_);
        if (frames_) g_object_unref(frames_);
        if (animation_) g_object_unref(animation_);
    }

    void SetBounds(int left, int top, int width, int height) override {
        WidgetPeer::SetBounds(left, top, width, height);
        // AutoSize: the picture's own size, in the layout's pixels.
        if (autoSize_ && animation_)
            gtk_widget_set_size_request(widget_, form_.Scaled(gdk_pixbuf_animation_get_width(animation_)),
                                        form_.Scaled(gdk_pixbuf_animation_get_height(animation_)));
    }

private:
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
        auto* peer = static_cast<ImagePeer*>(self);
        if (!peer->frames_) return FALSE;
        GdkPixbuf* frame = gdk_pixbuf_animation_iter_get_pixbuf(peer->frames_);
        cairo_scale(cr, peer->form_.Scale(), peer->form_.Scale());
        gdk_cairo_set_source_pixbuf(cr, frame, 0, 0);
        // Each picture pixel becomes a block of screen pixels, at any scale.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        return TRUE;
    }

    static gboolean OnTimer(gpointer self) {
        auto* peer = static_cast<ImagePeer*>(self);
        peer->timer_ = 0;
        gdk_pixbuf_animation_iter_advance(peer->frames_, nullptr);
        gtk_widget_queue_draw(peer->widget_);
        peer->NextFrameLater();
        return G_SOURCE_REMOVE;
    }

    void NextFrameLater() {
        if (!frames_) return;
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(frames_);
        if (delay >= 0) timer_ = g_timeout_add(static_cast<guint>(delay > 0 ? delay : 100), OnTimer, this);
    }

    bool autoSize_;
    GdkPixbufAnimation* animation_ = nullptr;
    GdkPixbufAnimationIter* frames_ = nullptr;
    guint timer_ = 0;
};

}  // namespace

GdkPixbuf* LoadPixbuf(const void* data, std::size_t size) { return LoadWith(data, size, &gdk_pixbuf_loader_get_pixbuf); }


}  // namespace gtk_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form) {
    return std::make_unique<gtk_backend::ImagePeer>(image, gtk_backend::AsGtkPeer(form));
}

}  // namespace vcl_backend
