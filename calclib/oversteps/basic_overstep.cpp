/*
 * Implements the behaviour shared by overstep records: copying the attributes of a place,
 * comparing two records by position, judging restriction and penalty, and turning fields into
 * text. AttachSituation reads the coordinates already stored in the record, so these must be set
 * before it runs. The position relations rest on Overlaps and on one helper that measures the
 * distances between ends. The methods mostly reach fields through virtual getters, so a derived
 * kind that overrides one getter also changes the results built on it, such as the status level or
 * the description. Numbers become text through one locale-independent helper.
 */
#include "calclib/oversteps/basic_overstep.h"

#include "baselib/date_time.h"
#include "baselib/exception.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/overstep_functions.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_set>

// g++ 12 warns about its own <regex> internals at -O1 (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

namespace
{
// Base types of the group operation's three sets.
const std::unordered_set<uint32_t> kOverstepGroup2Types = {4, 21, 22, 83, 90, 97, 20100, 20101};
// Sets 1a and 1b both give group 1. GetGroup tests the group 2 set first, so a code added to both
// would count as group 2; a code in no set gives group 0. Lookups use the base type, so entries
// must be free of modifier bits.
const std::unordered_set<uint32_t> kOverstepGroup1aTypes = {
    1,  2,  3,  5,  6,  7,  8,  9,  11, 12, 13, 14, 17, 18,  37,  38,  53,
    54, 55, 74, 77, 81, 84, 85, 86, 87, 92, 93, 96, 101, 102, 103, 104, 10011};
const std::unordered_set<uint32_t> kOverstepGroup1bTypes = {56, 57, 58, 59, 76, 94, 10083};

// The instance is fetched and checked at each call and not kept here, so a changed option takes
// effect at the next question.
const VDetectOptions& OverstepDetectOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

bool IsOverstepInstruction436p()
{
    return OverstepDetectOptions().IsInstruction436p();
}

// Compiles the pattern anew at each call. The catch branch returns nothing, so the function relies
// on ThrowFault not returning.
std::wregex MakeCommentExpression(const std::wstring& pattern)
{
    try
    {
        return std::wregex(pattern, std::regex_constants::ECMAScript);
    }
    catch (const std::regex_error& e)
    {
        ThrowFault((boost::format("Некорректное регулярное выражение \"%1%\": %2%") %
                    ToNarrow(pattern) % e.what())
                       .str(),
                   __FILE__, __LINE__);
    }
}

// A number as the classic stream writes it: floating values in the general
// form with six digits or in the fixed form with the given decimals
// (printf's "%g" and "%.Nf" in the C locale, whatever the process's locale),
// whole numbers in full. Written without a stream: the texts of every
// overstep of a ride, hundreds of thousands on a long one, are made at its
// conversion.
template <class T>
void AppendOverstepNumber(std::wstring& text, T number,
                          std::chars_format form = std::chars_format::general, int digits = 6)
{
    // Large enough for any double at the decimals used here: the largest one has 309 digits before
    // the point in fixed form, and a sign, the point and two decimals still fit.
    char buffer[512];
    std::to_chars_result made{};
    // Whole numbers take the other branch, where form and digits play no part.
    if constexpr (std::is_floating_point_v<T>)
        made = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(number), form,
                             digits);
    else
        made = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (made.ec != std::errc())
        ThrowFault("Число не помещается в текст", __FILE__, __LINE__);
    // No terminating zero is written, so made.ptr marks the end. Appending the range widens each
    // char by itself, which is enough because to_chars writes plain ASCII.
    text.append(buffer, made.ptr);
}

// The general form drops trailing zeros and turns to an exponent for large values: 12.50 gives
// "12.5" and 1234567.0 gives "1.23457e+06", while the integer 1234567 is written in full.
template <class T> std::wstring OverstepNumberText(T number)
{
    std::wstring text;
    AppendOverstepNumber(text, number);
    return text;
}

std::wstring OverstepFixedText(double number, int decimals)
{
    std::wstring text;
    AppendOverstepNumber(text, number, std::chars_format::fixed, decimals);
    return text;
}

// Both ends of a record ordered, unrounded.
std::pair<double, double> OverstepBounds(const VBasicOverstep& o)
{
    return {std::min(o.start, o.end), std::max(o.start, o.end)};
}

// The four distances between an end of one record and an end of the other.
std::array<double, 4> OverstepEndDistances(const VBasicOverstep& a, const VBasicOverstep& b)
{
    return {std::fabs(a.end - b.start), std::fabs(a.start - b.end), std::fabs(a.start - b.start),
            std::fabs(a.end - b.end)};
}
} // namespace

// Sets just the point and the type. Both ends stay 0 until the caller fills them, and GetRange
// would then describe 0..0.
VBasicOverstep::VBasicOverstep(uint32_t typeCode, double absCoord)
    : absCoord(absCoord), type(typeCode)
{
}

void VBasicOverstep::AttachSituation(const VSituation& situation)
{
    // The rounded coordinate serves all the point lookups below, so they agree on one place. When
    // a constructor calls this method, virtual getters resolve to the class under construction,
    // not to a class derived further.
    const double x = GetAbsCoord();
    carNumber = situation.GetVps();
    roadName = situation.GetRoadName(x);
    roadCode = situation.GetRoadCode(x);
    dirCode = situation.GetDirCode();
    wayName = situation.GetWayName();
    pchNum = situation.GetPchNum(x);
    onBridgeOrTunnel = situation.IsOnLongBridgeOrTunnel(x);
    bpd_radius = situation.GetPassportRadius(x);
    // Rounding makes a small level vanish: 0.4 becomes 0, which GetPassportLevelText then prints
    // as "-".
    bpd_level = Round(situation.GetCircularLevel(x));
    nearInsJoint = situation.IsNearInsulatedJoint(VInterval(x, x));
    // The switch and the chamfered joint are sought along the whole run, the insulated joint just
    // at the point x. Start and end must therefore be final here, not only absCoord.
    on_switch = situation.FindSwitchInRange(GetRange()).found;
    nearChamJoint = situation.IsNearChamferedJoint(GetRange());
    wayClass = situation.GetWayClass(x);
    tempSpeedReason = situation.GetTempSpeedReason(x);
    testrunKind = situation.GetTempSpeedReasonClass(x);
    prjRestrictedCurve = situation.IsPrjRestrictedCurve(x);
    moveDirection = situation.GetMoveDirection();
    carOrientation = situation.GetCarOrientation();
    onSubgrade = situation.GetSubgradeFlag(x);
    kmDivisionIndex = situation.GetKmAndDivisionIndex(x);
}

double VBasicOverstep::GetStart() const
{
    return Round(start);
}

double VBasicOverstep::GetEnd() const
{
    return Round(end);
}

VInterval VBasicOverstep::GetRange() const
{
    // The ends are rounded first and ordered afterwards, so a ride towards decreasing coordinates
    // works too: start 120.6 and end 100.2 give 100..121.
    const double a = GetStart();
    const double b = GetEnd();
    return VInterval(std::min(a, b), std::max(a, b));
}

double VBasicOverstep::GetAbsCoord() const
{
    return Round(absCoord);
}

int32_t VBasicOverstep::GetStatusLevel() const
{
    // Must come first: HasRestriction ignores the exclusion, so an excluded record with a
    // restriction would otherwise get 4.
    if (IsExcluded())
        return 0;
    const uint64_t d = GetDegree();
    if (HasRestriction() || d >= 3 || (d == 2 && IsCloseToUpper()))
        return 4;
    return 3;
}

std::wstring VBasicOverstep::GetDescription() const
{
    std::wstring text;
    text.reserve(96);
    AppendOverstepNumber(text, GetWayCoord().km);
    text += L" км ";
    AppendOverstepNumber(text, static_cast<double>(GetWayCoord().m), std::chars_format::fixed, 0);
    text += L" м (";
    AppendOverstepNumber(text, GetAbsCoord(), std::chars_format::fixed, 2);
    text += L") ";
    // Excluding a record empties the degree and restriction parts, so the same record gives a
    // different description before and after Exclude.
    for (const std::wstring& part : {GetShortName(), GetDegreeText(), GetValueText(),
                                     GetLengthText(), GetAmountText(), GetRestrictionText()})
    {
        text += part;
        text += L' ';
    }
    text += GetListComment();
    return text;
}

void VBasicOverstep::AddComment(const std::wstring& text)
{
    // Comments keep the order of their first addition, which decides the joined text and which
    // match FindComment returns.
    if (std::find(comments.begin(), comments.end(), text) == comments.end())
        comments.push_back(text);
}

std::wstring VBasicOverstep::GetCommentText() const
{
    return JoinComments(L" ");
}

void VBasicOverstep::AddPrefix(const std::wstring& text)
{
    prefixes.push_back(text);
}

std::wstring VBasicOverstep::GetPrefixText() const
{
    std::wstring text;
    for (const std::wstring& prefix : prefixes)
        text += prefix;
    return text;
}

std::wstring VBasicOverstep::JoinComments(const std::wstring& separator) const
{
    std::wstring text;
    for (size_t i = 0; i < comments.size(); ++i)
    {
        if (i > 0)
            text += separator;
        text += comments[i];
    }
    return text;
}

std::wstring VBasicOverstep::GetComment() const
{
    return JoinComments(L"\t");
}

bool VBasicOverstep::HasComment(const std::wstring& text, bool asPattern) const
{
    if (!asPattern)
        return std::find(comments.begin(), comments.end(), text) != comments.end();
    // Compiled before the comments are looked at, so an invalid pattern raises an error even for a
    // record without comments.
    const std::wregex expression = MakeCommentExpression(text);
    return std::any_of(comments.begin(), comments.end(), [&](const std::wstring& comment)
                       { return std::regex_match(comment, expression); });
}

std::wstring VBasicOverstep::FindComment(const std::wstring& pattern) const
{
    const std::wregex expression = MakeCommentExpression(pattern);
    for (const std::wstring& comment : comments)
        if (std::regex_match(comment, expression))
            return comment;
    return std::wstring();
}

bool VBasicOverstep::Overlaps(const VBasicOverstep& other) const
{
    // A record with an unknown end lies nowhere.
    if (std::isnan(start) || std::isnan(end) || std::isnan(other.start) || std::isnan(other.end))
        return false;
    const auto [a0, a1] = OverstepBounds(*this);
    const auto [b0, b1] = OverstepBounds(other);
    // Ends are inclusive, so touching runs overlap: 100..110 and 110..120 do, 100..110 and
    // 110.5..120 do not.
    return a0 <= b1 && b0 <= a1;
}

bool VBasicOverstep::IsNear(const VBasicOverstep& other, double distance) const
{
    return GetGap(other) <= distance;
}

bool VBasicOverstep::IsWithinMergeDistance(const VBasicOverstep& other) const
{
    return GetGap(other) <= WAVE_SELECTOR_DISTANCE::Instance().value;
}

double VBasicOverstep::GetCoordDistance(const VBasicOverstep& other) const
{
    if (Overlaps(other))
        return 0.0;
    // Measures between the points of the records, not their ends. Runs 100..110 with point 105 and
    // 120..125 with point 121 are 16 apart here, while GetGap gives 10.
    return std::fabs(GetAbsCoord() - other.GetAbsCoord());
}

double VBasicOverstep::GetGap(const VBasicOverstep& other) const
{
    if (Overlaps(other))
        return 0.0;
    // All four pairs are needed because either record may run backwards. For 100 to 110 against
    // 125 to 120 the distances are 15, 20, 25 and 10, so the gap is 10 and GetSpan gives 25.
    const auto d = OverstepEndDistances(*this, other);
    return *std::min_element(d.begin(), d.end());
}

double VBasicOverstep::GetSpan(const VBasicOverstep& other) const
{
    if (Overlaps(other))
        return 0.0;
    const auto d = OverstepEndDistances(*this, other);
    return *std::max_element(d.begin(), d.end());
}

int32_t VBasicOverstep::GetGroup() const
{
    const uint32_t base = GetBaseType();
    if (kOverstepGroup2Types.count(base))
        return 2;
    if (kOverstepGroup1aTypes.count(base) || kOverstepGroup1bTypes.count(base))
        return 1;
    return 0;
}

bool VBasicOverstep::IsRestrictedFor(VTrainCategory category) const
{
    const VSpeeds& set = GetSetSpeeds();
    // A category without a set speed is never restricted, and unlike HasRestriction an excluded
    // record answers false.
    return !IsExcluded() && set.HasSpeed(category) &&
           SpeedLess(GetRestrictionSpeeds().GetSpeed(category), set.GetSpeed(category));
}

bool VBasicOverstep::HasRestriction() const
{
    return GetRestrictionSpeeds().HasLowerSpeed(GetSetSpeeds());
}

bool VBasicOverstep::IsRestrictionBelowTemp() const
{
    // With a set speed of 120 and a temporary one of 60, a restriction to 80 is a restriction but
    // not below the temporary speed; one to 40 is both.
    return HasTempSpeeds() && HasRestriction() &&
           GetRestrictionSpeeds().HasLowerSpeed(GetTempSpeeds());
}

bool VBasicOverstep::HasTempSpeeds() const
{
    return GetTempSpeeds().HasMainSpeed();
}

void VBasicOverstep::Exclude(const std::wstring& reason)
{
    isExcluded = true;
    // The record's own reason may be passed: copy before assigning.
    std::wstring copy = reason;
    exclReason = std::move(copy);
}

void VBasicOverstep::Include()
{
    // Undoes Exclude alone: the "?" comment and the flag set by MarkCloseToUnsafe remain.
    isExcluded = false;
    exclReason.clear();
}

void VBasicOverstep::MarkCloseToUnsafe(bool exclude)
{
    close_to_unsafe = true;
    AddComment(L"?");
    if (exclude)
        Exclude(L"Близкое к предельному");
}

namespace
{
// The shared rule of the two penalty checks; resets a positive penalty at
// degree 0 or 1. True when the penalty does not fit the record.
bool OverstepPenaltyMismatch(const VBasicOverstep& o, int32_t& score)
{
    bool failed = false;
    const uint64_t degree = o.GetDegree();
    // The score is changed in the caller's variable: 10 points at degree 1 come back as 0, with
    // true as the result.
    if (score >= 1 && degree <= 1)
    {
        score = 0;
        failed = true;
    }
    else if (score == 0 && degree > 1)
        failed = true;
    // Independent of the degree and tested after the reset, so a restricting record at degree 3
    // with 50 points fails as well.
    if (o.HasRestriction() && score < 100)
        failed = true;
    return failed;
}
} // namespace

bool VBasicOverstep::CheckScoreError(int32_t& score) const
{
    const bool failed = OverstepPenaltyMismatch(*this, score);
    if (failed)
        VLogMessage(4) << L"Ошибка вычисления баллов: " << GetDescription();
    return failed;
}

bool VBasicOverstep::VerifyPenalty(int32_t& score, int32_t norm, int32_t radius,
                                   int32_t wear) const
{
    if (!IsOverstepInstruction436p())
        return false;
    // The check may reset score, so the incoming value is kept for the log: 10 points at degree 1
    // are logged as 10 although the caller gets 0 back.
    const int32_t passed = score;
    if (!OverstepPenaltyMismatch(*this, score))
        return false;
    std::wstring line = L"Penalty table verification warning: " + GetDescription() + L" " +
                        L" Прк " + GetSetSpeeds().ToShortString() + L" ";
    if (norm != 0)
        line += (boost::wformat(L"Норма %d ") % norm).str();
    if (radius != 0 && radius < 50000)
        line += (boost::wformat(L"R %d ") % radius).str();
    if (wear != 0)
        line += (boost::wformat(L"Изн %d ") % wear).str();
    line += (boost::wformat(L"Балл %d") % passed).str();
    VLogMessage(4) << line;
    return true;
}

std::wstring VBasicOverstep::GetMetreText() const
{
    return OverstepFixedText(static_cast<double>(GetWayCoord().m), 0);
}

std::wstring VBasicOverstep::GetShortName() const
{
    return GetPrefix() + GetOverstepShortName(GetBaseType());
}

std::wstring VBasicOverstep::GetTypeName() const
{
    return GetOverstepShortName(GetType()) + L" " + GetOverstepModifierText(GetType());
}

std::wstring VBasicOverstep::GetDegreeText() const
{
    if (GetDegree() == 0 || IsExcluded())
        return std::wstring();
    return OverstepNumberText(GetDegree());
}

std::wstring VBasicOverstep::GetValueText() const
{
    return OverstepNumberText(GetValue());
}

std::wstring VBasicOverstep::GetLengthText() const
{
    return OverstepNumberText(GetLength());
}

std::wstring VBasicOverstep::GetPenaltyText() const
{
    const int32_t penalty = GetPenalty();
    if (penalty == 0 || IsExcluded())
        return std::wstring();
    return OverstepNumberText(penalty);
}

std::wstring VBasicOverstep::GetSetSpeedText(VTrainCategory category) const
{
    if (!GetSetSpeeds().HasSpeed(category))
        return L"-";
    return OverstepNumberText(static_cast<int32_t>(GetSetSpeeds().GetSpeed(category)));
}

std::wstring VBasicOverstep::GetSetSpeedsText() const
{
    return SpeedsToText(GetSetSpeeds());
}

std::wstring VBasicOverstep::GetRestrictionSpeedText(VTrainCategory category) const
{
    const VSpeeds& set = GetSetSpeeds();
    const int32_t restriction = GetRestrictionSpeeds().GetSpeed(category);
    // Shown just when it lowers the set speed: set 80 and restriction 60 give "60", restriction 80
    // gives "-". The exclusion is not consulted, unlike in GetRestrictionText.
    if (!set.HasSpeed(category) || !SpeedLess(restriction, set.GetSpeed(category)))
        return L"-";
    return OverstepNumberText(restriction);
}

std::wstring VBasicOverstep::GetRestrictionText() const
{
    if (!HasRestriction() || IsExcluded())
        return std::wstring();
    const VSpeeds reduction = VSpeeds::GetReduction(GetSetSpeeds(), GetRestrictionSpeeds());
    return SpeedsToText(reduction);
}

std::wstring VBasicOverstep::GetTimeText() const
{
    return VDateTime(GetTime()).RuDateTimeW(3);
}

std::wstring VBasicOverstep::GetAprinfoNumberText() const
{
    return OverstepNumberText(GetAprinfoNumber());
}

std::wstring VBasicOverstep::GetWayCoordText() const
{
    return OverstepNumberText(GetWayCoord().km);
}

std::wstring VBasicOverstep::GetCoordMetreText() const
{
    // The qualified call bypasses virtual dispatch, so a kind that overrides GetMetreText still
    // gets the plain metre of the way coordinate here.
    return VBasicOverstep::GetMetreText();
}

std::wstring VBasicOverstep::GetPassportRadiusText() const
{
    const double radius = GetPassportRadius();
    // Zero, negative and NaN radii fail this test too and give "-".
    if (radius >= 1 && radius < 50000)
        return OverstepNumberText(radius);
    return L"-";
}

std::wstring VBasicOverstep::GetPassportLevelText() const
{
    const double level = GetPassportLevel();
    return level != 0 ? OverstepNumberText(level) : L"-";
}

std::wstring VBasicOverstep::GetOnSwitchText() const
{
    return IsOnSwitch() ? L"+" : L"-";
}

bool VBasicOverstep::IsDisplayed() const
{
    // The option is looked up for degree 1 alone. Exclusion plays no part, so an excluded record
    // of another degree still answers true.
    return GetDegree() != 1 || OverstepDetectOptions().GetOption(L"SHOW_DEGREE1_GEOMETRY")->IsYes();
}

// Same rule as IsDisplayed but without calling it, so a kind that overrides one must override the
// other to keep them alike.
bool VBasicOverstep::IsReported() const
{
    return GetDegree() != 1 || OverstepDetectOptions().GetOption(L"SHOW_DEGREE1_GEOMETRY")->IsYes();
}
