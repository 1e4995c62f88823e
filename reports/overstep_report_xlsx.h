// VOverstepReportXLSX: the last consumer of the rated km records of a live
// ride. Put keeps a one-line summary of each km, the oversteps that the
// overstep list reports and the control-section results; the destructor
// writes three workbooks into the folder: "<base>_oversteps.xlsx",
// "<base>_control.xlsx" and "<base>_km.xlsx", in this order, each one
// worksheet with a heading row 0 and a row per item from row 1, also when
// there are no items.
//
// Put reads the process-wide situation and detection options. A km that
// cannot be summarised (no situation, no options) is left out with one
// error line; the other kms and the rest of the chain go on. The control
// results' way coordinates are worked out at Put, so the destructor, which
// runs after the next section may have replaced the situation, reads no
// situation. A workbook that cannot be written gives an error line naming
// its path, and the other workbooks are still written; with output notices,
// the operator is told of it too.
//
// Numbers that are not finite become empty cells. Ride thread only.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/output_notices.h"
#include "baselib/platform/temp_spool.h"
#include "calclib/live/km_record.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One km of the km workbook.
struct VKmSummary
{
    int32_t km = 0;
    // inspectedLength over the weight divisor, rounded to 3 decimals.
    double inspectedKm = 0;
    double inspectedLength = 0;
    int32_t geometryScore = 0;
    int32_t curveScore = 0;
    int32_t additionalScore = 0;
    std::wstring speeds;
    std::wstring restrictions;
    // "Н", "У", "Х", "О" for grades 2 to 5, "-" otherwise.
    std::wstring grade;
    std::wstring comment;
};

// The way coordinates of a control result's smaller and larger end, as
// texts "km;m".
using VControlCoords = std::pair<std::wstring, std::wstring>;

class VOverstepReportXLSX : public VDataIn<VRTKmDataPtr>
{
public:
    // folder: where the workbooks go; baseName: the ride's data file name;
    // notices: where a workbook not written is told (may be null).
    VOverstepReportXLSX(std::wstring folder, std::wstring baseName,
                        std::shared_ptr<VOutputNotices> notices = nullptr);
    // Writes the three workbooks; throws nothing.
    ~VOverstepReportXLSX() override;
    VOverstepReportXLSX(const VOverstepReportXLSX&) = delete;
    VOverstepReportXLSX& operator=(const VOverstepReportXLSX&) = delete;

    void Put(const VRTKmDataPtr& km) override;

    // The three writers; each returns false after logging why it failed.
    bool WriteOverstepsXlsx();
    bool WriteControlXlsx();
    bool WriteKmXlsx();

    // The oversteps listed so far.
    uint64_t GetOverstepCount() const { return rowCount; }
    const std::deque<VBasicOverstepPtr>& GetControlOversteps() const { return controlOversteps; }
    const std::deque<VKmSummary>& GetKmSummaries() const { return kmSummaries; }

private:
    void Summarise(const VRTKmData& km);
    std::string PathOf(const wchar_t* suffix) const;

    struct VRowCursor;
    // Keeps the row of a listed overstep under its sort key; the rows of a
    // km come in the order of their keys.
    void KeepRow(double key, std::string row);
    struct VRowRun;
    // Takes the run's next row into its cursor; false past its end.
    bool NextRow(const VRowRun& run, VRowCursor& cursor, std::string& scratch) const;

    // The listed oversteps' rows, worked out at Put and kept in a temporary
    // file (in memory when no file can be had): a rough ride lists hundreds
    // of thousands, and even a place per row in memory grew with the ride.
    // In the file each row follows the one before it, after its length and
    // its key; memory keeps runs, each a stretch of rows that follow one
    // another in the file (or in rowsInMemory) in the order of their keys.
    // A km's rows are sorted before they are kept, so a ride makes at most a
    // run per km, and a single run while the coordinate grows; the workbook
    // merges the runs.
    struct VRowRun
    {
        // Its first row and the place past its last: offsets into the file,
        // or indices into rowsInMemory.
        uint64_t first = 0;
        uint64_t end = 0;
        uint64_t count = 0;
        double lastKey = 0;
        bool inMemory = false;
    };
    std::vector<VRowRun> runs;
    uint64_t rowCount = 0;
    std::unique_ptr<platform::VTempSpool> rowFile;
    bool rowFileTried = false;
    // A write to the file failed: the rows after it are kept in memory.
    bool rowFileFailed = false;
    // Key and bytes of each row kept in memory.
    std::deque<std::pair<double, std::string>> rowsInMemory;
    // The train categories that any listed overstep has a set speed for.
    std::set<VTrainCategory> categoriesSeen;
    std::deque<VBasicOverstepPtr> controlOversteps;
    std::unordered_map<const VBasicOverstep*, VControlCoords> controlCoords;
    std::deque<VKmSummary> kmSummaries;
    std::wstring folder;
    std::wstring baseName;
    std::shared_ptr<VOutputNotices> notices;
    // The error of the last workbook that failed to close.
    int lastErrno = 0;
};
