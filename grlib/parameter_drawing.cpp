/*
 * Holds a drawing laid out from a description file and shows a window of its document, moved by
 * setting the X origin of the axes together. Span gives the document's extent, from which the
 * position limits, page length and page count follow; SetPage turns a page index into a position
 * and a page number. The PDF export steps through these pages, while the SVG export widens the
 * drawing until the whole document fits on one. Both hide the dynamic layer and put origins, size
 * and layer visibility back, also when they fail. Edits live in the data sets and in a database
 * transaction, which SaveData writes out.
 */
#include "grlib/parameter_drawing.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "dblib/ib_database.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/output.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <limits>

namespace
{
// Metres of document before the first and after the last coordinate.
constexpr double DRAWING_SPAN_MARGIN = 100.0;

// Puts the X origins of the axes back when a whole-document save ends, and
// runs a last step (hide a layer, restore the size) however it ends.
class DrawingOriginsKeeper
{
public:
    // Keeps a reference to the caller's vector, which must therefore outlive the keeper; the
    // origins themselves are copied.
    explicit DrawingOriginsKeeper(const std::vector<std::shared_ptr<VAxes>>& axes) : axes(axes)
    {
        for (const auto& a : axes)
            origins.push_back(a->GetOriginX());
    }
    // Runs on a normal return and on an exception alike. The double bound keeps the indices valid
    // should the two lists differ in length.
    ~DrawingOriginsKeeper()
    {
        for (size_t i = 0; i < axes.size() && i < origins.size(); ++i)
            axes[i]->SetOriginX(origins[i]);
    }
    DrawingOriginsKeeper(const DrawingOriginsKeeper&) = delete;
    DrawingOriginsKeeper& operator=(const DrawingOriginsKeeper&) = delete;

private:
    const std::vector<std::shared_ptr<VAxes>>& axes;
    std::vector<double> origins;
};

// The first and the last absolute coordinate of a data set with frames.
bool DrawingDataSetSpan(const VDataSet& ds, double& first, double& last)
{
    // Taking the ends as the extent relies on the coordinates being in ascending order. When there
    // are none, the two results are left untouched.
    const auto& coords = ds.absCoord.GetValues();
    if (coords.empty())
        return false;
    first = coords.front();
    last = coords.back();
    return true;
}
} // namespace

VParameterDrawing::VParameterDrawing()
    : colours(GetDefaultColours()), page_number(std::make_shared<uint64_t>(0)),
      transaction(std::make_shared<VIBTransaction>())
{
}

// Commits whatever transaction is still open; a handle of 0 means there is none. Exceptions are
// logged and stop here, since one leaving a destructor would end the program.
VParameterDrawing::~VParameterDrawing()
{
    if (!transaction || transaction->handle == 0 || !database)
        return;
    try
    {
        database->CommitTransaction(*transaction);
    }
    catch (const std::exception& e)
    {
        WriteLogNoThrow((L"Не удалось завершить транзакцию графика: " + Utf8ToWide(e.what())).c_str(),
                        1);
    }
    catch (...)
    {
        WriteLogNoThrow(L"Не удалось завершить транзакцию графика", 1);
    }
}

void VParameterDrawing::Load(const std::wstring& file)
{
    file_name = file;
    ReadGraphDescription(description, file);
}

std::wstring VParameterDrawing::GetGroup() const
{
    return description.group.empty() ? std::wstring(L"Прочие") : description.group;
}

void VParameterDrawing::Layout(double, double)
{
    // Margins are divided by 10 because the device gives units per centimetre: 20 becomes 2 cm, or
    // 80 units at 40 per cm. The parameters are ignored; the width and height members are used.
    const double left = description.left_margin / 10, top = description.top_margin / 10;
    const double right = description.right_margin / 10, bottom = description.bottom_margin / 10;
    const double h = device->GetUnitsPerCmX(), v = device->GetUnitsPerCmY();
    for (const auto& sizer : sizers)
        sizer->Apply(top, left, bottom, right, width, height, device);
    const double x = std::floor(left * h + 0.5);
    // With a width of 1000, margins of 20 and 10 and 40 units per cm, the header and footer start
    // at 80 and are 880 wide.
    const double w = std::floor(width - left * h - right * h + 0.5);
    if (header_area)
    {
        header_area->SetPosition(x, 0);
        header_area->SetSize(w, std::floor(top * v + 0.5));
    }
    if (footer_area)
    {
        footer_area->SetPosition(x, std::floor(height - bottom * v + 0.5));
        footer_area->SetSize(w, std::floor(bottom * v + 0.5));
    }
}

void VParameterDrawing::FitAxes()
{
    for (const auto& a : axes)
        if (a->HasFixedRangeY())
            a->FitFixedRangeY();
}

template <class Action> void VParameterDrawing::WithoutDynamic(Action action)
{
    // The former visibility is put back on both ways out, so a layer that was already hidden stays
    // hidden.
    const auto dynamic = GetLayer(L"Dynamic");
    const bool visible = dynamic->IsVisible();
    dynamic->SetVisible(false);
    try
    {
        action();
    }
    catch (...)
    {
        dynamic->SetVisible(visible);
        throw;
    }
    dynamic->SetVisible(visible);
}

void VParameterDrawing::Save(const std::string& file, int type)
{
    WithoutDynamic([&] { VDrawing::Save(file, type); });
}

void VParameterDrawing::SaveDocument(const std::string& file, int type)
{
    if (type == 1)
        WithoutDynamic([&] { SaveSVGDocument(file); });
    else if (type == 2)
        WithoutDynamic([&] { SavePDFDocument(file); });
}

std::pair<double, double> VParameterDrawing::Span() const
{
    if (description.abscoord_margins != 1)
    {
        // Starting from the opposite extremes lets the first data set replace both: sets covering
        // 1000 to 1500 and 1200 to 1800 give 1000 to 1800. If no set has coordinates, the a-priori
        // information below decides.
        double begin = std::numeric_limits<double>::max();
        double end = std::numeric_limits<double>::lowest();
        double first, last;
        bool found = false;
        for (const auto& ds : data_sets)
            if (ds && DrawingDataSetSpan(*ds, first, last))
            {
                begin = std::min(begin, first);
                end = std::max(end, last);
                found = true;
            }
        if (found)
            return {begin, end};
    }
    // Without a-priori information the section is the empty one at 0.
    if (!aprinfo)
        return {0.0, 0.0};
    if (section.empty())
        return {aprinfo->absCoordBase, aprinfo->absCoordEnd};
    return {aprinfo->GetAbsCoord(section_start), aprinfo->GetAbsCoord(section_end)};
}

double VParameterDrawing::GetMinPosition() const
{
    return Span().first - DRAWING_SPAN_MARGIN;
}

double VParameterDrawing::GetMaxPosition() const
{
    return Span().second + DRAWING_SPAN_MARGIN;
}

double VParameterDrawing::GetPageLength() const
{
    if (axes.empty() || !axes.front())
        return 0.0;
    const VAxes& first = *axes.front();
    // The stretch of X values across the first axes' area. The result follows that area's width,
    // so it changes when the drawing is resized.
    return first.ToValueX(first.GetArea()->GetWidth()) - first.ToValueX(0);
}

uint64_t VParameterDrawing::GetPageCount() const
{
    const double length = GetPageLength();
    // A page of no length (no axes, an area of width 0) or one that runs
    // backwards would make the count infinite or negative.
    if (!(length > 0) || !std::isfinite(length))
        return 0;
    // A part page counts as a whole one: limits of 900 and 1900 with a page length of 300 give
    // 3.33, hence 4 pages.
    const double pages = std::ceil((GetMaxPosition() - GetMinPosition()) / length);
    if (!(pages > 0))
        return 0;
    // Converting a double of 2^64 or more to uint64_t is undefined, so the count stops at the
    // largest value.
    if (pages >= 18446744073709551616.0) // 2^64
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(pages);
}

double VParameterDrawing::GetPosition() const
{
    return axes.empty() ? 0.0 : axes.front()->GetOriginX();
}

void VParameterDrawing::SetOriginsX(double x)
{
    for (const auto& a : axes)
        a->SetOriginX(x);
}

void VParameterDrawing::SetPosition(double x)
{
    // A position outside the limits leaves the axes where they are and is reported through the
    // flag alone.
    if (GetMinPosition() <= x && x <= GetMaxPosition())
    {
        SetOriginsX(x);
        changed = true;
    }
    else
        changed = false;
}

int VParameterDrawing::SetPage(int page)
{
    const double length = GetPageLength();
    if (!(length > 0) || !std::isfinite(length))
        return 0;
    // The index counts from 0, while the printed number and the result count from 1: with a
    // minimum of 900 and a length of 300, page 2 starts at 1500 and is numbered 3. A result of 0
    // means the document has no pages.
    SetPosition(GetMinPosition() + length * page);
    if (page_number)
        *page_number = static_cast<uint64_t>(static_cast<int64_t>(page) + 1);
    return page + 1;
}

bool VParameterDrawing::IsModified() const
{
    for (const auto& ds : data_sets)
        if (ds && !ds->changedTypes.empty())
            return true;
    return transaction && transaction->changed;
}

void VParameterDrawing::UpdateItems()
{
    // Rebuilt from scratch: the drawing's own items come first, then those of every active pair of
    // axes, in the order of the axes.
    currentItems = items;
    for (const auto& a : axes)
    {
        if (!a->Get())
            continue;
        const auto found = axes_items.find(a);
        if (found != axes_items.end())
            currentItems.insert(currentItems.end(), found->second.begin(), found->second.end());
    }
}

void VParameterDrawing::SaveData()
{
    // Data sets are saved before the commit, so a failure here leaves the transaction open and its
    // changes pending. Sets saved before the failing one stay saved.
    for (const auto& ds : data_sets)
    {
        if (!ds || ds->changedTypes.empty())
            continue;
        // Saved under an empty name, a data set without a file of its own
        // would make one beside the program's working folder.
        if (ds->GetOpenMode() == 0)
            ThrowFault("Не удалось сохранить данные: нет файла для записи", __FILE__, __LINE__);
        if (!ds->Save(std::wstring()))
            ThrowFault(ToUtf8(ds->message), __FILE__, __LINE__);
    }
    if (transaction && transaction->changed)
    {
        if (!database)
            ThrowNullPointer(__FILE__, __LINE__);
        database->CommitTransaction(*transaction);
        // A new transaction is started at once on the same object, so that later edits have one to
        // work in.
        database->StartTransaction(*transaction);
    }
}

void VParameterDrawing::CheckPageable() const
{
    // A count of 0 covers a page length that is zero, negative or not finite, so the SVG export
    // can divide by the length after this check.
    if (GetPageCount() == 0)
        ThrowFault("Документ \"" + ToUtf8(GetName()) + "\" не делится на страницы", __FILE__,
                   __LINE__);
}

void VParameterDrawing::SavePDFDocument(const std::string& file)
{
    // Everything that can refuse is asked before the file is made.
    const auto numbers = GetLayer(L"PageNumbers");
    CheckPageable();
    const DrawingOriginsKeeper keeper(axes);
    SetOriginsX(GetMinPosition());
    numbers->SetVisible(true);
    try
    {
        VPdfSurface pdf(Utf8ToWide(file), GetWidth(), GetHeight());
        cairo_t* cr = pdf.GetContext();
        for (uint64_t i = 0; i < GetPageCount(); ++i)
        {
            SetPage(static_cast<int>(i));
            // Undoes whatever the page's painting did to the context, so that each page starts
            // from the same state.
            cairo_save(cr);
            Paint(cr);
            cairo_restore(cr);
            pdf.ShowPage();
        }
        // Called inside the try so that a failed write raises and the page numbers are hidden
        // again; the destructor could not report it.
        pdf.Finish();
    }
    catch (...)
    {
        numbers->SetVisible(false);
        throw;
    }
    numbers->SetVisible(false);
}

void VParameterDrawing::SaveSVGDocument(const std::string& file)
{
    CheckPageable();
    const double w0 = GetWidth();
    const DrawingOriginsKeeper keeper(axes);
    // Worked out before SetSize, because the page length depends on the present width. A width of
    // 800 showing 300 of a 1000 long document gives about 2667.
    const double documentWidth = w0 * (GetMaxPosition() - GetMinPosition()) / GetPageLength();
    try
    {
        SetSize(documentWidth, GetHeight());
        SetOriginsX(GetMinPosition());
        // Declared before the surface, which keeps a pointer to it and may write through it until
        // it is finished.
        VOutputFile output(file);
        cairo_surface_t* surface = cairo_svg_surface_create_for_stream(
            &VOutputFile::WriteFunction, &output, documentWidth, GetHeight());
        cairo_t* cr = cairo_create(surface);
        try
        {
            // cairo_create returns a context in an error state and not null when the surface could
            // not be made, so this check covers both calls.
            V_CHECK_CAIRO(cairo_status(cr));
            Layout(GetWidth(), GetHeight());
            Paint(cr);
            V_CHECK_CAIRO(cairo_status(cr));
            cairo_destroy(cr);
            // Cleared so that the handler below does not destroy the context a second time if
            // finishing fails.
            cr = nullptr;
            // Finishing pushes out the remaining data, so the status has to be read after it to
            // include the last writes.
            cairo_surface_finish(surface);
            V_CHECK_CAIRO(cairo_surface_status(surface));
        }
        catch (...)
        {
            if (cr)
                cairo_destroy(cr);
            cairo_surface_destroy(surface);
            throw;
        }
        cairo_surface_destroy(surface);
        output.Close();
    }
    catch (...)
    {
        // The height was never changed, so restoring the width is enough.
        SetSize(w0, GetHeight());
        throw;
    }
    // The keeper puts the origins back; then the page is laid out again.
    SetSize(w0, GetHeight());
}
