/*
 * Builds the JSON and XML announcements and hands them to the sender when the ride's protocol
 * matches. AnnounceFragment turns the section begin into a way coordinate, formats it and wraps it
 * in a broadcast envelope, while AnnounceRegistration sends its document without one. firstSent is
 * the only state carried between calls.
 */
#include "rt/ride/announce.h"

#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "rt/net/broadcast.h"
#include "rt/net/markup_text.h"

#include <cmath>

namespace
{
constexpr int CODE_FIRST_FRAGMENT = 1;
constexpr int CODE_LATER_FRAGMENT = 2;

// Only the value is escaped, so a key must need no escaping.
std::wstring Pair(const wchar_t* key, const std::wstring& value)
{
    return L"\"" + std::wstring(key) + L"\": \"" + JsonEscape(value) + L"\"";
}
} // namespace

std::wstring BuildFragmentText(const std::wstring& fragment, const std::wstring& o5fPath,
                               const VRtWayRecord& way, const VWayCoord& begin)
{
    // A begin that is not finite counts as 0, since its cast to an integer would be undefined;
    // 412.9 gives "412".
    const double metres = std::isfinite(begin.m) ? std::trunc(begin.m) : 0.0;
    return L"{" + Pair(L"system", L"1") + L", " + Pair(L"fragid", fragment) + L", " +
           Pair(L"o5f", o5fPath) + L", " + way.GetJsonFields() + L", " +
           Pair(L"beg_km", std::to_wstring(begin.km)) + L", " +
           Pair(L"beg_m", std::to_wstring(static_cast<int64_t>(metres))) + L"}";
}

std::wstring BuildRegistrationText(const std::wstring& o5fPath)
{
    return L"<?xml version='1.0' encoding='UTF-8'?>\n<registrationInfo><o5f>" +
           XmlEscape(o5fPath) + L"</o5f></registrationInfo>\n";
}

VRtRideAnnouncer::VRtRideAnnouncer(const std::wstring& protocol, Sender sender)
    : protocol(protocol),
      sender(sender ? std::move(sender)
                    : Sender([](const std::wstring& text) { SendBroadcast(STATE_BROADCAST_PORT, text); }))
{
}

bool VRtRideAnnouncer::AnnounceFragment(const VRtRideId& id, const std::wstring& o5fPath,
                                        const VRtWayRecord& way, const VAprinfo& aprinfo,
                                        double sectionBegin)
{
    if (protocol != L"json" || id.guid.empty() || id.fragmentId.empty())
        return false;
    const VWayCoord begin = aprinfo.GetRealCoord(sectionBegin);
    const int code = firstSent ? CODE_LATER_FRAGMENT : CODE_FIRST_FRAGMENT;
    sender(BuildBroadcastMessage(code, L"", BuildFragmentText(id.fragmentId, o5fPath, way, begin)));
    // Set after the sender returns, so if it throws, the next fragment still carries code 1.
    firstSent = true;
    return true;
}

bool VRtRideAnnouncer::AnnounceRegistration(const std::wstring& o5fPath)
{
    if (protocol != L"xml")
        return false;
    sender(BuildRegistrationText(o5fPath));
    return true;
}
