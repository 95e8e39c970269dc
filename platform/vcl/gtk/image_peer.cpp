// A picture stored with the form; an animated GIF plays as it would in the designer.
#include "gtk_backend.h"

namespace gtk_backend {

namespace {

GtkWidget* ImageOf(const TImage& image) {
    if (image.Picture.Data.empty()) return gtk_image_new();
    GdkPixbufAnimation* animation = LoadAnimation(image.Picture.Data.data(), image.Picture.Data.size());
    GtkWidget* widget = gtk_image_new_from_animation(animation);
    g_object_unref(animation);
    return widget;
}

class ImagePeer : public WidgetPeer {
public:
    ImagePeer(TImage& image, GtkFormPeer& form) : WidgetPeer(image, form, ImageOf(image)), image_(image) {
        ApplyState();
    }

private:
    bool FixedSize() const override { return !image_.AutoSize; }
    TImage& image_;
};

}  // namespace

}  // namespace gtk_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form) {
    return std::make_unique<gtk_backend::ImagePeer>(image, gtk_backend::AsGtkPeer(form));
}

}  // namespace vcl_backend
