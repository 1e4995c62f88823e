// VImageSourcePPR: the pictures of the PPR image server.
//
// Two bindings. Bound to an overstep record it asks once, at construction,
// for the record's picture and keeps it (the connection stays open until
// the source goes). Bound to a data set it shows the picture of a current
// frame of the loaded ride and asks again at every step.
//
// The server is PPR_SERVER_ADDRESS and PPR_SERVER_PORT of the calculation
// options; a request is the 8-byte request of timed_link.h with the file
// code and frame number of the point and the source's kind. Every socket
// operation waits at most the time limit, so a silent server cannot hold
// the user-interface thread; a failed fetch logs its reason at error level
// and keeps the picture shown before.
#pragma once

#include "calclib/live/image_source.h"
#include "calclib/live/timed_link.h"

#include <chrono>
#include <memory>

class VBasicOverstep;
class VDataSet;

class VImageSourcePPR : public VReceivedImageSource
{
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIME_LIMIT{5000};

    // Record binding: connects and fetches the record's picture. With an
    // empty address or port option it logs that and stays unconnected.
    // Throws std::runtime_error naming "resolve" or "connect" when the
    // server cannot be reached.
    VImageSourcePPR(std::shared_ptr<VBasicOverstep> record, int kind,
                    std::chrono::milliseconds timeLimit = DEFAULT_TIME_LIMIT);
    // Frame binding over a data set holding PPR_FILE_CODE, PPR_KADR_CODE,
    // DPP and PPR_DPP for its frames; connects as above and fetches the
    // frame at 'index' when it lies inside the ride (-1: no frame, the
    // stepping operations then only log).
    VImageSourcePPR(std::shared_ptr<VDataSet> dataSet, int64_t index, int kind,
                    std::chrono::milliseconds timeLimit = DEFAULT_TIME_LIMIT);
    ~VImageSourcePPR() override;

    std::wstring GetName() override;
    std::wstring GetCoordText() override;
    std::wstring GetDppText() override;
    std::wstring GetDateText() override;
    std::wstring GetWayText() override;
    std::wstring GetCaption() override;
    bool HasScale() override { return false; }
    double GetScale() override { return 1.0; }
    bool IsHorizontal() override { return false; }
    void Previous() override;
    void Next() override;
    int64_t GetIndex() override { return record ? -1 : index; }
    void SetIndex(int64_t value) override;

    // The record binding's one request.
    void FetchImage(const VBasicOverstep& overstep);
    // The frame binding's request for the frame at the index.
    void FetchFrame();

private:
    // False (and one error line) when an option is empty.
    bool Connect();
    void Fetch(uint32_t fileCode, uint32_t frame, const wchar_t* notFound);
    uint64_t FrameCount();
    bool InsideRide();

    VTimedLink link;
    uint16_t kind;
    std::shared_ptr<VDataSet> dataSet;
    std::shared_ptr<VBasicOverstep> record;
    int64_t index = -1;
};
