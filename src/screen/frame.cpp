#include "screen/frame.hpp"

#include <cstring>

namespace screen {

frame* frame_queue::acquire_free() {
    for (slot& s : slots_) {
        if (s.state.load(std::memory_order_acquire) == slot_free) {
            s.state.store(slot_filling, std::memory_order_relaxed);
            return &s.f;
        }
    }
    return nullptr;
}

void frame_queue::publish(frame* f) {
    for (slot& s : slots_) {
        if (&s.f == f) {
            s.f.serial = next_serial_++;
            s.state.store(slot_queued, std::memory_order_release);
            return;
        }
    }
}

const frame* frame_queue::newest() {
    int best = current_;
    std::uint64_t best_serial = best >= 0 ? slots_[best].f.serial : 0;
    for (int i = 0; i < slot_count; ++i) {
        if (i == current_ || slots_[i].state.load(std::memory_order_acquire) != slot_queued)
            continue;
        if (slots_[i].f.serial > best_serial) {
            if (best >= 0) slots_[best].state.store(slot_free, std::memory_order_release);
            best = i;
            best_serial = slots_[i].f.serial;
        } else {
            slots_[i].state.store(slot_free, std::memory_order_release);
        }
    }
    current_ = best;
    return best >= 0 ? &slots_[best].f : nullptr;
}

int frame_queue::slots_in_use() const {
    int n = 0;
    for (const slot& s : slots_)
        n += s.state.load(std::memory_order_acquire) != slot_free;
    return n;
}

void answer_mode_change(runtime& rt) {
    int requested = 1;
    rt.mode_change_request.compare_exchange_strong(requested, 2);
}

namespace {

// Looks every pixel up in the palette, full alpha. Two pixels per step through a table of all
// 256 pairs keeps the loop to one load and one 64-bit store.
void convert(const std::uint8_t* in, std::uint32_t* out, std::size_t count,
             const std::array<argb, 16>& palette) {
    std::uint32_t colour[16];
    for (int i = 0; i < 16; ++i)
        colour[i] = palette[i] | 0xFF000000u;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t index;
        std::memcpy(&index, in + i, 8);
        for (int k = 0; k < 8; ++k)
            out[i + k] = colour[(index >> (8 * k)) & 15];
    }
    for (; i < count; ++i)
        out[i] = colour[in[i] & 15];
}

} // namespace

bool build_frame(runtime& rt, frame_queue& queue) {
    if (rt.mode_change_request.load() != 0) {
        answer_mode_change(rt);
        return false;
    }
    const screen_page& page = rt.page;
    const std::size_t count = static_cast<std::size_t>(page.width) * page.height;
    frame_queue::last_frame& last = queue.last;
    if (rt.last_frame_valid.load() && last.width == page.width && last.height == page.height &&
        last.palette == page.palette &&
        std::memcmp(last.pixels.data(), page.pixels.data(), count) == 0)
        return false;

    frame* f = queue.acquire_free();
    if (!f) return false; // every slot is still in use: try again next time

    last.width = page.width;
    last.height = page.height;
    last.palette = page.palette;
    last.pixels.resize(count);
    std::memcpy(last.pixels.data(), page.pixels.data(), count);
    rt.last_frame_valid.store(true);

    f->width = page.width;
    f->height = page.height;
    f->pixels.resize(count);
    // From the copy, so the frame shows exactly what the next comparison starts from.
    convert(last.pixels.data(), f->pixels.data(), count, last.palette);
    queue.publish(f);
    return true;
}

} // namespace screen
