/*
 * Lays out a chart page and gives each graph's SQL its own query provider. Build makes the layers
 * first, since the later steps look them up by name, then the areas, the axes and the elements
 * around them. A graph's provider goes to its drawing element, to the axes and, if there is a
 * legend text, to the legend; the axes are fitted last, when they know all providers. Graphs and
 * grid flags therefore have to be set before Build.
 */
#include "grlib/db_chart.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "grlib/axes.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "grlib/query_data.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>

namespace
{
constexpr double DB_CHART_HEADER_HEIGHT = 50;
constexpr double DB_CHART_MARGIN = 50;
constexpr double DB_CHART_LINE_WIDTH = 0.2;

std::wstring DBChartUpper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// The element that draws one graph; an unsupported type raises.
std::shared_ptr<VElement> DBChartElement(const VDBChartGraph& graph,
                                         const std::shared_ptr<VQueryData>& provider,
                                         const std::shared_ptr<VAxes>& axes)
{
    // Only this copy is folded to upper case; the message at the end quotes the type as the caller
    // wrote it.
    const std::wstring type = DBChartUpper(graph.type);
    if (type == L"BARCHART")
        return std::make_shared<VBarGraph>(provider, axes, graph.color, graph.fill_color,
                                           DB_CHART_LINE_WIDTH, 0, true);
    if (type == L"SQUARE")
        return std::make_shared<VSquareGraph>(provider, axes, graph.color, graph.fill_color,
                                              DB_CHART_LINE_WIDTH, VArea::CLIP_ALL, true);
    // The graph's two colours have no effect on this type.
    if (type == L"XTEXT")
        return std::make_shared<VTextGraph>(provider, axes, TEXT_VERTICAL, 5);
    if (type == L"LINE")
        return std::make_shared<VLineGraph>(provider, axes, graph.color, graph.fill_color, VDash{},
                                            VDash{}, DB_CHART_LINE_WIDTH, VArea::CLIP_ALL);
    if (type == L"STICK")
        return std::make_shared<VStickGraph>(provider, axes, graph.color, graph.fill_color,
                                             DB_CHART_LINE_WIDTH, VArea::CLIP_ALL, true);
    V_FAULT("Тип графика " + ToUtf8(graph.type) + " не поддерживается");
}
} // namespace

VDBChart::VDBChart(std::shared_ptr<VIBDatabase> database,
                   std::shared_ptr<VIBTransaction> transaction)
    : database(std::move(database)), transaction(std::move(transaction))
{
}

VDBChart::~VDBChart() = default;

// The reference points into the vector, so a later AddGraph can leave it dangling.
const VDBChartGraph& VDBChart::GetGraph(size_t index) const
{
    if (index >= graphs.size())
        throw std::out_of_range("VDBChart: graph " + std::to_string(index) + " out of range (count " +
                                std::to_string(graphs.size()) + ")");
    return graphs[index];
}

void VDBChart::Build(const std::wstring& title, double w, double h)
{
    SetResolution(96, 96);
    SetSize(w, h);
    // Layers paint in the order they are added here, so the graphs cover the grid lines and the
    // legend covers the graphs.
    for (const wchar_t* layer : {L"Background", L"Frames", L"GridLines", L"Graph", L"Legend"})
        AddLayer(layer);
    GetLayer(L"Background")->AddElement(std::make_shared<VBackgroundElement>(0xFFFFFFFF));

    headerArea = std::make_shared<VArea>();
    headerArea->SetPosition(0, 0);
    headerArea->SetSize(w, DB_CHART_HEADER_HEIGHT);
    auto header = std::make_shared<VHeaderElement>(headerArea, device);
    header->AddLine(title);
    GetLayer(L"Frames")->AddElement(header);

    graphArea = std::make_shared<VArea>();
    graphArea->SetPosition(DB_CHART_MARGIN, DB_CHART_MARGIN);
    // The margin comes off the width once and off the height twice: a page of 800 × 600 gives an
    // area from (50, 50) to (800, 550), which touches the right edge.
    graphArea->SetSize(w - DB_CHART_MARGIN, h - 2 * DB_CHART_MARGIN);
    axes = std::make_shared<VAxes>(graphArea, device);
    GetLayer(L"Frames")->AddElement(
        std::make_shared<VAreaFrameElement>(graphArea, device, DB_CHART_LINE_WIDTH, 15));

    auto legend = std::make_shared<VLegendElement>(axes, false);
    GetLayer(L"Legend")->AddElement(legend);
    // The coordinate flag only matters when the lines themselves are asked for.
    if (show_y_lines)
        GetLayer(L"GridLines")
            ->AddElement(std::make_shared<VGridLinesYElement>(axes, show_y_coord, -1));
    if (show_x_lines)
        GetLayer(L"GridLines")->AddElement(std::make_shared<VGridLinesXElement>(axes, show_x_coord));

    for (const VDBChartGraph& graph : graphs)
    {
        auto provider = std::make_shared<VQueryData>(database, transaction, graph.sql, graph.values);
        // An unsupported type raises here, before the provider is recorded, so providers holds
        // only graphs that got an element.
        GetLayer(L"Graph")->AddElement(DBChartElement(graph, provider, axes));
        providers.push_back(provider);
        if (!graph.legend.empty())
        {
            provider->SetName(graph.legend);
            legend->AddGraph(provider, graph.color);
        }
        axes->AddProvider(provider);
    }
    axes->FitX();
    axes->FitY();
}
