#include "screen/frame.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace screen {

frame* frame_queue::acquire_free() {
    for (slot& s : slots_) {
        // Acquire pairs with the release that freed the slot, so the reader is done with it before
        // it is refilled. Load and store are separate steps, so only one thread at a time may
        // acquire.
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
            // Release comes after the serial and the pixels are written, so newest sees both
            // complete once it reads the queued state.
            s.state.store(slot_queued, std::memory_order_release);
            return;
        }
    }
}

const frame* frame_queue::newest() {
    int best = current_;
    std::uint64_t best_serial = best >= 0 ? slots_[best].f.serial : 0;
    for (int i = 0; i < slot_count; ++i) {
        // The current slot is still marked queued; without this test it would be compared with
        // itself and freed.
        if (i == current_ || slots_[i].state.load(std::memory_order_acquire) != slot_queued)
            continue;
        // With current serial 4 and slots holding 6 and 5, 6 frees 4 and becomes best, then 5 is
        // freed as out of date. With no current frame the bar is 0, so a serial must be above 0 to
        // be picked.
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
    // Only a request of 1 becomes 2; any other value stays as it is.
    rt.mode_change_request.compare_exchange_strong(requested, 2);
}

namespace {

// Looks every pixel up in the palette, full alpha.
void convert_plain(const std::uint8_t* in, std::uint32_t* out, std::size_t count,
                   const std::uint32_t* colour) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = colour[in[i] & 15];
}

#if defined(__x86_64__)
// The same sixteen pixels at a time: with 16 colours the palette fits one byte shuffle per
// colour channel, which keeps the conversion close to the speed of a plain copy.
__attribute__((target("ssse3"))) void convert_ssse3(const std::uint8_t* in, std::uint32_t* out,
                                                    std::size_t count,
                                                    const std::uint32_t* colour) {
    alignas(16) std::uint8_t blue[16], green[16], red[16];
    for (int i = 0; i < 16; ++i) {
        blue[i] = static_cast<std::uint8_t>(colour[i]);
        green[i] = static_cast<std::uint8_t>(colour[i] >> 8);
        red[i] = static_cast<std::uint8_t>(colour[i] >> 16);
    }
    const __m128i tb = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
    const __m128i tg = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i tr = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    // The mask keeps the index within 16 colours, as the plain loop does; the shuffle would also
    // give 0 for an index byte with its top bit set.
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i index =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), low_nibble);
        const __m128i b = _mm_shuffle_epi8(tb, index);
        const __m128i g = _mm_shuffle_epi8(tg, index);
        const __m128i r = _mm_shuffle_epi8(tr, index);
        // Interleaving bytes, then 16-bit pairs, puts each pixel in memory as blue, green, red,
        // alpha, which read as a little-endian word is alpha on top and blue at the bottom.
        const __m128i bg_low = _mm_unpacklo_epi8(b, g), bg_high = _mm_unpackhi_epi8(b, g);
        const __m128i ra_low = _mm_unpacklo_epi8(r, alpha), ra_high = _mm_unpackhi_epi8(r, alpha);
        auto* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(bg_low, ra_low));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg_low, ra_low));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bg_high, ra_high));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bg_high, ra_high));
    }
    // The remainder goes one by one: of 20 pixels, 16 are done above and 4 here.
    convert_plain(in + i, out + i, count - i, colour);
}
#endif

void convert(const std::uint8_t* in, std::uint32_t* out, std::size_t count,
             const std::array<argb, 16>& palette) {
    std::uint32_t colour[16];
    for (int i = 0; i < 16; ++i)
        colour[i] = palette[i] | 0xFF000000u;
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        convert_ssse3(in, out, count, colour);
        return;
    }
#endif
    convert_plain(in, out, count, colour);
}

} // namespace

// The one read of the shown page's pixels and palette without a lock, on purpose: the program
// thread may be writing them, so a frame may catch a glyph or a line half drawn, and the next
// frame, which finds the change, shows it whole. The race detector is told of this function
// alone (tests/window/tsan.supp): nothing else of the page is read here. True when the page
// differs from what `last` holds, or `last` is not of this page; `last`, sized for the page by
// the caller (an allocation here would put `last` itself under the suppression), then holds it.
// Never inlined and not in an unnamed namespace: the race detector finds it by its full name.
[[gnu::noinline]] bool take_shown_page(const std::uint8_t* pixels,
                                       const std::array<argb, 16>& palette, int width, int height,
                                       frame_queue::last_frame& last, bool last_is_page) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (last_is_page && last.width == width && last.height == height && last.palette == palette &&
        std::memcmp(last.pixels.data(), pixels, count) == 0)
        return false;
    last.width = width;
    last.height = height;
    last.palette = palette;
    std::memcpy(last.pixels.data(), pixels, count);
    return true;
}

bool build_frame(runtime& rt, frame_queue& queue) {
    if (rt.mode_change_request.load() != 0) {
        answer_mode_change(rt);
        return false;
    }
    frame_queue::last_frame& last = queue.last;
    // The page's size and storage change only while the mode-change hand-over keeps us off it.
    const screen_page& page = rt.page;
    last.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
    if (!take_shown_page(page.pixels.data(), page.palette, page.width, page.height, last,
                         rt.last_frame_valid.load()))
        return false;
    frame* f = queue.acquire_free();
    if (!f) {
        // Every slot is still in use: no frame shows what `last` now holds, so the next build
        // makes one whatever it finds.
        rt.last_frame_valid.store(false);
        return false;
    }
    rt.last_frame_valid.store(true);

    f->width = last.width;
    f->height = last.height;
    f->pixels.resize(last.pixels.size());
    // From the copy, so the frame shows exactly what the next comparison starts from.
    convert(last.pixels.data(), f->pixels.data(), last.pixels.size(), last.palette);
    queue.publish(f);
    return true;
}

} // namespace screen
