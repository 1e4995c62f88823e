// What every tape page draws of a km: the a-priori objects, the events of the
// a-priori records and of the side tracks, the status strips, the switches
// and the frame marks.
#include "rt/tapes/tape_page.h"

#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/live/coord_correction.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/page_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
// The km and the metre text of an absolute coordinate.
struct VCommonKmPlace
{
    int32_t km;
    std::wstring metre;
};

// Converts the coordinate once and gives both parts, so a caller can test the km and print the
// metre without a second lookup.
VCommonKmPlace CommonPlaceOf(const VSituation& situation, double x)
{
    const VWayCoord wc = situation.GetRealCoord(x);
    return {wc.km, FormatEventMetre(wc.m)};
}

// The binding-log entries whose coordinate lies in [from, to], copied
// under the correction's mutex in one go: the corrector appends to the log
// from the chain meanwhile.
std::vector<std::pair<double, std::wstring>> CommonBindingEntries(double from, double to)
{
    std::vector<std::pair<double, std::wstring>> entries;
    // Held just for the copying. The callers' coordinate lookups and drawing run after it is
    // released and do not hold up the corrector.
    std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
    const VCoordCorrection& correction = VCoordCorrection::Instance();
    const size_t count = correction.GetLogCount();
    for (size_t i = 0; i < count; ++i)
    {
        // This reference is good only under the lock, which is why the matching entries are copied
        // out.
        const std::pair<double, std::wstring>& entry = correction.GetLogEntry(i);
        if (entry.first >= from && entry.first <= to)
            entries.push_back(entry);
    }
    return entries;
}

// Each value is rounded to a whole number: 600, 75.4, 1520 and 3 give "R:600 H:75 Ш:1520 И:3".
std::wstring CommonCurveText(double radius, double level, double width, double wear)
{
    wchar_t buffer[160];
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"R:%0.0f H:%0.0f Ш:%0.0f И:%0.0f",
                  radius, level, width, wear);
    return buffer;
}
} // namespace

// Appends the km's objects kind by kind, not in order of coordinate, so the events are in order
// only after DrawKmTail has sorted them. It clears nothing: a second call for the same km would
// add its events and marks again.
void VRTGraph::DrawCommon(const VRTKmDataPtr& km, const VSituation& situation)
{
    const int32_t kmNumber = km->GetKmNumber();
    const VAprinfoKmRecord kmRecord = situation.GetKm(kmNumber);
    const double kmStart = kmRecord.base;
    const double kmEnd = kmRecord.end;
    const VAprinfo& aprinfo = situation.GetAprinfo();
    const bool instruction436 = CheckedDetectOptions().IsInstruction436p();
    // The range queries take records that overlap an open range; the km's
    // records include those that touch it.
    const double below = std::nextafter(kmStart, -std::numeric_limits<double>::infinity());
    // For a km from 1000 to 2000 a record that begins exactly at 2000 is fetched too. Whether it
    // is shown in this km is decided afterwards, by the real km number or by comparing
    // coordinates.
    const double above = std::nextafter(kmEnd, std::numeric_limits<double>::infinity());

    // Adds an event at x with the metre text of x.
    auto event = [&](double x, const std::wstring& text, uint64_t kind)
    { m_events->AddEvent(x, CommonPlaceOf(situation, x).metre, text, kind); };
    auto xLine = [&](double x) { m_xLines->AddPoint(x, 0.0, 0); };
    // A coordinate has one real km number, so a record's border that falls between two kms is
    // shown in one of them and not in both.
    auto inKm = [&](double x) { return situation.GetRealCoord(x).km == kmNumber; };
    // Records that the events show by km number: start with an x-line, end
    // with one only when asked.
    auto byKmNumber = [&](double s, double e, const std::wstring& text, bool endLine)
    {
        // Start and end are tested apart. A record that began in an earlier km shows just its end
        // here, and one that runs through the whole km shows nothing.
        if (inKm(s))
        {
            event(s, text, VRTEventInfo::BEGIN);
            xLine(s);
        }
        if (inKm(e))
        {
            event(e, text, VRTEventInfo::END);
            if (endLine)
                xLine(e);
        }
    };

    m_bridges->Fill(aprinfo, kmStart, kmEnd, false);
    m_bridgeZones->Fill(aprinfo, kmStart, kmEnd, true);
    m_tunnels->Fill(aprinfo, kmStart, kmEnd, false);
    m_tunnelZones->Fill(aprinfo, kmStart, kmEnd, true);
    m_crossings->Fill(aprinfo, kmStart, kmEnd);
    m_chamferedJoints->Fill(aprinfo, kmStart, kmEnd);

    // Curves: the circular part of each radius record, shown by where it
    // starts or, failing that, ends inside the km (half-open).
    const auto curves = situation.GetPassportCurves(below, above);
    for (size_t c = 0; c < curves.GetCount(); ++c)
    {
        const VAprinfoPlanCurve& curve = curves.GetItem(c);
        for (size_t j = 0; j < curve.radius.size(); ++j)
        {
            // The circular part of radius j lies between labels 2j+1 and 2j+2: labels 1 and 2 for
            // the first radius, 3 and 4 for the second. A curve with n radii thus needs at least
            // 2n+1 labels; with fewer, at() throws.
            const double u = curve.label.at(2 * j + 1).coord;
            const double v = curve.label.at(2 * j + 2).coord;
            const VAprinfoPlanRadius& radius = curve.radius[j];
            // The level is taken at the middle of the circular part, at 1350 for one from 1200 to
            // 1500, and shown without its sign.
            const std::wstring text =
                CommonCurveText(radius.radius, std::fabs(situation.GetPassportCircularLevel((u + v) * 0.5)),
                                radius.width, radius.wear);
            // A part that starts and ends in this km gives one event, at its start. With a km from
            // 1000 to 2000, a start at exactly 2000 is left to the next km.
            if (kmStart <= u && u < kmEnd)
                event(u, text, VRTEventInfo::BEGIN);
            else if (kmStart <= v && v < kmEnd)
                event(v, text, VRTEventInfo::END);
        }
    }

    const auto speeds = situation.GetSpeedRecords(below, above);
    for (size_t i = 0; i < speeds.GetCount(); ++i)
    {
        const VAprinfoSpeedRecord& r = speeds.GetItem(i);
        byKmNumber(r.base, r.end, L"Уст. " + SpeedsText(r.spd), false);
    }

    // Temporary speeds by coordinate, both bounds closed.
    const auto tempSpeeds = situation.GetTempSpeedRecords(below, above);
    for (size_t i = 0; i < tempSpeeds.GetCount(); ++i)
    {
        const VAprinfoTempSpeedRecord& r = tempSpeeds.GetItem(i);
        const std::wstring text =
            L"Врем. " + SpeedsText(r.spd) + L" до " + r.time_end.RuDateW();
        // With closed bounds, a border exactly between two kms is shown in both of them, unlike
        // the records shown by km number.
        if (kmStart <= r.base && r.base <= kmEnd)
        {
            event(r.base, text, VRTEventInfo::BEGIN);
            xLine(r.base);
            // The reason goes where the metre text usually stands, with an empty main text, as an
            // extra point event at the place where the restriction begins.
            m_events->AddEvent(r.base, r.reason_full, L"", VRTEventInfo::POINT);
        }
        if (kmStart <= r.end && r.end <= kmEnd)
        {
            event(r.end, text, VRTEventInfo::END);
            xLine(r.end);
        }
    }

    const auto stations = situation.GetStations(below, above);
    for (size_t i = 0; i < stations.GetCount(); ++i)
    {
        const VAprinfoPntRecord& r = stations.GetItem(i);
        byKmNumber(r.base, r.end, r.name, false);
    }

    // Every division record, the absent ones (outside the direction) too.
    const auto divisions = aprinfo.divisionList.GetItems(below, above, false);
    for (size_t i = 0; i < divisions.GetCount(); ++i)
    {
        const VAprinfoDivisionRecord& r = divisions.GetItem(i);
        byKmNumber(r.base, r.end,
                   r.isThere ? r.GetAdminSectionText(L"/") : L"Выход за пределы направления",
                   false);
    }

    const auto repairs = situation.GetRepairs(below, above);
    for (size_t i = 0; i < repairs.GetCount(); ++i)
    {
        const VAprinfoRepairRecord& r = repairs.GetItem(i);
        // The month has no leading zero: March prints as 3. The same text stands at both ends, and
        // both get an x-line.
        byKmNumber(r.base, r.end,
                   r.type_descr + L" " + std::to_wstring(r.end_date.month) + L"." +
                       std::to_wstring(r.end_date.year),
                   true);
    }

    const auto testruns = situation.GetTestruns(below, above);
    for (size_t i = 0; i < testruns.GetCount(); ++i)
    {
        const VAprinfoTestrunRecord& r = testruns.GetItem(i);
        byKmNumber(r.base, r.end, r.GetMachineText() + L" " + SpeedsText(r.spd), true);
    }

    for (const auto& [side, strip] : {std::make_pair(-1, m_wobLeft), std::make_pair(1, m_wobRight)})
    {
        const auto wobs = situation.GetWobs(below, above, side);
        for (size_t i = 0; i < wobs.GetCount(); ++i)
        {
            // The length is taken without sign, so a record whose end lies before its base still
            // gets a positive length, counted from the base. The side is widened with its sign
            // before it becomes unsigned: -1 is stored with all bits set, and a reader must cast
            // it back to a signed type.
            const VAprinfoWobRecord& r = wobs.GetItem(i);
            strip->AddPoint(r.base, std::fabs(r.end - r.base), 0.0, 0.0, r.num,
                            static_cast<uint64_t>(static_cast<int64_t>(side)));
        }
    }

    const auto subgrades = situation.GetSubgrades(below, above);
    for (size_t i = 0; i < subgrades.GetCount(); ++i)
    {
        const VAprinfoObjectDescrRecord& r = subgrades.GetItem(i);
        m_subgrade->AddPoint(r.base, std::fabs(r.end - r.base), 0.0, 0.0, L"", 0);
    }

    // Status strips; a km of no length has none.
    if (kmEnd > kmStart)
    {
        // Sampled from the km's start in steps of 5, the end itself left out: a km of length 1000
        // gets 200 points. The value is 0 inside a zero-line section and 1 outside.
        for (double x = kmStart; x < kmEnd; x += 5.0)
            m_passportStatus->AddPoint(x, 0.0, 0.0, 0.0, L"",
                                       situation.FindZeroLineSection(x).first ? 0 : 1);
        // Sampled more coarsely than the other two strips, in steps of 20: 50 points for a length
        // of 1000. The cast keeps a negative type recoverable.
        for (double x = kmStart; x < kmEnd; x += 20.0)
            m_spalaStatus->AddPoint(x, 0.0, 0.0, 0.0, L"",
                                    static_cast<uint64_t>(static_cast<int64_t>(situation.GetSpalaType(x))));
        for (double x = kmStart; x < kmEnd; x += 5.0)
        {
            const int32_t side = situation.GetRichSide(x);
            // Under instruction 436 the strip gets the opposite side, while the situation's own
            // value stays unchanged.
            m_threadStatus->AddPoint(
                x, 0.0, 0.0, 0.0, L"",
                static_cast<uint64_t>(static_cast<int64_t>(instruction436 ? OppositeSide(side) : side)));
        }
    }

    const std::vector<VSituationSwitch> switches =
        situation.GetSwitches(VInterval(kmStart, kmEnd, true, true));
    for (const VSituationSwitch& sw : switches)
    {
        m_switches->AddSwitch(sw);
        m_switchSections->AddSwitch(sw);
        const VInterval interval = sw.GetInterval();
        xLine(interval.begin);
        xLine(interval.end);
        // The event stands at the corrected coordinate, so it moves with the switch's correction,
        // and the second event below is put at the same place.
        const double p = sw.GetCorrectedCoord(1);
        event(p, L"Стр. " + sw.num + L" " + sw.cross_mark, VRTEventInfo::POINT);
        const double correction = sw.GetCorrection();
        // A switch with no correction gets no second event. The stream prints the sign and the
        // fraction as they are, so -2.5 gives "(-2.5 м)".
        if (std::fabs(correction) > 0)
        {
            std::wostringstream text;
            text << L"Положение стрелки " << sw.num << L" (" << correction << L" м)";
            event(p, text.str(), VRTEventInfo::POINT);
        }
        const VInterval zone = sw.GetSearchInterval();
        // Two separate tests and no "else": a switch for which both sides hold gets its search
        // zone on both strips.
        if (sw.IsOnSide(-1))
            m_switchZonesLeft->AddPoint(zone.begin, zone.end - zone.begin, 0.0, 0.0, L"", 0);
        if (sw.IsOnSide(1))
            m_switchZonesRight->AddPoint(zone.begin, zone.end - zone.begin, 0.0, 0.0, L"", 0);
    }
    // Extra marks for developers, drawn from the switch list already fetched above.
    if (DEVELOPER_MODE::Instance().value)
        for (const VSituationSwitch& sw : switches)
        {
            m_switchMarksLeft->AddPoint(sw.GetCorrectedCoord(1), 0.0, 0.0, 0.0, L"о", 0);
            m_switchMarksLeft->AddPoint(sw.GetCorrectedCoord(2), 0.0, 0.0, 0.0, L"x", 0);
            // The "j" and "t" marks follow the switch's side: 1 goes to the right strip, any other
            // value to the left. The two marks above go to the left strip whatever the side.
            const auto& marks = sw.GetSide() == 1 ? m_switchMarksRight : m_switchMarksLeft;
            marks->AddPoint(sw.GetPointJ(), 0.0, 0.0, 0.0, L"j", 0);
            marks->AddPoint(sw.GetPointT(), 0.0, 0.0, 0.0, L"t", 0);
            const VInterval span = sw.GetMarkSpan();
            m_switchSpans->AddPoint(span.begin, span.end - span.begin, 0.0, 0.0, L"", 0);
        }

    for (const VAprinfoBasicLabel& joint :
         situation.GetInsulatedJoints(VInterval(kmStart, kmEnd, true, true)))
        m_insulatedJoints->AddPoint(joint.coord, 0.0, 0.0, 0.0, L"ис", 0);

    // The bounds are drawn as the km gives them, with no test of the km number here.
    for (const VInterval& sideway : km->GetSidewayIntervals(situation))
    {
        const double a = sideway.begin, b = sideway.end;
        event(a, L"Боковой путь", VRTEventInfo::BEGIN);
        xLine(a);
        event(b, L"Боковой путь", VRTEventInfo::END);
        xLine(b);
        m_sideways->AddPoint(a, b - a, 0.0, 0.0, L"", 0);
    }

    // Read once before the loop, not for each frame. The result of GetOption is used without a
    // test, so the option must exist under this name.
    const bool operatorMarks = CheckedDetectOptions().GetOption(L"SHOW_OPERATOR_MARKS")->IsYes();
    // Pairs of a button flag's index and the letter drawn for it. A frame with flags 1 and 5 set
    // gets two marks at the same coordinate.
    static const std::pair<int, const wchar_t*> operatorMarkFlags[] = {
        {1, L"м"}, {3, L"в"}, {5, L"п"}, {6, L"к"}};
    for (uint64_t i = 0; i < km->GetFrameCount(); ++i)
    {
        const VRtParameter& frame = *km->GetFrame(i);
        const double x = frame.absCoord;
        // An rfid of 0 means that the frame has no tag to show.
        if (frame.rfid != 0)
            m_rfid->AddPoint(x, 0.0, 0.0, 0.0, std::to_wstring(frame.rfid), 0);
        if (operatorMarks && frame.buttonFlags.Any())
            for (const auto& [flag, label] : operatorMarkFlags)
                if (frame.buttonFlags.Get(flag))
                    m_operatorMarks->AddPoint(x, 0.0, 0.0, 0.0, label, 0);
    }

    // The closing line stands at the end of the km's ride data, which need not equal the end of
    // the a-priori record used above.
    xLine(km->GetEnd());
}

// Fills the page header and the title line from the km's ride data; unlike DrawKmTail it needs no
// situation.
void VRTGraph::DrawKmHead(const VRTKmDataPtr& km, const std::wstring& instruction)
{
    m_header->m_instruction = instruction;
    m_header->m_travelSign = km->GetDirectionSign();
    m_header->m_firstFrameFlag = km->GetFirstFrameValue() ? 1 : 0;
    m_header->m_countDirection = km->GetDirection();
    m_header->m_kmSubtitle = km->GetSubtitle();

    // The first frame alone decides, so the km must hold at least one. A km that starts on a side
    // way is titled without its number; one that enters a side way later keeps the usual title.
    if (km->GetFrame(0)->sideway)
        m_peregonText->AddText(km->GetTitle() + L" [боковой путь]");
    else
        m_peregonText->AddText(km->GetTitle() + L" Км: " + std::to_wstring(km->GetKmNumber()));
}

// Adds the binding log, the common objects, the rail types and the situation's points, then the
// summary. Each of these sources appends events in its own order, so sorting has to stay the last
// step, and an event added after it would stand out of place.
void VRTGraph::DrawKmTail(const VRTKmDataPtr& km, const VSituation& situation,
                          int32_t ratingGroup, bool railTypes)
{
    const int32_t kmNumber = km->GetKmNumber();
    // The binding log and the situation's points grow with the ride: only
    // those inside the km's coordinate range are looked up further.
    const VAprinfoKmRecord kmRecord = situation.GetKm(kmNumber);
    // The range covers both the a-priori record and the ride data: a record from 1000 to 2000 with
    // ride data from 995 to 2004 gives 995 to 2004. It is a coarse filter, and the real km number
    // has the last word.
    const double from = std::min({kmRecord.base, kmRecord.end, km->GetBegin()});
    const double to = std::max({kmRecord.base, kmRecord.end, km->GetEnd()});
    for (const auto& [coord, text] : CommonBindingEntries(from, to))
    {
        const VWayCoord wc = situation.GetRealCoord(coord);
        // Near a border the range can take in coordinates of a neighbouring km; this test drops
        // them, so that they are not shown under the wrong number.
        if (wc.km == kmNumber)
            m_events->AddEvent(coord, FormatEventMetre(wc.m), text, VRTEventInfo::POINT);
    }

    DrawCommon(km, situation);

    // Both must agree: the calling page asks for rail types and the global setting allows them.
    if (railTypes && SHOW_RAILS_TYPE::Instance().value)
    {
        // A record that starts in another km shows only its end here.
        const auto rails =
            situation.GetRailTypes(std::nextafter(kmRecord.base, -std::numeric_limits<double>::infinity()),
                                   std::nextafter(kmRecord.end, std::numeric_limits<double>::infinity()));
        for (size_t i = 0; i < rails.GetCount(); ++i)
        {
            const VAprinfoRailRecord& r = rails.GetItem(i);
            const std::wstring text = L"Тип рельсов: " + r.descr;
            const VCommonKmPlace start = CommonPlaceOf(situation, r.base);
            if (start.km == kmNumber)
                m_events->AddEvent(r.base, start.metre, text, VRTEventInfo::BEGIN);
            const VCommonKmPlace end = CommonPlaceOf(situation, r.end);
            if (end.km == kmNumber)
                m_events->AddEvent(r.end, end.metre, text, VRTEventInfo::END);
        }
    }

    for (size_t i = 0; i < situation.GetPointCount(); ++i)
    {
        const std::pair<double, std::wstring> point = situation.GetPoint(i);
        // The plain comparison comes before the coordinate lookup, so points of other parts of the
        // ride cost almost nothing.
        if (point.first < from || point.first > to)
            continue;
        const VWayCoord wc = situation.GetRealCoord(point.first);
        if (wc.km == kmNumber)
            m_events->AddEvent(point.first, FormatEventMetre(wc.m), point.second,
                               VRTEventInfo::POINT);
    }

    // The header text is added before the rating, and the summary receives them in that order.
    m_summaryText->AddText(km->FormatHeader(situation));
    m_summaryText->AddText(km->FormatRating(ratingGroup));
    m_events->Sort();
    m_events2->Sort();
}
