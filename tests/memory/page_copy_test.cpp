// A page copy that the line input cannot have: a binary of its own, since it replaces the global
// operator new, which would otherwise apply to every other run test.
#include "headless.hpp"
#include "screen/errors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Page-sized allocations can be made to fail, to reach what happens when a page copy cannot be
// had. Every other allocation goes through untouched.
namespace {
constexpr std::size_t page_bytes = std::size_t{screen::page_width} * screen::page_height;
std::atomic<int> page_allocations_until_failure{0};

void* allocate(std::size_t size) {
    if (size == page_bytes && page_allocations_until_failure.load() > 0 &&
        page_allocations_until_failure.fetch_sub(1) == 1)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

struct copy_case {
    const char* name;
    int failing_allocation;
    const char* caption;
};

class PageCopy : public testing::TestWithParam<copy_case> {};

TEST_P(PageCopy, ThatCannotBeMadeIsACriticalError) {
    headless::run run;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine&, int label) {
        if (label == 90) page_allocations_until_failure.store(GetParam().failing_allocation);
    };
    run.start(hooks);
    EXPECT_EQ(run.finish(), headless::outcome::process_ended);
    page_allocations_until_failure.store(0);
    EXPECT_EQ(run.exit_status, screen::critical_exit_status);
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_EQ(run.platform.boxes[0].caption, GetParam().caption);
    EXPECT_EQ(run.platform.boxes[0].message, "Out of memory");
    EXPECT_FALSE(run.platform.boxes[0].yes_no);
}

INSTANTIATE_TEST_SUITE_P(SavedAndWorkPage, PageCopy,
                         testing::Values(copy_case{"SavedPage", 1, "Critical Error #16"},
                                         copy_case{"WorkPage", 2, "Critical Error #17"}),
                         [](const testing::TestParamInfo<copy_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
