#pragma once
// Where each frame of a GIF goes and how long it stays. The system's decoder
// gives each frame's pixels but leaves putting them together to us.
#include <cstdint>
#include <span>
#include <vector>

struct GifFrameLayout {
    int left = 0, top = 0, width = 0, height = 0;
    int delayMs = 100;
    int disposal = 0;  // 2: clear to transparent afterwards, 3: put back what was there
};

struct GifLayout {
    int width = 0, height = 0;  // the logical screen every frame is drawn on
    std::vector<GifFrameLayout> frames;
};

// False when the bytes are not a GIF or end before the first frame's data.
bool ReadGifLayout(std::span<const std::uint8_t> gif, GifLayout& layout);
