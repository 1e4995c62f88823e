// VPositionAnalyser: the ride thread's view of where the car is. It keeps
// the current and the previous frame, the a-priori situation at the current
// frame and the identifiers of the ride, and builds from them the records
// that leave the ride thread after every point: the two answers published
// into the coordinate server and the coordinate packet sent to the
// receivers. It also queues the ride messages (an output of VRtMessageData,
// first in, first out) until the ride thread hands them over to the user
// interface. Only the ride thread touches it.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/log_repeat.h"
#include "calclib/live/parameter.h"
#include "rt/ride/id.h"
#include "rt/ride/ride_messages.h"
#include "rt/net/wire_record.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class VAprinfo;
class VRtRideProcessor;
class VRtRideReport;

// The a-priori situation at a point; copied by value.
struct VRtSituationInfo
{
    std::wstring dirCode; // the direction code
    int32_t stationCode = 0;
    std::wstring pchNum;  // "ПЧ-12"; "ПЧ-0" outside the direction
    std::wstring pchCode; // the distance's code text; empty outside
    std::wstring roadCode;
    std::wstring roadName;
    std::wstring dirName;
    std::wstring wayName;
    std::wstring pchName;
    // Station or stretch in the direction of travel, without and with the
    // distance to its end.
    std::wstring stationText;
    std::wstring stationText2;
    std::wstring forsatRoadCode;
    // A long welded rail under the left and the right rail, and its number.
    bool wobLeft = false;
    bool wobRight = false;
    std::wstring wobLeftText;
    std::wstring wobRightText;
    std::wstring testrunKind;
    // Category-0 speed of the test run; -1 when unset.
    int32_t testrunSpeed = -1;
    std::wstring lineClass;
    std::wstring lineSpec;
    VRtRideId ids{L"", L"", L""};
    bool sideway = false;

    bool operator==(const VRtSituationInfo&) const = default;

    // Empties every text but the road code and name and the second station
    // text, the GUID and fragment of the identifiers (the machine stays);
    // flags and station code 0, speed -1; the side-way flag stays.
    void Clear();
};

// "ж/б", "ж/б до 96 г.", "дерево" for 0, 1, 2; "не указано" otherwise.
std::wstring SpalaTypeName(int32_t code);

// Queues an operator mark (kind 2) with the text at the coordinate when the
// flag is set.
void AddOperatorMark(bool flag, std::wstring_view text, std::deque<VRtMessageData>& queue,
                     const VWayCoord& coord);

// Where handed-over messages are written: the current section's report
// folder and file-name prefix, and the ride report.
struct VRtReportTarget
{
    std::wstring folder;
    std::wstring prefix;
    VRtRideReport* report = nullptr;
};

class VPositionAnalyser : public VDataOut<VRtMessageData>
{
public:
    VPositionAnalyser();

    // The message queue. Flush and Finish do nothing.
    void QueueMessage(VRtMessageData message) { messages.push_back(std::move(message)); }
    bool Ready() const override { return !messages.empty(); }
    bool Empty() const override { return messages.empty(); }
    const VRtMessageData& Front() override { return messages.front(); }
    void Pop() override { messages.pop_front(); }
    size_t GetMessageCount() const { return messages.size(); }

    // The chain's new results as messages, each with the current time, in
    // this order: oversteps and express oversteps (kind 3), km records
    // (kind 4), rail gaps (kind 8); then the processor's lists are emptied.
    void CollectChainResults(VRtRideProcessor& processor);
    // Takes every queued message, oldest first. With 'toLock' held for the
    // whole transfer (the reader sees the messages of one hand-over
    // together), each is first written to its page of the target when one is
    // given, then, unless keep is set, appended to 'to', a km record as a
    // copy without its frames (the page has read them). A page that fails
    // to be written is logged; the message still goes on.
    void HandOverMessages(bool keep, std::deque<VRtMessageData>& to, std::mutex& toLock,
                          const VRtReportTarget* target = nullptr);
    // The a-priori events (kind 1) and operator marks (kind 2) of the current
    // point against the previous point and the situation last reported, in
    // a fixed order; frame warnings go to the log. The switch-point, frog
    // and joint-plate marks only with indicateOptSwitches.
    void CollectEvents(const VAprinfo& aprinfo, bool indicateOptSwitches);

    // The current frame becomes the previous one.
    void SaveCurrentFrame();
    void SetCurrentFrame(const VRtParameter& frame) { *current = frame; }
    // Where the next frame may be built: the previous frame's storage,
    // which the owner fills before it calls Advance (the previous frame is
    // read only against a current one made after it, from UpdateDirections
    // on). A frame is some kilobytes: Advance copies none.
    VRtParameter& NextFrame() { return *previous; }
    // The frame in NextFrame becomes the current one, the current one the
    // previous one: SaveCurrentFrame and SetCurrentFrame(NextFrame()) in
    // effect.
    void Advance() { current.swap(previous); }
    void SetRideId(const VRtRideId& id) { rideId = id; }
    // Directions of the current frame against the previous one; the frame
    // is mirrored when its own and the bound coordinate disagree.
    void UpdateDirections();
    // The current frame's a-priori values and the situation texts at its
    // a-priori coordinate (correctedCoord).
    void Update(const VAprinfo& aprinfo);
    // The switch-over mark changed between two valid frames of one section.
    bool IsSituationChanged() const;

    VCxAnswer BuildCxAnswer(int64_t rideTime, int32_t rideDirection, float speed) const;
    VCxAnswerX BuildCxAnswerX(int64_t rideTime, int32_t rideDirection, float speed,
                              const std::wstring& vps, const std::wstring& vpsForsat, int32_t ppr1,
                              int32_t ppr2, const VAprinfo& aprinfo) const;
    VExchangePacket BuildExchange(int64_t rideTime) const;

    const VRtParameter& GetCurrentFrame() const { return *current; }
    const VRtParameter& GetPreviousFrame() const { return *previous; }
    const VRtSituationInfo& GetSituation() const { return situation; }
    // At a route change: the texts of the old section go (VRtSituationInfo::Clear).
    void ClearSituation() { situation.Clear(); }
    // The situation as the events last reported it.
    const VRtSituationInfo& GetReportedSituation() const { return reported; }
    // Test seam: the situation of the current point without an a-priori
    // lookup.
    void SetSituation(const VRtSituationInfo& s) { situation = s; }
    const VRtRideId& GetRideId() const { return rideId; }

private:
    // Held apart so that Advance swaps them (a frame is some kilobytes).
    std::unique_ptr<VRtParameter> current = std::make_unique<VRtParameter>();
    std::unique_ptr<VRtParameter> previous = std::make_unique<VRtParameter>();
    VRtSituationInfo situation;
    VRtSituationInfo reported;
    VRtRideId rideId;
    std::deque<VRtMessageData> messages;
    // Frame warnings may come at every frame (alignment noise about zero,
    // a broken frame counter): past a few lines of a kind in ten seconds,
    // further ones are only counted and summed up in one line.
    static constexpr size_t LINES_PER_INTERVAL = 10;
    VLogRepeat gapLog{2, L"Пропуск кадров", LINES_PER_INTERVAL};
    VLogRepeat leftSignLog{2, L"Смена знака левой рихтовки", LINES_PER_INTERVAL};
    VLogRepeat rightSignLog{2, L"Смена знака правой рихтовки", LINES_PER_INTERVAL};
    VLogRepeat stepLog{1, L"Разница в шаге по wayPassed и absCoord", LINES_PER_INTERVAL};
};
