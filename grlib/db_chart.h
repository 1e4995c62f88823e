// A one-page chart whose graphs are SQL queries, for the reports: a title
// across the top, one graph area with its axes, frame, optional grid lines
// and a legend, and one query provider and graph element per graph.
//
// The owner hands it the database and transaction of the report, sets the
// grid flags, adds the graphs, calls Build once with the title and the size,
// and then renders the drawing like any other (WritePNG, WriteSVG).
#pragma once

#include "grlib/colour.h"
#include "grlib/drawing.h"
#include "dblib/ib_database.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VAxes;
class VQueryData;

// One graph: a query whose result columns are named after the point fields
// (see VQueryData), how to draw it and its legend entry (none when empty).
// The values, when there are any, are bound to the query's parameter markers
// in order.
struct VDBChartGraph
{
    VDBChartGraph(const std::wstring& sql, const std::wstring& type, const std::wstring& legend,
                  VColour color, VColour fill_color, VIBValues values = {})
        : sql(sql), type(type), legend(legend), color(color), fill_color(fill_color),
          values(std::move(values))
    {
    }

    std::wstring sql;
    // "BARCHART", "SQUARE", "XTEXT", "LINE" or "STICK", in any case.
    std::wstring type;
    std::wstring legend;
    VColour color;
    VColour fill_color;
    VIBValues values;
};

class VDBChart : public VDrawing
{
public:
    VDBChart(std::shared_ptr<VIBDatabase> database, std::shared_ptr<VIBTransaction> transaction);
    ~VDBChart() override;

    // Appends a copy.
    void AddGraph(const VDBChartGraph& graph) { graphs.push_back(graph); }
    // std::out_of_range at or beyond the count.
    const VDBChartGraph& GetGraph(size_t index) const;
    size_t GetGraphCount() const { return graphs.size(); }

    // All four start false.
    void SetShowXLines(bool value) { show_x_lines = value; }
    void SetShowXCoord(bool value) { show_x_coord = value; }
    void SetShowYLines(bool value) { show_y_lines = value; }
    void SetShowYCoord(bool value) { show_y_coord = value; }

    // Builds the page at 96 dots per inch, width × height device units: the
    // layers "Background", "Frames", "GridLines", "Graph", "Legend"; a header
    // area of height 50 with the title; the graph area 50 units in from the
    // left, top and bottom; then a query provider and an element per graph,
    // and the axes fitted to the providers. A query error or an unsupported
    // type ("Тип графика <type> не поддерживается") stops the build; what
    // was added before stays in the drawing.
    void Build(const std::wstring& title, double width, double height);

    // What Build made; null (none) before it.
    const std::shared_ptr<VArea>& GetHeaderArea() const { return headerArea; }
    const std::shared_ptr<VArea>& GetGraphArea() const { return graphArea; }
    const std::shared_ptr<VAxes>& GetAxes() const { return axes; }
    // The providers of the graphs built, in order.
    const std::vector<std::shared_ptr<VQueryData>>& GetProviders() const { return providers; }

private:
    std::shared_ptr<VIBDatabase> database;
    std::shared_ptr<VIBTransaction> transaction;
    std::vector<VDBChartGraph> graphs;
    bool show_x_lines = false;
    bool show_x_coord = false;
    bool show_y_lines = false;
    bool show_y_coord = false;

    std::shared_ptr<VArea> headerArea;
    std::shared_ptr<VArea> graphArea;
    std::shared_ptr<VAxes> axes;
    std::vector<std::shared_ptr<VQueryData>> providers;
};
