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
    uint64_t GetOverstepCount() const
    {
        return rows.empty() ? 0 : (rows.size() - 1) * ROW_BLOCK + rows.back().size();
    }
    const std::deque<VBasicOverstepPtr>& GetControlOversteps() const { return controlOversteps; }
    const std::deque<VKmSummary>& GetKmSummaries() const { return kmSummaries; }

private:
    void Summarise(const VRTKmData& km);
    std::string PathOf(const wchar_t* suffix) const;

    struct VRowPlace;
    // Keeps the row of a listed overstep at that coordinate.
    void KeepRow(double coord, std::string row);
    // The bytes of the row at that place.
    std::string ReadRow(const VRowPlace& place) const;

    // The listed oversteps' rows, worked out at Put and kept in a temporary
    // file (in memory when no file can be had): a rough ride lists tens of
    // thousands, whose records kept to the ride's end took memory in
    // proportion to its length. Per row: its coordinate (the sort key) and
    // its bytes' place, packed into one word (see KeepRow), as a ride lists
    // so many that the places themselves count. They are kept in blocks of
    // ROW_BLOCK places, which grow without the spare half and the copy of a
    // doubling vector; a deque's small blocks, made one at a time among the
    // ride's short-lived frames, each held a page of the heap that the
    // frames could then no longer give back.
    struct VRowPlace
    {
        double coord = 0;
        uint64_t place = 0;
    };
    static constexpr size_t ROW_BLOCK = 8192;
    std::vector<std::vector<VRowPlace>> rows;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> rowFile{nullptr, &std::fclose};
    bool rowFileTried = false;
    // A write to the file failed: the rows after it are kept in memory.
    bool rowFileFailed = false;
    uint64_t rowFileLength = 0;
    std::deque<std::string> rowsInMemory;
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
