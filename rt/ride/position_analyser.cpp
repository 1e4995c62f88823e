/*
 * Turns a stream of track frames into operator messages and fixed-layout network records. The
 * owner fills NextFrame, calls Advance, then UpdateDirections, then Update, because the station
 * lookup in Update takes the travel direction found just before. CollectEvents and the Build
 * methods read the frame and the situation that Update left, so they come after it. Events compare
 * the point either with the previous frame or with the situation last reported, and go into the
 * same message queue as the chain results. HandOverMessages empties that queue, and it is the one
 * step here that takes a lock, the caller's.
 */
#include "rt/ride/position_analyser.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "baselib/way_texts.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/km_record.h"
#include "calclib/live/mirror.h"
#include "calclib/situation/situation.h"
#include "reports/ride_report.h"
#include "rt/ride/ride_processor.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <cmath>
#include <deque>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>

using namespace wire;

namespace
{
// A copy of the record, sharing its oversteps, without its frames.
VRTKmDataPtr WithoutFrames(const VRTKmData& km)
{
    // The copy takes the frame list along with the rest and drops it afterwards. The source record
    // is left as it was, because other holders of the shared pointer may still read its frames.
    auto copy = boost::make_shared<VRTKmData>(km);
    // Swapping with a temporary gives back the deque's storage too when the temporary dies, which
    // clear() need not do.
    std::deque<VRtParameterPtr>().swap(copy->frames);
    return copy;
}
} // namespace

// Works on the situation it is called for and nothing else: the analyser's copy of what was last
// reported is separate, so events after a route change still compare with the old section. The
// next Update fills the emptied fields again, the GUID and fragment included, since it copies the
// whole ride id.
void VRtSituationInfo::Clear()
{
    dirCode.clear();
    stationCode = 0;
    pchNum.clear();
    pchCode.clear();
    dirName.clear();
    wayName.clear();
    pchName.clear();
    stationText.clear();
    forsatRoadCode.clear();
    wobLeft = false;
    wobRight = false;
    wobLeftText.clear();
    wobRightText.clear();
    testrunKind.clear();
    // -1 stands for no speed, which TestrunSpeedText prints as "-"; 0 would be printed as a speed.
    testrunSpeed = -1;
    lineClass.clear();
    lineSpec.clear();
    ids.guid.clear();
    ids.fragmentId.clear();
}

std::wstring SpalaTypeName(int32_t code)
{
    switch (code)
    {
    case 0:
        return L"ж/б";
    case 1:
        return L"ж/б до 96 г.";
    case 2:
        return L"дерево";
    default:
        return L"не указано";
    }
}

// The text is made only for a flag that is set: most frames carry none.
void AddOperatorMark(bool flag, std::wstring_view text, std::deque<VRtMessageData>& queue,
                     const VWayCoord& coord)
{
    if (!flag)
        return;
    VRtMessageData m(MESSAGE_MARK, std::wstring(text));
    m.coord = coord;
    queue.push_back(std::move(m));
}

VPositionAnalyser::VPositionAnalyser() = default;

// The result lists are read through references into the processor, so ClearResults must stay last.
// Without it the next call would queue the same results a second time.
void VPositionAnalyser::CollectChainResults(VRtRideProcessor& processor)
{
    for (auto* list : {&processor.TakeOversteps(), &processor.TakeExpressOversteps()})
        for (const VBasicOverstepPtr& overstep : *list)
        {
            VRtMessageData m(MESSAGE_OVERSTEP);
            m.overstep = overstep;
            messages.push_back(std::move(m));
        }
    const VSituation& situation = VSingleton<VSituation>::Instance();
    for (const VRTKmDataPtr& km : processor.TakeKmRecords())
    {
        VRtMessageData m(MESSAGE_KM);
        m.km = km;
        // The length needs both a record and a loaded situation; otherwise the message still goes
        // out, with kmLength at its initial value.
        if (km && situation.IsInitialized())
            m.kmLength = km->GetCheckedLength(situation);
        messages.push_back(std::move(m));
    }
    for (const VRtZazorInfo& zazor : processor.TakeZazors())
    {
        VRtMessageData m(MESSAGE_ZAZOR);
        m.zazor = zazor;
        messages.push_back(std::move(m));
    }
    processor.ClearResults();
}

// An empty queue returns before the lock is taken, so idle points do not contend with the reader.
// A message is popped only after its page and its transfer are done; if the transfer throws, the
// messages not yet popped stay in this queue. Page writing happens under the lock as well, so slow
// output holds up the reader.
void VPositionAnalyser::HandOverMessages(bool keep, std::deque<VRtMessageData>& to,
                                         std::mutex& toLock, const VRtReportTarget* target)
{
    if (messages.empty())
        return;
    std::lock_guard<std::mutex> guard(toLock);
    while (!messages.empty())
    {
        // A page is an aid to the operator: a failure to write it is logged
        // and never stops the ride or holds the message back.
        if (target)
        {
            const VRtMessageData& m = messages.front();
            try
            {
                m.WriteHtml(target->folder, target->prefix, target->report);
            }
            catch (const VException& e)
            {
                VLogMessage(1) << L"RideControl: Сообщение вида " << m.kind
                               << L" не записано в отчет: " << e.GetFullText();
            }
            catch (const std::exception& e)
            {
                VLogMessage(1) << L"RideControl: Сообщение вида " << m.kind
                               << L" не записано в отчет: " << ToWide(e.what());
            }
        }
        // With keep set the message goes nowhere beyond its page: it is still popped below and
        // does not stay queued. Stripping the frames has to follow WriteHtml, which gets the
        // message with its full km record.
        if (!keep)
        {
            VRtMessageData& m = messages.front();
            // The readers of the queue (the window's km list) read a km's
            // oversteps, speeds and texts, never its frames: the frames, the
            // bulk of a km, go now rather than wait for a reader that may
            // take the queue only once the ride thread has ended.
            if (m.kind == MESSAGE_KM && m.km && !m.km->frames.empty())
                m.km = WithoutFrames(*m.km);
            to.push_back(std::move(m));
        }
        messages.pop_front();
    }
}

// Copies the whole frame and leaves the current one in place, whereas Advance swaps the two
// storages. After Advance the old current frame is the previous one, and the storage filled
// through NextFrame is current.
void VPositionAnalyser::SaveCurrentFrame()
{
    *previous = *current;
}

void VPositionAnalyser::UpdateDirections()
{
    // Equal coordinates count as forward, so both directions are 1 or -1 and never 0. Example:
    // rawAbsCoord going from 100 to 101 gives 1, absCoord going from 500 to 499 gives -1; the
    // product is -1 and the frame is mirrored. Both comparisons need the previous frame in place,
    // hence a call after Advance.
    current->frameDirection = previous->rawAbsCoord > current->rawAbsCoord ? -1 : 1;
    current->kmDirection = previous->absCoord > current->absCoord ? -1 : 1;
    if (current->frameDirection * current->kmDirection < 0)
        MirrorPoint(*current);
    // Unlike the two directions above, this one follows the sign of the speed and is 0 at
    // standstill.
    current->moveDirection = current->speed > 0 ? 1 : (current->speed < 0 ? -1 : 0);
}

// Every lookup uses correctedCoord, so the coordinate must be final before the call. The values
// are split by use: numbers and types go into the current frame, where events compare them with
// the previous frame, and texts go into the situation, where events compare them with the last
// reported one.
void VPositionAnalyser::Update(const VAprinfo& aprinfo)
{
    const double x = current->correctedCoord;

    current->speeds = aprinfo.GetSpeeds(x);
    current->tempSpeeds = aprinfo.GetTempSpeeds(x);
    current->testrunSpeeds = aprinfo.GetTestrunSpeeds(x);
    current->zlPlanType = aprinfo.GetPassportPlanType(x);
    current->zlLevelType = aprinfo.GetPassportLevelType(x);
    // CollectEvents uses this flag to hold back cant norm events inside a level curve.
    current->onLevelCurve =
        current->zlLevelType == 2 || current->zlLevelType == 3 || current->zlLevelType == 4;
    current->levelNorm = static_cast<float>(aprinfo.GetNormLevelStraight(x));
    current->widthNorm = static_cast<float>(aprinfo.GetNormWidthStraight(x));
    current->sleeperType = aprinfo.GetSpalaType(x);
    current->threadStraight = aprinfo.GetThreadStraight(x);
    current->bridge = aprinfo.GetBridgeValue(x);
    // The length is looked up only for value 1; other values, the guard zone's 2 included, carry
    // length 0. The event text prints a length for value 1 alone.
    current->bridgeLength = current->bridge == 1 ? TruncToInt32(aprinfo.GetBridgeLength(x)) : 0;
    current->tunnel = aprinfo.GetTunnelValue(x);
    current->tunnelLength = current->tunnel == 1 ? TruncToInt32(aprinfo.GetTunnelLength(x)) : 0;
    current->chroute = aprinfo.GetChrouteValue(x);

    VRtSituationInfo& s = situation;
    s.dirCode = aprinfo.dirCode;
    s.dirName = aprinfo.dirName;
    s.wayName = aprinfo.wayName;
    // Every frame: the texts are written over the last frame's, whose room
    // they mostly fit.
    aprinfo.GetRoadCode(x, s.roadCode);
    s.roadName = aprinfo.GetRoadName(x);
    aprinfo.GetPchNum(x, s.pchNum);
    s.pchCode = aprinfo.GetPchCode(x);
    s.pchName = aprinfo.GetPchName(x);
    // The text depends on the direction of travel, so kmDirection must already belong to this
    // frame.
    aprinfo.GetStationInfo(x, current->kmDirection, false, s.stationText);
    aprinfo.GetStationInfo(x, current->kmDirection, true, s.stationText2);
    s.stationCode = aprinfo.GetStationCode(x);
    // Reads the road code that GetRoadCode wrote above, so it may not move ahead of that call.
    s.forsatRoadCode = aprinfo.GetForsatCode(s.roadCode);
    s.wobLeft = aprinfo.IsWobLeft(x);
    s.wobLeftText = aprinfo.GetWobLeftNum(x);
    s.wobRight = aprinfo.IsWobRight(x);
    s.wobRightText = aprinfo.GetWobRightNum(x);
    s.testrunKind = GetTestrunMachineText(aprinfo.GetTestrunMachine(x));
    s.testrunSpeed = current->testrunSpeeds.GetSpeed(0);
    s.lineClass = aprinfo.GetLineClassDescr(x);
    s.lineSpec = aprinfo.GetLineSpecDescr(x);
    s.ids = rideId;
    s.sideway = current->sideway;
}

// Only chroute is compared. When the section number differs the answer is false even if chroute
// differs too, and an invalid frame on either side also gives false.
bool VPositionAnalyser::IsSituationChanged() const
{
    return current->valid && previous->valid && current->sectionNumber == previous->sectionNumber &&
           current->chroute != previous->chroute;
}

// The second argument of each Put is a byte offset in a packed record: the one-byte field at 12
// puts the double at 13, unaligned, and the next field at 21. For texts the third argument is the
// room of the field, so the way name at 33 with 8 bytes ends where the direction name starts, at
// 41. Changing a width shifts all that follows and breaks the readers. The direction code is sent
// twice, as a number at 29 and as text at 297.
VCxAnswer VPositionAnalyser::BuildCxAnswer(int64_t rideTime, int32_t rideDirection,
                                           float speed) const
{
    const VRtSituationInfo& s = situation;
    VCxAnswer r{};
    PutTag(r, 0, "CXANSWER");
    Put<uint32_t>(r, 8, static_cast<uint32_t>(current->dpp));
    Put<uint8_t>(r, 12, 1);
    Put<double>(r, 13, current->correctedCoord);
    Put<int32_t>(r, 21, current->wayCoord.km);
    Put<float>(r, 25, current->wayCoord.m);
    Put<int32_t>(r, 29, TextToInt32(s.dirCode));
    PutText(r, 33, 8, s.wayName);
    PutText(r, 41, 80, s.dirName);
    PutText(r, 121, 80, s.stationText);
    Put<int32_t>(r, 201, TextToInt32(s.pchCode));
    PutText(r, 205, 60, s.pchName);
    Put<float>(r, 265, speed);
    PutText(r, 269, 16, s.pchNum);
    Put<int64_t>(r, 285, rideTime);
    Put<int32_t>(r, 293, rideDirection);
    PutText(r, 297, 16, s.dirCode);
    return r;
}

// Has its own layout, so offsets do not carry over from BuildCxAnswer: the direction code is at 29
// as text, not as a number. The road name ends at byte 433 and the next field starts at 445; no
// Put writes the 12 bytes between.
VCxAnswerX VPositionAnalyser::BuildCxAnswerX(int64_t rideTime, int32_t rideDirection, float speed,
                                             const std::wstring& vps, const std::wstring& vpsForsat,
                                             int32_t ppr1, int32_t ppr2,
                                             const VAprinfo& aprinfo) const
{
    const VRtSituationInfo& s = situation;
    const double x = current->correctedCoord;
    VCxAnswerX r{};
    PutTag(r, 0, "CXANSWRX");
    Put<uint32_t>(r, 8, static_cast<uint32_t>(current->dpp));
    Put<uint8_t>(r, 12, 1);
    Put<double>(r, 13, x);
    Put<int32_t>(r, 21, current->wayCoord.km);
    Put<float>(r, 25, current->wayCoord.m);
    PutText(r, 29, 16, s.dirCode);
    PutText(r, 45, 80, s.dirName);
    PutText(r, 125, 8, s.wayName);
    PutText(r, 133, 80, s.stationText);
    PutText(r, 213, 16, s.pchNum);
    PutText(r, 229, 60, s.pchName);
    Put<float>(r, 289, speed);
    Put<int64_t>(r, 293, rideTime);
    Put<int32_t>(r, 301, rideDirection);
    Put<double>(r, 305, current->gpsLat.value);
    Put<double>(r, 313, current->gpsLong.value);
    Put<double>(r, 321, current->gpsAlt.value);
    Put<double>(r, 329, current->gpsTime.value);
    PutText(r, 337, 16, s.roadCode);
    PutText(r, 353, 80, s.roadName);
    PutText(r, 445, 32, vps);
    PutText(r, 477, 32, vpsForsat);
    // Looked up from the road code instead of taken from the situation's forsatRoadCode. Clear
    // empties that text but keeps the road code.
    PutText(r, 509, 32, aprinfo.GetForsatCode(s.roadCode));
    PutText(r, 541, 32, GetVersionString());
    Put<int32_t>(r, 573, aprinfo.GetPk(x).pk);
    Put<int32_t>(r, 577, aprinfo.dirType);
    // The identifiers come from the analyser's own ride id, not from the situation's copy, whose
    // GUID is emptied by ClearSituation.
    PutText(r, 581, 32, rideId.machineId);
    PutText(r, 613, 32, rideId.guid);
    Put<int32_t>(r, 645, ppr1);
    Put<int32_t>(r, 649, ppr2);
    return r;
}

// The metre is sent in two forms: 345.7 goes out as the whole number 345 at offset 12 and as the
// float 345.7 at 116. As in the answers the offsets are packed, so the single byte at 148 leaves
// the ride time unaligned at 149.
VExchangePacket VPositionAnalyser::BuildExchange(int64_t rideTime) const
{
    const VRtSituationInfo& s = situation;
    VExchangePacket r{};
    PutTag(r, 0, "ExChAnGe");
    Put<int32_t>(r, 8, current->wayCoord.km);
    Put<int32_t>(r, 12, TruncToInt32(current->wayCoord.m));
    Put<int32_t>(r, 16, TextToInt32(s.dirCode));
    PutText(r, 20, 8, s.wayName);
    PutText(r, 28, 80, s.stationText);
    Put<double>(r, 108, current->correctedCoord);
    Put<float>(r, 116, current->wayCoord.m);
    Put<float>(r, 120, current->kurs.value);
    Put<float>(r, 124, current->speed);
    Put<float>(r, 128, current->width.value);
    Put<float>(r, 132, current->level.value);
    Put<float>(r, 136, current->kren.value);
    Put<float>(r, 140, current->tangage.value);
    Put<uint32_t>(r, 144, static_cast<uint32_t>(current->dpp));
    Put<uint8_t>(r, 148, current->corrected ? 1 : 0);
    Put<int64_t>(r, 149, rideTime);
    return r;
}

namespace
{
// Event texts print numbers as a plain wide stream does, whatever the
// process locale.
class VEventText
{
public:
    // A process locale may group digits, turning 1200 into "1 200" or "1,200"; the classic locale
    // keeps the texts the same on every machine.
    VEventText() { out.imbue(std::locale::classic()); }
    // Being a member, it can be called on a temporary, so a text is built in one expression. It
    // returns the base reference even for a VLogText, whose stream format still applies as it is
    // set on the shared stream.
    template <class T> VEventText& operator<<(const T& value)
    {
        out << value;
        return *this;
    }
    std::wstring str() const { return out.str(); }

protected:
    std::wostringstream& stream() { return out; }

private:
    std::wostringstream out;
};

// A warning line made as the log makes its lines (fixed, two decimals), for
// a VLogRepeat to write.
class VLogText : public VEventText
{
public:
    VLogText()
    {
        stream().setf(std::ios::fixed, std::ios::floatfield);
        stream().precision(2);
    }
};

// Views made at compile time: the marks are offered at every frame.
constexpr std::wstring_view OPT_SWITCH_MARKS[] = {
    L"Стрелка левая (остряк)",          L"Стрелка правая (остряк)",
    L"Стрелка левая (остряк, ппр)",     L"Стрелка правая (остряк, ппр)",
    L"Стрелка левая (крестовина, ппр)", L"Стрелка правая (крестовина, ппр)",
    L"Накладка левая (ппр)",            L"Накладка правая (ппр)",
};
// The index is tied to the button flag: entry i belongs to flag 1 + i, so flag 3 gives "Станция".
// In the table above entry i belongs to flag 7 + i. Reordering entries relabels the buttons, and a
// new entry also needs the loop bound in CollectEvents changed.
constexpr std::wstring_view PLAIN_MARKS[] = {L"Мост",    L"Радар", L"Станция",
                                             L"Стрелка", L"Пикет", L"Км. столб"};

std::wstring TestrunSpeedText(int32_t speed)
{
    return speed == -1 ? std::wstring(L"-") : std::to_wstring(speed);
}

// The start of a curve: "Кривая (Пр, 2R)"; empty for a curve without
// orientation or radius parts.
std::wstring CurveStartText(const VAprinfo& aprinfo, double x)
{
    const int32_t orientation = aprinfo.GetCurveOrientation(x);
    const size_t parts = aprinfo.GetPassportRadiusCount(x);
    if (orientation == 0 || parts == 0)
        return std::wstring();
    // A negative orientation is a left curve: -1 with three radius parts gives "Кривая (Лв, 3R)".
    return (VEventText() << L"Кривая (" << (orientation < 0 ? L"Лв, " : L"Пр, ") << parts << L"R)")
        .str();
}

// Fractions are cut, not rounded, and parts appear only past their limits: radius 350.7, width
// 1530 and wear 4.2 give "Радиус (R350/ШК1530/Изн4)", while width 1520 and wear 0 give "Радиус
// (R350)". A failed lookup is caught here so that the radius event still appears and the later
// checks of the point still run.
std::wstring RadiusText(const VAprinfo& aprinfo, double x)
{
    try
    {
        const VAprinfoPlanRadius r = aprinfo.GetPassportRadiusPart(x);
        VEventText text;
        text << L"Радиус (R" << static_cast<int64_t>(std::trunc(r.radius));
        if (r.width > 1520)
            text << L"/ШК" << static_cast<int64_t>(std::trunc(r.width));
        if (r.wear > 0)
            text << L"/Изн" << static_cast<int64_t>(std::trunc(r.wear));
        text << L")";
        return text.str();
    }
    catch (const VException&)
    {
        return L"Радиус (информация не доступна)";
    }
}
} // namespace

// Checks on c against p tell a change between two adjacent frames, so a second call for the same
// point would queue those events again. Checks on s against l tell a change since the last report,
// and l is brought up to date after each check whether or not an event was queued. The order of
// the blocks is the order in which the operator sees the messages.
void VPositionAnalyser::CollectEvents(const VAprinfo& aprinfo, bool indicateOptSwitches)
{
    const VRtParameter& c = *current;
    const VRtParameter& p = *previous;
    const VRtSituationInfo& s = situation;
    VRtSituationInfo& l = reported;
    auto event = [this, &c](const std::wstring& text)
    {
        VRtMessageData m(MESSAGE_APRINFO_EVENT, text);
        m.coord = c.wayCoord;
        messages.push_back(std::move(m));
    };

    // 1. Frame gap.
    if (c.frameNumber != 0 && c.frameNumber != p.frameNumber + 1)
        gapLog.Write([&]
                     { return (VLogText() << L"Кадр #" << c.frameNumber << L" после #"
                                            << p.frameNumber)
                           .str(); });
    // 2, 3. Alignment sign changes: both sides by one rule.
    const std::tuple<const wchar_t*, const VRtFloatChannel*, const VRtFloatChannel*, VLogRepeat*>
        sides[] = {{L"Смена знака левой рихтовки в точке ", &p.richLeft, &c.richLeft, &leftSignLog},
                   {L"Смена знака правой рихтовки в точке ", &p.richRight, &c.richRight,
                    &rightSignLog}};
    for (const auto& [title, before, after, log] : sides)
    {
        // A negative product means the sign changed; the size limit drops noise around zero. From
        // -20 to 15 the product is -300 and is logged, from -10 to 12 it is -120 and is not.
        const double product = static_cast<double>(before->value) * after->value;
        if (product < 0 && std::fabs(product) > 200)
            log->Write(
                [&, title = title, before = before, after = after]
                {
                    return (VLogText() << title << c.correctedCoord << L" [" << c.dpp << L"]: "
                                         << before->value << (before->corrupt ? L" [*]" : L"")
                                         << L" --> " << after->value
                                         << (after->corrupt ? L" [*]" : L""))
                        .str();
                });
    }
    // 4, 5. Operator marks: flags 7 to 14, then 1 to 6.
    if (indicateOptSwitches)
        for (int i = 0; i < 8; ++i)
            AddOperatorMark(c.buttonFlags.Get(7 + i), OPT_SWITCH_MARKS[i], messages, c.wayCoord);
    // These six marks do not depend on indicateOptSwitches.
    for (int i = 0; i < 6; ++i)
        AddOperatorMark(c.buttonFlags.Get(1 + i), PLAIN_MARKS[i], messages, c.wayCoord);
    // 6. A track label once per run of frames carrying it.
    if (c.rfid != 0 && c.rfid != p.rfid)
        AddOperatorMark(true, (boost::wformat(L"RFID 0x%08X") % c.rfid).str(), messages,
                        c.wayCoord);
    // 7. Direction.
    if (s.dirCode != l.dirCode || s.wayName != l.wayName)
        event(L"Направление: " + s.dirName + L" (" + s.dirCode + L"-" + s.wayName + L")");
    // The name is stored for the record but not compared: a new direction name under the same code
    // and way gives no event.
    l.dirCode = s.dirCode;
    l.dirName = s.dirName;
    l.wayName = s.wayName;
    // 8. Distance.
    if (s.pchNum != l.pchNum)
        event(L"Дистанция: " + s.pchNum + L" (" + s.pchName + L")");
    l.pchNum = s.pchNum;
    l.pchName = s.pchName;
    // 9. Station or stage.
    if (s.stationCode != l.stationCode || s.stationText != l.stationText)
    {
        auto station = [](const std::wstring& text, int32_t code)
        { return (VEventText() << text << L" (" << code << L")").str(); };
        // Code 0 on both sides means one stage follows another, and both the end and the start are
        // told. Between a stage and a station only the station's side is told: from code 0 to 15
        // the station's start, from 15 to 0 its end. From 15 to 16 both stations are told.
        if (s.stationCode == 0 && l.stationCode == 0)
        {
            if (!l.stationText.empty())
                event(L"Перегон: " + l.stationText + L" - конец");
            if (!s.stationText.empty())
                event(L"Перегон: " + s.stationText);
        }
        else if (s.stationCode == 0)
            event(station(l.stationText, l.stationCode) + L" - конец");
        else if (l.stationCode == 0)
            event(station(s.stationText, s.stationCode));
        else
        {
            event(station(l.stationText, l.stationCode) + L" - конец");
            event(station(s.stationText, s.stationCode));
        }
    }
    l.stationCode = s.stationCode;
    l.stationText = s.stationText;
    // 10, 11. Rail strings.
    auto railString = [&event](const wchar_t* title, bool sNow, const std::wstring& sName,
                               bool& lNow, std::wstring& lName)
    {
        // When one string directly follows another, only the new one's start is told: number 12
        // changing to 13 gives the start of 13 and no end of 12. An end takes the reported name,
        // as the current one may already be empty, so the reported values must be overwritten only
        // afterwards.
        if (sNow != lNow || (sNow && sName != lName))
            event(sNow ? title + sName + L" - начало" : title + lName + L" - конец");
        lNow = sNow;
        lName = sName;
    };
    railString(L"Плеть левая ", s.wobLeft, s.wobLeftText, l.wobLeft, l.wobLeftText);
    railString(L"Плеть правая ", s.wobRight, s.wobRightText, l.wobRight, l.wobRightText);
    // 12. Test run.
    if (s.testrunKind != l.testrunKind)
    {
        if (!l.testrunKind.empty())
            event(L"Обкатка (" + l.testrunKind + L", " + TestrunSpeedText(l.testrunSpeed) +
                  L") - конец");
        if (!s.testrunKind.empty())
            event(L"Обкатка (" + s.testrunKind + L", " + TestrunSpeedText(s.testrunSpeed) +
                  L") - начало");
    }
    // A speed change within the same run gives no event but is stored, so the end event shows the
    // last speed seen: a run that starts at 40 and goes on at 60 ends with 60.
    l.testrunKind = s.testrunKind;
    l.testrunSpeed = s.testrunSpeed;
    // 13, 14. Track class and specialisation.
    if (s.lineClass != l.lineClass)
        event(L"Класс пути: " + s.lineClass);
    l.lineClass = s.lineClass;
    if (s.lineSpec != l.lineSpec)
        event(L"Специализация пути: " + s.lineSpec);
    l.lineSpec = s.lineSpec;
    // 15. A km of unusual length. Kms counted against the picket direction
    // have a negative length: the test is on its size.
    if (c.wayCoord.km != p.wayCoord.km)
    {
        // A number that the list lacks inside its range has no length: the
        // event is left out, the point's other events still come.
        try
        {
            // The cast drops any fraction before the comparison. Lengths 1000 and -1000 are both
            // usual, and -998 gives an event that keeps its sign.
            const int32_t length = static_cast<int32_t>(aprinfo.GetKmLength(c.wayCoord.km));
            if (std::abs(length) != 1000)
                event((VEventText() << L"Километр " << c.wayCoord.km << L": " << length << L" м")
                          .str());
        }
        catch (const VException& e)
        {
            VLogMessage(2) << L"Длина километра " << c.wayCoord.km
                           << L" неизвестна: " << e.GetFullText();
        }
    }
    // 16, 17. Speeds.
    if (c.speeds != p.speeds)
        event(L"Скорость по приказу " + c.speeds.ToString());
    if (c.tempSpeeds != p.tempSpeeds)
        event(c.tempSpeeds.HasMainSpeed() ? L"Врем. огр. скорости " + c.tempSpeeds.ToString()
                                          : std::wstring(L"Врем. огр. скорости - конец"));
    // 18, 19. Norms; a NaN on either side compares unequal.
    if (c.widthNorm != p.widthNorm)
        event((VEventText() << L"Норма ШК " << c.widthNorm).str());
    if (c.levelNorm != p.levelNorm && !c.onLevelCurve)
        event((VEventText() << L"Норма возвышения " << c.levelNorm).str());
    // 20. Sleepers.
    if (c.sleeperType != p.sleeperType)
        event(L"Тип шпал: " + SpalaTypeName(c.sleeperType));
    // 21, 22. Bridges and tunnels.
    auto structure = [&event](int32_t before, int32_t now, int32_t length, const wchar_t* zone,
                              const wchar_t* name, const wchar_t* end, const wchar_t* zoneEnd)
    {
        // Value 1 is the structure itself, 2 its guard zone. The run 0, 2, 1, 2, 0 gives zone
        // start, structure with its length, structure end, zone end. Going from 2 to 1 does not
        // tell a zone end, and leaving 1 straight to 0 tells only the structure's end.
        if (before == now)
            return;
        if (now == 2 && before == 0)
            event(zone);
        else if (now == 1)
            event((VEventText() << name << L" (" << length << L" м)").str());
        else if (before == 1)
            event(end);
        else if (before == 2 && now == 0)
            event(zoneEnd);
    };
    structure(p.bridge, c.bridge, c.bridgeLength, L"Мост - охр.зона", L"Мост", L"Мост - конец",
              L"Мост - охр.зона - конец");
    structure(p.tunnel, c.tunnel, c.tunnelLength, L"Тоннель - охр.зона - начало", L"Тоннель",
              L"Тоннель - конец", L"Тоннель - охр.зона - конец");
    // 23. Plan curves and their radii.
    const double x = c.correctedCoord;
    auto curveStart = [&]()
    {
        const std::wstring text = CurveStartText(aprinfo, x);
        if (!text.empty())
            event(text);
    };
    if (c.zlPlanType != p.zlPlanType)
    {
        // The run 1, 2, 3, 2, 1 gives curve start, radius, radius end, curve end. Returning from 3
        // to 2 must not start the curve again, so the start requires that the previous type was 1.
        if (c.zlPlanType == 2 && p.zlPlanType == 1)
            curveStart();
        else if (c.zlPlanType == 1 && p.zlPlanType == 2)
            event(L"Кривая - конец");
        else if (c.zlPlanType == 3)
            event(RadiusText(aprinfo, x));
        else if (p.zlPlanType == 3)
            event(L"Радиус - конец");
    }
    else if (c.zlPlanType == 2)
    {
        // Two curves may adjoin with no straight between, so the type stays 2 and only the curve
        // id shows the change: 7 to 8 gives an end and a start. An id of 0 before, or one not
        // above 0 now, gives neither.
        const int64_t before = aprinfo.GetPassportCurveId(p.correctedCoord);
        const int64_t now = aprinfo.GetPassportCurveId(x);
        if (before != now && now > 0 && before != 0)
        {
            event(L"Кривая - конец");
            curveStart();
        }
    }
    // 24. Level curves.
    if (c.zlLevelType == 3 && p.zlLevelType != 3)
        event((VEventText() << L"Возвышение в кривой " << aprinfo.GetPassportZeroLevel(x) << L" мм")
                  .str());
    else if (p.zlLevelType == 3 && c.zlLevelType != 3)
        event(L"Возвышение в кривой - конец");
    // 25. Alignment side on straights.
    if (c.threadStraight != p.threadStraight)
        event(L"Рихт. нить в прямых: " + SideToString(c.threadStraight));
    // 26. Step check.
    if (p.valid)
    {
        // Both terms are distances covered since the previous frame; absCoord may fall, hence its
        // absolute value. If wayPassed grows by 2.5 while absCoord moves by 1, d is 1.5 and is
        // logged; exactly 1 is not. The first point has no valid previous frame to measure from,
        // so it is skipped.
        const double d = (c.wayPassed - p.wayPassed) - std::fabs(c.absCoord - p.absCoord);
        if (std::fabs(d) > 1)
            stepLog.Write(
                [&]
                {
                    return (VLogText() << L"Разница в шаге по wayPassed и absCoord " << d
                                         << L" в точке " << c.absCoord)
                        .str();
                });
    }
}
