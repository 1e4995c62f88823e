// The reply records of the coordinate server: the status records sent when
// it has no position to give, and the answers it computes itself from its
// private copies.
#include "rt/net/coord_server.h"

#include "baselib/version.h"

using namespace wire;

namespace
{
// Names the missing input: with neither pair nor a-priori information the text is "NO DPP|NO
// APRINFO", with a pair alone "NO APRINFO". "NO DATA" needs both, and HandleRequest never asks for
// it, since it then builds a position.
const wchar_t* StatusText(bool pair, bool aprinfo)
{
    if (aprinfo)
        return pair ? L"NO DATA" : L"NO DPP";
    return pair ? L"NO APRINFO" : L"NO DPP|NO APRINFO";
}
} // namespace

// The record starts zeroed, so byte 12 stays 0 where a position answer has 1. The status text
// takes the place of the direction name at 41, and the texts at 269 and 297 read "0" instead of
// being empty.
VCxAnswer VRtCoordServer::GetStatusText(uint32_t dpp, bool pair, bool aprinfo)
{
    VCxAnswer r{};
    PutTag(r, 0, "CXANSWER");
    Put<uint32_t>(r, 8, dpp);
    PutText(r, 41, 80, StatusText(pair, aprinfo));
    PutText(r, 269, 16, L"0");
    PutText(r, 297, 16, L"0");
    return r;
}

VCxAnswerX VRtCoordServer::GetStatusTextX(uint32_t dpp, bool pair, bool aprinfo)
{
    VCxAnswerX r{};
    PutTag(r, 0, "CXANSWER");
    Put<uint32_t>(r, 8, dpp);
    PutText(r, 29, 16, L"0");
    // The same place as the direction name of an extended position answer, which lies at 45 here
    // and not at 41.
    PutText(r, 45, 80, StatusText(pair, aprinfo));
    PutText(r, 541, 32, GetVersionString());
    return r;
}

VCxAnswer VRtCoordServer::BuildPositionAnswer(uint32_t dpp, double x, int64_t rideTime,
                                              int32_t rideDirection, const VAprinfo& aprinfo)
{
    VCxAnswer r{};
    PutTag(r, 0, "CXANSWER");
    // The count goes back as the client sent it; when that was 0, HandleRequest has worked out x
    // from another count.
    Put<uint32_t>(r, 8, dpp);
    Put<uint8_t>(r, 12, 1);
    Put<double>(r, 13, x);
    const VWayCoord wc = aprinfo.GetRealCoord(x);
    Put<int32_t>(r, 21, wc.km);
    Put<float>(r, 25, wc.m);
    // The direction code goes out twice: as a number here and as text at 297.
    Put<int32_t>(r, 29, TextToInt32(aprinfo.dirCode));
    PutText(r, 33, 8, aprinfo.wayName);
    PutText(r, 41, 80, aprinfo.dirName);
    PutText(r, 121, 80, aprinfo.GetStationInfo(x, 1, false));
    Put<int32_t>(r, 201, TextToInt32(aprinfo.GetPchCode(x)));
    PutText(r, 205, 60, aprinfo.GetPchName(x));
    PutText(r, 269, 16, aprinfo.GetPchNum(x));
    Put<int64_t>(r, 285, rideTime);
    Put<int32_t>(r, 293, rideDirection);
    PutText(r, 297, 16, aprinfo.dirCode);
    return r;
}

VCxAnswerX VRtCoordServer::BuildPositionAnswerX(uint32_t dpp, double x, int64_t rideTime,
                                                int32_t rideDirection, const VAprinfo& aprinfo,
                                                const VRtStationTexts& station,
                                                const std::wstring& machineId,
                                                const std::wstring& fragmentId)
{
    VCxAnswerX r{};
    PutTag(r, 0, "CXANSWRX");
    Put<uint32_t>(r, 8, dpp);
    Put<uint8_t>(r, 12, 1);
    Put<double>(r, 13, x);
    const VWayCoord wc = aprinfo.GetRealCoord(x);
    Put<int32_t>(r, 21, wc.km);
    Put<float>(r, 25, wc.m);
    PutText(r, 29, 16, aprinfo.dirCode);
    PutText(r, 45, 80, aprinfo.dirName);
    PutText(r, 125, 8, aprinfo.wayName);
    PutText(r, 133, 80, aprinfo.GetStationInfo(x, 1, false));
    PutText(r, 213, 16, aprinfo.GetPchNum(x));
    PutText(r, 229, 60, aprinfo.GetPchName(x));
    Put<int64_t>(r, 293, rideTime);
    Put<int32_t>(r, 301, rideDirection);
    // Kept in a variable because it is also the key for the FORSAT code at 509.
    const std::wstring roadCode = aprinfo.GetRoadCode(x);
    PutText(r, 337, 16, roadCode);
    PutText(r, 353, 80, aprinfo.GetRoadName(x));
    // HandleRequest writes the same two texts at 445 and 477 into a published record, so these
    // offsets must change in both places.
    PutText(r, 445, 32, station.vps);
    PutText(r, 477, 32, station.vpsForsat);
    PutText(r, 509, 32, aprinfo.GetForsatCode(roadCode));
    PutText(r, 541, 32, GetVersionString());
    Put<int32_t>(r, 573, aprinfo.GetPk(x).pk);
    Put<int32_t>(r, 577, aprinfo.dirType);
    PutText(r, 581, 32, machineId);
    PutText(r, 613, 32, fragmentId);
    return r;
}
