#pragma once
// A 1 MiB save of the game that still needs converting, written where asked.
#include <algorithm>
#include <cstdio>
#include <string>

#include "conversion/save_image.h"

inline SaveImage ConvertibleImage() {
    SaveImage image{};
    std::copy(SaveIdentification.begin(), SaveIdentification.end(), image.begin() + IdOffset);
    return image;
}

inline bool WriteSave(const std::string& path) {
    const SaveImage image = ConvertibleImage();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && ok;
}
