/*
 * Checks the elements that gather the separate marks of one rail joint onto one frame, and the
 * validator that judges the optical gap afterwards. A calculator lets idle frames through until
 * one carries an item or its joint, then holds everything until the partner arrives, more than 5 m
 * have passed or a flush comes. On a match the two frames exchange the item's channel or flag, and
 * all held frames leave in their original order. The validator holds nothing: it looks at a single
 * frame and one side.
 */
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/zazor_calculators.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

using namespace rtkit;

namespace
{
// Frames every 'step' metres from 'from' to 'to'.
std::vector<VRtParameterPtr> Stretch(double from, double to, double step)
{
    std::vector<VRtParameterPtr> frames;
    // The small tolerance keeps the frame at the end of the stretch if repeated adding leaves x
    // slightly above it.
    for (double x = from; x <= to + 1e-9; x += step)
        frames.push_back(Bare(x));
    return frames;
}
} // namespace

TEST(ZazorCalculator, MagneticGapMovesWholeOntoTheOpticalGap)
{
    VZazorCalculatorLeft calc;
    auto frames = Stretch(100, 103, 1);
    VRtParameter& joint = *frames[0];
    VRtParameter& magnetic = *frames[3];
    joint.zazorLeft.Set(8, false);
    // Written directly and not through Set, so the channel keeps the corrupt flag of a new frame.
    // That flag later shows up on the magnetic frame and proves that the channels were exchanged,
    // not just copied.
    joint.magZazorLeft.value = -1;
    joint.magZazorLeft.repeatCount = 0;
    // Two calls give the channel a history, previous 7 and value 9, so that the test notices if
    // only the current value moves.
    magnetic.magZazorLeft.Set(7, false);
    magnetic.magZazorLeft.Set(9, false);
    magnetic.magZazorLeft.repeatCount = 5;
    magnetic.magZazorLeft.handCorrupt = true;

    for (size_t i = 0; i < 3; ++i)
        calc.Put(frames[i]);
    EXPECT_TRUE(calc.Empty());
    calc.Put(frames[3]);
    // The vectors hold shared pointers, so equality means the same frame objects in the same
    // order, not merely equal contents.
    EXPECT_EQ(Drain(calc), frames);
    EXPECT_TRUE(calc.GetPending().empty());

    EXPECT_EQ(joint.magZazorLeft.value, 9);
    EXPECT_EQ(joint.magZazorLeft.previous, 7);
    EXPECT_EQ(joint.magZazorLeft.repeatCount, 5u);
    EXPECT_FALSE(joint.magZazorLeft.corrupt);
    EXPECT_TRUE(joint.magZazorLeft.handCorrupt);
    EXPECT_EQ(joint.magZazorLeft.type, 44);
    // The joint frame's former channel went the other way.
    EXPECT_EQ(magnetic.magZazorLeft.value, -1);
    EXPECT_EQ(magnetic.magZazorLeft.repeatCount, 0u);
    EXPECT_TRUE(magnetic.magZazorLeft.corrupt);
    EXPECT_EQ(magnetic.magZazorLeft.type, 44);
}

TEST(ZazorCalculator, ItemBeyondTheDistanceStaysOnItsFrame)
{
    VZazorCalculatorLeft calc;
    auto frames = Stretch(100, 106, 0.5);
    frames[0]->zazorLeft.Set(8, false);
    frames.back()->magZazorLeft.Set(9, false);
    std::vector<VRtParameterPtr> out;
    for (const auto& f : frames)
    {
        calc.Put(f);
        for (const auto& g : Drain(calc))
            out.push_back(g);
        // The frame at 105.5 m lies more than 5 m from 100.0 m.
        if (f->absCoord == 105.5)
        {
            // Twelve frames are those from 100.0 to 105.5 m in steps of 0.5. At 105.0 m the
            // distance is exactly 5 m and the wait still goes on; at 105.5 m all of them leave,
            // the newest included.
            EXPECT_EQ(out.size(), 12u);
        }
    }
    calc.Flush();
    for (const auto& g : Drain(calc))
        out.push_back(g);
    EXPECT_EQ(out, frames);
    EXPECT_EQ(frames[0]->magZazorLeft.value, -1);
    EXPECT_EQ(frames.back()->magZazorLeft.value, 9);
}

TEST(ZazorCalculator, ItemBeforeItsJointAndIdleFramesPassing)
{
    VZazorCalculatorRight calc;
    // The item may also come first: the magnetic gap at 11 m starts the wait and the optical gap
    // at 13 m ends it. The frame at 10 m has neither and passes at once.
    auto idle = Bare(10), magnetic = Bare(11), between = Bare(12), joint = Bare(13);
    magnetic->magZazorRight.Set(4, false);
    joint->zazorRight.Set(6, false);
    calc.Put(idle);
    EXPECT_EQ(Drain(calc), std::vector<VRtParameterPtr>{idle});
    calc.Put(magnetic);
    calc.Put(between);
    EXPECT_TRUE(calc.Empty());
    calc.Put(joint);
    EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{magnetic, between, joint}));
    EXPECT_EQ(joint->magZazorRight.value, 4);
    EXPECT_EQ(magnetic->magZazorRight.value, -1);
}

TEST(RailCalculator, RailLengthZeroHoldsTheIdleFramesBack)
{
    VRailCalculatorLeft calc;
    auto zero = Bare(0), a = Bare(1), b = Bare(2);
    // A length of 0 counts as an item, unlike the -1 of a bare frame, so the wait for a joint
    // begins here.
    zero->railLenLeft.Set(0, false);
    calc.Put(zero);
    calc.Put(a);
    calc.Put(b);
    EXPECT_TRUE(calc.Empty());
    // Released only once 5 m are exceeded; never moved.
    auto far = Bare(6);
    calc.Put(far);
    EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{zero, a, b, far}));
    EXPECT_EQ(zero->railLenLeft.value, 0);

    // A rail length onto the magnetic gap.
    auto length = Bare(20), gap = Bare(22);
    // For rail lengths the joint is the frame with the magnetic gap, not the optical one. The
    // length moves forward from 20 to 22 m and leaves -1 behind.
    length->railLenLeft.Set(12.5, false);
    gap->magZazorLeft.Set(3, false);
    calc.Put(length);
    calc.Put(gap);
    EXPECT_EQ(Drain(calc), (std::vector<VRtParameterPtr>{length, gap}));
    EXPECT_EQ(gap->railLenLeft.value, 12.5);
    EXPECT_EQ(length->railLenLeft.value, -1);
}

TEST(ButtstrapCalculator, FlagMovesOntoItsJoint)
{
    struct Case
    {
        bool right;
        int flag;
    };
    for (const Case c : {Case{false, 13}, Case{true, 14}})
    {
        std::unique_ptr<VJointItemCalculator> calc;
        if (c.right)
            calc = std::make_unique<VButtstrapCalculatorRight>();
        else
            calc = std::make_unique<VButtstrapCalculatorLeft>();
        // The strap mark comes 3 m after the joint, so it has to move back onto a frame that is
        // still held.
        auto joint = Bare(40), strap = Bare(43);
        (c.right ? joint->zazorRight : joint->zazorLeft).Set(5, false);
        strap->buttonFlags.Set(c.flag, true);
        calc->Put(joint);
        calc->Put(strap);
        EXPECT_EQ(Drain(*calc), (std::vector<VRtParameterPtr>{joint, strap}));
        EXPECT_TRUE(joint->buttonFlags.Get(c.flag));
        EXPECT_FALSE(strap->buttonFlags.Get(c.flag));
        // The other side's mark is not this calculator's.
        EXPECT_FALSE(joint->buttonFlags.Get(c.right ? 13 : 14));
    }
}

TEST(ZazorValidator, OpticalGapTrustedOnlyWithASecondIndication)
{
    struct Case
    {
        const wchar_t* option;
        float optical;
        float magnetic;
        bool mark;
        bool markedBefore;
        float expectedGap;
        bool expectedMark;
    };
    // With the option on, the mark stays off only if two indications agree that there is a joint.
    // A strap mark without an optical gap turns the gap from -1 into 0, even when the magnetic
    // value of 0 leaves it marked.
    const Case cases[] = {
        {L"Да", 5, -1, false, false, 5, true},   // optical only
        {L"Нет", 5, -1, false, true, 5, false},  // "Нет" clears another's mark
        {L"Да", 5, 2, false, false, 5, false},   // two indications
        {L"Да", -1, 2, true, false, 0, false},   // mark and magnetic: gap 0
        {L"Да", -1, 0, true, false, 0, true},    // magnetic 0 does not count
        {L"Да", -1, -1, false, false, -1, true}, // nothing: stays negative
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.optical << " " << c.magnetic << " " << c.mark);
        Detect({{L"ZAZOR_CORRUPT_DETECTION", c.option}});
        for (int side : {-1, 1})
        {
            VZazorValidator validator(side);
            auto f = Bare(1);
            VRtFloatChannel& gap = side == -1 ? f->zazorLeft : f->zazorRight;
            VRtFloatChannel& other = side == -1 ? f->zazorRight : f->zazorLeft;
            gap.Set(c.optical, c.markedBefore);
            (side == -1 ? f->magZazorLeft : f->magZazorRight).Set(c.magnetic, false);
            f->buttonFlags.Set(side == -1 ? 13 : 14, c.mark);
            // This side has an optical gap and nothing else, so with the option on it would be
            // marked too if the validator looked at the wrong side.
            other.Set(7, false);
            validator.Put(f);
            EXPECT_EQ(Drain(validator), std::vector<VRtParameterPtr>{f});
            EXPECT_EQ(gap.value, c.expectedGap);
            EXPECT_EQ(gap.handCorrupt, c.expectedMark);
            EXPECT_FALSE(other.handCorrupt);
        }
    }
    // The option group is shared by the whole test program, so the defaults are put back for
    // whatever runs next.
    Detect();
}
