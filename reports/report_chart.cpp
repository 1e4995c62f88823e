// CHART elements: a chart drawn from the statements of its "graph"
// children, rendered as PNG or SVG and put into the report in place of the
// placeholder "chart" in copies of the element's content.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/singleton.h"
#include "calclib/options/option_groups.h"
#include "calclib/options/report_options.h"
#include "dblib/ib_blob.h"
#include "grlib/colour.h"
#include "grlib/db_chart.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
// The fallback is used only when the attribute is missing; one that is present but empty gives an
// empty text.
std::wstring ChartAttribute(const wxXmlNode* node, const char* attribute, const wchar_t* absent)
{
    return node->GetAttribute(attribute, absent).ToStdWstring();
}

// The image format of charts: SVG when the report option asks for it.
bool ChartsAsSvg()
{
    const auto& options =
        VSingleton<VBuildReportOptions>::CheckInitialized(VSingleton<VBuildReportOptions>::Instance());
    return options.GetOption(L"CHART_IMAGE_FORMAT")->Is(L"SVG");
}
} // namespace

// Replaces the chart element by filled copies of its children and deletes it, so the caller must
// not use the element afterwards. If something throws on the way, the element is still in the
// document, which goes on owning it.
void VXMLReportBuilder::BuildChart(wxXmlNode* element)
{
    if (!element)
        ThrowNullPointer(__FILE__, __LINE__);
    wxXmlNode* parent = element->GetParent();
    if (!parent)
        ThrowNullPointer(__FILE__, __LINE__);

    // Read once, so that the drawing, the MIME type and the file extension agree within one chart.
    const bool svg = ChartsAsSvg();
    const std::wstring mimeType = svg ? L"image/svg+xml" : L"image/png";

    // Templates come from outside: the size is checked before anything is
    // drawn, since a huge one would exhaust memory.
    const uint64_t width = boost::lexical_cast<uint64_t>(ChartAttribute(element, "width", L"800"));
    const uint64_t height =
        boost::lexical_cast<uint64_t>(ChartAttribute(element, "height", L"600"));
    // Zero would leave nothing to draw. A text such as "-1" is converted to a huge unsigned number
    // and so fails the upper limit; a text that is no whole number has already thrown in the
    // conversion.
    if (width == 0 || height == 0 || width > MAX_CHART_SIDE || height > MAX_CHART_SIDE)
        ThrowFault((boost::format("Недопустимый размер графика %1%x%2%") % width % height).str(),
                   __FILE__, __LINE__);
    const std::wstring title = ChartAttribute(element, "title", L"");

    VDBChart chart(database, transaction);
    wxString flag;
    // A missing flag leaves the chart's own default. When present, "1" switches the feature on and
    // any other text switches it off; the same holds for the three flags below.
    if (element->GetAttribute("show_x_lines", &flag))
        chart.SetShowXLines(flag == "1");
    if (element->GetAttribute("show_x_coord", &flag))
        chart.SetShowXCoord(flag == "1");
    if (element->GetAttribute("show_y_lines", &flag))
        chart.SetShowYLines(flag == "1");
    if (element->GetAttribute("show_y_coord", &flag))
        chart.SetShowYCoord(flag == "1");

    // Element names are compared without regard to case. Children that are not graphs, and graphs
    // without an "sql" attribute, add no curve.
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
    {
        wxString sql;
        if (child->GetType() != wxXML_ELEMENT_NODE ||
            !boost::algorithm::iequals(child->GetName().ToStdWstring(), L"graph",
                                       std::locale()) ||
            !child->GetAttribute("sql", &sql))
            continue;
        // The statement text and its values come from one call and are handed to the graph
        // together, so that they keep matching each other.
        const VReportStatement statement = MakeReportStatement(sql.ToStdWstring(),
                                                               GetSqlValues(child));
        chart.AddGraph(VDBChartGraph(
            statement.text, ChartAttribute(child, "type", L"SQUARE"),
            ChartAttribute(child, "legend", L""),
            ParseColour(ChartAttribute(child, "color", L"0x00FF00FF")),
            ParseColour(ChartAttribute(child, "fill_color", L"0x00FF0050")),
            VIBValues(statement.values.begin(), statement.values.end())));
    }
    chart.Build(title, static_cast<double>(width), static_cast<double>(height));

    std::stringstream image;
    if (svg)
        chart.WriteSVG(image);
    else
        chart.WritePNG(image);
    const VIBBlob blob(image);

    std::wstring reference;
    // An embedded picture travels in the report as a data URI and needs no file. Base64 is plain
    // ASCII, so widening it character by character is enough.
    if (embedPictures)
    {
        const std::string base64 = blob.ToBase64();
        reference = L"data:" + mimeType + L";base64," + std::wstring(base64.begin(), base64.end());
    }
    else
    {
        // Chart files go into the output folder itself, which is not created.
        const std::wstring file =
            (std::filesystem::path(GetOutFolder()) /
             (L"blob" + std::to_wstring(objectCounter) + L"." + GetFileExtension(mimeType)))
                .wstring();
        // The counter moves on only after the file is saved, so a file name is not used twice
        // within a build: numbers 0, 1, 2 give blob0, blob1, blob2.
        blob.SaveToFile(file);
        reference = MakeFileReference(file);
        ++objectCounter;
    }

    // With no image bytes nothing is copied, and the element simply disappears from the report.
    if (!blob.GetBytes().empty())
    {
        // Every child, texts and comments too, in document order.
        std::vector<const wxXmlNode*> children;
        for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
            children.push_back(child);
        for (const wxXmlNode* child : children)
        {
            // The node's copy constructor copies its attributes and children but not the SQL
            // values, which the builder keeps apart from the node; they have to be carried over
            // separately.
            auto copy = std::make_unique<wxXmlNode>(*child);
            CopySqlValues(child, copy.get());
            SubstituteParameter(copy.get(), L"chart", reference);
            wxXmlNode* added = copy.release();
            // Appends at the end of the parent's children and takes over ownership. The copy must
            // be attached before it is processed, since a nested chart needs a parent. Processing
            // may delete it, so the pointer is not used after that.
            parent->AddChild(added);
            ProcessNode(added);
        }
    }
    // RemoveChild only unlinks. The values noted for the element are dropped while its pointer is
    // still valid, and only then is it deleted.
    parent->RemoveChild(element);
    ForgetSqlValues(element);
    delete element;
}
