// A picture stored with the form: the page shows the GIF itself, animated, and
// scales it by whole blocks of pixels (pixel art blurs when it is smoothed).
#include "internal.h"

namespace web_backend {

namespace {

// What a screen reader says for the window's picture.
constexpr const char16_t* PictureText = u"A cartridge with an arrow climbing out of it";

class ImagePeer : public ElementPeer {
public:
    ImagePeer(TImage& image, WebFormPeer& form) : ElementPeer(form, SorvantaKindPicture, &image, !image.AutoSize) {
        if (!image.Picture.Data.empty())
            sorvanta_picture(element_, image.Picture.Data.data(), image.Picture.Data.size());
        sorvanta_control_text(element_, PictureText);
    }
    // An image has no text of its own; its text alternative stays.
    void SetText(const UnicodeString&) override {}
};

}  // namespace

}  // namespace web_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form) {
    return std::make_unique<web_backend::ImagePeer>(image, web_backend::AsWebPeer(form));
}

}  // namespace vcl_backend
