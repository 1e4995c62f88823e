#include "calclib/live/zero_squeeze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
// Bytes with every bitmap pattern of a group among them: all zero, all
// kept, and mixed groups of each density.
std::vector<uint8_t> SqueezeSample(size_t groups, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> raw(groups * ZERO_GROUP_SIZE);
    for (size_t g = 0; g < groups; ++g)
    {
        const unsigned pattern = g < 256 ? static_cast<unsigned>(g) : random() & 0xFFu;
        for (size_t j = 0; j < ZERO_GROUP_SIZE; ++j)
            raw[g * ZERO_GROUP_SIZE + j] =
                (pattern >> j) & 1u ? static_cast<uint8_t>(1 + random() % 255) : 0;
    }
    return raw;
}
} // namespace

// The form the processor runs and the portable form store the same bytes,
// and each gives the groups back as they were.
TEST(RtZeroSqueeze, BothFormsStoreAndRestoreTheSameBytes)
{
    for (const size_t groups : {size_t(0), size_t(1), size_t(256), size_t(700)})
    {
        const std::vector<uint8_t> original = SqueezeSample(groups, static_cast<unsigned>(groups));
        std::vector<uint8_t> fast = original, portable = original;
        std::vector<uint8_t> fastBitmap(groups), portableBitmap(groups);
        const size_t fastKept = SqueezeZeros(fast.data(), groups, fastBitmap.data());
        const size_t portableKept = SqueezeZerosPortable(portable.data(), groups,
                                                         portableBitmap.data());
        ASSERT_EQ(fastKept, portableKept) << groups;
        EXPECT_EQ(fastBitmap, portableBitmap) << groups;
        fast.resize(fastKept);
        portable.resize(portableKept);
        EXPECT_EQ(fast, portable) << groups;
        size_t nonZero = 0;
        for (uint8_t byte : original)
            nonZero += byte != 0;
        EXPECT_EQ(fastKept, nonZero) << groups;

        // The kept bytes followed by the slack the expansion may read, which
        // must not show in what it writes.
        fast.resize(fastKept + ZERO_EXPAND_SLACK, 0xA5);
        std::vector<uint8_t> back(groups * ZERO_GROUP_SIZE, 0xEE);
        std::vector<uint8_t> portableBack(groups * ZERO_GROUP_SIZE, 0xEE);
        ExpandZeros(fast.data(), fastBitmap.data(), groups, back.data());
        ExpandZerosPortable(fast.data(), fastBitmap.data(), groups, portableBack.data());
        EXPECT_EQ(back, original) << groups;
        EXPECT_EQ(portableBack, original) << groups;
    }
}
