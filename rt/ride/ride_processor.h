// VRtRideProcessor: the one object through which the ride thread runs the
// live processing of a ride.
//
// Structure. Frames enter the input chain; what leaves it goes to the main
// chain and, when an express detector exists, to the express chain (which
// has no stages and passes frames unchanged). What leaves the main chain goes
// to the detector sets, the rail-gap extractor and the km processor, in that
// order; the express chain feeds the express detector. The oversteps of the
// detector sets go to the detector aggregator and then to the km processor;
// the express detector's to the express aggregator. A km record leaves the
// km processor only while no detector set holds back a record that may still
// be one of its own (the sets' held ranges, given before each drain). The
// km processor's records go through the km rater (when there is one) to the XLSX report,
// the km collector and last the ride-store element's km input. A detector
// set, express detector, km rater or report that does not exist is left out
// of its fan-out.
//
// Build(section) makes the section's output folder, opens the store section,
// replaces the process-wide situation, makes the section's sinks and its
// geometry, extra and service detector sets (the first build also the km
// rater, unless one was set), writes the marker list and the
// options snapshot, and appends the chain stages in a fixed order, each
// switched by an option or tuning value. ProcessPoint runs one frame through
// everything; FinishSection finishes the detector sets, flushes what is
// still held, writes the switch list and empties the chains. The km
// processor, the km rater, the express detector (made with the processor)
// and the two aggregators live for the whole ride and keep what they hold
// across sections.
//
// Results wait in four lists that the ride thread takes after each point
// and between the pieces of a section's end (TakeOversteps,
// TakeExpressOversteps, TakeKmRecords, TakeZazors: each moves its source to
// the end of its list, oldest first); a list keeps its
// items until ClearResults or the next ProcessPoint.
//
// Errors. Build and FinishSection catch nothing. ProcessPoint reports a
// VException or standard exception of a stage as an error line and an error
// notice "Ошибка" (past ten in ten seconds only counted, then summed up in
// one), and the ride goes on with the next point; what the stages already
// hold stays held. Any other exception leaves ProcessPoint.
//
// Ride thread only. Notices are posted through the notice interface and
// never waited for.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/log_repeat.h"
#include "baselib/date_time.h"
#include "baselib/notice_interface.h"
#include "baselib/output_notices.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/collectors.h"
#include "calclib/live/km_processor.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/live/zazor_extractor.h"
#include "grlib/print_queue.h"
#include "rt/ride/parameter_writer.h"
#include "rt/ride/store.h"
#include "rt/tapes/tape_processor.h"
#include "rt/tapes/tape_worker.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VRtParameter;
class VRtStartRideData;
class VRtRideId;

using VFrameChain = VDataChain<VRtParameterPtr>;
// A detector: frames in, oversteps out.
using VFrameDetector = VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>;
// The km rater: km records in, rated km records out.
using VKmStage = VDataProcessor<VRTKmDataPtr, VRTKmDataPtr>;

class VRtRideProcessor
{
public:
    // root: the folder under which each section's output folder is made;
    // source: the data-source name handed to the ride store. notices: where
    // the point errors, sidings and store failures go (may be null; it
    // outlives the processor). Makes the express detector, so the detection
    // options must be loaded (else the singleton's error).
    VRtRideProcessor(const std::wstring& root, const std::wstring& source,
                     VNoticeInterface* notices = nullptr);
    // Releases everything; flushes and finishes nothing.
    ~VRtRideProcessor();
    VRtRideProcessor(const VRtRideProcessor&) = delete;
    VRtRideProcessor& operator=(const VRtRideProcessor&) = delete;

    // Makes the next section; returns its opening time as the store recorded
    // it. A section index not below the route's size raises
    // std::out_of_range "invalid vector subscript" after the section number
    // and the output folder have changed.
    VDateTime Build(const VAprinfo& aprinfo, const VRtStartRideData& ride, uint64_t section);
    // The same, keeping a share of the ride's a-priori information rather
    // than a copy of megabytes; null stands for none.
    VDateTime Build(std::shared_ptr<const VAprinfo> aprinfo, const VRtStartRideData& ride,
                    uint64_t section);
    // The measurement-file base name of that section, one file name.
    std::wstring GetDataFileName(uint64_t section) const;
    // The section's opening time in seconds since 1970 (local-time rules).
    time_t GetSectionStartTime(uint64_t section) const;
    void SaveRideId(const VRtRideId& rideId);
    // Finalises every open store section, then reports failed outputs.
    void FinalizeStore();

    void ProcessPoint(const VRtParameter& frame);
    // Moves what the detectors and the km stage have ready to their
    // receivers; with flush, flushes them first. While the tape worker
    // holds a km back for want of room, the km stage's next km stays in it
    // (a flushing drain waits for room instead).
    void DrainOutputs(bool flush);
    std::vector<VBasicOverstepPtr>& TakeOversteps();
    std::vector<VBasicOverstepPtr>& TakeExpressOversteps();
    std::vector<VRTKmDataPtr>& TakeKmRecords();
    std::vector<VRtZazorInfo>& TakeZazors();
    void ClearResults();
    // takeResults, when given, runs after each piece of the section-end
    // flush, once that piece's results wait in the four lists: the ride
    // thread takes them there as after a point, so that the kms a long
    // stretch releases at the end never all wait (with their frames) at
    // once. What it raises leaves FinishSection, as after a point.
    void FinishSection(const std::function<void()>& takeResults = nullptr);

    int64_t GetSectionNumber() const { return sectionNumber; }
    const std::wstring& GetOutputFolder() const { return outputFolder; }
    // The names of the stages the last build appended, in chain order.
    const std::vector<std::wstring>& GetInputStageNames() const { return inputStageNames; }
    const std::vector<std::wstring>& GetMainStageNames() const { return mainStageNames; }
    VRtRideStore& GetStore() { return store; }
    const VRTKmProcessor& GetKmProcessor() const { return kmProcessor; }
    const VOverstepAggregator& GetDetectorAggregator() const { return detectorAggregator; }
    const VOverstepAggregator& GetExpressAggregator() const { return expressAggregator; }
    const boost::shared_ptr<VParameterWriter>& GetParameterWriter() const
    {
        return parameterWriter;
    }
    const boost::shared_ptr<VRtZazorExtractor>& GetZazorExtractor() const
    {
        return zazorExtractor;
    }
    // Where the last built section's output files that cannot be written are
    // told (the workbooks, the tapes; the ride thread hands it to the ride
    // pages); null before the first build.
    const std::shared_ptr<VOutputNotices>& GetOutputNotices() const { return outputNotices; }

    // Test seams: SetDetectors replaces the detector sets that the last build
    // made (each may be null; the next build makes its own again),
    // SetExpressDetector the express detector, SetKmRater sets the km rater.
    void SetDetectors(boost::shared_ptr<VFrameDetector> geometry,
                      boost::shared_ptr<VFrameDetector> extra,
                      boost::shared_ptr<VFrameDetector> service);
    void SetExpressDetector(std::unique_ptr<VFrameDetector> detector);
    void SetKmRater(std::unique_ptr<VKmStage> rater);

    // The graph tapes. Every build makes the section's tape processor on a
    // worker thread of its own (the previous one drawing its last kms and
    // writing its ride PDFs first); it takes every km record after the
    // collector, and DrainOutputs hands its print pages to the ride's print
    // queue "Путеизмерительная лента" (a flushing drain waits for the
    // worker). FinishSection releases it, which draws what it still holds
    // and writes the section's ride PDFs.
    // The printing flags of the three tapes, set by the ride loop from the
    // live settings before any km record can reach the tapes.
    void SetTapePrinting(bool geometry, bool extra, bool extra2230);
    const boost::shared_ptr<VRTTapeWorker>& GetTapeProcessor() const { return tapeProcessor; }
    // Test seam: the tape pages and the printer of the following builds.
    void SetTapeOutput(const VRTPageMakers& makers, std::shared_ptr<VPrintSink> sink);

private:
    void AppendStages();
    // DrainOutputs; waitForTapes: a km that finds the tape worker holding
    // one back waits for room rather than stay in the km processor.
    void Drain(bool flush, bool waitForTapes);
    // Logs and tells the window that a file of the section's own (its
    // markers, its options) was not written; what: the writer's text.
    void TellSectionFileFailure(const std::wstring& path, int error, const std::wstring& what) const;
    std::vector<VDataIn<VRtParameterPtr>*> ChainFanOut();
    std::vector<VDataIn<VRtParameterPtr>*> FrameFanOut();
    std::vector<VDataIn<VRTKmDataPtr>*> KmFanOut();
    void ReportPointError(const std::wstring& text);
    // At a section's end, between the pieces of the main chain's flush: its
    // released frames to the fan-out, then the ready oversteps, kms and tape
    // pages on, with the tape worker's queue given room, and the results to
    // takeResults.
    void PassFlushedPiece(VDataIn<VRtParameterPtr>& fanOut,
                          const std::function<void()>& takeResults);
    void PrintTapePages(bool flush);

    // Declaration order as the ride's data: the destructor releases in
    // reverse.
    std::shared_ptr<const VAprinfo> aprinfo = std::make_shared<const VAprinfo>();
    std::wstring rootFolder;
    std::wstring sourceName;
    int64_t sectionNumber = -1;
    std::wstring outputFolder;
    VFrameChain inputChain;
    VFrameChain mainChain;
    VFrameChain expressChain;
    std::unique_ptr<VFrameDetector> expressDetector;
    boost::shared_ptr<VFrameDetector> geometryDetector;
    boost::shared_ptr<VFrameDetector> serviceDetector;
    boost::shared_ptr<VFrameDetector> extraDetector;
    // The detectors that hold records back, looked up once after the
    // detectors are set rather than cast at every frame.
    std::vector<const VOverstepHolder*> holders;
    bool holdersFound = false;
    VOverstepAggregator detectorAggregator;
    VOverstepAggregator expressAggregator;
    boost::shared_ptr<VParameterWriter> parameterWriter;
    boost::shared_ptr<VKmDataAggregator> kmCollector;
    boost::shared_ptr<VRtZazorExtractor> zazorExtractor;
    boost::shared_ptr<VDataIn<VRTKmDataPtr>> xlsxReport;
    VRTKmProcessor kmProcessor;
    std::unique_ptr<VKmStage> kmRater;
    VRtRideStore store;
    VRTPageMakers tapePageMakers = GetTapePageMakers();
    std::shared_ptr<VPrintSink> printSink;
    std::unique_ptr<VPrintQueue> printQueue;
    boost::shared_ptr<VRTTapeWorker> tapeProcessor;
    std::vector<VBasicOverstepPtr> oversteps;
    std::vector<VBasicOverstepPtr> expressOversteps;
    std::vector<VRTKmDataPtr> kms;
    std::vector<VRtZazorInfo> zazors;
    // Where each fan-out stood when one of its receivers raised: the item
    // stays at its source and is offered again, to the receivers that did
    // not take it yet.
    VFanOutProgress<VRtParameterPtr> chainProgress;
    VFanOutProgress<VRtParameterPtr> frameProgress;
    VFanOutProgress<VBasicOverstepPtr> overstepProgress;
    VFanOutProgress<VRTKmDataPtr> kmProgress;

    VNoticeInterface* notices;
    VRideStoreFailureNotices storeFailures;
    // A stage may fail at every point: past ten lines (and notices) in ten
    // seconds, further failures are counted and summed up in one.
    VLogRepeat pointErrorLog;
    std::shared_ptr<VOutputNotices> outputNotices;
    std::vector<std::wstring> inputStageNames;
    std::vector<std::wstring> mainStageNames;
};
