#pragma once
#include "calculator/variables.hpp"
#include "screen/runtime.hpp"
#include "screen/text.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace calculator {

class routine;

// Where control goes after a step: the next step of the list, or the start check of a label.
struct flow {
    int label = 0; // 0: the next step
};
inline constexpr flow next_step{};

struct step {
    int label;
    flow (*run)(routine&);
};

// One item of a print statement; its text is made only when the print reaches it.
struct print_item {
    enum class kind { literal, character, repeated, blanks, number } what;
    std::string_view literal{};
    std::int32_t count = 0;
    std::int32_t code = 0;
    float value = 0;
};
inline print_item lit(std::string_view s) {
    return {print_item::kind::literal, s};
}
inline print_item chr(std::int32_t code) {
    return {print_item::kind::character, {}, 0, code};
}
inline print_item rep(std::int32_t count, std::int32_t code) {
    return {print_item::kind::repeated, {}, count, code};
}
inline print_item blanks(std::int32_t count) {
    return {print_item::kind::blanks, {}, count};
}
inline print_item num(float value) {
    return {print_item::kind::number, {}, 0, 0, value};
}

// A counted loop's state, all in double precision.
struct counted_loop {
    double counter = 0;
    double limit = 0;
    double step = 0;
    bool downward = false;
};

// Observation points for tests.
struct hooks {
    // Called on entering a step, before its start check.
    std::function<void(routine&, int label)> on_step;
};

std::int32_t strings_equal(const screen::text& a, const screen::text& b);

// The calculator's run: its variables and the statement protocol every step follows.
class routine {
  public:
    routine(screen::runtime& rt, hooks h = {});

    screen::runtime& rt;
    variables v;
    std::vector<std::int32_t> return_point_stack; // pending return points
    std::int32_t return_stack_capacity = 16384;
    counted_loop blank_rows, lower_hatching, upper_hatching;

    // Runs the step list from the first step; returns only if the list runs out.
    void run(std::span<const step> steps);

    // Statement forms. Each one ends with the end-of-statement check.
    void cursor(std::int32_t row, std::int32_t column);
    void colour(std::uint32_t foreground);
    void clear();
    void screen_mode(std::int32_t mode);
    void print(std::initializer_list<print_item> items, bool newline = true);
    void empty_print();
    void picture_print(std::string_view picture, float value);
    void line_input(std::string_view prompt, float& target);
    void key_wait();
    void let(float& target, float value);
    void draw(int label);

    // Control transfers.
    flow jump(int label);
    flow call(int label);
    flow return_from_call();
    bool loop_start(counted_loop& loop, float& variable, double start, double limit, double step);
    bool loop_end(counted_loop& loop, float& variable, std::uint32_t loop_start_ordinal);
    flow test_key_empty(int back_label);
    void grow_return_stack();

    std::uint32_t ordinal() const { return current_ordinal; }
    // The line ordinal of a label's step.
    std::uint32_t ordinal_of(int label) const {
        return static_cast<std::uint32_t>(index_of(label) + 1);
    }

  private:
    std::size_t index_of(int label) const;
    void start_check();
    void end_check(std::uint32_t ordinal);
    void end_check() { end_check(current_ordinal); }
    screen::text make_text(const print_item& item);

    hooks hooks_;
    std::span<const step> steps_;
    std::size_t index_ = 0;
    std::uint32_t current_ordinal = 0;
    int call_return_label = 0;
    std::uint32_t call_ordinal = 0;
};

} // namespace calculator
