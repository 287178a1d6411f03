// Keys as the operator's layout types them, in the real window: keys are typed by their place
// (through XTest by keycode), and the layout set with setxkbmap decides what they give. Each
// layout's run must show the pages of the same run typed on a US keyboard.
#include "layout_keys.hpp"
#include "window_fixture.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace window_tests;
using stroke = probe::layout_keyboard::stroke;

struct key_pair {
    stroke key;
    std::string ring; // the lines the pairs program writes: "pair CC SS" per slot
};

struct layout_row {
    const char* name;
    std::vector<std::string> setxkbmap;
    bool digits_shifted; // AZERTY and Czech type the digits with Shift
    stroke point;        // where the layout has the point
    stroke cp437_key;    // a character that code page 437 has
    stroke other_key;    // one that it lacks (US has none: a letter)
    std::vector<key_pair> pairs;
};

void PrintTo(const layout_row& r, std::ostream* os) {
    *os << r.name;
}

stroke at(std::string place, std::vector<std::string> held = {}) {
    return {std::move(place), std::move(held)};
}
const std::vector<std::string> shift = {"LFSH"}, alt_gr = {"RALT"}, ctrl = {"LCTL"}, alt = {"LALT"};

// clang-format off
const layout_row layouts[] = {
    {"us", {"us"}, false, at("AB09"), at("AC01"), at("AC02"),
     {{at("AD01"), "pair 71 10\n"},
      {at("AD01", shift), "pair 51 10\n"},
      {at("AD01", ctrl), "pair 11 10\n"},
      {at("AE01", alt), "pair 00 78\n"},
      {at("AE03"), "pair 33 04\n"},
      {at("AB09"), "pair 2e 34\n"},
      {at("KP7"), "pair 37 47\n"},
      {at("COMP"), ""}, // no PC key
      {at("LWIN"), ""},
      {at("KP7", shift), "pair 00 47\n"}}},
    {"de", {"de"}, false, at("AB09"), at("AD11"), at("AD03", alt_gr),
     {{at("AD06"), "pair 7a 15\n"},
      {at("AD06", ctrl), "pair 1a 15\n"},
      {at("AD11"), "pair 81 1a\n"},
      {at("AE11"), "pair e1 0c\n"},
      {at("AD01", alt_gr), "pair 40 10\n"},
      {at("AE03", shift), "pair 15 04\n"},
      {at("LSGT"), "pair 3c 56\n"},
      {at("TLDE"), ""}, // a dead key: nothing by itself, and the next key comes as it is
      {at("AE05"), "pair 35 06\n"},
      {at("AD03", alt_gr), "pair 00 12\n"},
      {at("RALT"), ""}}}, // AltGr alone
    {"fr", {"fr"}, true, at("AB08", shift), at("AE02"), at("AD03", alt_gr),
     {{at("AD01"), "pair 61 10\n"},
      {at("AD01", ctrl), "pair 01 10\n"},
      {at("AD01", alt), "pair 00 10\n"},
      {at("AE01", alt), "pair 00 78\n"},
      {at("AE03", shift), "pair 33 04\n"},
      {at("AE03"), "pair 22 04\n"},
      {at("AE02"), "pair 82 03\n"},
      {at("AE10"), "pair 85 0b\n"},
      {at("AD11"), ""},
      {at("AD03"), "pair 65 12\n"},
      {at("AD03", alt_gr), "pair 00 12\n"},
      {at("AB08", shift), "pair 2e 33\n"},
      {at("AB10", shift), "pair 15 35\n"},
      {at("AC10", ctrl), "pair 0d 27\n"},
      {at("CAPS"), ""},
      {at("AD01"), "pair 41 10\n"}}},
    {"be", {"be"}, true, at("AB08", shift), at("AE10"), at("AD03", alt_gr),
     {{at("AE02"), "pair 82 03\n"},
      {at("AE10"), "pair 85 0b\n"},
      {at("AD01"), "pair 61 10\n"},
      {at("AE03", shift), "pair 33 04\n"},
      {at("AB08", shift), "pair 2e 33\n"},
      {at("AD03", alt_gr), "pair 00 12\n"}}},
    {"cz", {"cz"}, true, at("AB09"), at("AE10"), at("AE02"),
     {{at("AE02"), "pair 00 03\n"},
      {at("AE10"), "pair 82 0b\n"},
      {at("AE03", shift), "pair 33 04\n"},
      {at("AD11"), "pair a3 1a\n"},
      {at("AD06"), "pair 7a 15\n"},
      {at("AB09"), "pair 2e 34\n"}}},
    {"ru", {"ru"}, false, at("AB10"), at("AE01", shift), at("AD01"),
     {{at("AD01"), "pair 00 10\n"},
      {at("AD01", ctrl), "pair 11 10\n"},
      {at("AD01", alt), "pair 00 10\n"},
      {at("AB10"), "pair 2e 35\n"},
      {at("AB09"), "pair 00 34\n"}, // where US has the point, Russian has a Cyrillic letter
      {at("AE03"), "pair 33 04\n"},
      {at("AE03", shift), "pair 00 04\n"}}},
    {"ch", {"ch"}, false, at("AB09"), at("AC10"), at("AD03", alt_gr),
     {{at("AD11"), "pair 81 1a\n"},
      {at("AC10"), "pair 94 27\n"},
      {at("AE03", shift), "pair 2a 04\n"},
      {at("AE03", alt_gr), "pair 23 04\n"},
      {at("TLDE"), "pair 15 29\n"},
      {at("AD06"), "pair 7a 15\n"},
      {at("AB09"), "pair 2e 34\n"}}},
    {"gb", {"gb"}, false, at("AB09"), at("AE03", shift), at("AE04", alt_gr),
     {{at("AE03", shift), "pair 9c 04\n"},
      {at("BKSL"), "pair 23 2b\n"},
      {at("AE02", shift), "pair 22 03\n"},
      {at("TLDE", shift), "pair aa 29\n"},
      {at("AE04", alt_gr), "pair 00 05\n"},
      {at("AB09"), "pair 2e 34\n"}}},
    // Two layouts, both Shift keys together switching between them: the event's group picks
    // the layout. Caps Lock made an Escape key types Escape.
    {"us_ru", {"-layout", "us,ru", "-option", "grp:shifts_toggle,caps:escape"}, false, at("AB09"),
     at("AC01"), at("AC02"),
     {{at("AD01"), "pair 71 10\n"},
      {at("RTSH", shift), ""},
      {at("AD01"), "pair 00 10\n"},
      {at("AB10"), "pair 2e 35\n"},
      {at("RTSH", shift), ""},
      {at("AD01"), "pair 71 10\n"},
      {at("AB10"), "pair 2f 35\n"},
      {at("CAPS"), "pair 1b 01\n"}}},
};
// clang-format on

// Text as the layout types it: digits on the main block or the keypad, the layout's point,
// Enter (the keypad's with its digits), Backspace.
std::vector<stroke> typed(const layout_row& row, std::string_view text, bool keypad = false) {
    std::vector<stroke> strokes;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (keypad)
                strokes.push_back(at("KP" + std::to_string(digit)));
            else
                strokes.push_back(
                    at("AE" + std::string(digit == 0 ? "10" : "0" + std::to_string(digit)),
                       row.digits_shifted ? shift : std::vector<std::string>{}));
        } else if (c == '.') {
            strokes.push_back(row.point);
        } else if (c == '\r') {
            strokes.push_back(at(keypad ? "KPEN" : "RTRN"));
        } else if (c == '\b') {
            strokes.push_back(at("BKSP"));
        } else {
            ADD_FAILURE() << "no stroke for " << c;
        }
    }
    return strokes;
}

class layout_run : public window_run, public ::testing::WithParamInterface<layout_row> {
  protected:
    // The layout and Num Lock on, before the program starts.
    void set_up_keyboard() {
        keyboard = std::make_unique<probe::layout_keyboard>(server.display());
        ASSERT_TRUE(keyboard->set_layout(GetParam().setxkbmap));
        ASSERT_NE(keyboard->keycode("AE01"), 0u);
        keyboard->tap(at("NMLK"));
    }
    std::unique_ptr<probe::layout_keyboard> keyboard;
};

// The values of the worked example, half of them on the keypad, and at the two key prompts a
// character with a code page 437 form and one without.
TEST_P(layout_run, TypesTheRunAsOnAUsKeyboard) {
    const layout_row& row = GetParam();
    // The eight answers up to the first key prompt, and whether each is typed on the keypad.
    const std::vector<std::pair<std::string, bool>> values = {
        {"3000\r", false}, {"2400\r", true}, {"700\r", false}, {"500\r", true},
        {"1035\r", false}, {"500\r", true},  {"900\r", false}, {"994\r", true}};
    headless::run run;
    run.type("3.57");
    run.snapshot();
    run.type("\b\b\b\b");
    run.snapshot();
    // One page after each value, so that the window side types a value only once the one
    // before it has been read: a program slowed down on a busy machine then never finds more
    // keys waiting than the ring holds.
    for (const auto& [value, keypad] : values) {
        run.type(value);
        run.snapshot(); // the last: the first key prompt
    }
    run.type(" ");
    run.snapshot(); // the hitch prompt
    run.type("800\r400\r");
    run.snapshot(); // the second key prompt
    run.type("x");
    run.snapshot(); // the end prompt
    run.stop();
    run.start();
    run.finish();
    const auto& pages = run.platform.snapshots;
    ASSERT_EQ(pages.size(), 5u + values.size());

    set_up_keyboard();
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    const std::string name = std::string("layout_") + row.name;
    expect_shows(w, first_prompt_page(), name + "_start");
    // Digits and the point on the main block, then a keypad digit; the line refuses the other
    // two characters, as any that cannot be part of a number; Backspace takes all back.
    keyboard->type(typed(row, "3.5"));
    keyboard->type(typed(row, "7", true));
    keyboard->tap(row.cp437_key);
    keyboard->tap(row.other_key);
    expect_shows(w, pages[0], name + "_typed");
    keyboard->type(typed(row, "\b\b\b\b"));
    expect_shows(w, pages[1], name + "_taken_back");
    for (std::size_t i = 0; i < values.size(); ++i) {
        keyboard->type(typed(row, values[i].first, values[i].second));
        expect_shows(w, pages[2 + i],
                     name + (i + 1 < values.size() ? "_value_" + std::to_string(i + 1)
                                                   : std::string("_first_key_prompt")));
    }
    const std::size_t after = 2 + values.size();
    keyboard->tap(row.cp437_key);
    expect_shows(w, pages[after], name + "_hitch_prompt");
    keyboard->type(typed(row, "800\r"));
    keyboard->type(typed(row, "400\r", true));
    expect_shows(w, pages[after + 1], name + "_second_key_prompt");
    keyboard->tap(row.other_key);
    expect_shows(w, pages[after + 2], name + "_end_prompt");
    keyboard->tap(row.other_key);
    EXPECT_EQ(program->wait_exit(end_limit), 0) << program->err();
}

// The ring's pairs: the layout's character with the scan code of the key's place.
TEST_P(layout_run, GivesTheLayoutsCharacterWithThePlacesScanCode) {
    const layout_row& row = GetParam();
    set_up_keyboard();
    const Window w = start(BOX_PROGRAM, {"pairs"});
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(program->wait_output("ready", 5s));
    std::string expected = "ready\n";
    for (const key_pair& p : row.pairs) {
        keyboard->tap(p.key);
        expected += p.ring;
    }
    // A last key that every layout types alike ends what to wait for.
    keyboard->tap(at("SPCE"));
    expected += "pair 20 39\n";
    EXPECT_TRUE(program->wait_output("pair 20 39", 5s)) << program->out() << program->err();
    EXPECT_EQ(program->out(), expected);
    EXPECT_EQ(program->err(), "");
}

INSTANTIATE_TEST_SUITE_P(window, layout_run, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// setxkbmap while the program runs: the key after it is typed on the new layout, and the keys
// typed before it keep the old one. The program is held while the layouts change and the keys
// come, so that it reads the changes and the keys at once.
TEST_F(window_run, ALayoutChangeCountsFromTheNextKey) {
    probe::layout_keyboard keyboard(server.display());
    ASSERT_TRUE(keyboard.set_layout({"us"}));
    const Window w = start(BOX_PROGRAM, {"pairs"});
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(program->wait_output("ready", 5s));
    keyboard.tap(at("AD01"));
    keyboard.tap(at("AE02"));
    ASSERT_TRUE(program->wait_output("pair 32 03", 5s)) << program->out();
    ASSERT_TRUE(keyboard.set_layout({"fr"}));
    keyboard.tap(at("AD01"));
    keyboard.tap(at("AD06"));
    ASSERT_TRUE(program->wait_output("pair 79 15", 5s)) << program->out();
    // Held: the program reads the change only with the keys after it.
    kill(program->pid(), SIGSTOP);
    const bool changed = keyboard.set_layout({"de"});
    keyboard.tap(at("AD01"));
    keyboard.tap(at("AD06"));
    kill(program->pid(), SIGCONT);
    ASSERT_TRUE(changed);
    keyboard.tap(at("SPCE"));
    EXPECT_TRUE(program->wait_output("pair 20 39", 5s)) << program->out() << program->err();
    EXPECT_EQ(program->out(), "ready\npair 71 10\npair 32 03\n"
                              "pair 61 10\npair 79 15\n" // fr
                              "pair 71 10\npair 7a 15\n" // de
                              "pair 20 39\n")
        << program->err();
}

} // namespace
