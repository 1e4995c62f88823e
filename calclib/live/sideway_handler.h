// The siding handler: tells the operator when the car runs onto or off a
// switch curve. It stands right behind VSidewayDetector, which sets the
// frames' sideway flag.
//
// Put(frame): when the frame's flag differs from the last one seen, the
// handler is given "Съезд с пути на переводную кривую <way coordinate>" (flag
// set) or "Съезд с переводной кривой на путь <way coordinate>" (flag clear),
// the way coordinate being that of the frame's absCoord in the running
// situation ("12 км 345 м"). The last flag starts false, so a first frame
// already on a curve raises the notice of running onto it. Every frame is
// queued unchanged.
//
// VDefaultSidewayHandler posts the text as an information notice captioned
// "Съезд": the ride thread never waits for the operator. Ride thread only.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/notice_interface.h"
#include "calclib/live/parameter_ptr.h"

#include <string>
#include <utility>

// The notice text for a change to that flag at that absolute coordinate;
// needs the situation initialised.
std::wstring MakeSidewayNoticeText(bool onCurve, double absCoord);

class VDefaultSidewayHandler
{
public:
    // Without a notice interface the notices go nowhere.
    explicit VDefaultSidewayHandler(VNoticeInterface* notices = nullptr) : notices(notices) {}
    void Notify(const std::wstring& text) const;

private:
    VNoticeInterface* notices;
};

template <class Handler>
class VSidewayHandler : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    explicit VSidewayHandler(Handler handler = Handler()) : handler(std::move(handler)) {}

    void Put(const VRtParameterPtr& frame) override
    {
        if (frame->sideway != lastSideway)
            handler.Notify(MakeSidewayNoticeText(frame->sideway, frame->absCoord));
        lastSideway = frame->sideway;
        output.push_back(frame);
    }

private:
    Handler handler;
    bool lastSideway = false;
};
