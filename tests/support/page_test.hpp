#pragma once
// Test helpers: keep a picture of the page when a test fails.
#include "headless.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace headless {

inline void keep_page_if_failed(const screen::screen_page& page) {
    if (!::testing::Test::HasFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    const std::string path =
        std::string(TEST_OUTPUT_DIR) + "/" + info->test_suite_name() + "." + info->name() + ".png";
    if (write_png(page, path)) std::fprintf(stderr, "page written to %s\n", path.c_str());
}

} // namespace headless
