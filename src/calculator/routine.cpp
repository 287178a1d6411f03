/*
 * Runs a list of labelled steps like a small interpreter: each step's function does its statements
 * through the routine and returns a flow that picks the step to run next. The statement methods
 * call the screen functions and then make the end check, which hands the step's ordinal to
 * screen::statement_check when check_flag is set. Errors travel in rt.pending_error, not in return
 * values, so printing and the key test look at it themselves. A call keeps its resume label and
 * ordinal in single members, so it must return before another is made.
 */
#include "calculator/routine.hpp"

#include "calculator/side_view.hpp"
#include "screen/errors.hpp"
#include "screen/keyboard.hpp"
#include "screen/line_input.hpp"
#include "screen/number_text.hpp"
#include "screen/text_output.hpp"

#include <array>
#include <cassert>
#include <new>

namespace calculator {

namespace {
constexpr std::int32_t return_point_after_call = 1;
constexpr std::uint32_t colour_and_background = 0b011;
constexpr std::uint32_t row_and_column = 0b011;
} // namespace

std::int32_t strings_equal(const screen::text& a, const screen::text& b) {
    return a == b ? -1 : 0;
}

routine::routine(screen::runtime& runtime, hooks h) : rt(runtime), hooks_(std::move(h)) {
    return_point_stack.reserve(static_cast<std::size_t>(return_stack_capacity));
}

void routine::run(std::span<const step> steps) {
    steps_ = steps;
    // A reference, not a copy: call() reads index_ while the step runs to find the step after it.
    std::size_t& index = index_;
    index = 0;
    while (index < steps.size()) {
        const step& s = steps[index];
        // The ordinal is the place in the list counted from 1, not the label: step 70 is the
        // seventh, so its ordinal is 7.
        current_ordinal = static_cast<std::uint32_t>(index + 1);
        if (hooks_.on_step) hooks_.on_step(*this, s.label);
        start_check();
        const flow f = s.run(*this);
        index = f.label == 0 ? index + 1 : index_of(f.label);
    }
}

std::size_t routine::index_of(int label) const {
    for (std::size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].label == label) return i;
    // With assertions off, an unknown label yields the list's size, which ends the loop in run.
    assert(!"a label that is not in the step list");
    return steps_.size();
}

void routine::start_check() {
    if (rt.check_flag.load() != 0) screen::statement_check(rt, current_ordinal);
}

void routine::end_check(std::uint32_t ordinal) {
    if (rt.check_flag.load() != 0) screen::statement_check(rt, ordinal);
}

screen::text routine::make_text(const print_item& item) {
    switch (item.what) {
    case print_item::kind::literal:
        return screen::text(item.literal);
    case print_item::kind::character:
        return screen::char_to_string(rt, item.code);
    case print_item::kind::repeated:
        return screen::repeat_char(item.count, item.code);
    case print_item::kind::blanks:
        return screen::skip_columns(rt, item.count);
    case print_item::kind::number:
        return screen::concat_strings(screen::number_to_text(item.value), " ");
    }
    return {};
}

void routine::cursor(std::int32_t row, std::int32_t column) {
    screen::locate_cursor(rt, row, column, row_and_column);
    end_check();
}

void routine::colour(std::uint32_t foreground) {
    screen::set_text_colour(rt, foreground, 0, 0, colour_and_background);
    end_check();
}

void routine::clear() {
    screen::clear_screen(rt, 0, 0, 0);
    end_check();
}

void routine::screen_mode(std::int32_t mode) {
    screen::set_screen_mode(rt, mode, 1);
    end_check();
}

void routine::print(std::initializer_list<print_item> items, bool newline) {
    bool stopped = false;
    for (const print_item& item : items) {
        const screen::text t = make_text(item);
        // Tested once the text is made, so an error raised in making it, or pending from before,
        // keeps this item, the rest and the line end off the screen; earlier items stay.
        if (rt.pending_error.load() != 0) {
            stopped = true;
            break;
        }
        screen::wrap_before_print(rt, t);
        screen::print_text(rt, t, false);
    }
    if (newline && !stopped) screen::print_text(rt, {}, true);
    end_check();
}

void routine::empty_print() {
    screen::print_text(rt, {}, true);
    end_check();
}

void routine::picture_print(std::string_view picture, float value) {
    screen::text output;
    const screen::text picture_text(picture);
    if (rt.pending_error.load() == 0)
        screen::format_number_with_picture(rt, picture_text, value, 0, output);
    // Whatever was formatted is printed even when the formatting failed; the error stays
    // pending for the end check.
    const std::uint32_t set_aside = rt.pending_error.exchange(0);
    screen::print_text(rt, output, false);
    // Zero is not stored back, since that would wipe out an error raised by print_text itself.
    if (set_aside != 0) rt.pending_error.store(set_aside);
    end_check();
}

void routine::line_input(std::string_view prompt, float& target) {
    screen::print_text(rt, screen::text(prompt), false);
    screen::print_text(rt, "? ", false);
    const std::array<screen::input_target, 1> targets{
        screen::input_target{screen::single_descriptor, &target}};
    screen::input_values(rt, targets, true);
    if (rt.stop_flag.load() != 0) screen::park_program_thread(rt);
    end_check();
}

void routine::key_wait() {
    v.key_pressed = screen::wait_for_keys(rt, 1, 0, 0);
    end_check();
}

void routine::let(float& target, float value) {
    target = value;
    end_check();
}

void routine::draw(int label) {
    for (const side_view::drawing_statement statement : side_view::statements_of(label)) {
        statement(rt, v);
        end_check();
    }
}

flow routine::jump(int label) {
    return flow{label};
}

flow routine::call(int label) {
    return_point_stack.push_back(return_point_after_call);
    // The stack grows as soon as it is full, before another push needs the room: the 16384th entry
    // doubles it to 32768.
    if (static_cast<std::int32_t>(return_point_stack.size()) == return_stack_capacity)
        grow_return_stack();
    // Return point 1 resumes with the call statement's end check and the step after it.
    call_ordinal = current_ordinal;
    call_return_label = index_ + 1 < steps_.size() ? steps_[index_ + 1].label : 0;
    return flow{label};
}

// When step 60 ends the call that step 70 made, the stack gives 1, the check gets ordinal 7 and
// control goes on at 80. With nothing to pop, the error is raised, and the next step follows if
// the check comes back.
flow routine::return_from_call() {
    if (!return_point_stack.empty()) {
        const std::int32_t point = return_point_stack.back();
        return_point_stack.pop_back();
        if (point == return_point_after_call) {
            // The call statement's own end check comes now, on the way back.
            end_check(call_ordinal);
            return flow{call_return_label};
        }
    }
    screen::raise_error(rt, screen::error_return_without_gosub);
    end_check();
    return next_step;
}

void routine::grow_return_stack() {
    // Doubling from 16384 stops at 2^30, which is above INT32_MAX / 2 and has no double in 32
    // bits.
    if (return_stack_capacity <= 0 || return_stack_capacity > INT32_MAX / 2) {
        screen::raise_error(rt, screen::error_out_of_stack_space);
        return;
    }
    try {
        // Reserved first, so the recorded capacity is unchanged if the allocation fails.
        return_point_stack.reserve(static_cast<std::size_t>(return_stack_capacity) * 2);
        return_stack_capacity *= 2;
    } catch (const std::bad_alloc&) {
        screen::raise_error(rt, screen::error_out_of_stack_space);
    }
}

bool routine::loop_start(counted_loop& loop, float& variable, double start, double limit,
                         double step) {
    loop.counter = start;
    loop.limit = limit;
    loop.step = step;
    loop.downward = step < 0;
    variable = static_cast<float>(loop.counter);
    const bool done = loop.downward ? loop.counter < loop.limit : loop.counter > loop.limit;
    if (done) return false;
    end_check();
    return true;
}

bool routine::loop_end(counted_loop& loop, float& variable, std::uint32_t loop_start_ordinal) {
    // The next value comes from the variable, not the old counter, so a change made in the body
    // counts. From 50 to 218 by 10 the last pass has 210; 220 is past the limit and stays in the
    // variable.
    loop.counter = static_cast<double>(variable) + loop.step;
    variable = static_cast<float>(loop.counter);
    const bool done = loop.downward ? loop.counter < loop.limit : loop.counter > loop.limit;
    if (done) return false;
    end_check(loop_start_ordinal);
    return true;
}

flow routine::test_key_empty(int back_label) {
    // A pending error counts like an empty key, so it too leads back to back_label, after the
    // check.
    const bool condition =
        strings_equal(v.key_pressed, screen::text{}) != 0 || rt.pending_error.load() != 0;
    if (!condition) return next_step;
    end_check();
    return flow{back_label};
}

} // namespace calculator
