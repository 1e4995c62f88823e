// Norm conditions at the edges of their bands, and the order in which the
// composite conditions ask their members.
#include "calclib/detection/overstep_conditions.h"
#include "calclib/options/calc_options.h"
#include "calclib/tests/norms/norm_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using normfix::Top;
using normfix::TopFreight;

namespace
{
// Gives each test the norm options of the base fixture plus a loaded set of calculation options,
// whose width-difference limit a test can replace midway through UseCalcOptions.
class OverstepConditions : public normfix::NormOptionsTest
{
protected:
    void SetUp() override
    {
        NormOptionsTest::SetUp();
        UseCalcOptions("ЦДИ-436/р");
    }
    // The calculation options are a process-wide singleton, so they go back to defaults and to
    // uninitialised here; otherwise a limit loaded by one test would carry over into the next.
    void TearDown() override
    {
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(false);
        NormOptionsTest::TearDown();
    }

    // Writes ".calcoptions" with the width-difference limit and loads the
    // process-wide group from it.
    void UseCalcOptions(const std::string& maxDiffWidth)
    {
        // The limit is inserted as text because it may be an instruction's name as well as a
        // number. The conicity threshold stays at 0.4, which the conicity cases in EdgeCases rely
        // on.
        WriteFile(folder.File(".calcoptions"),
                  "// Отжатия\r\nMAX_DIFF_WIDTH=" + maxDiffWidth +
                      "\r\n// Эквивалентная конусность\r\nEQUIVALENT_CONICITY_THRESHOLD=0.4\r\n");
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        // Defaults come first so that a second call within one test starts from the same state as
        // the first, with nothing left of the earlier load.
        calc.SetDefaults();
        calc.Load(folder.WFile(".calcoptions"));
        calc.SetInitialized(true);
    }
};

// Sets a single entry, index 4, and leaves the others as a new VSpeeds has them. The set is
// therefore not empty, yet the conditions that look up a main speed must answer false for it, even
// with values that would otherwise be in the band.
VSpeeds HighSpeedOnly()
{
    VSpeeds speeds;
    speeds.SetSpeed(4, 200);
    return speeds;
}

// A member that writes its name into a shared log and answers as told.
class VSpyCondition : public VOverstepCondition
{
public:
    VSpyCondition(std::string name, bool answer, std::vector<std::string>* log)
        : name(std::move(name)), answer(answer), log(log)
    {
    }
    // Ignores both arguments, so the result of a composite depends just on the stored answers and
    // the order of the calls.
    bool Check(double, double) const override
    {
        log->push_back(name);
        return answer;
    }

private:
    std::string name;
    bool answer;
    // Not owned. Copies of a spy share the same vector, so calls made on the members copied into a
    // composite still show up in the test's log, which must outlive them all.
    std::vector<std::string>* log;
};
} // namespace

TEST_F(OverstepConditions, EdgeCases)
{
    struct
    {
        const char* what;
        // A callable rather than a ready result, so each condition is built and asked inside the
        // loop below and a failure is reported under its own case name. For canting, 3.0 lies
        // between 100/61 (about 1.64) and 100/11 (about 9.09), so there the two constructor
        // arguments decide; 1.6 and 9.1 lie outside and hold even for 85 and 1.
        std::function<bool()> holds;
        bool expected;
    } cases[] = {
        {"pit without a main speed", [] { return VPitCondition(2, HighSpeedOnly()).Check(13, 1); },
         false},
        {"twist without a main speed",
         [] { return VDistortionCondition(2, HighSpeedOnly()).Check(11, 1); }, false},
        {"level without a main speed",
         [] { return VLevelCondition(2, HighSpeedOnly()).Check(12, 1); }, false},
        {"joint pit without a main speed",
         [] { return VInsulatedJointPitCondition(3, HighSpeedOnly()).Check(15, 1); }, false},
        {"pit at the excluded begin", [] { return VPitCondition(2, Top(130)).Check(11, 1); },
         false},
        {"pit 11.4 rounds to 11", [] { return VPitCondition(2, Top(130)).Check(11.4, 1); }, false},
        {"pit 11.5 rounds to 12", [] { return VPitCondition(2, Top(130)).Check(11.5, 1); }, true},
        {"pit at the included end", [] { return VPitCondition(2, Top(130)).Check(15, 1); }, true},
        {"pit at the included begin", [] { return VPitCondition(1, Top(130)).Check(10, 1); }, true},
        {"negative pit keeps its sign", [] { return VPitCondition(2, Top(130)).Check(-12, 1); },
         false},
        {"pit over 6.4 m", [] { return VPitCondition(2, Top(130)).Check(12, 6.4); }, true},
        {"pit over 6.5 m", [] { return VPitCondition(2, Top(130)).Check(12, 6.5); }, false},
        {"pit over 0 m is looked up as 1 m", [] { return VPitCondition(2, Top(130)).Check(12, 0); },
         true},
        {"twist over 20.4 m", [] { return VDistortionCondition(2, Top(130)).Check(11, 20.4); },
         true},
        {"twist over 20.5 m", [] { return VDistortionCondition(2, Top(130)).Check(11, 20.5); },
         false},
        {"twist over 0 m", [] { return VDistortionCondition(2, Top(130)).Check(11, 0); }, true},
        {"negative level by its magnitude",
         [] { return VLevelCondition(2, Top(130)).Check(-12, 1000); }, true},
        {"level over 1000.5 m", [] { return VLevelCondition(2, Top(130)).Check(12, 1000.5); },
         false},
        {"level from a moved set",
         [] { return VLevelCondition(2, VSpeeds(Top(130))).Check(12, 5); }, true},
        {"joint pit 10.5 rounds to 11",
         [] { return VInsulatedJointPitCondition(3, Top(100)).Check(10.5, 50); }, true},
        {"joint pit 10.4 rounds to 10",
         [] { return VInsulatedJointPitCondition(3, Top(100)).Check(10.4, 0); }, false},
        {"width difference 5.4", [] { return VDiffWidthCondition(true).Check(5.4, 0); }, false},
        {"width difference 5.5", [] { return VDiffWidthCondition(true).Check(5.5, 0); }, true},
        {"width difference -6", [] { return VDiffWidthCondition(true).Check(-6, 0); }, true},
        {"width difference by ЦДИ-436/р: 5.4",
         [] { return VDiffWidthCondition(false).Check(5.4, 0); }, false},
        {"width difference by ЦДИ-436/р: 5.5",
         [] { return VDiffWidthCondition(false).Check(5.5, 0); }, true},
        {"conicity 0.404", [] { return VEquivalentConicityCondition().Check(0.404, 0); }, false},
        {"conicity 0.406", [] { return VEquivalentConicityCondition().Check(0.406, 0); }, true},
        {"conicity -0.45", [] { return VEquivalentConicityCondition().Check(-0.45, 0); }, true},
        {"canting at 90 mm off the alignment rail",
         [] { return VCantingCondition(90, 0).Check(3.0, 0); }, true},
        {"canting at 90 mm on the alignment rail",
         [] { return VCantingCondition(90, 1).Check(3.0, 0); }, false},
        {"canting at 85 mm off the alignment rail",
         [] { return VCantingCondition(85, 0).Check(3.0, 0); }, false},
        {"canting at 85 mm on the alignment rail",
         [] { return VCantingCondition(85, 1).Check(3.0, 0); }, false},
        {"canting below 100/61", [] { return VCantingCondition(85, 1).Check(1.6, 0); }, true},
        {"canting above 100/11", [] { return VCantingCondition(85, 1).Check(9.1, 0); }, true},
        {"acceleration at 140",
         [] { return VAccelerationHorizontalCondition(Top(140)).Check(0.5, 0); }, false},
        {"acceleration at 141",
         [] { return VAccelerationHorizontalCondition(Top(141)).Check(-0.5, 0); }, true},
        {"acceleration of 0.2",
         [] { return VAccelerationVerticalCondition(Top(141)).Check(0.2, 0); }, false},
        {"vertical acceleration at 141",
         [] { return VAccelerationVerticalCondition(Top(141)).Check(0.21, 0); }, true},
        {"acceleration without speeds",
         [] { return VAccelerationVerticalCondition(VSpeeds()).Check(0.5, 0); }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.holds(), c.expected) << c.what;

    // Reloads the options with a numeric limit of 3: 3.4 rounds to 3 and is within it, 3.5 rounds
    // to 4 and is over. The fixed variant still accepts 5.4, which the limit of 3 would have
    // reported.
    UseCalcOptions("3");
    EXPECT_FALSE(VDiffWidthCondition(false).Check(3.4, 0));
    EXPECT_TRUE(VDiffWidthCondition(false).Check(3.5, 0));
    EXPECT_FALSE(VDiffWidthCondition(true).Check(5.4, 0)) << "the fixed limit ignores the option";
}

// The spies record who was asked, so the test sees short-circuiting as well as the result: a
// member missing from the log was never called.
TEST_F(OverstepConditions, CompositesAskTheirMembersInOrder)
{
    std::vector<std::string> log;
    const VSpyCondition yes("yes", true, &log);
    const VSpyCondition no("no", false, &log);

    struct
    {
        const char* what;
        std::function<bool()> check;
        bool expected;
        std::vector<std::string> asked;
    } cases[] = {
        {"all of: stops at the first false",
         [&] {
             // The third member would answer true and add another "yes", so a log that ends at
             // "no" proves the check stopped there.
             return VAllOfCondition<VSpyCondition, VSpyCondition, VSpyCondition>(yes, no, yes)
                 .Check(1, 1);
         },
         false,
         {"yes", "no"}},
        {"all of: every member holds",
         [&] { return VAllOfCondition<VSpyCondition, VSpyCondition>(yes, yes).Check(1, 1); },
         true,
         {"yes", "yes"}},
        {"any of: stops at the first true",
         [&] { return VAnyOfCondition<VSpyCondition, VSpyCondition>(yes, no).Check(1, 1); },
         true,
         {"yes"}},
        {"any of: asks the second after a false",
         [&] { return VAnyOfCondition<VSpyCondition, VSpyCondition>(no, no).Check(1, 1); },
         false,
         {"no", "no"}},
        {"not",
         [&] { return VNotCondition<VSpyCondition>("no", false, &log).Check(1, 1); },
         true,
         {"no"}},
    };
    for (const auto& c : cases)
    {
        // The log is shared by all cases and must be emptied before the check, since the
        // comparison after it expects the names from this one call.
        log.clear();
        EXPECT_EQ(c.check(), c.expected) << c.what;
        EXPECT_EQ(log, c.asked) << c.what;
    }
    // A composite copies its members.
    const VAllOfCondition<VSpyCondition, VSpyCondition> all(no, yes);
    // The copy is asked rather than the original. A lone "no" in the log shows that its first
    // member kept both its answer and its log pointer, and that the copy still stops at the first
    // false.
    const VAllOfCondition<VSpyCondition, VSpyCondition> copy(all);
    // The last table case left a "no" in the log, which would otherwise be counted with the one
    // expected here.
    log.clear();
    EXPECT_FALSE(copy.Check(1, 1));
    EXPECT_EQ(log, std::vector<std::string>{"no"});
}
