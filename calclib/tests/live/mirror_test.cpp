#include "calclib/live/mirror.h"
#include "calclib/live/parameter.h"

#include <gtest/gtest.h>

namespace
{
// Distinct values, previous values, counts and marks in every channel.
VRtParameter Filled()
{
    VRtParameter p;
    float v = 1.0f;
    p.ForEachChannel(
        [&v](const char*, auto& ch)
        {
            ch.value = static_cast<std::decay_t<decltype(ch.value)>>(v);
            ch.previous = static_cast<std::decay_t<decltype(ch.value)>>(v + 0.5f);
            ch.repeatCount = static_cast<uint64_t>(v);
            ch.corrupt = static_cast<int>(v) % 2 == 0;
            ch.handCorrupt = static_cast<int>(v) % 3 == 0;
            v += 1.0f;
        });
    return p;
}

template <class T> void ExpectSame(const VRtChannel<T>& a, const VRtChannel<T>& b)
{
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.previous, b.previous);
    EXPECT_EQ(a.repeatCount, b.repeatCount);
    EXPECT_EQ(a.corrupt, b.corrupt);
    EXPECT_EQ(a.handCorrupt, b.handCorrupt);
}

template <class T>
void ExpectMoved(const VRtChannel<T>& to, const VRtChannel<T>& from, int32_t type)
{
    ExpectSame(to, from);
    EXPECT_EQ(to.type, type); // the code stays with the entry
}
} // namespace

TEST(MirrorPoint, SwapsSidesAndTurnsSigns)
{
    const VRtParameter before = Filled();
    VRtParameter p = before;
    MirrorPoint(p);

    EXPECT_EQ(p.level.value, -before.level.value);
    EXPECT_EQ(p.level.previous, before.level.previous);
    EXPECT_EQ(p.curv.value, -before.curv.value);
    EXPECT_EQ(p.gradient.value, -before.gradient.value);
    EXPECT_EQ(p.kurs.value, before.kurs.value + 3.1415927f);

    ExpectMoved(p.pitLeft, before.pitRight, 34);
    ExpectMoved(p.pitRight, before.pitLeft, 35);
    ExpectMoved(p.tempLeft, before.tempRight, 40);
    ExpectMoved(p.zazorRight, before.zazorLeft, 43);
    ExpectMoved(p.magZazorLeft, before.magZazorRight, 44);
    ExpectMoved(p.wearRight, before.wearLeft, 47);
    ExpectMoved(p.rkvLeft, before.rkvRight, 232);
    ExpectMoved(p.bkRight, before.bkLeft, 235);
    ExpectMoved(p.ppr.pprWearLeft, before.ppr.pprWearRight, 70);
    ExpectMoved(p.ppr.pprPodRight, before.ppr.pprPodLeft, 69);
    ExpectMoved(p.ppr.pprNakLeft, before.ppr.pprNakRight, 66);
    ExpectMoved(p.ppr.pprWearIntRight, before.ppr.pprWearIntLeft, 75);
    ExpectMoved(p.ppr.pprWearExtLeft, before.ppr.pprWearExtRight, 72);

    // Alignment: swapped and negated; previous values swapped unchanged.
    EXPECT_EQ(p.richLeft.value, -before.richRight.value);
    EXPECT_EQ(p.richRight.value, -before.richLeft.value);
    EXPECT_EQ(p.richLeft.previous, before.richRight.previous);
    EXPECT_EQ(p.richLeft.type, 38);

    // Everything else stays: widths, coordinates, the other PPR channels.
    ExpectSame(p.width, before.width);
    ExpectSame(p.ppr.pprWidth, before.ppr.pprWidth);
    ExpectSame(p.ppr.pprZazorLeft, before.ppr.pprZazorLeft);
    ExpectSame(p.kren, before.kren);
}

TEST(MirrorPoint, TwiceRestoresAllButTheHeading)
{
    const VRtParameter before = Filled();
    VRtParameter p = before;
    p.pitLeft.corrupt = true;
    p.pitRight.corrupt = false;
    MirrorPoint(p);
    EXPECT_FALSE(p.pitLeft.corrupt);
    EXPECT_TRUE(p.pitRight.corrupt);
    MirrorPoint(p);
    p.pitLeft.corrupt = before.pitLeft.corrupt;
    p.pitRight.corrupt = before.pitRight.corrupt;
    int checked = 0;
    VRtParameter copy = before;
    p.ForEachChannel(
        [&](const char* name, auto& ch)
        {
            copy.ForEachChannel(
                [&](const char* other, auto& orig)
                {
                    if constexpr (std::is_same_v<decltype(ch.value), decltype(orig.value)>)
                        if (std::string(name) == other && std::string(name) != "kurs")
                        {
                            ExpectSame(ch, orig);
                            EXPECT_EQ(ch.type, orig.type) << name;
                            ++checked;
                        }
                });
        });
    EXPECT_GT(checked, 80);
    EXPECT_FLOAT_EQ(p.kurs.value, before.kurs.value + 2 * 3.1415927f);
}
