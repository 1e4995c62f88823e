/*
 * Shows rail camera pictures around one dppValue, stepping by changing a shift that is added to it
 * in each request. The constructor works out which camera sees the rail, reads that camera's
 * options once, connects and fetches the first picture. Previous and Next move the shift and fetch
 * again over the same link. SetTexts only stores its texts, which go out with the next request.
 */
#include "calclib/live/image_source_zazor.h"

#include "baselib/date_time.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/options/calc_options.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstring>

namespace
{
const wchar_t* const CAMERA_NOT_AVAILABLE = L"Недоступно";

// The narrow form of the text, whole characters only, at most 'width'
// bytes: a character that would not fit whole ends the text.
std::string CameraTextField(const std::wstring& text, size_t width)
{
    // Converted one character at a time so the cut never splits one: with 15 of 16 bytes used, a
    // two-byte character ends the text, even if a narrower one follows.
    std::string field;
    for (wchar_t c : text)
    {
        const std::string narrow = ToNarrow(std::wstring(1, c));
        if (field.size() + narrow.size() > width)
            break;
        field += narrow;
    }
    return field;
}
} // namespace

int CameraSide(int direction, int orientation, int railSide)
{
    // The sides swap only when direction and orientation are opposite, as with 1 and -1; equal
    // signs, or a 0 in either, keep the rail's own side.
    if ((direction == -1 && orientation == 1) || (direction == 1 && orientation == -1))
        return OppositeSide(railSide);
    return railSide;
}

VCameraOptionNames CameraOptionNames(int cameraSide, int orientation)
{
    // Any side but -1 selects the right camera, and any orientation but 1 the negative shift.
    const std::wstring prefix = cameraSide == -1 ? L"LEFT_" : L"RIGHT_";
    return {prefix + L"CAMERA_SERVER_ADDRESS", prefix + L"CAMERA_SERVER_PORT",
            prefix + (orientation == 1 ? L"CAMERA_SHIFT_POSITIVE" : L"CAMERA_SHIFT_NEGATIVE"),
            prefix + L"CAMERA_SCALE", prefix + L"CAMERA_ORIENTATION"};
}

std::array<uint8_t, 1024> MakeCameraRequest(const std::wstring& first, const std::wstring& second,
                                            int value)
{
    // Bytes 0-19 hold the first text, 20-35 the second and 36-39 the value, low byte first: 258
    // becomes 02 01 00 00. Zero filling pads short texts; one that fills its field has no
    // terminator.
    std::array<uint8_t, 1024> request{};
    const std::string a = CameraTextField(first, 20);
    const std::string b = CameraTextField(second, 16);
    std::memcpy(request.data(), a.data(), a.size());
    std::memcpy(request.data() + 20, b.data(), b.size());
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        request[36 + i] = static_cast<uint8_t>(v >> (8 * i));
    return request;
}

VImageSourceZazorRT::VImageSourceZazorRT(int direction, int orientation, int railSide, int dppValue,
                                         std::chrono::milliseconds timeLimit)
    : link(timeLimit), dppValue(dppValue), cameraSide(CameraSide(direction, orientation, railSide)),
      railSide(railSide)
{
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    const VCameraOptionNames names = CameraOptionNames(cameraSide, orientation);
    const std::wstring host = options.GetOption(names.host)->GetValue();
    const std::wstring port = options.GetOption(names.port)->GetValue();
    shift = options.GetOption(names.shift)->GetInt();
    scale = options.GetOption(names.scale)->GetDouble();
    horizontal = options.GetOption(names.orientation)->Is(L"Горизонтальная");
    // An empty host or port fails at resolution, naming that step.
    link.Connect(ToNarrow(host), ToNarrow(port));
    FetchImage();
}

VImageSourceZazorRT::~VImageSourceZazorRT()
{
    link.Shutdown();
}

void VImageSourceZazorRT::SetTexts(const std::wstring& first, const std::wstring& second)
{
    firstText = first;
    secondText = second;
}

void VImageSourceZazorRT::FetchImage()
{
    // No exception is caught here, so one from the link reaches the constructor's or the step's
    // caller. On a plain refusal the old picture stays.
    const int value = dppValue + shift;
    const auto request = MakeCameraRequest(firstText, secondText, value);
    std::string bytes;
    if (link.Exchange(request.data(), request.size(), bytes))
        ReplaceImage(bytes);
    else
        VLogMessage(1) << L"Запрошенный кадр не обнаружен (" << value << L")";
}

void VImageSourceZazorRT::Previous()
{
    // The shift stays moved even when the fetch brings nothing, so the next step goes on from
    // there and can pass a missing picture.
    shift -= STEP;
    FetchImage();
}

void VImageSourceZazorRT::Next()
{
    shift += STEP;
    FetchImage();
}

std::wstring VImageSourceZazorRT::GetName()
{
    // Named after the rail, not the camera, which may be on the other side; the shift is not part
    // of the name.
    const wchar_t* side = railSide == -1 ? L"left" : L"right";
    if (secondText.empty())
        return (boost::wformat(L"zazor_%1%_%2%") % dppValue % side).str();
    return (boost::wformat(L"zazor_%1%_%2%_%3%") % secondText % dppValue % side).str();
}

std::wstring VImageSourceZazorRT::GetCoordText()
{
    return CAMERA_NOT_AVAILABLE;
}

std::wstring VImageSourceZazorRT::GetDppText()
{
    return std::to_wstring(dppValue);
}

std::wstring VImageSourceZazorRT::GetDateText()
{
    VDateTime now;
    now.SetCurrentTime();
    return now.RuDateTimeW(2);
}

std::wstring VImageSourceZazorRT::GetWayText()
{
    return CAMERA_NOT_AVAILABLE;
}

std::wstring VImageSourceZazorRT::GetCaption()
{
    return CAMERA_NOT_AVAILABLE;
}
