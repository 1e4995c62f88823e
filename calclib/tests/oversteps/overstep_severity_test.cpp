#include "calclib/oversteps/overstep_severity.h"

#include "baselib/text.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A kind whose penalty the test chooses.
class VSeverityKind : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetPenalty() const override { return penalty; }
    int32_t penalty = 0;
};

using VSeverityKindPtr = std::shared_ptr<VSeverityKind>;

// Degree 2, value 10, length 5, penalty 0 at x; no restriction.
VSeverityKindPtr Record(double x)
{
    auto o = std::make_shared<VSeverityKind>(1, x);
    o->start = x - 2.5;
    o->end = x + 2.5;
    o->degree = 2;
    o->value = 10;
    o->length = 5;
    o->spdPrk = VSpeeds(120, 80);
    o->spdRestriction = o->spdPrk;
    return o;
}

VSeverityKindPtr Restricted(double x, const VSpeeds& restriction)
{
    auto o = Record(x);
    o->spdRestriction = restriction;
    return o;
}

template <class F> VSeverityKindPtr With(VSeverityKindPtr o, F&& change)
{
    change(*o);
    return o;
}

struct SeverityCase
{
    const char* what;
    VSeverityKindPtr lesser;
    VSeverityKindPtr greater;
};

// Each case: lesser is less severe than greater and not the other way round.
void ExpectOrder(const SeverityCase& c)
{
    EXPECT_TRUE(CompareOverstepSeverity(*c.lesser, *c.greater)) << c.what;
    EXPECT_FALSE(CompareOverstepSeverity(*c.greater, *c.lesser)) << c.what;
}

std::deque<VBasicOverstepPtr> Queue(std::initializer_list<VBasicOverstepPtr> items)
{
    return std::deque<VBasicOverstepPtr>(items);
}
} // namespace

TEST(OverstepSeverity, Order436p)
{
    rtkit::Detect({{L"INSTRUCTION", L"ЦДИ-436/р"}});
    const double nan = std::nan("");
    const SeverityCase cases[] = {
        {"a restriction outranks any penalty",
         With(Record(100), [](auto& o) { o.penalty = 150; }),
         Restricted(200, VSpeeds(100, 80))},
        {"the lower restriction set", Restricted(100, VSpeeds(60, 80)),
         Restricted(100, VSpeeds(40, 80))},
        {"penalty", With(Record(100), [](auto& o) { o.penalty = 50; }),
         With(Record(100), [](auto& o) { o.penalty = 100; })},
        {"value before length and degree",
         With(Record(100), [](auto& o) { o.degree = 4; o.length = 1; }),
         With(Record(100), [](auto& o) { o.value = 12; })},
        {"of equal values the shorter", With(Record(100), [](auto& o) { o.length = 7; }),
         Record(100)},
        {"at last the larger rounded coordinate", Record(100.4), Record(100.6)},
        {"a NaN value below any value", With(Record(100), [&](auto& o) { o.value = nan; }),
         With(Record(100), [](auto& o) { o.value = -1000; })},
        {"a NaN length below any length", With(Record(100), [&](auto& o) { o.length = nan; }),
         With(Record(100), [](auto& o) { o.length = 1000; })},
        {"a NaN coordinate below any coordinate", Record(nan), Record(-1000)},
    };
    for (const SeverityCase& c : cases)
        ExpectOrder(c);

    // Equal in every step: neither is less severe.
    EXPECT_FALSE(CompareOverstepSeverity(*Record(100), *Record(100)));
    const auto nanValue = With(Record(100), [&](auto& o) { o.value = nan; });
    EXPECT_FALSE(CompareOverstepSeverity(*nanValue, *nanValue));
}

TEST(OverstepSeverity, OrderUnderTheOtherInstruction)
{
    rtkit::Detect({{L"INSTRUCTION", L"ЦП-617"}});
    const double nan = std::nan("");
    const SeverityCase cases[] = {
        {"degree before value and restriction",
         With(Restricted(100, VSpeeds(40, 40)), [](auto& o) { o.value = 50; o.penalty = 500; }),
         With(Record(100), [](auto& o) { o.degree = 3; })},
        {"value", Record(100), With(Record(100), [](auto& o) { o.value = 11; })},
        {"a NaN value below any value", With(Record(100), [&](auto& o) { o.value = nan; }),
         With(Record(100), [](auto& o) { o.value = -1000; })},
    };
    for (const SeverityCase& c : cases)
        ExpectOrder(c);
    // Equal degrees and values: penalty, length and coordinate play no part.
    EXPECT_FALSE(CompareOverstepSeverity(
        *With(Record(100), [](auto& o) { o.penalty = 10; o.length = 1; }), *Record(300)));
    EXPECT_FALSE(CompareOverstepSeverity(*Record(300), *Record(100)));
}

TEST(OverstepSeverity, NeedsTheDetectionOptions)
{
    sitfix::UnloadOptions();
    try
    {
        CompareOverstepSeverity(*Record(1), *Record(2));
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Object class VDetectOptions is not initialaized."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(SelectWorstOverstep(Queue({Record(1), Record(2)})), std::runtime_error);
    rtkit::Detect();
}

TEST(SelectWorstOverstep, OneWalkFromTheFront)
{
    rtkit::Detect({{L"INSTRUCTION", L"ЦДИ-436/р"}});
    const auto low = Record(100);
    const auto high = With(Record(200), [](auto& o) { o.penalty = 40; });
    const auto highAgain = With(Record(200), [](auto& o) { o.penalty = 40; });
    const auto restricted = Restricted(50, VSpeeds(100, 80));

    EXPECT_EQ(SelectWorstOverstep(Queue({low})), low);
    // Of equally severe records the earliest stays.
    EXPECT_EQ(SelectWorstOverstep(Queue({low, high, highAgain})), high);
    EXPECT_EQ(SelectWorstOverstep(Queue({highAgain, low, high})), highAgain);
    EXPECT_EQ(SelectWorstOverstep(Queue({high, restricted, low})), restricted);

    // Each restriction set lower than the other in another category: each
    // record is less severe than the other, and the walk takes the later
    // one, whichever order the queue has.
    const auto passenger = Restricted(100, VSpeeds(60, 80));
    const auto freight = Restricted(100, VSpeeds(120, 40));
    EXPECT_TRUE(CompareOverstepSeverity(*passenger, *freight));
    EXPECT_TRUE(CompareOverstepSeverity(*freight, *passenger));
    EXPECT_EQ(SelectWorstOverstep(Queue({passenger, freight})), freight);
    EXPECT_EQ(SelectWorstOverstep(Queue({freight, passenger})), passenger);
}

TEST(SelectWorstOverstep, EmptyQueueOrEmptyPointer)
{
    rtkit::Detect();
    try
    {
        SelectWorstOverstep({});
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("Item not found overstep_severity.cpp:", 0), 0u) << what;
    }
    EXPECT_THROW(SelectWorstOverstep(Queue({Record(1), nullptr})), std::runtime_error);
}

namespace
{
// The plain greedy selection that SelectWorstApart must give: the worst by
// the walk, then away with it and every record within its merge distance.
std::vector<VBasicOverstepPtr> SelectApartByWalk(std::deque<VBasicOverstepPtr> pending)
{
    std::vector<VBasicOverstepPtr> kept;
    while (!pending.empty())
    {
        const VBasicOverstepPtr worst = SelectWorstOverstep(pending);
        kept.push_back(worst);
        std::erase_if(pending, [&](const VBasicOverstepPtr& p)
                      { return p == worst || worst->IsWithinMergeDistance(*p); });
    }
    return kept;
}

// How the restricted records of a crowded queue are restricted.
enum class VRestrictionMix
{
    ONE_SET,
    // Three sets, each lower than the next in every category.
    CHAIN,
    // Two sets, each lower than the other in one category.
    CROSSED,
};

// A crowded queue: records over 200 m, lengths up to 12 m, in no order,
// with coarse degrees, values, lengths and penalties so that many tie, some
// ends reversed; restricted records by the mix, and one end is NaN when
// broken.
std::deque<VBasicOverstepPtr> CrowdedQueue(std::mt19937& random, VRestrictionMix mix, bool broken)
{
    const VSpeeds chain[] = {VSpeeds(100, 60), VSpeeds(80, 60), VSpeeds(40, 40)};
    std::uniform_int_distribution<int> count(1, 60), small(0, 3), x(0, 200), len(0, 12);
    std::deque<VBasicOverstepPtr> queue;
    const int n = count(random);
    for (int i = 0; i < n; ++i)
    {
        auto o = Record(x(random));
        const double length = len(random);
        o->start = o->GetAbsCoord() - length / 2;
        o->end = o->GetAbsCoord() + length / 2;
        if (small(random) == 0)
            std::swap(o->start, o->end);
        o->length = len(random) / 4;
        o->degree = static_cast<uint64_t>(small(random));
        o->value = small(random) * 5;
        o->penalty = small(random);
        if (small(random) == 0)
        {
            const int pick = small(random);
            if (mix == VRestrictionMix::CROSSED)
                o->spdRestriction = pick < 2 ? VSpeeds(40, 80) : VSpeeds(100, 60);
            else if (mix == VRestrictionMix::CHAIN)
                o->spdRestriction = chain[pick % 3];
            else
                o->spdRestriction = VSpeeds(100, 60);
        }
        queue.push_back(o);
        // The same record twice leaves with its first copy.
        if (small(random) == 0 && i % 7 == 0)
            queue.push_back(o);
    }
    if (broken)
        std::static_pointer_cast<VSeverityKind>(queue[queue.size() / 2])->end = std::nan("");
    return queue;
}
} // namespace

// The selection that ranks each record once and finds the near ones by
// their ends keeps what the repeated walk keeps, in the same order, under
// both rankings, ties included, with restriction sets in a chain or crossed,
// and with an end unknown.
TEST(SelectWorstApart, KeepsWhatTheRepeatedWalkKeeps)
{
    for (const wchar_t* instruction : {L"ЦДИ-436/р", L"ЦП-617"})
    {
        rtkit::Detect({{L"INSTRUCTION", instruction}});
        std::mt19937 random(12345);
        for (int run = 0; run < 400; ++run)
        {
            const VRestrictionMix mix = run % 5 == 1   ? VRestrictionMix::CROSSED
                                        : run % 5 == 3 ? VRestrictionMix::CHAIN
                                                       : VRestrictionMix::ONE_SET;
            const auto queue = CrowdedQueue(random, mix, run % 9 == 2);
            EXPECT_EQ(SelectWorstApart(queue), SelectApartByWalk(queue))
                << ToUtf8(instruction) << " run " << run;
        }
    }
    EXPECT_TRUE(SelectWorstApart({}).empty());
    EXPECT_THROW(SelectWorstApart(Queue({Record(1), nullptr})), std::runtime_error);
}

TEST(GetQueuedRange, FirstAndLastRoundedCoordinates)
{
    const VInterval range = GetQueuedRange(Queue({Record(25.6), Record(40), Record(10.4)}));
    EXPECT_EQ(range.begin, 10);
    EXPECT_EQ(range.end, 26);
    EXPECT_TRUE(range.beginClosed && range.endClosed);
    EXPECT_TRUE(range.Contains(10) && range.Contains(26));
    EXPECT_FALSE(range.Contains(9.99) || range.Contains(26.01));

    const VInterval one = GetQueuedRange(Queue({Record(7.5)}));
    EXPECT_TRUE(one.Contains(8));
    EXPECT_FALSE(one.Contains(7.5));

    const VInterval empty = GetQueuedRange({});
    EXPECT_EQ(empty.begin, 0);
    EXPECT_EQ(empty.end, 0);
    EXPECT_FALSE(empty.beginClosed || empty.endClosed);
    EXPECT_FALSE(empty.Contains(0));
}
