// The message box's colours as pixel values of true-colour visuals of every usual layout.
#include "platform/message_box.hpp"

#include <gtest/gtest.h>

namespace {

struct masks {
    const char* name;
    unsigned long red, green, blue;
};

constexpr masks rgb888{"888", 0xFF0000, 0x00FF00, 0x0000FF};
constexpr masks bgr888{"bgr888", 0x0000FF, 0x00FF00, 0xFF0000};
constexpr masks rgb565{"565", 0xF800, 0x07E0, 0x001F};
constexpr masks rgb555{"555", 0x7C00, 0x03E0, 0x001F};
constexpr masks rgb101010{"101010", 0x3FF00000, 0x000FFC00, 0x000003FF};
constexpr masks bgr233{"233", 0x07, 0x38, 0xC0};

struct pixel_case {
    masks layout;
    std::uint32_t rgb;
    unsigned long pixel;
};

const pixel_case pixel_cases[] = {
    {rgb888, 0x0078D7, 0x0078D7},
    {rgb888, 0xFFFFFF, 0xFFFFFF},
    {bgr888, 0x123456, 0x563412},
    // Each channel scaled to its width and rounded: white fills every bit, grey 80 is the half.
    {rgb565, 0xFFFFFF, 0xFFFF},
    {rgb565, 0x000000, 0x0000},
    {rgb565, 0xFF0000, 0xF800},
    {rgb565, 0x00FF00, 0x07E0},
    {rgb565, 0x0000FF, 0x001F},
    {rgb565, 0x808080, 0x8410},
    {rgb565, 0x0078D7, 0x03DA},
    {rgb565, 0xE1E1E1, 0xDF1B},
    {rgb555, 0xFFFFFF, 0x7FFF},
    {rgb555, 0x808080, 0x4210},
    {rgb101010, 0xFFFFFF, 0x3FFFFFFF},
    {rgb101010, 0x808080, 0x20280A02},
    {rgb101010, 0x0078D7, 0x0007875F},
    {bgr233, 0xFFFFFF, 0xFF},
    {bgr233, 0xFF0000, 0x07},
    {bgr233, 0x0000FF, 0xC0},
};

TEST(message_box, PixelValuesFollowTheVisualsMasks) {
    for (const pixel_case& c : pixel_cases)
        EXPECT_EQ(platform::pixel_value(c.rgb, c.layout.red, c.layout.green, c.layout.blue),
                  c.pixel)
            << c.layout.name << " " << std::hex << c.rgb;
}

} // namespace
