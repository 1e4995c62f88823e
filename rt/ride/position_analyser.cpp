#include "rt/ride/position_analyser.h"

#include "baselib/version.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/mirror.h"
#include "rt/ride/ride_processor.h"

using namespace wire;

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

VPositionAnalyser::VPositionAnalyser() = default;

void VPositionAnalyser::CollectChainResults(VRtRideProcessor& processor)
{
    for (auto* list : {&processor.TakeOversteps(), &processor.TakeExpressOversteps()})
        for (const VBasicOverstepPtr& overstep : *list)
        {
            VRtMessageData m(MESSAGE_OVERSTEP);
            m.overstep = overstep;
            messages.push_back(std::move(m));
        }
    for (const VRTKmDataPtr& km : processor.TakeKmRecords())
    {
        VRtMessageData m(MESSAGE_KM);
        m.km = km;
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

void VPositionAnalyser::HandOverMessages(bool keep, std::deque<VRtMessageData>& to,
                                         std::mutex& toLock)
{
    if (messages.empty())
        return;
    std::lock_guard<std::mutex> guard(toLock);
    while (!messages.empty())
    {
        if (!keep)
            to.push_back(std::move(messages.front()));
        messages.pop_front();
    }
}

void VPositionAnalyser::SaveCurrentFrame()
{
    previous = current;
}

void VPositionAnalyser::UpdateDirections()
{
    current.frameDirection = previous.rawAbsCoord > current.rawAbsCoord ? -1 : 1;
    current.kmDirection = previous.absCoord > current.absCoord ? -1 : 1;
    if (current.frameDirection * current.kmDirection < 0)
        MirrorPoint(current);
    current.moveDirection = current.speed > 0 ? 1 : (current.speed < 0 ? -1 : 0);
}

void VPositionAnalyser::Update(const VAprinfo& aprinfo)
{
    const double x = current.correctedCoord;

    current.speeds = aprinfo.GetSpeeds(x);
    current.tempSpeeds = aprinfo.GetTempSpeeds(x);
    current.testrunSpeeds = aprinfo.GetTestrunSpeeds(x);
    current.zlPlanType = aprinfo.GetPassportPlanType(x);
    current.zlLevelType = aprinfo.GetPassportLevelType(x);
    current.onLevelCurve =
        current.zlLevelType == 2 || current.zlLevelType == 3 || current.zlLevelType == 4;
    current.levelNorm = static_cast<float>(aprinfo.GetNormLevelStraight(x));
    current.widthNorm = static_cast<float>(aprinfo.GetNormWidthStraight(x));
    current.sleeperType = aprinfo.GetSpalaType(x);
    current.threadStraight = aprinfo.GetThreadStraight(x);
    current.bridge = aprinfo.GetBridgeValue(x);
    current.bridgeLength = current.bridge == 1 ? TruncToInt32(aprinfo.GetBridgeLength(x)) : 0;
    current.tunnel = aprinfo.GetTunnelValue(x);
    current.tunnelLength = current.tunnel == 1 ? TruncToInt32(aprinfo.GetTunnelLength(x)) : 0;
    current.chroute = aprinfo.GetChrouteValue(x);

    VRtSituationInfo& s = situation;
    s.dirCode = aprinfo.dirCode;
    s.dirName = aprinfo.dirName;
    s.wayName = aprinfo.wayName;
    s.roadCode = aprinfo.GetRoadCode(x);
    s.roadName = aprinfo.GetRoadName(x);
    s.pchNum = aprinfo.GetPchNum(x);
    s.pchCode = aprinfo.GetPchCode(x);
    s.pchName = aprinfo.GetPchName(x);
    s.stationText = aprinfo.GetStationInfo(x, current.kmDirection, false);
    s.stationText2 = aprinfo.GetStationInfo(x, current.kmDirection, true);
    s.stationCode = aprinfo.GetStationCode(x);
    s.forsatRoadCode = aprinfo.GetForsatCode(s.roadCode);
    s.wobLeft = aprinfo.IsWobLeft(x);
    s.wobLeftText = aprinfo.GetWobLeftNum(x);
    s.wobRight = aprinfo.IsWobRight(x);
    s.wobRightText = aprinfo.GetWobRightNum(x);
    s.testrunKind = GetTestrunMachineText(aprinfo.GetTestrunMachine(x));
    s.testrunSpeed = current.testrunSpeeds.GetSpeed(0);
    s.lineClass = aprinfo.GetLineClassDescr(x);
    s.lineSpec = aprinfo.GetLineSpecDescr(x);
    s.ids = rideId;
    s.sideway = current.sideway;
}

bool VPositionAnalyser::IsSituationChanged() const
{
    return current.valid && previous.valid && current.sectionNumber == previous.sectionNumber &&
           current.chroute != previous.chroute;
}

VCxAnswer VPositionAnalyser::BuildCxAnswer(int64_t rideTime, int32_t rideDirection,
                                           float speed) const
{
    const VRtSituationInfo& s = situation;
    VCxAnswer r{};
    PutTag(r, 0, "CXANSWER");
    Put<uint32_t>(r, 8, static_cast<uint32_t>(current.dpp));
    Put<uint8_t>(r, 12, 1);
    Put<double>(r, 13, current.correctedCoord);
    Put<int32_t>(r, 21, current.wayCoord.km);
    Put<float>(r, 25, current.wayCoord.m);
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

VCxAnswerX VPositionAnalyser::BuildCxAnswerX(int64_t rideTime, int32_t rideDirection, float speed,
                                             const std::wstring& vps, const std::wstring& vpsForsat,
                                             int32_t ppr1, int32_t ppr2,
                                             const VAprinfo& aprinfo) const
{
    const VRtSituationInfo& s = situation;
    const double x = current.correctedCoord;
    VCxAnswerX r{};
    PutTag(r, 0, "CXANSWRX");
    Put<uint32_t>(r, 8, static_cast<uint32_t>(current.dpp));
    Put<uint8_t>(r, 12, 1);
    Put<double>(r, 13, x);
    Put<int32_t>(r, 21, current.wayCoord.km);
    Put<float>(r, 25, current.wayCoord.m);
    PutText(r, 29, 16, s.dirCode);
    PutText(r, 45, 80, s.dirName);
    PutText(r, 125, 8, s.wayName);
    PutText(r, 133, 80, s.stationText);
    PutText(r, 213, 16, s.pchNum);
    PutText(r, 229, 60, s.pchName);
    Put<float>(r, 289, speed);
    Put<int64_t>(r, 293, rideTime);
    Put<int32_t>(r, 301, rideDirection);
    Put<double>(r, 305, current.gpsLat.value);
    Put<double>(r, 313, current.gpsLong.value);
    Put<double>(r, 321, current.gpsAlt.value);
    Put<double>(r, 329, current.gpsTime.value);
    PutText(r, 337, 16, s.roadCode);
    PutText(r, 353, 80, s.roadName);
    PutText(r, 445, 32, vps);
    PutText(r, 477, 32, vpsForsat);
    PutText(r, 509, 32, aprinfo.GetForsatCode(s.roadCode));
    PutText(r, 541, 32, GetVersionString());
    Put<int32_t>(r, 573, aprinfo.GetPk(x).pk);
    Put<int32_t>(r, 577, aprinfo.dirType);
    PutText(r, 581, 32, rideId.machineId);
    PutText(r, 613, 32, rideId.guid);
    Put<int32_t>(r, 645, ppr1);
    Put<int32_t>(r, 649, ppr2);
    return r;
}

VExchangePacket VPositionAnalyser::BuildExchange(int64_t rideTime) const
{
    const VRtSituationInfo& s = situation;
    VExchangePacket r{};
    PutTag(r, 0, "ExChAnGe");
    Put<int32_t>(r, 8, current.wayCoord.km);
    Put<int32_t>(r, 12, TruncToInt32(current.wayCoord.m));
    Put<int32_t>(r, 16, TextToInt32(s.dirCode));
    PutText(r, 20, 8, s.wayName);
    PutText(r, 28, 80, s.stationText);
    Put<double>(r, 108, current.correctedCoord);
    Put<float>(r, 116, current.wayCoord.m);
    Put<float>(r, 120, current.kurs.value);
    Put<float>(r, 124, current.speed);
    Put<float>(r, 128, current.width.value);
    Put<float>(r, 132, current.level.value);
    Put<float>(r, 136, current.kren.value);
    Put<float>(r, 140, current.tangage.value);
    Put<uint32_t>(r, 144, static_cast<uint32_t>(current.dpp));
    Put<uint8_t>(r, 148, current.corrected ? 1 : 0);
    Put<int64_t>(r, 149, rideTime);
    return r;
}
