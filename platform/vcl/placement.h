#pragma once
// Where a top-level window opens: at its designed place when all of it, frame
// included, is on the work area of its monitor; otherwise moved the least that
// brings it wholly onto that area. The backends give the sizes in the pixels
// their system places windows in.

// A part of the screen: Left and Top inside it, Right and Bottom just past it.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TPoint {
    int X = 0, Y = 0;
};

// How far the frame reaches out from the client area on each side.
struct TFrameExtents {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The frame's top-left corner: `designed` itself when the window fits there.
// A window larger than the work area goes to the area's left or top edge, never
// above or left of it, so that its caption and its top-left controls stay in reach.
// An empty work area (a system that tells none) leaves it where designed.
TPoint PlaceOnWorkArea(TPoint designed, int clientWidth, int clientHeight, const TFrameExtents& frame,
                       const TRect& workArea);
