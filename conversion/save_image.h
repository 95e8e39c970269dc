#pragma once
// The one save layout this tool knows: a flat 1 MiB image with an identification
// field near the start and a 64-byte block whose first two bytes mark a save
// that has already been converted.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/unicode_string.h"

constexpr std::size_t ImageSize = 0x100000;
constexpr std::size_t IdOffset = 0xF0;
constexpr std::size_t BlockOffset = 0xF4E00;

using SaveImage = std::array<std::uint8_t, ImageSize>;

constexpr std::array<std::uint8_t, 16> SaveIdentification = {
    0x2C, 0x00, 0x00, 0x00, 0x50, 0x46, 0x52, 0x43, 0x37, 0x00, 0x00, 0x00, 0x49, 0x4B, 0x55, 0x59};

constexpr std::array<std::uint8_t, 64> ConvertBlock = [] {
    std::array<std::uint8_t, 64> block{};
    for (std::size_t half : {0u, 32u}) {
        const std::uint8_t head[] = {0x3F, 0x2E, 0x1D, 0x0C, 0x1A};
        const std::uint8_t tail[] = {0xC7, 0xD6, 0xE5, 0xF4};
        for (std::size_t i = 0; i < 5; ++i) block[half + i] = head[i];
        for (std::size_t i = 0; i < 4; ++i) block[half + 28 + i] = tail[i];
    }
    return block;
}();

constexpr std::uint8_t FirstMarker = 0x3F;   // '?' at BlockOffset
constexpr std::uint8_t SecondMarker = 0x2E;  // '.' at BlockOffset + 1

inline const UnicodeString OutputSuffix = u".chang";

enum class Outcome { AlreadyConverted, NotGameSave, Convertible };

Outcome Examine(const SaveImage& image);
// Only for an image that examined as Convertible.
void Convert(SaveImage& image);
UnicodeString OutputName(const UnicodeString& inputPath);
