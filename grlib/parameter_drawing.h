// A drawing of measured parameters along the track, described by a graph
// description file: a long document rather than a page. The X axis runs
// along the absolute coordinate (metres), the page shows a window of it, and
// the document pages, scrolls, saves page by page into one PDF or whole
// into one wide SVG. It keeps the data sets whose parameters it shows and
// saves their changes.
//
// The host fills the public members (sizers, axes, header and footer areas,
// per-axes items, data sets, a-priori information, database) and the layers:
// "Dynamic" (what follows the pointer: hidden in saved files) and
// "PageNumbers" (shown only while the whole document is saved as PDF) are
// needed by the saves. The X origins of all axes move together; the
// whole-document saves put them back afterwards.
//
// Paging needs a first axes whose area has a positive width (a positive
// page length): without one the document has 0 pages, SetPage moves nothing
// and SaveDocument raises.
#pragma once

#include "baselib/way_coord.h"
#include "grlib/colour.h"
#include "grlib/drawing.h"
#include "grlib/graph_description.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VAprinfo;
class VAxes;
class VDataSet;
class VIBDatabase;
struct VIBTransaction;

class VParameterDrawing : public VDrawing
{
public:
    // With an empty transaction record (handle 0) and a page counter.
    VParameterDrawing();
    // Commits a transaction still open (handle not 0); a failure there is
    // logged, never thrown.
    ~VParameterDrawing() override;

    // Keeps the file name and reads the description from it (errors of
    // ReadGraphDescription pass).
    void Load(const std::wstring& file);
    const std::wstring& GetName() const override { return description.name; }
    std::wstring GetFilter() const { return description.filter; }
    // "Прочие" when the description has no group.
    std::wstring GetGroup() const;
    const std::wstring& GetFileName() const { return file_name; }

    // Places the sizers' areas and the header and footer inside the
    // description's margins; the arguments are not used.
    void Layout(double, double) override;
    // Every axes with a fixed Y range is fitted to it.
    void FitAxes() override;
    // The current page with the layer "Dynamic" hidden.
    void Save(const std::string& file, int type) override;
    // Type 1 the whole document as one SVG, 2 page by page as one PDF, both
    // with "Dynamic" hidden; other types write nothing.
    void SaveDocument(const std::string& file, int type) override;
    uint64_t GetPageCount() const override;
    // The span of X one page shows: that of the first axes' area.
    double GetPageLength() const override;
    // Moves to the page and numbers it; answers the page number (i + 1), 0
    // when the document cannot be paged.
    int SetPage(int page) override;
    bool IsModified() const override;
    void UpdateItems() override;
    // Saves every changed data set into its own file, then commits a
    // pending transaction and starts a new one in the same record.
    void SaveData() override;
    double GetPosition() const override;
    double GetMinPosition() const override;
    double GetMaxPosition() const override;
    void SetPosition(double x) override;
    virtual void SaveSVGDocument(const std::string& file);
    virtual void SavePDFDocument(const std::string& file);

    // --- Filled by the host
    // Empty: the document spans the loaded a-priori section; else the span
    // from section_start to section_end.
    std::wstring section;
    VWayCoord section_start;
    VWayCoord section_end;
    VColourList colours;
    std::vector<std::shared_ptr<VAreaSizer>> sizers;
    // One per graph area; the first is the reference for paging.
    std::vector<std::shared_ptr<VAxes>> axes;
    std::shared_ptr<VArea> header_area;
    std::shared_ptr<VArea> footer_area;
    // Items offered while the pointer is in that axes' area.
    std::map<std::shared_ptr<VAxes>, std::vector<std::shared_ptr<VDrawingItem>>,
             std::owner_less<std::shared_ptr<VAxes>>>
        axes_items;
    // Read by the page-number element.
    std::shared_ptr<uint64_t> page_number;
    VGraphDescription description;
    std::vector<std::shared_ptr<VDataSet>> data_sets;
    std::shared_ptr<VIBDatabase> database;
    std::shared_ptr<VIBTransaction> transaction;
    std::shared_ptr<VAprinfo> aprinfo;

    // The drawing's own items (offered whatever the pointer).
    std::vector<std::shared_ptr<VDrawingItem>>& GetItems() { return items; }

private:
    // The first and the last coordinate of the document before the 100 m
    // margins: of the data sets with frames, else of the a-priori section.
    std::pair<double, double> Span() const;
    // "Dynamic" hidden while the action runs, then as it was.
    template <class Action> void WithoutDynamic(Action action);
    // The error of a document that cannot be paged.
    void CheckPageable() const;
    void SetOriginsX(double x);

    std::wstring file_name;
};
