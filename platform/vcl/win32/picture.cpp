// TImage: the stored GIF, decoded by gif_layout (no codec, no COM on the way to
// the window). We put each frame on the GIF's logical screen as its disposal
// says, once, and a timer shows the next one after that frame's delay.
#include "internal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gif_layout.h"

namespace win32_backend {

namespace {

// Turns a GIF into a list of finished full-size pictures and plays them in a child window. Compose
// runs once, while the peer is constructed, so later work only picks a picture by the index
// frame_. The window procedure finds its peer through the window's user data: a timer message
// moves frame_ on and invalidates the window, and the paint message that follows blends that
// picture over the face colour and stretches it. A GIF that cannot be decoded leaves the list
// empty, and the control is then a plain filled rectangle.
constexpr wchar_t kPictureClass[] = L"SorvantaPicture";
constexpr UINT_PTR kFrameTimer = 1;

using Pixels = std::vector<std::uint32_t>;  // premultiplied BGRA, top row first

// Source-over for premultiplied pixels: each channel, alpha included, is s + d * (255 - a) / 255.
// For 0x80800000 over 0xFF0000FF, a is 128, so alpha is 128 + 127, red 128 and blue 127, giving
// 0xFF80007F. The clamp keeps a colour larger than its alpha from carrying into the next channel.
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= std::min<std::uint32_t>(255, s + d * (255 - a) / 255) << shift;
    }
    return out;
}

struct Animation {
    int width = 0, height = 0;
    std::vector<Pixels> frames;  // each one complete, as it is to be seen
    std::vector<int> delays;
};

Animation Compose(const std::vector<std::uint8_t>& gif) {
    Animation anim;
    GifLayout layout;
    if (!ReadGifLayout(gif, layout)) return anim;
    anim.width = layout.width;
    anim.height = layout.height;
    Pixels canvas(static_cast<std::size_t>(anim.width) * anim.height, 0), saved;
    for (const GifFrameLayout& f : layout.frames) {
        // Taken before the frame is drawn, since disposal 3 brings back what was there until then.
        if (f.disposal == 3) saved = canvas;
        auto each = [&](auto fn) {
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const int cx = f.left + x, cy = f.top + y;
                    // Skips the parts of a frame that reach past the right or bottom edge of the
                    // logical screen.
                    if (cx < anim.width && cy < anim.height)
                        fn(canvas[static_cast<std::size_t>(cy) * anim.width + cx],
                           f.pixels[static_cast<std::size_t>(y) * f.width + x]);
                }
        };
        each([](std::uint32_t& dst, std::uint32_t src) { dst = Over(src, dst); });
        // Copied before the disposal below, which must show only from the next frame on.
        anim.frames.push_back(canvas);
        anim.delays.push_back(f.delayMs);
        // Clears the frame's whole rectangle, including pixels where the frame itself was
        // transparent.
        if (f.disposal == 2) each([](std::uint32_t& dst, std::uint32_t) { dst = 0; });
        if (f.disposal == 3) canvas = saved;
    }
    return anim;
}

class PicturePeer : public ChildPeer {
public:
    PicturePeer(TImage& image, FormWindow& form)
        : ChildPeer(image, form, RegisteredClass(), 0, 0),
          autoSize_(image.AutoSize),
          anim_(Compose(image.Picture.Data)) {
        // Until this is set, Proc hands every message to the default procedure, so those sent
        // while the window is being created never reach a half-built peer.
        SetWindowLongPtrW(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        StartTimer();
    }
    ~PicturePeer() override {
        // The handle is null after Forget, when the form's window has already taken this one with
        // it.
        if (Handle()) {
            KillTimer(Handle(), kFrameTimer);
            SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
        }
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<PicturePeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
        switch (msg) {
        case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
        case WM_PAINT: self->Paint(); return 0;
        case WM_TIMER:
            if (wParam == kFrameTimer) self->NextFrame();
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

protected:
    SIZE PixelSize() const override {
        // Without a decoded frame there is no natural size, so the designed one applies even with
        // AutoSize.
        if (!autoSize_ || anim_.frames.empty()) return ChildPeer::PixelSize();
        return {Scaled(anim_.width, form_.Dpi()), Scaled(anim_.height, form_.Dpi())};
    }

private:
    void StartTimer() {
        // A still picture gets no timer. Setting the same timer id again replaces the running
        // timer, which is how each frame gets its own delay.
        if (anim_.frames.size() > 1 && Handle())
            SetTimer(Handle(), kFrameTimer, static_cast<UINT>(anim_.delays[frame_]), nullptr);
    }

    void NextFrame() {
        frame_ = (frame_ + 1) % anim_.frames.size();
        InvalidateRect(Handle(), nullptr, FALSE);
        StartTimer();
    }

    static const wchar_t* RegisteredClass() {
        // The static makes registration happen once, however many pictures the form has.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &PicturePeer::Proc;
            wc.hInstance = Instance();
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
            wc.lpszClassName = kPictureClass;
            return RegisterClassExW(&wc) != 0;
        }();
        if (!registered)
            throw Exception(u"Cannot register the picture's window class: " +
                            SysErrorMessage(static_cast<int>(GetLastError())));
        return kPictureClass;
    }

    // The frame over the form's face colour, then stretched to the control
    // (nearest pixel: the picture is pixel art). Painting allocates nothing, so
    // it cannot fail: the frame is blended into a buffer made with the picture.
    void Paint() {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(Handle(), &ps);
        RECT rc;
        GetClientRect(Handle(), &rc);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        // A COLORREF holds red in its low byte and the pixels hold blue there, so the channels are
        // put in the other order: 0x00030201 becomes 0xFF010203.
        const std::uint32_t background =
            0xFF000000u | (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
        if (anim_.frames.empty()) {
            FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        } else {
            Pixels& shown = shown_;
            const Pixels& frame = anim_.frames[frame_];
            for (std::size_t i = 0; i < frame.size(); ++i) shown[i] = Over(frame[i], background);
            BITMAPINFO bi{};
            // The negative height tells GDI that the top row comes first.
            bi.bmiHeader = {sizeof(BITMAPINFOHEADER), anim_.width, -anim_.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, 0, 0, rc.right, rc.bottom, 0, 0, anim_.width, anim_.height, shown.data(), &bi,
                          DIB_RGB_COLORS, SRCCOPY);
        }
        EndPaint(Handle(), &ps);
    }

    bool autoSize_;
    Animation anim_;
    // Must stay declared after anim_, which its initializer reads. The first frame's size fits
    // them all, as each is a copy of the same canvas.
    Pixels shown_ = Pixels(anim_.frames.empty() ? 0 : anim_.frames.front().size());
    std::size_t frame_ = 0;
};

}  // namespace

}  // namespace win32_backend

namespace vcl_backend {

std::unique_ptr<ControlPeer> CreateImagePeer(TImage& image, FormPeer& form) {
    return std::make_unique<win32_backend::PicturePeer>(image, static_cast<win32_backend::FormWindow&>(form));
}

}  // namespace vcl_backend
