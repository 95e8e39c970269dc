// Where the window opens on a work area: written out case by case in pixels.
#include "platform/vcl/placement.h"

#include <gtest/gtest.h>

#include <ostream>

#include "test_support.h"

namespace {

struct PlacementCase {
    const char* name;
    TPoint designed;
    int clientWidth, clientHeight;
    TFrameExtents frame;
    TRect workArea;
    TPoint expected;
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FrameCornerOnTheWorkArea) {
    const PlacementCase& c = GetParam();
    const TPoint at = PlaceOnWorkArea(c.designed, c.clientWidth, c.clientHeight, c.frame, c.workArea);
    EXPECT_EQ(at.X, c.expected.X);
    EXPECT_EQ(at.Y, c.expected.Y);
}

const TFrameExtents kNoFrame{0, 0, 0, 0};
// A caption of 23 px and borders of 3 px, as a frame on Windows might have at 96 dpi.
const TFrameExtents kFrame{3, 26, 3, 3};
const TRect kLarge{0, 0, 2560, 1600};
const TRect kSmall{0, 0, 1024, 768};
const TRect kSmallUnderPanel{0, 0, 1024, 740};

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::Values(
        // fits: exactly where designed
        PlacementCase{"fits", {550, 312}, 571, 279, kFrame, kLarge, {550, 312}},
        PlacementCase{"fits_to_the_last_pixel", {447, 460}, 571, 279, kFrame, kSmall, {447, 460}},
        PlacementCase{"fits_at_the_work_area_corner", {0, 0}, 571, 279, kNoFrame, kSmall, {0, 0}},
        // off the right or the bottom: moved back by just as much
        PlacementCase{"off_the_right_only", {550, 100}, 571, 279, kNoFrame, kSmall, {453, 100}},
        PlacementCase{"off_the_bottom_only", {100, 600}, 571, 279, kNoFrame, kSmall, {100, 489}},
        PlacementCase{"off_both", {550, 600}, 571, 279, kNoFrame, kSmall, {453, 489}},
        PlacementCase{"one_pixel_over", {454, 490}, 571, 279, kNoFrame, kSmall, {453, 489}},
        PlacementCase{"at_2x_logical", {550, 312}, 571, 279, kNoFrame, {0, 0, 960, 540}, {389, 261}},
        PlacementCase{"at_175_percent_logical", {550, 312}, 571, 279, kFrame, {0, 0, 1097, 617}, {520, 309}},
        PlacementCase{"at_175_percent_device", {550, 312}, 999, 488, kFrame, {0, 0, 1920, 1040}, {550, 312}},
        // the frame counts: its borders and caption must be on the area too
        PlacementCase{"client_fits_but_not_its_frame", {453, 489}, 571, 279, kFrame, kSmall, {447, 460}},
        PlacementCase{"frame_over_by_one", {448, 461}, 571, 279, kFrame, kSmall, {447, 460}},
        PlacementCase{"frame_off_the_right_only", {500, 100}, 571, 279, kFrame, kSmall, {447, 100}},
        // larger than the area: at its left and top edges, never beyond them
        PlacementCase{"wider_than_the_area", {550, 100}, 1100, 279, kNoFrame, kSmall, {0, 100}},
        PlacementCase{"taller_than_the_area", {100, 312}, 571, 800, kNoFrame, kSmall, {100, 0}},
        PlacementCase{"larger_both_ways", {550, 312}, 1200, 900, kFrame, kSmall, {0, 0}},
        // a work area that does not start at 0,0: a panel on the left or the top, or a second monitor
        PlacementCase{"panel_on_the_top", {550, 312}, 571, 279, kNoFrame, {0, 32, 1024, 768}, {453, 312}},
        PlacementCase{"above_the_area", {100, 10}, 571, 279, kNoFrame, {0, 32, 1024, 768}, {100, 32}},
        PlacementCase{"left_of_the_area", {20, 100}, 571, 279, kFrame, {64, 0, 1024, 768}, {64, 100}},
        PlacementCase{"second_monitor_fits", {2000, 312}, 571, 279, kFrame, {1920, 0, 3200, 1024}, {2000, 312}},
        PlacementCase{"second_monitor_off", {2700, 800}, 571, 279, kFrame, {1920, 0, 3200, 1024}, {2623, 716}},
        PlacementCase{"second_monitor_larger", {2000, 312}, 1400, 279, kNoFrame, {1920, 0, 3200, 1024},
                      {1920, 312}},
        PlacementCase{"monitor_left_of_the_primary", {-400, 100}, 571, 279, kFrame, {-1280, 0, 0, 1024},
                      {-577, 100}},
        PlacementCase{"panel_at_the_bottom", {100, 480}, 571, 279, kNoFrame, kSmallUnderPanel, {100, 461}},
        // no work area told: where designed
        PlacementCase{"no_work_area", {550, 312}, 571, 279, kFrame, {0, 0, 0, 0}, {550, 312}}),
    CaseName());

}  // namespace
