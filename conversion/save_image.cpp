/*
 * Classifies a save by a few bytes at fixed offsets and patches its conversion block in place,
 * leaving the rest untouched.
 */
#include "save_image.h"

#include <algorithm>

Outcome Examine(const SaveImage& image) {
    // Either marker alone means converted; nothing else is looked at then.
    if (image[BlockOffset] == FirstMarker || image[BlockOffset + 1] == SecondMarker)
        return Outcome::AlreadyConverted;
    const bool identified = std::equal(SaveIdentification.begin(), SaveIdentification.end(),
                                       image.begin() + IdOffset);
    return identified ? Outcome::Convertible : Outcome::NotGameSave;
}

// The block starts with both markers, so examining the image again gives AlreadyConverted.
void Convert(SaveImage& image) {
    std::copy(ConvertBlock.begin(), ConvertBlock.end(), image.begin() + BlockOffset);
}

UnicodeString OutputName(const UnicodeString& inputPath) { return inputPath + OutputSuffix; }
