// Frames from the real page: when they are built, what they hold, the 64 slots, and the
// hand-over with a screen-mode change.
#include "headless.hpp"
#include "screen/frame.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Gives each test a 640 x 350 page with text on it and an empty queue. Nothing has been built yet,
// so the first build_frame of a test has a page to take.
struct frame_fixture : ::testing::Test {
    headless::scripted_platform platform;
    screen::runtime rt{platform};
    std::unique_ptr<screen::frame_queue> queue = std::make_unique<screen::frame_queue>();

    // No other thread builds frames here, so the mode change has to return without waiting for an
    // answer.
    void SetUp() override {
        screen::set_screen_mode(rt, 9, 1);
        screen::print_text(rt, "HELLO", true);
    }
};

TEST_F(frame_fixture, PixelsArePaletteColoursWithFullAlphaAtThePageSize) {
    rt.page.palette[3] = 0x00123456; // no alpha of its own
    // The last pixel of the page, index 349 * 640 + 639 = 223999, so pixels.back() below is this
    // one.
    rt.page.at(639, 349) = 3;
    ASSERT_TRUE(screen::build_frame(rt, *queue));
    const screen::frame* f = queue->newest();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->width, 640);
    ASSERT_EQ(f->height, 350);
    ASSERT_EQ(f->pixels.size(), 640u * 350u);
    long glyph_pixels = 0;
    for (std::size_t i = 0; i < f->pixels.size(); ++i) {
        // The page stores colour numbers; the frame stores the palette entry of each with the
        // alpha byte forced to FF, here 0x00123456 to 0xFF123456.
        ASSERT_EQ(f->pixels[i], rt.page.palette[rt.page.pixels[i]] | 0xFF000000u) << i;
        // The comparison adds 1 for each pixel in colour 15, the one SetUp's text is drawn in.
        glyph_pixels += rt.page.pixels[i] == 15;
    }
    EXPECT_GT(glyph_pixels, 50); // the printed text is in it
    EXPECT_EQ(f->pixels.back(), 0xFF123456u);
    // In memory: blue, green, red, alpha, as glDrawPixels takes BGRA.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&f->pixels.back());
    // The order holds on a little-endian machine, where the lowest byte of 0xFF123456 comes first.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST_F(frame_fixture, InitialTextScreenGivesAFrameOfItsOwnSize) {
    headless::scripted_platform p;
    // No mode is set on this runtime, so the expected size is read from its page instead of being
    // written as numbers.
    screen::runtime fresh(p);
    ASSERT_TRUE(screen::build_frame(fresh, *queue));
    const screen::frame* f = queue->newest();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, fresh.page.width);
    EXPECT_EQ(f->height, fresh.page.height);
    EXPECT_EQ(f->pixels.size(), static_cast<std::size_t>(fresh.page.width) * fresh.page.height);
}

TEST_F(frame_fixture, UnchangedPageBuildsNothing) {
    ASSERT_TRUE(screen::build_frame(rt, *queue));
    EXPECT_FALSE(screen::build_frame(rt, *queue));
    EXPECT_FALSE(screen::build_frame(rt, *queue));
    // The two refused builds must not hold on to a slot.
    EXPECT_EQ(queue->slots_in_use(), 1);
}

struct page_change {
    const char* name;
    // A plain function pointer is enough because the lambdas in the list capture nothing.
    void (*apply)(screen::runtime&);
};

class frame_changes : public frame_fixture, public ::testing::WithParamInterface<page_change> {};

TEST_P(frame_changes, BuildANewerFrameAndTheOlderIsMarkedDone) {
    ASSERT_TRUE(screen::build_frame(rt, *queue));
    // The number is copied now because the later newest() hands this frame's slot back.
    const std::uint64_t first = queue->newest()->serial;
    GetParam().apply(rt);
    ASSERT_TRUE(screen::build_frame(rt, *queue));
    const screen::frame* f = queue->newest();
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->serial, first);
    EXPECT_EQ(queue->slots_in_use(), 1); // the first one went back
    // Comparing the whole frame catches a change at either end of the page and one made in the
    // palette alone.
    for (std::size_t i = 0; i < f->pixels.size(); ++i)
        ASSERT_EQ(f->pixels[i], rt.page.palette[rt.page.pixels[i]] | 0xFF000000u) << i;
}

INSTANTIATE_TEST_SUITE_P(
    frames, frame_changes,
    ::testing::Values(
        page_change{"last_pixel", [](screen::runtime& r) { r.page.at(639, 349) = 4; }},
        page_change{"first_pixel", [](screen::runtime& r) { r.page.at(0, 0) = 1; }},
        page_change{"palette_only", [](screen::runtime& r) { r.page.palette[0] = 0xFF0000AA; }},
        page_change{"text", [](screen::runtime& r) { screen::print_text(r, "X", false); }},
        page_change{"last_frame_invalid", [](screen::runtime& r) { r.last_frame_valid = false; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(frame_fixture, ModeChangeRequestIsAnsweredAndNothingIsBuiltUntilItIsCleared) {
    // 1 asks for a pause in building, build_frame answers with 2, and 0 lets building go on.
    rt.mode_change_request = 1;
    EXPECT_FALSE(screen::build_frame(rt, *queue));
    EXPECT_EQ(rt.mode_change_request.load(), 2);
    // A second call must leave the answer standing and still build nothing.
    EXPECT_FALSE(screen::build_frame(rt, *queue));
    EXPECT_EQ(rt.mode_change_request.load(), 2);
    EXPECT_EQ(queue->slots_in_use(), 0);
    rt.mode_change_request = 0;
    EXPECT_TRUE(screen::build_frame(rt, *queue));
}

TEST(frame_hand_over, ModeChangeOnAnotherThreadWaitsForTheAnswerAndTheNextFrameIsTheNewPage) {
    headless::scripted_platform platform;
    screen::runtime rt(platform);
    auto queue = std::make_unique<screen::frame_queue>();
    ASSERT_TRUE(screen::build_frame(rt, *queue)); // the initial text screen, 640 x 400
    // From here set_screen_mode expects another thread to answer its request.
    rt.threads_started = true;
    std::atomic<bool> done{false};
    std::thread program([&] {
        screen::set_screen_mode(rt, 9, 1);
        done = true;
    });
    // This thread plays the window's part. Without these calls the request would stay at 1, the
    // program thread would go on waiting and join() would not return.
    while (!done)
        screen::build_frame(rt, *queue);
    program.join();
    EXPECT_EQ(rt.mode_change_request.load(), 0);
    // The new page is built even though the loop may have built it already.
    screen::build_frame(rt, *queue);
    // The text screen is 400 high, so 350 can only come from the new page.
    EXPECT_EQ(queue->newest()->height, 350);
    EXPECT_TRUE(rt.last_frame_valid.load());
}

TEST_F(frame_fixture, WhenAllSixtyFourSlotsAreInUseNoFrameIsBuilt) {
    for (int i = 0; i < screen::frame_queue::slot_count; ++i) {
        // One new pixel per pass makes each build worthwhile. newest() is not called in the loop,
        // so no slot comes back.
        rt.page.at(i, 300) = 2;
        ASSERT_TRUE(screen::build_frame(rt, *queue)) << i;
    }
    EXPECT_EQ(queue->slots_in_use(), 64);
    rt.page.at(100, 300) = 3;
    // The refused change is not lost: the build after newest() still finds it.
    EXPECT_FALSE(screen::build_frame(rt, *queue));
    // Showing the newest gives the 63 older slots back; the change is built then.
    const screen::frame* shown = queue->newest();
    ASSERT_NE(shown, nullptr);
    // Column 63 was set in the last pass, so this is the 64th frame and not an older one.
    EXPECT_EQ(shown->pixels[300 * 640 + 63], rt.page.palette[2] | 0xFF000000u);
    EXPECT_EQ(queue->slots_in_use(), 1);
    ASSERT_TRUE(screen::build_frame(rt, *queue));
    EXPECT_EQ(queue->newest()->pixels[300 * 640 + 100], rt.page.palette[3] | 0xFF000000u);
}

TEST(frame_queue, NewestIsNullBeforeTheFirstFrameAndStaysUntilANewerOne) {
    auto queue = std::make_unique<screen::frame_queue>();
    EXPECT_EQ(queue->newest(), nullptr);
    screen::frame* f = queue->acquire_free();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(queue->newest(), nullptr); // being filled is not published
    queue->publish(f);
    const screen::frame* a = queue->newest();
    EXPECT_EQ(a, f);
    // Asking again without a newer frame gives the same one, so it can be drawn repeatedly.
    EXPECT_EQ(queue->newest(), a);
}

} // namespace
