/*
 * Turns the stored channels of a ride into control-section records. A fixed table pairs a
 * check-section type with a channel and with the mean and deviation types of its window. Each row
 * owns one window, which collects points while the frame lies in such a section and is turned into
 * records at the first frame outside. The whole-ride build and the single-frame step share the
 * window helpers and differ in how they learn whether a frame is inside: the build walks the
 * sections with cursors, the step asks the situation.
 */
#include "calclib/calc/control_sections.h"

#include "calclib/calc/record_cursor.h"

#include "calclib/dataset/data_set.h"
#include "calclib/situation/situation.h"

#include <array>
#include <optional>

namespace
{
struct VControlSectionRow
{
    int32_t sectionType;
    // 0: the data set's active width channel.
    int32_t dataType;
    // The type written into the window need not be the channel read: the rows of section type 1
    // all carry 31, also those that read 65, 32 and 33.
    int32_t windowField;
    int32_t meanType;
    int32_t deviationType;
};

// The order is that of the live chain: the records come out the same.
constexpr std::array<VControlSectionRow, 17> CONTROL_SECTION_ROWS = {{
    {1, 0, 31, 29, 44},
    {1, 31, 31, 10036, 10037},
    {1, 65, 31, 10016, 10019},
    {1, 32, 31, 10017, 10020},
    {1, 33, 31, 10018, 10021},
    {0, 29, 29, 30, 45},
    {2, 68, 68, 10051, 10053},
    {3, 69, 69, 10052, 10054},
    {6, 72, 72, 10047, 10049},
    {7, 73, 73, 10048, 10050},
    {4, 46, 46, 10055, 10070},
    {4, 70, 70, 10057, 10072},
    {5, 47, 47, 10056, 10071},
    {5, 71, 71, 10058, 10073},
    {8, 228, 228, 10066, 10068},
    {9, 229, 229, 10067, 10069},
    {10, 137, 137, 10074, 10075},
}};

// Check-section types 0..10.
constexpr size_t CONTROL_SECTION_TYPES = 11;
} // namespace

static void CloseControlWindow(VDataSet& dataSet, const VSituation& situation,
                               VControlSectionWindow& window)
{
    if (IsMostlyValid(window))
        for (const VBasicOverstepPtr& record : ControlSectionHelper(window, situation))
            dataSet.controlSectionOversteps.GetRecords().push_back(record);
    // Emptied even when the window was rejected, so that its points cannot run into the next
    // section. The three type fields stay, as the window is used again.
    window.values.clear();
}

static void StepControlWindow(bool inSection, int32_t dataType, uint64_t frame,
                              VDataSet& dataSet, const VSituation& situation,
                              VControlSectionWindow& window)
{
    // A non-empty window is the only mark of an open section. Two sections of one type with no
    // frame between them therefore run on as one window.
    if (inSection)
        window.values.push_back(dataSet.GetFramePoint(dataType, frame));
    else if (!window.values.empty())
        CloseControlWindow(dataSet, situation, window);
}

void ControlSectionWindowStep(int32_t sectionType, int32_t dataType, uint64_t frame,
                              VDataSet& dataSet, const VSituation& situation,
                              VControlSectionWindow& window)
{
    if (!dataSet.IsLoaded(dataType))
        return;
    StepControlWindow(situation.GetCheckSectionFlag(sectionType, dataSet.absCoord.GetItem(frame)),
                      dataType, frame, dataSet, situation, window);
}

bool BuildControlSectionOversteps(VDataSet& dataSet)
{
    VOverstepList& list = dataSet.controlSectionOversteps;
    if (list.IsLoaded())
        return true;
    const int32_t widthType = dataSet.GetWidthType();
    std::array<VControlSectionWindow, CONTROL_SECTION_ROWS.size()> windows;
    std::array<int32_t, CONTROL_SECTION_ROWS.size()> dataTypes{};
    std::array<bool, CONTROL_SECTION_ROWS.size()> loaded{};
    for (size_t r = 0; r < CONTROL_SECTION_ROWS.size(); ++r)
    {
        const VControlSectionRow& row = CONTROL_SECTION_ROWS[r];
        dataTypes[r] = row.dataType == 0 ? widthType : row.dataType;
        windows[r].dataType = row.windowField;
        windows[r].meanType = row.meanType;
        windows[r].deviationType = row.deviationType;
        loaded[r] = dataSet.IsLoaded(dataTypes[r]);
    }
    // The ride's own a-priori information, not the situation of a ride that
    // may be running meanwhile.
    const VSituation situation(dataSet.aprinfo);
    // The sections of each type are walked along the frames, not searched
    // for every row and frame.
    std::array<std::optional<VRecordCursor<VAprinfoControlAreaRecord>>, CONTROL_SECTION_TYPES>
        sections;
    for (size_t t = 0; t < CONTROL_SECTION_TYPES; ++t)
    {
        auto it = dataSet.aprinfo.checkSections.find(static_cast<int32_t>(t));
        // A type without sections keeps an empty optional, which counts as outside at each frame.
        if (it != dataSet.aprinfo.checkSections.end())
            sections[t].emplace(it->second);
    }
    const uint64_t frames = dataSet.absCoord.GetCount();
    const std::vector<double>& coords = dataSet.absCoord.GetValues();
    for (uint64_t i = 0; i < frames; ++i)
    {
        const double x = coords[i];
        // Found once per type before the rows are visited, since several rows share a type.
        std::array<bool, CONTROL_SECTION_TYPES> inSection{};
        for (size_t t = 0; t < CONTROL_SECTION_TYPES; ++t)
            inSection[t] = sections[t] && sections[t]->IsThere(x);
        // With the rows inside the frame loop, records come out by closing frame and then by table
        // row: a type 4 section left at frame 120 gives the records of channel 46 before those of
        // channel 70.
        for (size_t r = 0; r < CONTROL_SECTION_ROWS.size(); ++r)
        {
            if (loaded[r])
                StepControlWindow(
                    inSection[static_cast<size_t>(CONTROL_SECTION_ROWS[r].sectionType)],
                    dataTypes[r], i, dataSet, situation, windows[r]);
        }
    }
    list.SetFrameCount(frames);
    list.RebuildShown();
    // Raised after the walk; a later call then returns at once instead of appending the same
    // records again.
    list.SetLoaded(true);
    list.SetStatus(L"");
    return true;
}
