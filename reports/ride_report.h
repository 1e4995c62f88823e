// The per-section HTML pages of a live ride and the ride report object.
//
// Each section of a ride (from its start, a change of direction or way or a
// restart of registration to the next one) keeps up to seven pages in its
// report folder, named by the section's prefix and a suffix per kind of ride
// message: a-priori events, operator marks, four overstep pages and the km
// ratings. A message's row is appended the moment the ride thread takes it,
// with the page head when the file is not there yet; no file stays open
// between two messages, so whatever was written survives an abnormal end. At
// the section end every page that exists gets its closing markup.
//
// VRtRideReport holds what the notifications of the ride need: the section's
// folder, prefix and a-priori copy, and the ride date. Ride thread only.
#pragma once

#include "baselib/date_time.h"
#include "baselib/output_notices.h"
#include "baselib/way_coord.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VKmStatementRecord;

// One page of the set: its file-name suffix and its title.
struct VRidePage
{
    const wchar_t* suffix;
    const wchar_t* title;
};

// The page of a message of that kind (an overstep's by its group); null for
// kinds without a page (0, 5 and above, negative).
const VRidePage* GetRidePage(int32_t kind, int32_t overstepGroup);
// Every page suffix in the order the closing visits them.
const std::vector<std::wstring>& GetRidePageSuffixes();

// The start of a page up to its direction and way lines; the outside texts
// are escaped.
std::wstring WriteRidePageHead(const std::wstring& title, const std::wstring& dirCode,
                               const std::wstring& dirName, const std::wstring& wayName);
// The table head of the event and mark pages.
std::wstring WriteRideEventTableHead();
// "<tr><td>12 км 346 м</td><td class=left>text</td></tr>" and a line end.
std::wstring WriteRideEventRow(const VWayCoord& coord, const std::wstring& text);
// The table head of the overstep pages, following the direction paragraph
// directly.
std::wstring WriteOverstepTableHead();
// One overstep's row of its page and a line end; an excluded overstep shows
// neither penalty nor restriction.
std::wstring WriteOverstepRow(const VBasicOverstep& overstep);
// The instruction line and the statement head of the km-rating page.
std::wstring WriteKmRatingTableHead(int32_t instruction);
// What a section end appends to each page that exists.
std::wstring WriteRidePageEnd();

class VRtRideReport
{
public:
    explicit VRtRideReport(const VDateTime& rideDate);
    // Writes the pending gap and side-wear notification, as the final one.
    ~VRtRideReport();
    VRtRideReport(const VRtRideReport&) = delete;
    VRtRideReport& operator=(const VRtRideReport&) = delete;

    // notices: where the section's pages and notifications that cannot be
    // written are told (may be null).
    void SetContext(const std::wstring& folder, const std::wstring& prefix,
                    const VAprinfo& aprinfo,
                    std::shared_ptr<VOutputNotices> notices = nullptr);
    // The same, sharing the ride's a-priori information rather than copying
    // it: on a long way it is megabytes.
    void SetContext(const std::wstring& folder, const std::wstring& prefix,
                    std::shared_ptr<const VAprinfo> aprinfo,
                    std::shared_ptr<VOutputNotices> notices = nullptr);
    void SetDate(const VDateTime& date) { rideDate = date; }

    // Closes the pages of one section: the end markup is appended to every
    // page of the prefix that exists in the folder.
    static void WriteHtmlSet(const std::wstring& folder, const std::wstring& prefix);

    // Appends the row to the page, preceded by the head when the page is not
    // there yet (or empty): one open, write and close, as UTF-8 with CR LF
    // line ends. The head is asked for only for a new page, before the file
    // is made, so a head that throws leaves no file behind. A failure to
    // write is logged with the path once, and again only after an append to
    // that page worked (without a report, every time); with the report's
    // notices, the operator is told of the section's first page that fails.
    static bool AppendPage(const std::wstring& path, const std::function<std::wstring()>& head,
                           const std::wstring& row, VRtRideReport* report);

    // Routes an overstep that reached its page: a restricting geometry
    // overstep gets its restriction form; a restricting extra-parameter
    // overstep joins the pending gap and side-wear notification of its track
    // distance (looked up in the running situation), after the batch of
    // another distance, or a full one, has been written; the rest write
    // nothing here.
    void AddOverstep(const VBasicOverstepPtr& overstep);

    // Writes the pending batch as the gap and side-wear notification and its
    // tear-off counterfoil when it is due: the distance changed, it holds 25
    // oversteps, or the write is final. Only a batch holding a gap or a
    // side-wear overstep can be written: otherwise it stays pending while the
    // distance stays, and is dropped (with a debug line) when the distance
    // changed, so that it never goes out addressed to another distance.
    // A notification that cannot be saved is logged with its path and kept,
    // with its number, to be saved again at the next call.
    void WriteNotification(bool final);
    void FlushNotification() { WriteNotification(true); }

    // Writes the restriction form of one overstep (notification and its
    // tear-off counterfoil side by side) into the folder "Уведомления" of
    // the report folder, numbered from 1 per report. A form that cannot be
    // saved is logged with its path; its number stays used. Returns the
    // path of the form.
    std::wstring WriteRestrictionNotification(const VBasicOverstepPtr& overstep);

    const std::wstring& GetFolder() const { return folder; }
    const std::wstring& GetPrefix() const { return prefix; }
    const VDateTime& GetRideDate() const { return rideDate; }
    const VAprinfo& GetAprinfo() const { return *aprinfo; }

private:
    // Saves one notification file into the notification folder; one that
    // cannot be saved is logged with its path and kept for the next call.
    void SaveNotification(const std::wstring& name, const std::wstring& text);
    // Tells the notices of a notification not saved.
    void TellNotification(const std::wstring& path, int error);

    std::wstring folder;
    std::wstring prefix;
    VDateTime rideDate;
    std::shared_ptr<const VAprinfo> aprinfo = std::make_shared<const VAprinfo>(1);
    uint64_t restrictionNoticeCounter = 0;
    std::vector<VBasicOverstepPtr> pendingBatch;
    uint64_t batchNoticeCounter = 0;
    std::wstring pendingPch = L"ПЧ-0";
    std::wstring latestPch = L"ПЧ-0";
    // Notifications (and counterfoils) written but not yet saved: name in
    // the notification folder and text.
    std::vector<std::pair<std::wstring, std::wstring>> unsavedNotifications;
    // Pages whose last append failed and was logged.
    std::set<std::wstring> failedPages;
    std::shared_ptr<VOutputNotices> notices;
};
