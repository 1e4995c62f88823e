// VRTGraphProcessor: the element of the ride chain that turns every finished
// km record into tape pages. It owns one page of each kind (geometry, 436р,
// 2230, always handled in that order), made at construction by the page
// makers; a kind without a maker has no page and produces nothing.
//
// Put(km): each page draws and outputs the km (VRTGraph::ProcessKm), each
// guarded on its own: a standard exception is logged at error level with its
// text alone and the next page still runs; other exceptions leave Put. A km
// without frames draws nothing. Then FlushPages moves the pages' print
// rasters to the output, grouped by page kind. The output is a plain queue:
// Ready while it holds a page, Front lends the first page until Pop, Flush
// and Finish do nothing (nothing is held back). The next element takes the
// pages after every Put.
//
// The printing flags start off; the ride loop sets all three from the live
// settings before every km record. Destruction writes each page's ride PDF
// (failures logged), so the PDFs exist once the ride's chain is released.
//
// Ride thread only, but for the steps of one kind: those of different kinds
// may run at once on different threads.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/date_time.h"
#include "calclib/live/km_record.h"
#include "grlib/output.h"
#include "rt/tapes/tape_page.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class VSituation;

// Makes one page: (reportFolder, rideFolder, fileBase).
using VRTPageMaker = std::function<std::unique_ptr<VRTGraph>(const std::wstring& reportFolder,
                                                             const std::wstring& rideFolder,
                                                             const std::wstring& fileBase)>;

// Geometry, 436р, 2230.
using VRTPageMakers = std::array<VRTPageMaker, RT_PAGE_KIND_COUNT>;

// The makers of the pages the program has.
VRTPageMakers GetTapePageMakers();

class VRTGraphProcessor : public VDataProcessor<VRTKmDataPtr, VRawData>
{
public:
    // The texts go to every page's header (CHIEF is read from the detection
    // options, which must be loaded); rideStart may be null (no ride start).
    VRTGraphProcessor(const std::wstring& reportFolder, const std::wstring& rideFolder,
                      const std::wstring& fileBase, const VDateTime* rideStart,
                      const std::wstring& title, const std::wstring& aprinfoDate,
                      const std::wstring& rideKind, const std::wstring& vps,
                      const std::wstring& vpsVendor, const std::wstring& vpsModel,
                      const VRTPageMakers& makers = GetTapePageMakers());
    ~VRTGraphProcessor() override;
    VRTGraphProcessor(const VRTGraphProcessor&) = delete;
    VRTGraphProcessor& operator=(const VRTGraphProcessor&) = delete;

    // ProcessKm with the process-wide situation, then FlushPages.
    void Put(const VRTKmDataPtr& km) override;
    void ProcessKm(const VRTKmDataPtr& km, const VSituation& situation);
    void FlushPages();
    void WriteRidePdfs();

    // The same steps for the page of one kind (nothing for a kind without a
    // page): the pages of different kinds share nothing, so that each kind
    // may be drawn on a thread of its own. TakePages(kind) gives that page's
    // print rasters, bypassing the output.
    void ProcessKm(VRTPageKind kind, const VRTKmDataPtr& km, const VSituation& situation);
    std::deque<VRawData> TakePages(VRTPageKind kind);
    void WriteRidePdf(VRTPageKind kind);

    bool Ready() const override { return !m_outputPages.empty(); }
    bool Empty() const override { return m_outputPages.empty(); }
    const VRawData& Front() override { return m_outputPages.front(); }
    // Gives back the storage once the queue is empty.
    void Pop() override;
    // Every page of the output at once, the output left empty.
    std::deque<VRawData> TakePages() { return std::exchange(m_outputPages, {}); }

    void SetPrintingGeometry(bool on) { SetPrinting(VRTPageKind::GEOMETRY, on); }
    void SetPrintingExtra(bool on) { SetPrinting(VRTPageKind::EXTRA, on); }
    void SetPrintingExtra2230(bool on) { SetPrinting(VRTPageKind::EXTRA_2230, on); }
    void SetPrinting(VRTPageKind kind, bool on);

    // The page of a kind; null when the kind has no maker.
    VRTGraph* GetPage(VRTPageKind kind) const;
    // Where every page tells the files it cannot write (may be null).
    void SetOutputNotices(const std::shared_ptr<VOutputNotices>& notices);

private:
    std::array<std::unique_ptr<VRTGraph>, RT_PAGE_KIND_COUNT> m_pages;
    std::deque<VRawData> m_outputPages;
};
