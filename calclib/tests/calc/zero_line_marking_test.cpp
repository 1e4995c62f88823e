// Marking one curve of a zero line from candidate lines fitted on threads of
// their own: which candidates run, how one is chosen, where the repository
// lines come from, what is logged, and what a failing or slow task does.
#include "calclib/calc/zero_line.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/tests/log_capture.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/options/detect_options.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>

namespace
{
// The qualified call takes the header's function, not the local Profile() further down, which
// builds a measured curve. As a namespace-scope initialiser it runs before main starts the tests.
const std::filesystem::path& markingProfile = testprofile::Profile();
using Points = VZeroLine::VPointSequence;

// The options object is a singleton shared by the tests of the process, so a test sets it up from
// its defaults again instead of relying on what the previous one left behind. The default argument
// is the priority that weighs a passport score by 0.7.
void MarkingOptions(const wchar_t* priority = L"средний")
{
    // The records of the choice and of the repository selection are read back with log.At(4) and
    // log.Holds(..., 4), so level 4 has to be enabled.
    VLog::Instance().SetLevel(4);
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    // Without this flag, fetching the options raises std::runtime_error, which
    // MarkCurveSetsTheChosenLineWithItsMarks provokes on purpose.
    options.SetInitialized(true);
    options.SetValue(L"PASSPORT_PRIORITY", priority);
}

// Traits that change nothing, and can hold or fail the task whose passport
// nodes start at the given coordinate (-1 for the automatic task, which has
// none).
class ScriptedTraits : public VZeroLineTraits
{
public:
    // Runs on the task threads and tells them apart by their passport nodes. Returning false with
    // the first argument untouched reports that nothing was simplified, so the fitted nodes keep
    // their count.
    bool SimplifyStep(VNodeSequence&, const VNodeSequence&, const VSpeeds&,
                      const VNodeSequence& passport, bool) const override
    {
        // The repository lines start at 110 (MAIN) and 120 (ADDITIONAL). Both lie inside the
        // profile and are not shifted by the alignment, so these whole numbers arrive unchanged
        // and can be compared exactly.
        const double key = passport.empty() ? -1 : passport.front().x;
        if (key == failing)
            throw std::runtime_error("сбой подбора");
        if (key == held)
        {
            // A promise can be set once: a second call for the held task would throw
            // std::future_error, so a traits object can hold one task in one run.
            entered.set_value();
            released.wait();
        }
        return false;
    }
    // -2 matches neither the automatic task (-1) nor the repository lines, so by default no task
    // fails or waits.
    double failing = -2;
    double held = -2;
    mutable std::promise<void> entered;
    // Must be given a valid future before held is set, since waiting on a default-constructed one
    // is undefined.
    std::shared_future<void> released;
};

// A curve to the right: straight to 100 m, transition to 50 at 200 m,
// circular part to 400 m, transition to 0 at 500 m, straight to 600 m; a
// point a metre.
Points Profile()
{
    // Gives 601 points. The slopes use strict bounds, so 100 and 500 fall through to 0 while 200
    // and 400 belong to the circular part; x = 150 and x = 450 both give 25.
    Points p;
    for (int i = 0; i <= 600; ++i)
    {
        const double x = i;
        double y = 0;
        if (x > 100 && x < 200)
            y = 50 * (x - 100) / 100;
        else if (x >= 200 && x <= 400)
            y = 50;
        else if (x > 400 && x < 500)
            y = 50 * (500 - x) / 100;
        p.push_back({x, y});
    }
    return p;
}

// Has the same 601 coordinates as Profile(), so both sequences match point by point.
Points Constant(double value)
{
    Points p;
    for (int i = 0; i <= 600; ++i)
        p.push_back({static_cast<double>(i), value});
    return p;
}

// Passport lines: the main one a little off the measured curve, the
// additional one with another shape; both within the profile.
const Points MAIN{{110, 0}, {190, 48}, {410, 48}, {490, 0}};
// The node counts, 4 for the main line and 6 for this one, let the tests recognise in the results
// which line a candidate came from. The differing first coordinates do the same for
// ScriptedTraits.
const Points ADDITIONAL{{120, 0}, {180, 45}, {300, 45}, {320, 55}, {390, 55}, {480, 0}};

// Holds the inputs of one run together with the line. The traits are shared with the line, so a
// test can still set failing or held after construction.
struct Marking
{
    // Has to stay declared before line, whose initialiser uses it: members are initialised in
    // order of declaration.
    std::shared_ptr<ScriptedTraits> traits = std::make_shared<ScriptedTraits>();
    VZeroLine line{VAprinfoParameter<VAprinfoPlanCurve>(), traits};
    Points profile = Profile();
    // Side 1 is the one with positive ordinates, matching the curve of Profile() and both
    // repository lines.
    Points sides = Constant(1);
    Points marks;

    Marking()
    {
        line.AddToMainRepository(MAIN);
        line.AddToAdditionalRepository(ADDITIONAL);
        // Marks are the coordinate plus 1000, so a mark found on the line shows which coordinate
        // it was taken from.
        for (const point_t& p : profile)
            marks.push_back({p.x, 1000 + p.x});
    }
    // Runs the tasks and returns their candidates without choosing one; being const, it leaves the
    // line unset.
    VZeroLineCandidates Run(bool skipRadius, bool mainRepository) const
    {
        return line.RunCandidateTasks(profile, profile, sides, profile, 10, 10, VSpeeds(120),
                                      skipRadius, mainRepository);
    }
    Points Mark(bool skipRadius = false, bool mainRepository = true)
    {
        // Starts with a point foreign to the curve. Were it left in the result, the size and the
        // first mark would no longer agree with the line.
        Points out{{-1, -1}};
        line.MarkCurve(out, profile, profile, sides, marks, profile, 10, 10, VSpeeds(120),
                       skipRadius, mainRepository);
        return out;
    }
};

// Lists the keys in iteration order. The expected lists are ascending, so the comparison also
// checks that candidates come smallest key first.
std::vector<int32_t> Keys(const VZeroLineCandidates& candidates)
{
    std::vector<int32_t> keys;
    for (const auto& [key, candidate] : candidates)
        keys.push_back(key);
    return keys;
}
} // namespace

// Candidate 1 needs no repository, 2 comes from the main one and 3 from the additional one.
// Clearing mainRepository leaves 1 alone; setting skipRadius drops 3.
TEST(ZeroLineMarking, CandidatesByTheTwoFlags)
{
    MarkingOptions();
    Marking m;
    EXPECT_EQ(Keys(m.Run(false, false)), (std::vector<int32_t>{1}));
    EXPECT_EQ(Keys(m.Run(true, true)), (std::vector<int32_t>{1, 2}));
    const VZeroLineCandidates all = m.Run(false, true);
    ASSERT_EQ(Keys(all), (std::vector<int32_t>{1, 2, 3}));
    // Each fitted line follows the curve: ends near 100 and 500 m.
    for (const auto& [key, candidate] : all)
    {
        // Stops the test here when nodes are missing, because front() and back() on an empty
        // sequence are undefined.
        ASSERT_GE(candidate.nodes.size(), 4u) << key;
        EXPECT_NEAR(candidate.nodes.front().x, 100, 5) << key;
        EXPECT_NEAR(candidate.nodes.back().x, 500, 5) << key;
    }
    EXPECT_LT(all.at(1).score, 1) << "the measured curve itself";
    EXPECT_EQ(all.at(3).nodes.size(), 6u) << "the additional line keeps its two circular parts";

    // Empty profiles give no candidate.
    Points none;
    // The sides still hold 601 points, so the empty profiles alone decide the result.
    EXPECT_TRUE(m.line.RunCandidateTasks(none, none, m.sides, none, 10, 10, VSpeeds(120), false,
                                         true).empty());
}

// The lowest score wins. The option weighs the score of candidate 2 first, but that needs
// skipRadius to be false and the passport to have fewer nodes than the automatic line; 4 against 4
// is not enough.
TEST(ZeroLineMarking, ChoiceByScoreAndPassportPriority)
{
    const Points six{{0, 0}, {10, 5}, {20, 5}, {30, 8}, {40, 8}, {50, 0}};
    const Points four{{0, 0}, {10, 5}, {40, 5}, {50, 0}};
    struct Case
    {
        const char* name;
        const wchar_t* option;
        VZeroLineCandidates candidates;
        bool skipRadius;
        int32_t chosen; // 0: none
        bool priority;  // the passport priority applied
        std::vector<std::wstring> variants; // the lines of the record
    };
    // The number after the slash is the weighted score: 10 becomes 0 with "максимальный", stays 10
    // with "нет", and 7 becomes 4.9 with "средний", just below the 5 of candidate 1. The priority
    // record appears with "нет" too, since it tells that the conditions hold, not that the score
    // changed.
    const Case cases[] = {
        {"максимальный: the passport with fewer nodes scores 0", L"максимальный",
         {{1, {six, 1}}, {2, {four, 10}}}, false, 2, true,
         {L"Варианты:", L" aвторазметка : 6/1", L" основной репозиторий : 4/0"}},
        {"нет: the plain minimum", L"нет", {{1, {six, 1}}, {2, {four, 10}}}, false, 1, true,
         {L"Варианты:", L" aвторазметка : 6/1", L" основной репозиторий : 4/10"}},
        {"средний: 0.7", L"средний", {{1, {six, 5}}, {2, {four, 7}}}, false, 2, true,
         {L"Варианты:", L" aвторазметка : 6/5", L" основной репозиторий : 4/4.9"}},
        {"no priority with a switch", L"максимальный", {{1, {six, 1}}, {2, {four, 10}}}, true,
         1, false, {L"Варианты:", L" aвторазметка : 6/1", L" основной репозиторий : 4/10"}},
        {"no priority with more passport nodes", L"максимальный",
         {{1, {four, 1}}, {2, {six, 10}}}, false, 1, false,
         {L"Варианты:", L" aвторазметка : 4/1", L" основной репозиторий : 6/10"}},
        {"equal scores keep the smaller key", L"нет",
         {{1, {four, 2.5}}, {2, {four, 2.5}}, {3, {six, 2.5}}}, false, 1, false,
         {L"Варианты:", L" aвторазметка : 4/2.5", L" основной репозиторий : 4/2.5",
          L" дополнительный репозиторий : 6/2.5"}},
        {"the additional one alone", L"нет", {{3, {six, 2}}}, false, 3, false,
         {L"Варианты:", L" дополнительный репозиторий : 6/2"}},
        {"none", L"нет", {}, false, 0, false, {L"Варианты:"}},
    };
    for (const Case& c : cases)
    {
        MarkingOptions(c.option);
        VZeroLine line;
        VLogCapture log;
        // Filled beforehand so that the case without candidates can show that the output is
        // cleared.
        Points out{{1, 1}};
        // Both node sequences begin at 0, where the source holds 7, so the first real point must
        // get mark 7 whichever candidate wins.
        line.ChooseCandidate(out, c.candidates, {{0, 7}, {50, 9}}, c.skipRadius);
        const std::vector<std::wstring> debug = log.At(4);
        // The search demands consecutive records in this order, so a record logged between the
        // title and a candidate's line would fail it.
        EXPECT_NE(std::search(debug.begin(), debug.end(), c.variants.begin(), c.variants.end()),
                  debug.end())
            << c.name;
        EXPECT_EQ(log.Holds(L"Паспорт имеет приоритет.", 4), c.priority) << c.name;
        if (c.chosen == 0)
        {
            EXPECT_TRUE(out.empty()) << c.name;
            EXPECT_FALSE(line.IsBuilt()) << c.name;
            EXPECT_FALSE(log.Holds(L"Использован источник данных", 4)) << c.name;
            continue;
        }
        const Points& expected = c.candidates.at(c.chosen).nodes;
        EXPECT_EQ(out.size(), expected.size()) << c.name;
        // The two extra points are the sentinels at the ends, which also make index 1 the first
        // real point.
        EXPECT_EQ(line.GetPoints().size(), expected.size() + 2) << c.name;
        EXPECT_EQ(line.GetMark(1), 7) << c.name;
        const std::wstring used =
            L"Использован источник данных - " + VZeroLine::GetCandidateName(c.chosen);
        EXPECT_NE(std::find(debug.begin(), debug.end(), used), debug.end()) << c.name;
    }
    // The automatic marking's name begins with a Latin a.
    const std::wstring& name = VZeroLine::GetCandidateName(1);
    EXPECT_EQ(name[0], L'a');
    EXPECT_EQ(name.substr(1), L"вторазметка");
}

// A sequence qualifies by its side, by a middle within the profile and by an end at 0. With the
// additional flag set, the main repository is the fallback, and the record names the repository
// that had sequences but none suitable.
TEST(ZeroLineMarking, RepositorySelection)
{
    MarkingOptions();
    const Points profile = Profile();
    struct Case
    {
        const char* name;
        std::vector<Points> main, additional;
        int32_t side;
        bool additionalFlag;
        Points points;
        const wchar_t* message; // nullptr: none
    };
    const Points left{{110, 0}, {190, -48}, {410, -48}, {490, 0}};
    // Its middle, (700 + 850) / 2 = 775, lies beyond the profile's end at 600.
    const Points outside{{700, 0}, {750, 20}, {800, 20}, {850, 0}};
    // Agrees with MAIN in side, range and zero ends and differs by having three nodes. It makes
    // the fallback to the main repository come back empty.
    const Points three{{110, 0}, {300, 48}, {490, 0}};
    const Points unended{{110, 0}, {190, 48}, {410, 48}, {490, 5}};
    const Case cases[] = {
        {"main of the side", {left, MAIN, outside}, {}, 1, false, MAIN, nullptr},
        {"no sequence of the side", {left}, {}, 1, false, {}, L"основном"},
        {"middle outside the range", {outside}, {}, 1, false, {}, L"основном"},
        {"not ending at 0", {unended}, {}, 1, false, {}, L"основном"},
        {"additional taken", {MAIN}, {ADDITIONAL}, 1, true, ADDITIONAL, nullptr},
        {"additional empty: main taken, main named", {three}, {}, 1, true, {}, L"основном"},
        {"no additional of the side: main taken, additional named", {three}, {left}, 1, true,
         {}, L"дополнительном"},
        {"the main flag ignores the additional one", {MAIN}, {ADDITIONAL}, 1, false, MAIN,
         nullptr},
    };
    for (const Case& c : cases)
    {
        VZeroLine line;
        for (const Points& s : c.main)
            line.AddToMainRepository(s);
        for (const Points& s : c.additional)
            line.AddToAdditionalRepository(s);
        VLogCapture log;
        const Points got = line.SelectRepositoryPoints(profile, c.side, c.additionalFlag);
        EXPECT_EQ(got.size(), c.points.size()) << c.name;
        // Bounded by both sizes, so a wrong count is reported above without reading past the
        // shorter sequence.
        for (size_t i = 0; i < got.size() && i < c.points.size(); ++i)
            EXPECT_EQ(got[i].x, c.points[i].x) << c.name;
        if (c.message)
            EXPECT_TRUE(log.Holds(std::wstring(L"Точки в ") + c.message +
                                      L" репозитории не удовлетворяют необходимым условиям.",
                                  4))
                << c.name;
        else
            EXPECT_TRUE(log.At(4).empty()) << c.name;
    }

    // A main repository without the side gives no candidate 2.
    Marking m;
    // Assigning a new line empties both repositories while keeping the same traits; the left curve
    // added next is then the sole sequence, and it is of the wrong side.
    m.line = VZeroLine(VAprinfoParameter<VAprinfoPlanCurve>(), m.traits);
    m.line.AddToMainRepository(left);
    EXPECT_EQ(Keys(m.Run(true, true)), (std::vector<int32_t>{1}));
}

// A sequence no longer than the profile keeps its shape and is shifted; a longer one is scaled.
TEST(ZeroLineMarking, RepositoryNodesAlignedToTheProfile)
{
    const Points profile{{100, 0}, {200, 0}, {300, 0}};
    struct Case
    {
        const char* name;
        Points profile, nodes;
        std::vector<double> x;
    };
    // The range is 100 to 300. Nodes ending at 320 move back by 20 and nodes starting at 90 move
    // on by 10. The sequence from 0 to 400 is twice as long, so it is halved: 100 becomes 100 +
    // 100 * 200 / 400 = 150. Nodes sharing one coordinate have no length to scale by.
    const Case cases[] = {
        {"inside: where it lies", profile, {{120, 0}, {150, 1}, {280, 0}}, {120, 150, 280}},
        {"shorter, sticking out at the end: shifted back", profile,
         {{250, 0}, {290, 1}, {320, 0}}, {230, 270, 300}},
        {"shorter, sticking out at the start: shifted on", profile,
         {{90, 0}, {120, 1}, {150, 0}}, {100, 130, 160}},
        {"longer: mapped onto the range", profile, {{0, 0}, {100, 1}, {400, 0}},
         {100, 150, 300}},
        {"all on one coordinate: kept", {{100, 0}}, {{400, 0}, {400, 1}}, {400, 400}},
    };
    for (const Case& c : cases)
    {
        Points nodes = c.nodes;
        VZeroLine::AlignToProfile(nodes, c.profile);
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_DOUBLE_EQ(nodes[i].x, c.x[i]) << c.name << " " << i;
    }
}

TEST(ZeroLineMarking, MarkCurveSetsTheChosenLineWithItsMarks)
{
    MarkingOptions(L"нет");
    Marking m;
    VLogCapture log;
    const Points out = m.Mark();
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(m.line.GetPoints().size(), out.size() + 2);
    // The marks lie a metre apart, so the nearest entry is the rounded coordinate: a first node at
    // 100.3 would get 1100.
    EXPECT_EQ(m.line.GetMark(1), static_cast<int32_t>(1000 + std::round(out.front().x)));
    EXPECT_TRUE(log.Holds(L"Использован источник данных - ", 4));
    const std::vector<std::wstring> debug = log.At(4);
    // The record's lines: the title, then one line per candidate.
    const auto variants = std::find(debug.begin(), debug.end(), L"Варианты:");
    // Title plus three candidates; stopping here keeps the indexing below within the records.
    ASSERT_GE(std::distance(variants, debug.end()), 4);
    EXPECT_TRUE(variants[1].starts_with(L" aвторазметка : "));
    EXPECT_TRUE(variants[2].starts_with(L" основной репозиторий : 4/"));
    EXPECT_TRUE(variants[3].starts_with(L" дополнительный репозиторий : 6/"));

    // Detection options not loaded: the singleton's error, the line as it was.
    Marking unloaded;
    VSingleton<VDetectOptions>::Instance().SetInitialized(false);
    EXPECT_THROW(unloaded.Mark(), std::runtime_error);
    EXPECT_FALSE(unloaded.line.IsBuilt());
    // Sets the initialised flag again, since the singleton outlives this test.
    MarkingOptions();
}

TEST(ZeroLineMarking, ALineBeingMarkedStaysAsItIsUntilEveryTaskEnds)
{
    MarkingOptions();
    Marking m;
    std::promise<void> release;
    // The released future, the held key and the entered future are all set up before the thread
    // starts, so the task reads them without a race.
    m.traits->released = release.get_future().share();
    m.traits->held = -1; // the automatic task
    std::future<void> entered = m.traits->entered.get_future();
    std::future<Points> marked = std::async(std::launch::async, [&] { return m.Mark(); });
    entered.wait();
    // Checks made before the release must be EXPECT: an ASSERT would leave the function, and the
    // destructor of marked would then wait for a task that is never released.
    EXPECT_FALSE(m.line.IsBuilt()) << "nothing set while a task runs";
    // The other tasks may have ended by now; marking must still wait for the held one.
    EXPECT_EQ(marked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    // get() waits for the marking thread, which makes reading the line afterwards free of a race.
    EXPECT_GE(marked.get().size(), 4u);
    EXPECT_TRUE(m.line.IsBuilt());
}

TEST(ZeroLineMarking, AFailingTaskIsLoggedAndTheOthersChosenFrom)
{
    MarkingOptions();
    const struct
    {
        double key; // the task's first passport coordinate
        int32_t missing;
    } failures[] = {{-1, 1}, {110, 2}, {120, 3}};
    // The key makes one task throw and missing is the candidate it would have given: no passport
    // nodes is 1, MAIN's 110 is 2, ADDITIONAL's 120 is 3.
    for (const auto& f : failures)
    {
        Marking m;
        m.traits->failing = f.key;
        VLogCapture log;
        const VZeroLineCandidates candidates = m.Run(false, true);
        EXPECT_FALSE(candidates.contains(f.missing)) << f.missing;
        EXPECT_EQ(candidates.size(), 2u) << f.missing;
        EXPECT_TRUE(log.Holds(L"сбой подбора", 1)) << f.missing;
        EXPECT_TRUE(log.Holds(VZeroLine::GetCandidateName(f.missing), 1)) << f.missing;
        // Runs the tasks again with the same failure, so a line is chosen from the two remaining
        // candidates.
        EXPECT_GE(m.Mark().size(), 4u) << f.missing;
    }
}
