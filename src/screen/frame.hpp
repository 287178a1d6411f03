#pragma once
#include "screen/runtime.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace screen {

// One picture of the shown page: 32-bit colours with alpha in the top byte, row by row from the
// top left (in memory on this little-endian machine: blue, green, red, alpha).
struct frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint64_t serial = 0; // later frames have higher serials
};

// Frames handed from the refresh thread (the only producer) to the window thread (the only
// consumer) without a lock: each slot's state says whose it is.
class frame_queue {
  public:
    static constexpr int slot_count = 64;

    // Producer: a slot to fill, or null when every slot is in use.
    frame* acquire_free();
    // Producer: the filled slot becomes the newest frame.
    void publish(frame* f);

    // Consumer: the newest published frame (null before the first). Every older frame is marked
    // done and its slot given back; the newest stays until a newer one replaces it.
    const frame* newest();

    // Slots not free (queued or being filled); for tests.
    int slots_in_use() const;

    // Producer-side copy of what the last frame was built from.
    struct last_frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
        std::array<argb, 16> palette{};
    } last;

  private:
    enum : int { slot_free = 0, slot_filling = 1, slot_queued = 2 };
    struct slot {
        std::atomic<int> state{slot_free};
        frame f;
    };
    std::array<slot, slot_count> slots_;
    std::uint64_t next_serial_ = 1; // producer only
    int current_ = -1;              // consumer only: the slot of the newest frame
};

// Refresh thread: answers a pending screen-mode change (1 becomes 2) and then builds nothing
// while the request is not 0; otherwise queues a frame of the shown page when its pixels or
// palette differ from the last frame's, or when the last frame no longer belongs to the page.
// True when a frame was queued.
bool build_frame(runtime& rt, frame_queue& queue);

// The mode-change answer alone, for when no frames are built any more.
void answer_mode_change(runtime& rt);

} // namespace screen
