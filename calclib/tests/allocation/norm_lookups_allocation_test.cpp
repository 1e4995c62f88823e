// The norm lookups run for every candidate point and degree of the
// detectors: a mix of them must not allocate. Counting allocations replaces
// the program's operator new, so this is a program of its own and the other
// tests keep the sanitizer's checks of matching allocations.
#include "calclib/norms/norm_lookups.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace
{
std::atomic<bool> countAllocations{false};
std::atomic<long> allocationCount{0};

void* CountedAllocation(std::size_t size) noexcept
{
    if (countAllocations.load(std::memory_order_relaxed))
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

class NormLookupAllocations : public normfix::NormOptionsTest
{
};
} // namespace

// Every unaligned form, so that what one form takes another may give back.
// Freeing what these took from malloc is what the deletes must do; the
// compiler cannot see the pairing once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (void* p = CountedAllocation(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = CountedAllocation(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

TEST_F(NormLookupAllocations, MixedLookupsAllocateNothing)
{
    using normfix::TopFreight;
    UseOptions("ЦДИ-436/р", "0.9");
    std::mt19937 random(49);
    std::uniform_int_distribution<int> speed(-1, 260);
    std::uniform_real_distribution<double> value(-5, 70);
    std::vector<VSpeeds> speeds;
    for (int i = 0; i < 64; ++i)
        speeds.push_back(TopFreight(speed(random), speed(random)));
    double sink = 0;
    auto lookups = [&](int i)
    {
        const VSpeeds& s = speeds[static_cast<size_t>(i) % speeds.size()];
        const double v = value(random);
        const int64_t degree = i % 5;
        const auto category = static_cast<VTrainCategory>(i % 15);
        sink += FindPitNorm(degree, s, v / 10).end + FindGeometryNorm(degree, s, v).end +
                FindLevelNorm(degree, s).end + FindJointPitNorm(degree, s).end +
                FindNarrowNorm(degree, s, 1520 + 5 * (i % 5)).end +
                FindWidenNorm(degree, s, 1520, v * 100).end + FindRichNorm(degree, s, v).end +
                FindOtvodWidthNorm(s).end + FindPassportLevelNorm(s).end + FindWearNorm(s, v * 10) +
                FindTapNorm(category, speed(random)) + FindLimitNorm(v) +
                FindRichShortLimitNorm(v) + FindAnpNorm(category, v * 20) +
                FindAnpHorizontalNorm(6, v * 20) + GetPsiNorm(category) + GetZazorNorm(s);
    };
    lookups(0); // the first option read after a load settles the reader's cache
    allocationCount = 0;
    countAllocations = true;
    // The counter sees what the program allocates.
    double* volatile probe = new double(1);
    delete probe;
    EXPECT_EQ(allocationCount.exchange(0), 1);
    for (int i = 0; i < 10000; ++i)
        lookups(i);
    countAllocations = false;
    EXPECT_EQ(allocationCount.load(), 0);
    volatile double keep = sink;
    (void)keep;
}
