// The complex joint rating of a ride written to a measurement file: pairing
// of the gaps, pits, gap deviations, marks, steps, pictures, the stored
// rating records (written independently with python3's struct), the defect
// records and the proximity tests.
#include "calclib/calc/complex_joints.h"

#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// The ride: frames 0.1 m apart from 100 m (coordinate (1000 + i) / 10),
// DPP 5000 + i, right-rail temperature 30 + i / 100.
constexpr uint64_t JOINT_FRAMES = 3000;

// The integer sum is divided once, so each coordinate is the double nearest to its decimal value.
// Frame 300 gives exactly 130.0 and frame 2000 exactly 300.0, which lets the tests compare with
// EXPECT_EQ and put a point exactly on a limit.
double JointX(uint64_t frame)
{
    return (1000.0 + static_cast<double>(frame)) / 10.0;
}

struct JointGap
{
    uint64_t frame;
    float value;
    // Comes back as the flag of the joint's side: 1 for the left gap at frame 1000 that sets it, 0
    // for the right gap at frame 1005 that does not.
    bool corrupt = false;
};

// What a test puts in the file besides the coordinates and the right-rail temperature, which
// JointRide writes for every ride. Empty overstep, mark, picture and block lists write nothing,
// but the two gap lists are saved even when they are empty.
struct JointRideSpec
{
    std::vector<JointGap> left, right;
    // False stores zeros for all frames instead of dropping the channel; the load then refuses the
    // ride for want of valid DPP data.
    bool dpp = true;
    // Channels written beside the gaps: float parameters by data type.
    std::map<int32_t, std::vector<float>> channels;
    std::vector<VBasicOverstep> oversteps;
    std::vector<std::pair<uint64_t, VButtonFlags>> marks;
    std::vector<std::pair<uint32_t, int32_t>> pictures; // frame, camera
    // Raw blocks: type, record size, bytes.
    struct Block
    {
        int32_t type;
        uint64_t recordSize;
        std::string bytes;
    };
    // Saved after everything else, byte for byte, so a test can store a block with a wrong record
    // size or a cut-off record.
    std::vector<Block> blocks;
};

// Keeps the caller's order. The tests pass their gaps in ascending frame order.
VZazorList JointGapList(const std::vector<JointGap>& gaps)
{
    VZazorList list;
    for (const JointGap& g : gaps)
        list.AddItem(VZazor{g.frame, g.value, g.corrupt});
    list.SetLoaded(true);
    return list;
}

void JointSaveBlock(VBaseDataFile& f, const JointRideSpec::Block& b)
{
    VDataBlock block;
    // Whole records only: 138 bytes with a record size of 128 give a count of 1, while all 138
    // bytes are still written. A record size of 0 gives 0 instead of a division by zero.
    const uint64_t count = b.recordSize ? b.bytes.size() / b.recordSize : 0;
    // The ASSERT_ macros return from the enclosing function, so this helper has to return void. A
    // failed step skips the later steps of this block only; the caller goes on with the next
    // block.
    ASSERT_TRUE(block.Allocate(b.type, VALUE_OTHER, b.bytes.size(), count, b.recordSize, 1,
                               false, false));
    uint64_t offset = 0;
    ASSERT_TRUE(block.WriteBytes(b.bytes.data(), b.bytes.size(), offset));
    ASSERT_TRUE(block.Save(f));
}

struct JointRide
{
    // The tests declare the ride before the data set that opens it, so the data set is destroyed
    // first and the file object outlives its reader.
    explicit JointRide(const JointRideSpec& spec)
        : file(JOINT_FRAMES, 60.0f,
               [&](VBaseDataFile& f)
               {
                   std::vector<double> x(JOINT_FRAMES);
                   std::vector<uint32_t> dpp(JOINT_FRAMES);
                   std::vector<float> temperature(JOINT_FRAMES);
                   for (uint64_t i = 0; i < JOINT_FRAMES; ++i)
                   {
                       x[i] = JointX(i);
                       dpp[i] = spec.dpp ? static_cast<uint32_t>(5000 + i) : 0;
                       temperature[i] = 30.0f + static_cast<float>(i) / 100;
                   }
                   // EXPECT_ reports a failed save and still lets the remaining channels be
                   // written.
                   EXPECT_TRUE(dsfix::SaveType<double>(f, 4, x));
                   EXPECT_TRUE(dsfix::SaveType<uint32_t>(f, 10, dpp));
                   EXPECT_TRUE(dsfix::SaveType<float>(f, 41, temperature));
                   VZazorList left = JointGapList(spec.left);
                   VZazorList right = JointGapList(spec.right);
                   // Left gaps go under data type 42 and right gaps under 43. Swapping them would
                   // turn every pair round, because pairing starts from the left side.
                   EXPECT_TRUE(left.Save(f, GetDataTypeBlockType(42)));
                   EXPECT_TRUE(right.Save(f, GetDataTypeBlockType(43)));
                   for (const auto& [code, values] : spec.channels)
                       EXPECT_TRUE(dsfix::SaveType<float>(f, code, values));
                   if (!spec.oversteps.empty())
                   {
                       VOverstepList list;
                       for (const VBasicOverstep& o : spec.oversteps)
                           list.Add(std::make_shared<VOverstepAnalysis>(o));
                       EXPECT_TRUE(list.Save(f, 210));
                   }
                   if (!spec.marks.empty())
                   {
                       VOpMarkList marks;
                       for (const auto& [frame, flags] : spec.marks)
                           marks.AddItem(VOpMark{frame, flags});
                       marks.SetLoaded(true);
                       EXPECT_TRUE(marks.Save(f, 21));
                   }
                   if (!spec.pictures.empty())
                   {
                       VPictureList pictures;
                       for (const auto& [frame, camera] : spec.pictures)
                       {
                           VPicture p;
                           p.frame = frame;
                           p.kind = camera;
                           p.mimeType = L"image/jpeg";
                           p.data = {1, 2, 3};
                           pictures.AddItem(p);
                       }
                       pictures.SetLoaded(true);
                       EXPECT_TRUE(pictures.Save(f, 228));
                   }
                   for (const JointRideSpec::Block& b : spec.blocks)
                       JointSaveBlock(f, b);
               })
    {
    }

    dsfix::RideFile file;
};

// The bytes make_joint_blocks.py writes for the records.
std::string JointPythonBytes(const std::string& kind, const std::vector<std::string>& records)
{
    optest::TempDir dir;
    std::string command = std::string("python3 ") + TEST_DATA_DIR + "/make_joint_blocks.py " +
                          kind + " '" + dir.File("out.bin") + "'";
    // Single quotes hand each record to the script unchanged, including a leading "!" or "-", so a
    // record must not contain a single quote itself.
    for (const std::string& r : records)
        command += " '" + r + "'";
    // A nonzero exit is reported here, but the output is read all the same, so later failures of
    // the same test may only follow from this one.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return optest::ReadAll(dir.File("out.bin"));
}

JointRideSpec::Block JointRatingBlock(const std::vector<std::string>& records)
{
    return {237, JOINT_RATING_RECORD_SIZE, JointPythonBytes("rating", records)};
}

VAprinfo JointAprinfo()
{
    VAprinfo a = sitfix::MakeAprinfo(false);
    return a;
}

// Opens the ride with a-priori information and loads the rating.
bool JointLoad(VDataSet& ds, const JointRide& ride)
{
    // Mode 1 serves the tests that write nothing back; those that save open their file with 2.
    ds.OpenFile(ride.file.Name(), 1);
    EXPECT_TRUE(ds.file.IsOpen());
    // Has to be in place before Load, since joints take their sleeper and hole values from it.
    ds.aprinfo = JointAprinfo();
    ds.aprinfo.isLoaded = true;
    // The result is returned, not asserted, because the refusal tests expect false and then look
    // at the message.
    return ds.Load(175);
}

// The fields are DPP, sleeper, left and right kind, left and right rating2, left and right
// rating1, then the two steps of the left side and the two of the right. DPP 1 matches no joint,
// as the rides start at 5000, so the joints keep their computed values. The block is still needed,
// because a ride without one is refused.
const std::vector<std::string> JOINT_ONE_STORED = {"1:2:0:0:2:2:3:3:-1:-1:-1:-1"};

VBasicOverstep JointOverstep(uint32_t type, double x, int32_t dpp, int32_t startDpp,
                             int32_t endDpp)
{
    VBasicOverstep o(type, x);
    // The record is a single point in coordinates; only its DPP span has a length, and that span
    // is what the search for a joint's pit looks at.
    o.start = o.end = x;
    o.dpp = dpp;
    o.start_dpp = startDpp;
    o.end_dpp = endDpp;
    // Makes records with neighbouring spans tell apart: start DPP 6004 gives 87 and 6005 gives 88.
    o.value = static_cast<double>(startDpp % 97);
    return o;
}

// The pairing of the rule, spelt out: each left side takes the nearest
// unpaired right side (the first on a tie) when it is closer than 2 m.
std::vector<std::pair<int64_t, int64_t>> JointBruteForcePairs(const std::vector<double>& lefts,
                                                              const std::vector<double>& rights)
{
    std::vector<std::pair<int64_t, int64_t>> pairs;
    std::vector<bool> taken(rights.size(), false);
    for (size_t l = 0; l < lefts.size(); ++l)
    {
        int64_t best = -1;
        double bestD = 0;
        for (size_t r = 0; r < rights.size(); ++r)
        {
            // A side already taken is passed over, so a later left side can still get its second
            // nearest. Lefts at 160.0 and 160.5 both want 160.4; the first takes it and the second
            // stays alone.
            if (taken[r])
                continue;
            const double d = std::fabs(rights[r] - lefts[l]);
            // The first free candidate is accepted whatever bestD holds, and the strict comparison
            // then keeps the earlier of two equal distances: for 150.0 between 149.0 and 151.0 the
            // right side at 149.0 wins.
            if (best < 0 || d < bestD)
            {
                best = static_cast<int64_t>(r);
                bestD = d;
            }
        }
        // The limit is exclusive: 110.0 and 111.9 pair, 130.0 and 132.0 do not. If nothing is
        // free, best is still -1 and the left side is listed alone.
        if (best >= 0 && bestD < 2.0)
        {
            taken[static_cast<size_t>(best)] = true;
            pairs.emplace_back(l, best);
        }
        else
            pairs.emplace_back(l, -1);
    }
    // Right sides left over are added last, not in coordinate order, so the caller has to compare
    // without regard to order.
    for (size_t r = 0; r < rights.size(); ++r)
        if (!taken[r])
            pairs.emplace_back(-1, r);
    return pairs;
}
} // namespace

TEST(ComplexJoints, PairingOfTheGapsOfBothRails)
{
    dsfix::ProgramOptions();
    JointRideSpec spec;
    // 110.0 / 111.9: one joint; 130.0 / 132.0: two; 150.0 between 149.0
    // and 151.0: the first right side; 160.0 and 160.5 both nearest to
    // 160.4: the first left side takes it.
    spec.left = {{100, 3}, {300, 4}, {500, 5}, {600, 6}, {605, 7}};
    spec.right = {{119, 13}, {320, 14}, {490, 15}, {510, 16}, {604, 17}};
    spec.blocks = {JointRatingBlock(JOINT_ONE_STORED)};
    JointRide ride(spec);
    VDataSet ds;
    ASSERT_TRUE(JointLoad(ds, ride)) << ds.message;
    const std::deque<VComplexJoint>& joints = ds.complexJoints.GetJoints();
    // A zero stands for an absent side. That is unambiguous here because no gap lies at frame 0,
    // and it is needed because an absent side carries its partner's frame.
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (const VComplexJoint& j : joints)
        got.emplace_back(j.left.IsPresent() ? j.left.index : 0,
                         j.right.IsPresent() ? j.right.index : 0);
    // In coordinate order.
    const std::vector<std::pair<uint64_t, uint64_t>> ordered = {
        {100, 119}, {300, 0}, {0, 320}, {500, 490}, {0, 510}, {600, 604}, {605, 0}};
    EXPECT_EQ(got, ordered);

    // A side without a partner takes the other's frame, DPP and coordinates
    // and its own rail's temperature.
    const VComplexJoint& lone = joints[1];
    EXPECT_EQ(lone.right.index, 300u);
    EXPECT_EQ(lone.right.dpp, 5300u);
    EXPECT_EQ(lone.right.absCoord, 130.0);
    EXPECT_EQ(lone.right.gap, -1.0f);
    // 30 + 300 / 100 = 33 for the right rail against 320 for the left one, so a temperature taken
    // from the wrong rail would show.
    EXPECT_FLOAT_EQ(lone.right.temperature, 33.0f);
    EXPECT_TRUE(lone.right.temperatureLoaded);
    EXPECT_FLOAT_EQ(lone.left.temperature, 20.0f + 300);
    const VComplexJoint& pair = joints[0];
    EXPECT_DOUBLE_EQ(pair.GetAbsCoord(), (110.0 + 111.9) / 2);
    // The DPP is the left side's, not a mean, which would be about 5109. The frame below is the
    // mean in whole numbers: (100 + 119) / 2 = 109.
    EXPECT_EQ(pair.GetDpp(), 5100u);
    EXPECT_EQ(pair.GetIndex(), 109u);
    EXPECT_EQ(pair.left.gap, 3.0f);
    EXPECT_EQ(pair.right.gap, 13.0f);
    EXPECT_EQ(pair.leftDefect.index, 100u);
    EXPECT_EQ(pair.rightDefect.index, 119u);
    EXPECT_EQ(lone.rightDefect.index, 0u) << "an absent side's defect block keeps no frame";
    // These are the defaults 2 and 3: the only stored record has DPP 1 and this joint has 5100.
    EXPECT_EQ(pair.left.rating1, 2);
    EXPECT_EQ(pair.left.rating2, 3);
}

TEST(ComplexJoints, RandomGapListsPairAsTheRuleSaysWhenSpeltOut)
{
    dsfix::ProgramOptions();
    // A fixed seed makes a failing trial repeatable with the same standard library; the engine's
    // sequence is standardised, but the distribution's mapping is not.
    std::mt19937 random(60);
    for (int trial = 0; trial < 4; ++trial)
    {
        JointRideSpec spec;
        std::uniform_int_distribution<uint64_t> frame(0, JOINT_FRAMES - 1);
        // Sets drop repeated frames and give the rest in ascending order, so the loops below run
        // until enough distinct frames are found. 150 gaps over 300 m lie 2 m apart on average,
        // close enough to the pairing limit for sides to compete for partners.
        std::set<uint64_t> l, r;
        while (l.size() < 150)
            l.insert(frame(random));
        while (r.size() < 140)
            r.insert(frame(random));
        std::vector<double> lx, rx;
        for (uint64_t f : l)
        {
            spec.left.push_back({f, 1});
            // The same doubles go into the file as coordinates, so a distance of 20 frames is
            // rounded from equal inputs on both sides of the comparison.
            lx.push_back(JointX(f));
        }
        for (uint64_t f : r)
        {
            spec.right.push_back({f, 1});
            rx.push_back(JointX(f));
        }
        spec.blocks = {JointRatingBlock(JOINT_ONE_STORED)};
        JointRide ride(spec);
        VDataSet ds;
        ASSERT_TRUE(JointLoad(ds, ride)) << ds.message;
        // Multisets, because the queue is in coordinate order while the spelt-out rule lists the
        // lone right sides at the end.
        std::multiset<std::pair<int64_t, int64_t>> got, expected;
        for (const VComplexJoint& j : ds.complexJoints.GetJoints())
        {
            auto position = [](const std::set<uint64_t>& s, const VJointSide& side) -> int64_t
            {
                // Must come before the search: an absent side holds its partner's frame, which
                // need not be in this rail's set. A present side with an unknown frame would yield
                // the set's size, a position no expected pair has.
                if (!side.IsPresent())
                    return -1;
                return std::distance(s.begin(), s.find(side.index));
            };
            got.emplace(position(l, j.left), position(r, j.right));
        }
        for (const auto& p : JointBruteForcePairs(lx, rx))
            expected.insert(p);
        EXPECT_EQ(got, expected) << "trial " << trial;
        // The queue is in coordinate order.
        const auto& joints = ds.complexJoints.GetJoints();
        for (size_t i = 1; i < joints.size(); ++i)
            EXPECT_LE(joints[i - 1].GetAbsCoord(), joints[i].GetAbsCoord());
    }
}

namespace
{
// Two joints: one of both rails at frames 1000 / 1005 (DPP 6000 / 6005,
// coordinate 200.25, frame 1002), one of the left rail only at frame 2000
// (DPP 7000, coordinate 300).
JointRideSpec JointTwoJoints()
{
    JointRideSpec spec;
    // The first left gap is the one marked corrupt. The frames 1000 and 1005 are 0.5 m apart and
    // pair; frame 2000 is 100 m further on and has no right side near it.
    spec.left = {{1000, 2.5f, true}, {2000, 4}};
    spec.right = {{1005, 3}};
    return spec;
}

std::vector<float> JointFlat(float value = 0)
{
    return std::vector<float>(JOINT_FRAMES, value);
}
} // namespace

TEST(ComplexJoints, PitsGapDeviationsMarksStepsAndPictures)
{
    dsfix::ProgramOptions();
    JointRideSpec spec = JointTwoJoints();
    spec.blocks = {JointRatingBlock(JOINT_ONE_STORED)};
    // A pit 10 mm deep in the left rail at frame 2000; the right rail flat.
    std::vector<float> pitLeft = JointFlat();
    // A triangle from 0 at frame 1980 through -5 at 1990 to -10 at 2000 and back to 0 at 2020. The
    // channel is negative, while the express pit reports the depth as positive 10.
    for (int k = -20; k <= 20; ++k)
        pitLeft[static_cast<size_t>(2000 + k)] = -10.0f * static_cast<float>(20 - std::abs(k)) / 20;
    spec.channels[34] = pitLeft;
    spec.channels[35] = JointFlat();
    // Steps around frame 1002: 2.6 at 3 m, 9 beyond 5 m; 4.5 at -4 m.
    std::vector<float> vertical = JointFlat(), horizontal = JointFlat();
    vertical[1032] = 2.6f;
    vertical[1062] = 9.0f;
    horizontal[962] = 4.5f;
    spec.channels[209] = vertical;
    spec.channels[211] = horizontal;
    spec.channels[210] = vertical; // without 212 the right steps stay unmeasured
    // Types 5 and 21 belong to the left side, 6 and 22 to the right. The type 6 span 6010 to 6020
    // misses the joint, so its right side has to fall back on an express pit.
    spec.oversteps = {
        JointOverstep(5, 199.0, 5990, 5990, 6010), // holds DPP 6000
        JointOverstep(5, 199.5, 5995, 6005, 5995), // holds it too, but later
        JointOverstep(6, 199.7, 6010, 6010, 6020), // does not
        JointOverstep(21, 199.8, 6000, 6000, 6000),
        JointOverstep(22, 199.9, 6005, 6005, 6005),
        JointOverstep(22, 200.0, 6005, 6004, 6006),
    };
    VButtonFlags left, right;
    left.Set(VButtonFlags::LeftJointMark, true);
    left.Set(3, true);
    right.Set(VButtonFlags::RightJointMark, true);
    spec.marks = {{1000, left}, {1005, right}};
    // The third picture repeats camera 1 at the same frame and must not replace the first. Camera
    // 1 is filed under side -1 and camera 2 under side 1, by position in this list.
    spec.pictures = {{1002, 1}, {1002, 2}, {1002, 1}, {2000, 2}};
    JointRide ride(spec);
    VDataSet ds;
    ASSERT_TRUE(JointLoad(ds, ride)) << ds.message;
    const std::deque<VComplexJoint>& joints = ds.complexJoints.GetJoints();
    ASSERT_EQ(joints.size(), 2u);
    const VComplexJoint& both = joints[0];
    const VComplexJoint& lone = joints[1];
    const auto& records = ds.ovrs3.GetRecords();

    // The first pit whose DPP span holds the joint's DPP, per side; a side
    // without one gets an express pit.
    ASSERT_TRUE(both.pits.contains(-1));
    EXPECT_EQ(both.pits.at(-1)->absCoord, 199.0);
    ASSERT_TRUE(both.pits.contains(1));
    EXPECT_EQ(both.pits.at(1)->GetBaseType(), 6);
    EXPECT_EQ(both.pits.at(1)->absCoord, 200.25) << "no wave in the flat right rail";
    EXPECT_EQ(both.pits.at(1)->value, 0.0);
    const VOverstepAnalysis& express = *lone.pits.at(-1);
    EXPECT_EQ(express.GetBaseType(), 5);
    EXPECT_EQ(express.side, -1);
    EXPECT_EQ(express.value, 10.0);
    EXPECT_EQ(express.maxValue, 10.0);
    EXPECT_NE(express.start, express.end);
    EXPECT_EQ(express.absCoord, (express.start + express.end) * 0.5);
    EXPECT_EQ(express.length, std::ceil(std::fabs(express.end - express.start)));
    // Even the absent right side gets a pit, because the channel of its rail is there; with no
    // wave found it sits at the joint's coordinate.
    EXPECT_EQ(lone.pits.at(1)->absCoord, 300.0);

    // Gap deviations by the side's DPP, the first one found.
    ASSERT_TRUE(both.gaps.contains(-1) && both.gaps.contains(1));
    // Two type 22 records match DPP 6005, so the expected one is looked up in the loaded list
    // instead of assumed from the order they were written in. The loop has no end check and relies
    // on the list holding a type 22 record.
    uint64_t firstRight = 0;
    while (records[firstRight]->GetBaseType() != 22)
        ++firstRight;
    EXPECT_EQ(both.gapPositions.at(1), firstRight) << "the first in the list's order";
    EXPECT_EQ(both.gaps.at(1)->absCoord, records[firstRight]->absCoord);
    EXPECT_EQ(records[both.gapPositions.at(-1)]->GetBaseType(), 21);
    EXPECT_FALSE(lone.gaps.contains(-1));

    // Mark bytes: the low byte at the left side's frame, the high byte at
    // the right side's.
    EXPECT_EQ(both.marks.at(-1), left.Pack() & 0xFF);
    EXPECT_EQ(both.marks.at(1), right.Pack() >> 8);
    EXPECT_FALSE(lone.marks.contains(1));

    // Steps: the maximum within 5 m of the joint frame, rounded.
    EXPECT_EQ(both.left.stepVertical, 3.0f);
    EXPECT_EQ(both.left.stepHorizontal, 5.0f);
    EXPECT_EQ(both.right.stepVertical, -1.0f);
    EXPECT_EQ(both.right.stepHorizontal, -1.0f);

    // Pictures of cameras 1 and 2 at the joint frame, the first of each.
    EXPECT_EQ(both.pictures.at(-1), 0u);
    EXPECT_EQ(both.pictures.at(1), 1u);
    EXPECT_EQ(lone.pictures.at(1), 3u);
    EXPECT_FALSE(lone.pictures.contains(-1));

    // The gap entry's flag and the a-priori values of the place.
    EXPECT_EQ(both.left.flag, 1);
    EXPECT_EQ(both.right.flag, 0);
    // Looked up at the mean of 200.0 and 200.5. No stored record has DPP 6000 here, so nothing
    // overrides it.
    EXPECT_EQ(both.sleeper, ds.aprinfo.GetSpalaOriginal(200.25));
    EXPECT_EQ(both.hole, 36);
}

TEST(ComplexJoints, JointWithoutPitChannelGetsNoExpressPitOnThatSide)
{
    dsfix::ProgramOptions();
    JointRideSpec spec = JointTwoJoints();
    spec.blocks = {JointRatingBlock(JOINT_ONE_STORED)};
    // Only the right rail's channel is stored. Its flat values still yield a pit on side 1, while
    // side -1 gets none in either joint.
    spec.channels[35] = JointFlat();
    JointRide ride(spec);
    VDataSet ds;
    // Has to exist before the load, whose messages it collects.
    VLogCapture log(VLogCapture::EveryLevel{});
    ASSERT_TRUE(JointLoad(ds, ride)) << ds.message;
    for (const VComplexJoint& j : ds.complexJoints.GetJoints())
    {
        EXPECT_FALSE(j.pits.contains(-1));
        EXPECT_TRUE(j.pits.contains(1));
    }
    EXPECT_TRUE(log.Holds(L"Некорректная координата стыка: 200.25 м", 2));
    EXPECT_TRUE(log.Holds(L"Используются каналы зазоров: " + GetDataTypeName(42) + L" / " +
                              GetDataTypeName(43),
                          3));
}

// Follows the stored ratings through a whole cycle: load them onto the joints, save, compare the
// block with the script's bytes, then save again from an object that has read the records but has
// no joints.
TEST(ComplexJoints, StoredRatingsOverrideAndSaveAsTheScriptWrites)
{
    dsfix::ProgramOptions();
    JointRideSpec spec = JointTwoJoints();
    // A joint takes the first record with its DPP. A "-" stands for the number 12345678, which
    // leaves the computed value as it is.
    const std::vector<std::string> stored = {
        "6000:7:2:5:11:12:13:14:1.5:2.5:3.5:4.5",
        "6000:9:1:1:1:1:1:1:0:0:0:0",       // same DPP, later: ignored
        "7000:8:-:3:-:21:-:22:9:9.5:6:6",   // the right side is absent there
        "12345:1:1:1:1:1:1:1:1:1:1:1",      // matches no joint
    };
    spec.blocks = {JointRatingBlock(stored)};
    JointRide ride(spec);
    VDataSet ds;
    ds.OpenFile(ride.file.Name(), 2);
    ds.aprinfo = JointAprinfo();
    ASSERT_TRUE(ds.Load(175)) << ds.message;
    const std::deque<VComplexJoint>& joints = ds.complexJoints.GetJoints();
    ASSERT_EQ(joints.size(), 2u);
    // The stored list keeps all four records, including the repeated one and the one without a
    // joint.
    EXPECT_EQ(ds.complexJoints.GetStoredRecords().size(), 4u);
    EXPECT_EQ(joints[0].sleeper, 7);
    EXPECT_EQ(joints[0].left.kind, 2);
    EXPECT_EQ(joints[0].right.rating1, 14);
    EXPECT_EQ(joints[1].sleeper, 8);
    EXPECT_EQ(joints[1].left.kind, 0) << "12345678 overrides nothing";
    EXPECT_EQ(joints[1].left.rating2, 3);
    EXPECT_EQ(joints[1].left.stepHorizontal, 9.5f);
    EXPECT_EQ(joints[1].right.kind, 0) << "an absent side is not overridden";
    EXPECT_EQ(joints[1].right.stepVertical, -1.0f);

    ASSERT_TRUE(ds.complexJoints.Save(ds)) << ds.complexJoints.GetStatus();
    VDataBlock block;
    ASSERT_TRUE(block.Load(ds.file, 237, true));
    const std::string saved(reinterpret_cast<const char*>(block.GetData()), block.GetDataLength());
    // One record per joint, so the repeated 6000 and the unmatched 12345 are gone. The second
    // joint keeps the stored sleeper and left steps, fills in its defaults 0, 3 and 2, and writes
    // "-" and steps of -1 for the absent right side.
    EXPECT_EQ(saved, JointPythonBytes("rating", {"6000:7:2:5:11:12:13:14:1.5:2.5:3.5:4.5",
                                                 "7000:8:0:-:3:-:2:-:9:9.5:-1:-1"}));
    EXPECT_EQ(block.GetRecordSize(), JOINT_RATING_RECORD_SIZE);
    EXPECT_EQ(block.GetRecordCount(), 2u);

    // Without joints the stored records go back as they were read; with
    // neither there is nothing to save.
    VJointAssessment readOnly;
    // Prepare alone reads the two records saved just above and builds no joints, so Save has only
    // those to write back.
    ASSERT_TRUE(readOnly.Prepare(ds));
    ASSERT_TRUE(readOnly.Save(ds));
    VDataBlock again;
    ASSERT_TRUE(again.Load(ds.file, 237, true));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), again.GetDataLength()),
              saved);
    VJointAssessment empty;
    EXPECT_FALSE(empty.Save(ds));
    EXPECT_EQ(empty.GetStatus(), L"Список стыков пуст");
}

// A defect record counts for a joint only if both its frame and its side fit. The record for frame
// 1000, side 1 fits nothing, because the right side of that joint is at frame 1005.
TEST(ComplexJoints, DefectRecordsMergeByFrameAndSide)
{
    dsfix::ProgramOptions();
    JointRideSpec spec = JointTwoJoints();
    spec.blocks = {JointRatingBlock(JOINT_ONE_STORED),
                   {238, JOINT_DEFECT_RECORD_SIZE,
                    JointPythonBytes("defect", {"1000:-1:1:2:3:4:5:6:7:8:9:10:11",
                                                "1005:1:21:22:23:24:25:26:27:28:29:30:31",
                                                "1000:1:9:9:9:9:9:9:9:9:9:9:9",
                                                "2000:1:8:8:8:8:8:8:8:8:8:8:8"})}};
    JointRide ride(spec);
    VDataSet ds;
    ASSERT_TRUE(JointLoad(ds, ride)) << ds.message;
    ASSERT_EQ(ds.jointDefects.size(), 4u);
    const std::deque<VComplexJoint>& joints = ds.complexJoints.GetJoints();
    EXPECT_EQ(joints[0].leftDefect.values[0], 1.0f);
    EXPECT_EQ(joints[0].leftDefect.values[10], 11.0f);
    EXPECT_EQ(joints[0].rightDefect.values[0], 21.0f);
    // Frame 2000 has only a right-side record, and it must not end up on the left side either.
    EXPECT_EQ(joints[1].leftDefect.values[0], 0.0f);
    EXPECT_EQ(joints[1].rightDefect.values[0], 0.0f) << "the absent right side takes none";

    // Our records are the script's bytes.
    {
        dsfix::RideFile out(10);
        VDataSet writable;
        writable.OpenFile(out.Name(), 2);
        VJointDefects defects = ds.jointDefects;
        // Leaves three of the four records, so the block read back differs from the one in the
        // ride.
        defects.pop_back();
        EXPECT_TRUE(SaveJointDefects(defects, writable));
        // An empty list is refused. The block is read back after this call, which also shows that
        // the refusal leaves the saved records in place.
        EXPECT_FALSE(SaveJointDefects({}, writable));
        VDataBlock block;
        ASSERT_TRUE(block.Load(writable.file, 238, true));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()),
                              block.GetDataLength()),
                  JointPythonBytes("defect", {"1000:-1:1:2:3:4:5:6:7:8:9:10:11",
                                              "1005:1:21:22:23:24:25:26:27:28:29:30:31",
                                              "1000:1:9:9:9:9:9:9:9:9:9:9:9"}));
    }
}

// Each case has one thing missing: first the rating block, then valid DPP values, then the gaps.
// Each runs in its own scope with a ride of its own.
TEST(ComplexJoints, MessagesOfWhatIsMissing)
{
    dsfix::ProgramOptions();
    {
        JointRide ride(JointTwoJoints());
        VDataSet ds;
        EXPECT_FALSE(JointLoad(ds, ride));
        EXPECT_NE(ds.message.find(L"В файле отсутствует комплексная оценка стыка"),
                  std::wstring::npos)
            << ds.message;
    }
    {
        JointRideSpec spec = JointTwoJoints();
        spec.dpp = false;
        spec.blocks = {JointRatingBlock(JOINT_ONE_STORED)};
        JointRide ride(spec);
        VDataSet ds;
        EXPECT_FALSE(JointLoad(ds, ride));
        EXPECT_NE(ds.message.find(L"Отсутствуют корректные данные ДПП"), std::wstring::npos);
    }
    {
        // Both gap lists are saved empty and count as not loaded, so the status names both data
        // types.
        JointRideSpec spec;
        spec.blocks = {JointRatingBlock(JOINT_ONE_STORED)};
        JointRide ride(spec);
        VDataSet ds;
        EXPECT_FALSE(JointLoad(ds, ride));
        EXPECT_EQ(ds.complexJoints.GetStatus(), L"Необходимый параметр не загружен: " +
                                                    GetDataTypeName(42) + L", " +
                                                    GetDataTypeName(43));
    }
}

TEST(ComplexJoints, DamagedBlocksAreRefusedBeforeAnyRecordIsRead)
{
    dsfix::ProgramOptions();
    const std::string good = JointPythonBytes("rating", JOINT_ONE_STORED);
    const std::string unsigned_ = JointPythonBytes("rating", {"!1:2:0:0:2:2:3:3:-1:-1:-1:-1"});
    // The first case puts a good record before the bad one. The second has exactly 100 bytes for a
    // record size of 100, so only the size is wrong. The third ends ten bytes into a second
    // record.
    struct Case
    {
        const char* what;
        JointRideSpec::Block block;
    } cases[] = {
        {"no signature", {237, 128, good + unsigned_}},
        {"record size", {237, 100, good.substr(0, 100)}},
        {"partial record", {237, 128, good + good.substr(0, 10)}},
    };
    for (const Case& c : cases)
    {
        JointRideSpec spec = JointTwoJoints();
        spec.blocks = {c.block};
        JointRide ride(spec);
        VDataSet ds;
        EXPECT_FALSE(JointLoad(ds, ride)) << c.what;
        EXPECT_EQ(ds.complexJoints.GetStatus(), L"Ошибка чтения записи комплексной оценки стыка")
            << c.what;
        // Also holds where the first record is good: one bad record rejects the whole block.
        EXPECT_TRUE(ds.complexJoints.GetStoredRecords().empty()) << c.what;
    }

    const std::string defect = JointPythonBytes("defect", {"1000:-1:1:2:3:4:5:6:7:8:9:10:11"});
    const std::string noSignature =
        JointPythonBytes("defect", {"!1000:-1:1:2:3:4:5:6:7:8:9:10:11"});
    for (const JointRideSpec::Block& b :
         {JointRideSpec::Block{238, 70, defect.substr(0, 70)},
          JointRideSpec::Block{238, 76, defect + defect.substr(0, 20)},
          JointRideSpec::Block{238, 76, defect + noSignature}})
    {
        JointRideSpec spec = JointTwoJoints();
        spec.blocks = {b};
        JointRide ride(spec);
        VDataSet ds;
        // The defect records are loaded on their own through 189, so neither a-priori information
        // nor a rating block is set up here.
        ds.OpenFile(ride.file.Name(), 1);
        EXPECT_FALSE(ds.Load(189));
        EXPECT_NE(ds.message.find(L"Некорректная запись в файле"), std::wstring::npos);
        EXPECT_TRUE(ds.jointDefects.empty());
    }
}

TEST(ComplexJoints, ProximityIsStrictAndAgreesWithAScan)
{
    dsfix::ProgramOptions();
    JointRideSpec spec = JointTwoJoints();
    // Adds a third joint at 350.0 with DPP 7500, left rail only. The stored records give kind 2 to
    // the left side at 200.25 and to the absent right side here, which must not take it.
    spec.left.push_back({2500, 1});
    spec.blocks = {JointRatingBlock({"6000:0:2:0:2:2:3:3:-1:-1:-1:-1",
                                     "7500:0:0:2:2:2:3:3:-1:-1:-1:-1"})};
    JointRide ride(spec);
    VDataSet ds;
    ASSERT_TRUE(JointLoad(ds, ride)) << ds.message;
    const VJointAssessment& list = ds.complexJoints;
    // The joint at 300.0 is exactly 6 m away, and both numbers are exact doubles, so this tells a
    // strict comparison from one that includes the limit.
    EXPECT_FALSE(IsNearJoint(list, 306.0)) << "exactly the range away";
    EXPECT_FALSE(IsNearJoint(list, 294.0));
    EXPECT_TRUE(IsNearJoint(list, 305.99));
    EXPECT_TRUE(IsNearJointOfKind(list, 200.25, -1));
    EXPECT_FALSE(IsNearJointOfKind(list, 200.25, 1));
    EXPECT_FALSE(IsNearJointOfKind(list, 350.0, 1)) << "the absent right side keeps kind 0";

    std::mt19937 random(175);
    // The zones around 200.25, 300 and 350 cover 36 of the 320 m, so about 225 of the 2000 points
    // fall near a joint and the rest must give false.
    std::uniform_real_distribution<double> x(90.0, 410.0);
    for (int k = 0; k < 2000; ++k)
    {
        const double p = x(random);
        bool any = false, left2 = false, right2 = false;
        for (const VComplexJoint& j : list.GetJoints())
        {
            const bool near = std::fabs(j.GetAbsCoord() - p) < 6.0;
            any = any || near;
            left2 = left2 || (near && j.left.kind == 2);
            right2 = right2 || (near && j.right.kind == 2);
        }
        // ASSERT_ stops at the first point that disagrees and prints it, instead of reporting up
        // to 2000 failures.
        ASSERT_EQ(IsNearJoint(list, p), any) << p;
        ASSERT_EQ(IsNearJointOfKind(list, p, -1), left2) << p;
        ASSERT_EQ(IsNearJointOfKind(list, p, 1), right2) << p;
    }
}
