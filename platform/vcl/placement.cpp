/*
 * Settles each axis on its own for the whole framed window, first back from the far edge, then up
 * to the near one.
 */
#include "placement.h"

#include <algorithm>

namespace {

// One axis: from `start`, `length` long, into [areaStart, areaEnd).
int Into(int start, int length, int areaStart, int areaEnd) {
    if (start + length > areaEnd) start = areaEnd - length;
    // Done last, so the near edge wins: 900 long in 0 to 800 becomes -100 above, then 0 here.
    return std::max(start, areaStart);
}

}  // namespace

TPoint PlaceOnWorkArea(TPoint designed, int clientWidth, int clientHeight, const TFrameExtents& frame,
                       const TRect& workArea) {
    if (workArea.Right <= workArea.Left || workArea.Bottom <= workArea.Top) return designed;
    const int width = frame.Left + clientWidth + frame.Right;
    const int height = frame.Top + clientHeight + frame.Bottom;
    return {Into(designed.X, width, workArea.Left, workArea.Right),
            Into(designed.Y, height, workArea.Top, workArea.Bottom)};
}
