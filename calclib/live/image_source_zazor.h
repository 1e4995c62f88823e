// VImageSourceZazorRT: the picture of one rail-gap camera at a DPP counter
// value, stepped back and forth along the track in steps of 5 counts.
//
// The car carries one camera on each side, each with its own server. Which
// camera sees the asked rail depends on how the car stands: the source
// swaps the sides when the direction of movement and the car's orientation
// differ (both known, one 1 and the other -1). The camera's options are
// those with the prefix LEFT_ or RIGHT_ of the camera side.
//
// Request: 1024 bytes (MakeCameraRequest); answer: a 32-bit little-endian
// count and the picture. Every socket operation waits at most the time
// limit; a failed exchange throws to the caller (the constructor,
// Previous, Next) and keeps the picture shown before.
#pragma once

#include "calclib/live/image_source.h"
#include "calclib/live/timed_link.h"

#include <array>
#include <chrono>
#include <string>

// The side of the camera that sees the rail side (-1 left, 1 right).
int CameraSide(int direction, int orientation, int railSide);

// The option names of one camera.
struct VCameraOptionNames
{
    std::wstring host, port, shift, scale, orientation;
};
// LEFT_ for camera side -1, RIGHT_ for any other; the POSITIVE shift with
// orientation 1, else the NEGATIVE one.
VCameraOptionNames CameraOptionNames(int cameraSide, int orientation);

// All zero but the narrow first text at 0 (20 bytes), the second at 20 (16
// bytes) and the value at 36 (signed 32-bit little-endian). A text longer
// than its field is cut to the field at a character boundary.
std::array<uint8_t, 1024> MakeCameraRequest(const std::wstring& first, const std::wstring& second,
                                            int value);

class VImageSourceZazorRT : public VReceivedImageSource
{
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIME_LIMIT{5000};
    // What Previous and Next add to the shift.
    static constexpr int STEP = 5;

    // Reads the camera's options, connects and fetches the picture at the
    // DPP value plus the shift. Throws when an option does not convert
    // ("Некорректное значение ..."), the server cannot be reached ("resolve:
    // ...", "connect: ...") or the first exchange fails.
    VImageSourceZazorRT(int direction, int orientation, int railSide, int dppValue,
                        std::chrono::milliseconds timeLimit = DEFAULT_TIME_LIMIT);
    ~VImageSourceZazorRT() override;

    std::wstring GetName() override;
    std::wstring GetCoordText() override;
    std::wstring GetDppText() override;
    std::wstring GetDateText() override;
    std::wstring GetWayText() override;
    std::wstring GetCaption() override;
    bool HasScale() override { return true; }
    double GetScale() override { return scale; }
    bool IsHorizontal() override { return horizontal; }
    void Previous() override;
    void Next() override;
    int64_t GetIndex() override { return -1; }
    void SetIndex(int64_t) override {}

    // The texts sent in the request's text fields (empty unless set).
    void SetTexts(const std::wstring& first, const std::wstring& second);
    int GetCameraSide() const { return cameraSide; }
    int GetShift() const { return shift; }

    void FetchImage();

private:
    VTimedLink link;
    std::wstring firstText, secondText;
    int dppValue;
    int cameraSide;
    int railSide;
    double scale = 0.8;
    bool horizontal = false;
    int shift = 0;
};
