/*
 * Checks the stage that fills ride frames with PPR data from a scripted fake server. The source
 * connects while it is constructed, so the server or the settings must be ready before that.
 * Frames with the same file code are held as a group; a frame with another code, or Flush, makes
 * the source request the series of that file, fill the group and release it. pprKadrCode is the
 * frame's index into each series. Without a connection frames pass straight through.
 */
#include "calclib/tests/live/fake_ppr_server.h"
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/ppr_source.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

using pprfake::Server;

using rtkit::Drain;

namespace
{
// The kinds answered with integers in KindsScript; the others are answered with floats.
const int INT_KINDS[] = {1030, 1031, 1032, 1033};

// Every kind answers a series that names it: kind, kind + 1, kind + 2 (ints
// for the integer kinds); the gaps and steps start with a 0, the left gap
// holds 2.6, the left temperature is long.
std::string KindsScript(const std::string& sequence = "[]")
{
    std::string kinds;
    for (int kind = 1024; kind <= 1054; ++kind)
    {
        // The values make the origin of a channel readable: 1028 answers {0, 1029, 1030}, so a
        // frame with index 1 that shows 1029 was filled from kind 1028. Kind 1054 has seven
        // values, so that index 5 exists in it alone.
        std::string answer;
        if (std::find(std::begin(INT_KINDS), std::end(INT_KINDS), kind) != std::end(INT_KINDS))
            answer = pprfake::Ints({kind, kind + 1, kind + 2});
        else if (kind == 1051)
            answer = pprfake::Floats({0, 2.6, 1.4});
        else if (kind == 1050 || kind == 1025 || kind == 1026 || kind == 1028 || kind == 1029)
            answer = pprfake::Floats({0, kind + 1.0, kind + 2.0});
        else if (kind == 1054)
            answer = pprfake::Floats({1054, 1055, 1056, 1057, 1058, 1059, 1060});
        else
            answer = pprfake::Floats({double(kind), kind + 1.0, kind + 2.0});
        // Adds one "1024": answer pair, with a comma before each pair but the first.
        kinds += (kinds.empty() ? "\"" : ", \"") + std::to_string(kind) + "\": " + answer;
    }
    return "{\"sequence\": " + sequence + ", \"kinds\": {" + kinds + "}}";
}

// Builds a frame with just the inputs the stage works from: coordinate and speed decide the sides,
// the file code decides the group, and kadr picks the element of each series.
VRtParameterPtr PprFrame(double x, float speed, int32_t fileCode, int32_t kadr)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    f->speed = speed;
    f->pprFileCode.value = fileCode;
    f->pprKadrCode.value = kadr;
    return f;
}
} // namespace

TEST(ParameterSourcePPR, GroupsByFileCodeAndFillsEveryChannel)
{
    Server server(KindsScript());
    server.Use();
    VParameterSourcePPR source;
    ASSERT_TRUE(source.GetClient().IsConnected());
    // Can be set only now, as the client belongs to the source and has already connected in its
    // constructor.
    source.GetClient().SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);

    // Index 0 reads the first element, 1 the second, and 5 lies past the end of the three-element
    // series.
    const std::vector<VRtParameterPtr> group = {PprFrame(10, 5, 100, 0), PprFrame(11, 5, 100, 1),
                                                PprFrame(12, 5, 100, 5)};
    for (const auto& f : group)
        source.Put(f);
    // The group is still open: nothing is released and nothing requested until a different file
    // code arrives.
    EXPECT_TRUE(source.Empty());
    EXPECT_TRUE(server.Requests().empty());

    auto next = PprFrame(13, 5, 200, 0);
    // File code 200 closes the group of code 100. The new frame is not released with it but starts
    // the next group.
    source.Put(next);
    EXPECT_EQ(Drain(source), group);
    ASSERT_EQ(source.GetPending().size(), 1u);
    EXPECT_EQ(source.GetPending().front(), next);

    // Nineteen requests for the file, in table order, left before right.
    const auto requests = server.Requests();
    const uint32_t order[] = {1027, 1024, 1028, 1025, 1029, 1026, 1032, 1030, 1033, 1031,
                              1036, 1034, 1037, 1035, 1051, 1050, 1054, 1053, 1052};
    ASSERT_EQ(requests.size(), std::size(order));
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(requests[i].kind, order[i]);
        EXPECT_EQ(requests[i].fileCode, 100u);
        EXPECT_EQ(requests[i].frame, 0u);
    }

    // Coordinates rise and the speed is positive, so the sides are not swapped: left impulse comes
    // from 1027, right from 1024.
    const VRtPprBlock& a = group[0]->ppr;
    EXPECT_EQ(a.pprImpulseLeft.value, 1027);
    EXPECT_EQ(a.pprImpulseRight.value, 1024);
    EXPECT_FALSE(a.pprImpulseLeft.corrupt);
    // 0 means none in the gap and step series only.
    EXPECT_EQ(a.pprStepVertLeft.value, -1);
    EXPECT_EQ(a.pprStepHorRight.value, -1);
    EXPECT_EQ(a.pprZazorLeft.value, -1);
    EXPECT_EQ(a.pprZazorRight.value, -1);
    EXPECT_EQ(a.pprIntLeft1.value, 1032);
    EXPECT_EQ(a.pprIntRight2.value, 1031);
    EXPECT_EQ(a.pprBallastArmLeft.value, 1036);
    EXPECT_EQ(a.pprSleeperBoxRight.value, 1035);
    EXPECT_EQ(a.pprTempRight.value, 1053);
    EXPECT_EQ(a.pprEquivCon.value, 1052);

    const VRtPprBlock& b = group[1]->ppr;
    EXPECT_EQ(b.pprZazorLeft.value, 3); // 2.6 rounded
    EXPECT_EQ(b.pprZazorRight.value, 1051);
    EXPECT_EQ(b.pprStepVertLeft.value, 1029);
    EXPECT_EQ(b.pprIntLeft2.value, 1034);

    // pprKadrCode 5 lies beyond every series but the long one.
    const VRtPprBlock& c = group[2]->ppr;
    // Element 5 of the series 1054 to 1060 is 1059.
    EXPECT_EQ(c.pprTempLeft.value, 1059);
    EXPECT_FALSE(c.pprTempLeft.corrupt);
    // Past the end of its series an impulse becomes 0 and is marked corrupt, while a gap gets -1,
    // the same value that stands for no gap.
    EXPECT_EQ(c.pprImpulseLeft.value, 0);
    EXPECT_TRUE(c.pprImpulseLeft.corrupt);
    EXPECT_EQ(c.pprZazorLeft.value, -1);
    EXPECT_EQ(c.pprIntLeft1.value, 0);

    // No further file code will come, so the last group leaves only through Flush.
    source.Flush();
    EXPECT_EQ(Drain(source), std::vector<VRtParameterPtr>{next});
}

TEST(ParameterSourcePPR, SidesSwapWhenDirectionAndSpeedDiffer)
{
    struct Case
    {
        std::vector<double> coords;
        float speed;
        bool swapped;
    };
    // The sides swap when the direction of travel and the speed have opposite signs. For {20, 19}
    // the direction is -1: speed 5 swaps, speed -5 does not. Speed 0 with rising coordinates does
    // not swap.
    const Case cases[] = {
        {{20, 19}, 5, true},   // towards decreasing coordinates, moving forwards
        {{20, 19}, -5, false}, // both backwards
        {{19, 20}, -5, true},  {{19, 20}, 0, false}, {{30}, 5, true}, // one frame: direction -1
        {{30}, -5, false},
    };
    // One server answers each case's connection in turn.
    Server server(KindsScript());
    server.Use();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.coords.size() << " frames, speed " << c.speed);
        VParameterSourcePPR source;
        source.GetClient().SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);
        std::vector<VRtParameterPtr> frames;
        for (double x : c.coords)
        {
            // One file code for all frames of a case keeps them in one group, which Flush then
            // fills and releases.
            frames.push_back(PprFrame(x, c.speed, 7, 0));
            source.Put(frames.back());
        }
        source.Flush();
        ASSERT_EQ(Drain(source), frames);
        const VRtPprBlock& p = frames[0]->ppr;
        // A swap exchanges the series of the two sides: left takes 1024 in place of 1027, and
        // pprIntLeft1 takes 1030 in place of 1032.
        EXPECT_EQ(p.pprImpulseLeft.value, c.swapped ? 1024 : 1027);
        EXPECT_EQ(p.pprImpulseRight.value, c.swapped ? 1027 : 1024);
        EXPECT_EQ(p.pprIntLeft1.value, c.swapped ? 1030 : 1032);
        // This channel has no left and right, so a swap leaves it alone.
        EXPECT_EQ(p.pprEquivCon.value, 1052);
    }
}

TEST(ParameterSourcePPR, WithoutConnectionTheStageIsTransparent)
{
    rtkit::Calc();
    // An empty address makes connecting fail. The constructor logs the error rather than letting
    // it out, hence the mark set before it.
    VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_ADDRESS", L"");
    optest::LogMark mark;
    VParameterSourcePPR source;
    EXPECT_TRUE(mark.Holds(L"Необходимо указать в настройках адрес сервера ППР", 1));
    auto a = PprFrame(1, 5, 1, 0), b = PprFrame(2, 5, 2, 0);
    source.Put(a);
    // The frame is not held back, although no second file code has arrived yet.
    EXPECT_TRUE(source.GetPending().empty());
    source.Put(b);
    EXPECT_EQ(Drain(source), (std::vector<VRtParameterPtr>{a, b}));
    EXPECT_EQ(a->ppr.pprImpulseLeft.value, 0);
    EXPECT_EQ(a->ppr.pprZazorLeft.value, -1);
}

// Before, a failing series request dropped the incoming frame and kept
// retrying the stale group at every later frame.
TEST(ParameterSourcePPR, ServerFailingMidRideLosesNoFrame)
{
    // Nineteen answers for the first file, then the server hangs up.
    std::string sequence = "[";
    // Each series has two elements, so index 0 gives 4 and index 1 gives 5. The trailing comma is
    // completed by the close entry after the loop.
    for (int i = 0; i < 19; ++i)
        sequence += pprfake::Floats({4, 5}) + ", ";
    sequence += "{\"close\": true}]";
    Server server(KindsScript(sequence));
    server.Use();
    VParameterSourcePPR source;
    ASSERT_TRUE(source.GetClient().IsConnected());
    source.GetClient().SetTimeLimit(pprfake::LOADED_MACHINE_LIMIT);

    std::vector<VRtParameterPtr> frames;
    std::vector<VRtParameterPtr> released;
    optest::LogMark mark;
    int32_t fileCode = 1;
    for (int i = 0; i < 9; ++i)
    {
        // Frames 0 to 2 have file code 1, 3 to 5 code 2, and 6 to 8 code 3. Frame 3 therefore
        // triggers the requests for file 1, and frame 6 those for file 2, where the server hangs
        // up.
        if (i == 3 || i == 6)
            ++fileCode;
        frames.push_back(PprFrame(i, 5, fileCode, i % 3));
        source.Put(frames.back());
        // Drained after every Put, so that released records the order in which frames leave during
        // the ride.
        for (const auto& f : Drain(source))
            released.push_back(f);
    }
    source.Flush();
    for (const auto& f : Drain(source))
        released.push_back(f);

    EXPECT_EQ(released, frames);
    EXPECT_TRUE(source.GetPending().empty());
    EXPECT_FALSE(source.GetClient().IsConnected());
    EXPECT_EQ(frames[0]->ppr.pprImpulseLeft.value, 4);
    EXPECT_EQ(frames[1]->ppr.pprImpulseLeft.value, 5);
    // The second file's group leaves as it came; the third passes through.
    EXPECT_EQ(frames[3]->ppr.pprImpulseLeft.value, 0);
    EXPECT_EQ(frames[7]->ppr.pprImpulseLeft.value, 0);
    // Counts only level 1 lines, so lines of other levels do not disturb the check.
    size_t errors = 0;
    for (const auto& r : mark.Since())
        errors += r.GetLevel() == 1;
    EXPECT_EQ(errors, 1u);
    // 19 requests for the first file and one failed request for the second. A retry or a request
    // for the third file would raise the total.
    EXPECT_EQ(server.Requests().size(), 20u);
}
