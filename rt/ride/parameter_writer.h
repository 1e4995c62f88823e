// The ride-store element: the chain face of the ride store. It stands in the
// main chain (before the filters, or near its end when the corrected
// coordinate is to be recorded) and is the last receiver of the rated km
// records.
//
// Put(frame) queues the frame, then writes it into every open section of the
// store; a store error leaves Put after the frame was queued, so the frame
// still goes on with the chain's next drain. Put(overstep) writes the
// overstep to the store; Put(km record) writes each of the record's
// oversteps, in the record's order. The frame output is a plain queue.
//
// Outputs of the store that fail to be written reach the operator: every
// 100 frames (when the store hands a section's records to its writer) and
// at finalising, each section whose outputs failed is reported once, by one
// error notice naming them. A section whose writer finds no room on the
// disk is reported at each stall by an error notice saying that its frames
// are not recorded and where the ride recorded so far is kept, and by a
// warning notice when recording resumed. The writes run on the
// section's writer thread:
// a failure is seen by the first such look after that thread met it.
// Ride thread only.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/notice_interface.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VRtRideStore;
struct VRideSectionRoom;

// Reports the failed outputs of a store's sections, each section once.
class VRideStoreFailureNotices
{
public:
    // Without a notice interface the failures are only logged (by the store).
    explicit VRideStoreFailureNotices(VNoticeInterface* notices) : notices(notices) {}
    // One error notice for each section that has failed outputs and was not
    // reported yet.
    void Check(const VRtRideStore& store);
    // The notices of section `section`'s room (its folder named) not told
    // yet: for each stall since the last look an error notice, and a
    // warning for each that ended, in the order they happened.
    void CheckRoom(uint64_t section, const std::wstring& folder, const VRideSectionRoom& room);

private:
    VNoticeInterface* notices;
    std::set<uint64_t> reported;
    // Per section: the stalls told, and the last stall whose end was told.
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> roomTold;
};

// The notice text for the failed outputs of one section.
std::wstring MakeStoreFailureText(const std::vector<std::wstring>& paths);
// The notice texts of a section's writer that found no room on the disk
// (the system's text of the error) and of its resumption.
std::wstring MakeNoRoomText(const std::wstring& folder, const std::wstring& error,
                            uint64_t frame);
std::wstring MakeResumedText(const std::wstring& folder, uint64_t frame, uint64_t dropped);

class VParameterWriter : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>,
                         public VDataIn<VBasicOverstepPtr>,
                         public VDataIn<VRTKmDataPtr>
{
public:
    // The store and the notices outlive the element; notices may be null.
    VParameterWriter(VRtRideStore& store, VRideStoreFailureNotices* notices);

    void Put(const VRtParameterPtr& frame) override;
    void Put(const VBasicOverstepPtr& overstep) override;
    void Put(const VRTKmDataPtr& km) override;

private:
    VRtRideStore& store;
    VRideStoreFailureNotices* notices;
    uint64_t frameCount = 0;
};
