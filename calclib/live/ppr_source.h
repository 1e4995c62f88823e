// VParameterSourcePPR: the first stage of the live input chain when PPR data
// are requested. It gathers the frames of one PPR recording file (equal
// pprFileCode), asks the PPR server for the nineteen series of that file
// once the frames move on to another file (or at the flush), writes each
// frame's values (at its pprKadrCode) into its PPR channels and releases the
// group in order.
//
// The sides are swapped when the group runs towards decreasing absCoord with
// a positive speed or the other way round; in the gap and step series a value
// of exactly 0 means "none" and becomes -1; the gaps are rounded to whole
// numbers. A frame keeps a channel whose series is too short for its
// pprKadrCode.
//
// Without a server connection the stage passes frames through and holds
// none. A failing server never costs a frame: the group is released with its
// PPR channels as they were and the failure is logged once (the client then
// stays unconnected, so the stage turns transparent).
//
// Ride thread only; made by each build of the chain.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/ppr_data_client.h"
#include "calclib/live/parameter_ptr.h"

#include <deque>

class VParameterSourcePPR : public VDataProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Connects the client; a failure is logged at error level and the stage
    // goes on without a connection.
    VParameterSourcePPR();
    // Logs "VParameterSourcePPR: Необработанные данные..." when frames are
    // still held; then closes the connection.
    ~VParameterSourcePPR() override;

    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VRtParameterPtr& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    void Flush() override;

    // Fills and releases the pending group.
    void FillGroup();

    const std::deque<VRtParameterPtr>& GetPending() const { return pending; }
    VPprDataClient& GetClient() { return client; }

    // Whether the left and right series change places for a group from
    // 'oldest' to 'newest' (its newest frame's speed).
    static bool SidesSwapped(const VRtParameter& oldest, const VRtParameter& newest);

private:
    std::deque<VRtParameterPtr> pending;
    std::deque<VRtParameterPtr> output;
    VPprDataClient client;
};
