// Marking one curve of a zero line: candidate lines fitted on threads of
// their own, then the best one set into the line.
#include "calclib/calc/zero_line.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/calc/zero_line_nodes.h"
#include "calclib/calc/zero_line_optimizer.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// The keys also set the order in the candidate map, and through it which source wins when scores
// are equal.
constexpr int32_t MARKING_AUTO = 1;
constexpr int32_t MARKING_MAIN = 2;
constexpr int32_t MARKING_ADDITIONAL = 3;
constexpr double MARKING_LARGEST = std::numeric_limits<double>::max();

int32_t MarkingSign(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The sign of the sum decides the side, so a few values of the other sign do not change it: 3, -1
// and 4 sum to 6 and give 1. An empty profile gives 0.
int32_t MarkingSideOf(const VNodeSequence& sideProfile)
{
    double sum = 0;
    for (const point_t& p : sideProfile)
        sum += p.y;
    return MarkingSign(sum);
}

void MarkingSortByCoordinate(VNodeSequence& nodes)
{
    // Stable, so nodes sharing a coordinate keep their relative order and a jump in value is not
    // reversed.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const point_t& a, const point_t& b) { return a.x < b.x; });
}

// Every coordinate within the work range, every value allowed.
VZeroLineBounds MarkingBounds(const VNodeSequence& fitProfile)
{
    VZeroLineBounds bounds;
    bounds.coordinates = VZeroLine::GetWorkRange(fitProfile);
    bounds.values = VInterval(-MARKING_LARGEST, MARKING_LARGEST, true, true);
    return bounds;
}

} // namespace

void VZeroLine::AlignToProfile(VPointSequence& nodes, const VPointSequence& startProfile)
{
    if (nodes.empty() || startProfile.empty())
        return;
    // P and K are the profile's ends in its own order, u and v the same ends sorted; F, L, s and e
    // do likewise for the nodes.
    const double P = startProfile.front().x;
    const double K = startProfile.back().x;
    const double u = std::min(P, K);
    const double v = std::max(P, K);
    const double F = nodes.front().x;
    const double L = nodes.back().x;
    const double s = std::min(F, L);
    const double e = std::max(F, L);
    if (u <= s && s <= v && u <= e && e <= v)
        return;
    // Here the nodes are shorter than the profile but stick out of its range. A shift keeps their
    // lengths and slopes. Equal lengths take the mapping below.
    if (v - u > e - s)
    {
        // Takes the end that is closer to its counterpart. For a profile 100 to 200 and nodes 180
        // to 230, the differences are 80 and 30, so the nodes move by 30 to 150 to 200.
        const double d = std::fabs(L - K) > std::fabs(F - P) ? F - P : L - K;
        for (point_t& n : nodes)
            n.x -= d;
        return;
    }
    // Nodes all on one coordinate give no line to stretch along.
    if (F == L)
        return;
    // The line takes an old coordinate as x and gives the new one as y. For a profile 100 to 200
    // and nodes 50 to 250, the ends map to 100 and 200, and a node at 100 moves to 125.
    const VLine line(point_t{F, P}, point_t{L, K});
    for (point_t& n : nodes)
        n.x = line.GetY(n.x);
}

namespace
{
// Fits, then lets the traits simplify and refits while they do, clears the
// weak elements and fits a last time keeping the zeros.
VZeroLineCandidate MarkingFit(VNodeSequence nodes, const VNodeSequence& fitProfile,
                              const VNodeSequence& sideProfile, const VNodeSequence& curvature,
                              const VSpeeds& speeds, bool skipRadius,
                              const VNodeSequence& passportNodes, bool passportMode,
                              const VZeroLineFitSettings& settings, const VZeroLineTraits& traits)
{
    const VZeroLineBounds bounds = MarkingBounds(fitProfile);
    // Each round fits the nodes left by the round before, so a simplified line is always refitted
    // before it is judged again. The loop ends when a fit leaves no nodes or the traits have
    // nothing more to simplify.
    for (;;)
    {
        VZeroLineOptimizer optimizer(fitProfile, nodes, bounds, settings, false);
        optimizer.Optimize(10, 1);
        nodes = optimizer.GetNodes();
        // The empty test comes first so that SimplifyStep is not called without nodes.
        if (nodes.empty() ||
            !traits.SimplifyStep(nodes, curvature, speeds, passportNodes, skipRadius))
            break;
    }
    traits.ZeroWeakElements(nodes, sideProfile, speeds, passportMode);
    VZeroLineOptimizer last(fitProfile, nodes, bounds, settings, true);
    last.Optimize(10, 1);
    // Nodes and score come from the same last fit, so the score that ChooseCandidate compares
    // belongs to exactly these nodes.
    return {last.GetNodes(), last.GetValue()};
}

const VZeroLineTraits& MarkingTraits(const std::shared_ptr<VZeroLineTraits>& traits)
{
    // A line built from a bare point sequence has no traits. The static is initialised once even
    // when several task threads arrive together, and is only read afterwards.
    static const VZeroLineTraits neutral;
    return traits ? *traits : neutral;
}
} // namespace

const std::wstring& VZeroLine::GetCandidateName(int32_t key)
{
    // The first letter of the automatic marking is a Latin a.
    static const std::map<int32_t, std::wstring> names = {
        {MARKING_AUTO, L"a\u0432\u0442\u043e\u0440\u0430\u0437\u043c\u0435\u0442\u043a\u0430"},
        {MARKING_MAIN, L"основной репозиторий"},
        {MARKING_ADDITIONAL, L"дополнительный репозиторий"}};
    // An unknown key needs an object that outlives the call, since the name is returned by
    // reference.
    static const std::wstring none;
    auto found = names.find(key);
    return found == names.end() ? none : found->second;
}

VInterval VZeroLine::GetWorkRange(const VPointSequence& fitProfile)
{
    // An empty profile has no ends to read; the range is then the single coordinate 0.
    if (fitProfile.empty())
        return VInterval(0, 0, true, true);
    const double a = fitProfile.front().x;
    const double b = fitProfile.back().x;
    // A profile ridden from 300 down to 100 gives the range 100 to 300.
    return VInterval(std::min(a, b), std::max(a, b), true, true);
}

VZeroLine::VPointSequence VZeroLine::MakeStartNodes(const VPointSequence& startProfile,
                                                    int32_t side)
{
    // Nodes of the opposite side are set to zero rather than removed, so their coordinates remain
    // as places where the fitted line may bend.
    VPointSequence nodes = DetectZeroLineNodes(startProfile);
    for (point_t& n : nodes)
        if (IsOppositeSide(MarkingSign(n.y), side))
            n.y = 0;
    return nodes;
}

VZeroLineCandidate VZeroLine::BuildAutoCandidate(const VPointSequence& startProfile,
                                                 const VPointSequence& fitProfile,
                                                 const VPointSequence& sideProfile,
                                                 const VPointSequence& curvatureProfile,
                                                 double minTransitionLength,
                                                 double minCircularLength, const VSpeeds& speeds,
                                                 bool skipRadius) const
{
    // The empty candidate has no nodes, and RunCandidateTasks drops it.
    if (startProfile.empty() || fitProfile.empty())
        return {};
    const int32_t side = MarkingSideOf(sideProfile);
    VPointSequence nodes = MakeStartNodes(startProfile, side);
    if (nodes.empty())
        return {};
    MarkingSortByCoordinate(nodes);
    const VZeroLineTraits& lineTraits = MarkingTraits(traits);
    // The lengths come from the caller and the slope limits 0.005 and 50 are fixed. The repository
    // candidate takes all of these from the traits instead.
    const VZeroLineFitSettings settings(minTransitionLength, minCircularLength, 0.005, 50,
                                        lineTraits.GetTransitionWeight());
    // No passport nodes are handed over and passport mode is off, since this candidate rests on
    // the measured profiles alone.
    return MarkingFit(nodes, fitProfile, sideProfile, curvatureProfile, speeds, skipRadius, {},
                      false, settings, lineTraits);
}

VZeroLineCandidate VZeroLine::BuildRepositoryCandidate(const VPointSequence& startProfile,
                                                       const VPointSequence& fitProfile,
                                                       const VPointSequence& sideProfile,
                                                       const VPointSequence& curvatureProfile,
                                                       const VSpeeds& speeds, bool skipRadius,
                                                       bool additional) const
{
    if (startProfile.empty() || fitProfile.empty())
        return {};
    const int32_t side = MarkingSideOf(sideProfile);
    // Two copies are kept on purpose: nodes is aligned and fitted, while passport stays at its
    // stored coordinates and serves SimplifyStep as the reference.
    const VPointSequence passport = SelectRepositoryPoints(startProfile, side, additional);
    VPointSequence nodes = passport;
    // Also true for an empty list, so a rejected repository selection ends here together with one
    // that is zero throughout.
    if (std::none_of(nodes.begin(), nodes.end(), [](const point_t& p) { return p.y != 0; }))
        return {{}, MARKING_LARGEST};
    MarkingSortByCoordinate(nodes);
    // Needs the nodes sorted, because it reads their extent from the first and last ones.
    AlignToProfile(nodes, startProfile);
    const VZeroLineTraits& lineTraits = MarkingTraits(traits);
    const VZeroLineFitSettings settings(
        lineTraits.GetMinTransitionLength(), lineTraits.GetMinCircularLength(),
        lineTraits.GetMinSlope(), lineTraits.GetMaxSlope(), lineTraits.GetTransitionWeight());
    return MarkingFit(nodes, fitProfile, sideProfile, curvatureProfile, speeds, skipRadius,
                      passport, true, settings, lineTraits);
}

VZeroLine::VPointSequence VZeroLine::SelectRepositoryPoints(const VPointSequence& startProfile,
                                                            int32_t side, bool additional) const
{
    VSequenceFilter filter;
    filter.interval = GetWorkRange(startProfile);
    filter.side = side;
    std::vector<VPointSequence> main;
    std::vector<VPointSequence> extra;
    SelectSequences(mainRepository.begin(), mainRepository.end(), filter, main);
    SelectSequences(additionalRepository.begin(), additionalRepository.end(), filter, extra);
    // The additional repository is used only when both selections found something. If either is
    // empty, the main selection is taken, even for a call with additional set.
    const std::vector<VPointSequence>& taken = additional && !main.empty() && !extra.empty()
                                                   ? extra
                                                   : main;
    VPointSequence points;
    for (const VPointSequence& sequence : taken)
        points.insert(points.end(), sequence.begin(), sequence.end());
    // Several sequences may have been joined, so the sort makes one line of them before its ends
    // are tested.
    MarkingSortByCoordinate(points);
    // The size test also protects front and back on an empty list. Four points are the least that
    // describe one curve, as in 0, 8, 8, 0, and MergeCurve ignores anything shorter.
    if (points.size() < 4 || points.front().y != 0 || points.back().y != 0)
    {
        const bool named = additional && !additionalRepository.empty();
        VLogMessage(4) << L"Точки в " << (named ? L"дополнительном" : L"основном")
                       << L" репозитории не удовлетворяют необходимым условиям.";
        return {};
    }
    return points;
}

VZeroLineCandidates VZeroLine::RunCandidateTasks(
    const VPointSequence& startProfile, const VPointSequence& fitProfile,
    const VPointSequence& sideProfile, const VPointSequence& curvatureProfile,
    double minTransitionLength, double minCircularLength, const VSpeeds& speeds, bool skipRadius,
    bool mainRepository) const
{
    struct VMarkingTask
    {
        int32_t key;
        std::future<VZeroLineCandidate> result;
    };
    std::vector<VMarkingTask> tasks;
    // Declared after the tasks, so destroyed (joined) before their futures
    // go, whatever leaves this function.
    std::vector<std::jthread> threads;
    auto start = [&](int32_t key, std::function<VZeroLineCandidate()> build)
    {
        // The future is taken before the promise moves into the thread; afterwards the local
        // promise is empty.
        std::promise<VZeroLineCandidate> promise;
        tasks.push_back({key, promise.get_future()});
        // The promise can only be moved, so it is captured by the thread's own lambda and not
        // inside the std::function, which needs a copyable target. The lambda is mutable because
        // set_value changes the captured promise.
        threads.emplace_back(
            [key, build = std::move(build), promise = std::move(promise)]() mutable
            {
                // Nothing may leave a task's thread: a failure is logged and
                // the task gives no candidate.
                VZeroLineCandidate candidate;
                try
                {
                    candidate = build();
                }
                catch (const std::exception& e)
                {
                    VLogMessage(1) << L"Нулевая линия (" << GetCandidateName(key)
                                   << L") не построена: " << e.what();
                    candidate = {};
                }
                catch (...)
                {
                    VLogMessage(1) << L"Нулевая линия (" << GetCandidateName(key)
                                   << L") не построена: неизвестная ошибка";
                    candidate = {};
                }
                // Reached after success and after a caught failure alike. Without a value the
                // waiting get would throw a broken-promise error and the other candidates would be
                // lost with it.
                promise.set_value(std::move(candidate));
            });
    };
    // The tasks capture the caller's profiles by reference. This holds because the threads are
    // joined before the function is left, even by an exception.
    start(MARKING_AUTO,
          [&]
          {
              return BuildAutoCandidate(startProfile, fitProfile, sideProfile, curvatureProfile,
                                        minTransitionLength, minCircularLength, speeds,
                                        skipRadius);
          });
    // The parameter hides the member of the same name: this tests the caller's flag, not whether
    // the repository holds anything.
    if (mainRepository)
    {
        start(MARKING_MAIN,
              [&]
              {
                  return BuildRepositoryCandidate(startProfile, fitProfile, sideProfile,
                                                  curvatureProfile, speeds, skipRadius, false);
              });
        if (!skipRadius)
            start(MARKING_ADDITIONAL,
                  [&]
                  {
                      return BuildRepositoryCandidate(startProfile, fitProfile, sideProfile,
                                                      curvatureProfile, speeds, skipRadius, true);
                  });
    }
    VZeroLineCandidates candidates;
    // Each get waits for its task. Results are stored by key, so the order in which the threads
    // finish does not affect the outcome.
    for (VMarkingTask& task : tasks)
        candidates[task.key] = task.result.get();
    // A delivered result does not mean the thread has ended, so the threads are joined before the
    // candidates are returned.
    for (std::jthread& thread : threads)
        thread.join();
    // Removes failed tasks, empty profiles and rejected repository selections in one step, so the
    // choice sees only lines that can be set.
    std::erase_if(candidates, [](const auto& entry) { return entry.second.nodes.empty(); });
    return candidates;
}

double VZeroLine::GetPassportPriorityFactor()
{
    const VOptionPtr option =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
            .GetOption(L"PASSPORT_PRIORITY");
    if (option->Is(L"нет"))
        return 1.0;
    if (option->Is(L"минимальный"))
        return 0.9;
    if (option->Is(L"максимальный"))
        return 0.0;
    // Any other value of the option lands here.
    return 0.7;
}

void VZeroLine::ChooseCandidate(VPointSequence& output, VZeroLineCandidates candidates,
                                const VPointSequence& markSource, bool skipRadius)
{
    auto automatic = candidates.find(MARKING_AUTO);
    auto passport = candidates.find(MARKING_MAIN);
    // Only the main repository's candidate gets the priority, and only when it has strictly fewer
    // nodes than the automatic one.
    if (!skipRadius && automatic != candidates.end() && passport != candidates.end() &&
        passport->second.nodes.size() < automatic->second.nodes.size())
    {
        VLogMessage(4) << L"Число точек нулевой линии по паспорту меньше числа точек по факту. "
                          L"Паспорт имеет приоритет.";
        // The smallest score wins, so a factor below 1 favours the passport. With scores 10 for
        // the passport and 8 for the automatic line, 0.7 gives 7 and the passport wins, 0.9 gives
        // 9 and it loses; 0 beats any positive score.
        passport->second.score *= GetPassportPriorityFactor();
    }
    {
        VLogMessage variants(4);
        // This record shows its numbers in a plain stream's format.
        variants.unsetf(std::ios::floatfield);
        variants.precision(6);
        variants << L"Варианты:";
        for (const auto& [key, candidate] : candidates)
            variants << L"\n " << GetCandidateName(key) << L" : " << candidate.nodes.size() << L"/"
                     << (candidate.nodes.empty() ? 0.0 : candidate.score);
    }
    auto chosen = candidates.end();
    // The strict comparison keeps the first of equal scores. The map runs in key order, so
    // automatic marking comes before the main repository and that before the additional one.
    for (auto it = candidates.begin(); it != candidates.end(); ++it)
        if (chosen == candidates.end() || it->second.score < chosen->second.score)
            chosen = it;
    // Cleared before the early return, so a caller never finds an older curve in output when there
    // is no candidate.
    output.clear();
    if (chosen == candidates.end())
        return;
    VLogMessage(4) << L"Использован источник данных - " << GetCandidateName(chosen->first);
    SetCurve(chosen->second.nodes, markSource);
    output = chosen->second.nodes;
}

void VZeroLine::MarkCurve(VPointSequence& output, const VPointSequence& startProfile,
                          const VPointSequence& fitProfile, const VPointSequence& sideProfile,
                          const VPointSequence& markSource, const VPointSequence& curvatureProfile,
                          double minTransitionLength, double minCircularLength,
                          const VSpeeds& speeds, bool skipRadius, bool mainRepository)
{
    // The tasks only read the line. It is changed later, in ChooseCandidate, when no task thread
    // is running any more.
    VZeroLineCandidates candidates =
        RunCandidateTasks(startProfile, fitProfile, sideProfile, curvatureProfile,
                          minTransitionLength, minCircularLength, speeds, skipRadius,
                          mainRepository);
    // The choice reads the detection options; a task that found them
    // missing only logged it, so the error is raised here, with every
    // thread joined.
    VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    ChooseCandidate(output, std::move(candidates), markSource, skipRadius);
}
