// A picture stored with the form; an animated GIF plays as it would in the designer.
// It is drawn, not put in a GtkImage, so that it grows with the layout and with
// the screen's scale by whole pixels: pixel art blurs when it is smoothed.
#include "gtk_backend.h"

namespace gtk_backend {

namespace {

class ImagePeer : public WidgetPeer {
public:
    ImagePeer(TImage& image, GtkFormPeer& form) : WidgetPeer(image, form, gtk_drawing_area_new()), image_(image) {
        if (!image.Picture.Data.empty()) {
            animation_ = LoadAnimation(image.Picture.Data.data(), image.Picture.Data.size());
            frames_ = gdk_pixbuf_animation_get_iter(animation_, nullptr);
        }
        atk_object_set_role(gtk_widget_get_accessible(widget_), ATK_ROLE_IMAGE);
        g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
        ApplyState();
        NextFrameLater();
    }
    ~ImagePeer() override {
        if (timer_) g_source_remove(timer_);
        if (frames_) g_object_unref(frames_);
        if (animation_) g_object_unref(animation_);
    }

    void BoundsChanged() override {
        WidgetPeer::BoundsChanged();
        // AutoSize: the picture's own size, in the layout's pixels.
        if (image_.AutoSize && animation_)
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

    bool FixedSize() const override { return !image_.AutoSize; }
    TImage& image_;
    GdkPixbufAnimation* animation_ = nullptr;
    GdkPixbufAnimationIter* frames_ = nullptr;
    guint timer_ = 0;
};

}  // namespace

}  // namespace gtk_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form) {
    return std::make_unique<gtk_backend::ImagePeer>(image, gtk_backend::AsGtkPeer(form));
}

}  // namespace vcl_backend
