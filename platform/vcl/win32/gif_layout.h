#pragma once
// The frames of a GIF as they are stored: where each goes, how long it stays,
// and its own pixels. Decoding here, not by the system's codec, keeps COM and a
// codec library off the window's start.
#include <cstdint>
#include <span>
#include <vector>

struct GifFrameLayout {
    int left = 0, top = 0, width = 0, height = 0;
    int delayMs = 100;
    int disposal = 0;  // 2: clear to transparent afterwards, 3: put back what was there
    // width x height, top row first, as premultiplied BGRA (0xAARRGGBB); the
    // transparent index is 0.
    std::vector<std::uint32_t> pixels;
};

struct GifLayout {
    int width = 0, height = 0;  // the logical screen every frame is drawn on
    std::vector<GifFrameLayout> frames;
};

// False when the bytes are not a GIF or end before the first frame's data. A
// frame whose codes end early keeps what they gave; the rest is transparent.
bool ReadGifLayout(std::span<const std::uint8_t> gif, GifLayout& layout);
