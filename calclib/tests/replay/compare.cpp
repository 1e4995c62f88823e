/*
 * Walks the two lists in step and turns the first difference into one line of text, with an empty
 * string meaning a match. Each pair goes through CompareOneRecord, which stops at the first field
 * that differs. The counts are compared last, so a wrong field in a common record is reported
 * before a missing or extra record.
 */
#include "calclib/tests/replay/compare.h"

#include "baselib/text.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cmath>
#include <sstream>

namespace replaykit
{
namespace
{
// Doubles are printed with the stream's default six significant digits, so 123.4567 reads 123.457.
template <class A, class E>
std::string ReplayMismatch(size_t index, const char* field, const A& actual, const E& expected)
{
    std::ostringstream line;
    line << "record " << index << ": " << field << " " << actual << ", expected " << expected;
    return line.str();
}

// Two comments a and b give [a|b], and an empty list gives [].
std::string ReplayCommentText(const std::vector<std::wstring>& comments)
{
    std::wstring text;
    for (const std::wstring& c : comments)
        text += (text.empty() ? L"[" : L"|") + c;
    return ToNarrow(text.empty() ? L"[]" : text + L"]");
}

// A difference equal to the tolerance still passes. Two NaNs count as equal and a single one does
// not; the plain comparison would be false for both cases.
bool ReplayNear(double a, double b, double tolerance)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance;
}

std::string CompareOneRecord(size_t i, const VBasicOverstep& a, const VExpectedRecord& e,
                             const VCompareTolerance& tolerance)
{
    if (a.GetType() != e.type)
        return ReplayMismatch(i, "type", a.GetType(), e.type);
    if (a.GetDegree() != e.degree)
        return ReplayMismatch(i, "degree", a.GetDegree(), e.degree);
    if (!ReplayNear(a.start, e.start, tolerance.place))
        return ReplayMismatch(i, "start", a.start, e.start);
    if (!ReplayNear(a.end, e.end, tolerance.place))
        return ReplayMismatch(i, "end", a.end, e.end);
    if (!ReplayNear(a.GetValue(), e.value, tolerance.value))
        return ReplayMismatch(i, "value", a.GetValue(), e.value);
    // Without an expected restriction the record's speeds are not looked at, so a test may leave
    // them open.
    if (e.restriction)
        for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        {
            const int32_t got = a.GetRestrictionSpeeds().GetSpeed(c);
            const int32_t want = e.restriction->GetSpeed(c);
            if (got != want)
                return ReplayMismatch(i, ("category " + std::to_string(c) + " restriction").c_str(), got,
                                      want);
        }
    // Copied into a plain vector so that one comparison covers the number, the order and the text
    // of the comments.
    std::vector<std::wstring> comments;
    for (const std::wstring& c : a.comments)
        comments.push_back(c);
    if (comments != e.comments)
        return ReplayMismatch(i, "comments", ReplayCommentText(comments), ReplayCommentText(e.comments));
    const std::wstring exclusion = a.IsExcluded() ? a.GetExclusionReason() : std::wstring();
    // The flag is compared besides the text, because a record excluded with an empty reason would
    // otherwise pass for one that is not excluded.
    if (exclusion != e.exclusion || a.IsExcluded() != !e.exclusion.empty())
        return ReplayMismatch(i, "exclusion", "\"" + ToNarrow(exclusion) + "\"",
                              "\"" + ToNarrow(e.exclusion) + "\"");
    return std::string();
}
} // namespace

std::string CompareRecords(const std::vector<VBasicOverstepPtr>& actual,
                           const std::vector<VExpectedRecord>& expected, const VCompareTolerance& tolerance)
{
    const size_t common = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < common; ++i)
    {
        // An empty pointer is reported as a mismatch before the record is dereferenced.
        if (!actual[i])
            return "record " + std::to_string(i) + ": empty pointer";
        std::string mismatch = CompareOneRecord(i, *actual[i], expected[i], tolerance);
        if (!mismatch.empty())
            return mismatch;
    }
    // The index is the first one that only the longer list has: 3 records against 5 give "record
    // 3: count 3, expected 5".
    if (actual.size() != expected.size())
        return ReplayMismatch(common, "count", actual.size(), expected.size());
    return std::string();
}
} // namespace replaykit
