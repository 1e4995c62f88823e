/*
 * Paints a drawing as a stack of layers and places its areas in device units. VDrawing::Paint runs
 * through the layers in the order they were added; a visible layer sorts its elements and paints
 * them one by one, each between its own BeginPaint and EndPaint. Events take a separate path,
 * through the handlers registered for their kind.
 */
#include "grlib/drawing.h"

#include "baselib/exception.h"
#include "baselib/geometry.h"
#include "grlib/cairo_draw.h"
#include "grlib/colour.h"
#include "grlib/element.h"
#include "grlib/fonts.h"

#include <algorithm>
#include <cmath>

double VDrawingDevice::GetFontSize() const
{
    return GetBaseFontSize() * unitsY;
}

void VArea::SetPosition(double px, double py)
{
    x = Round(px);
    y = Round(py);
}

void VArea::SetSize(double w, double h)
{
    width = Round(w);
    height = Round(h);
}

// Clips to the chosen sides and moves the origin to the area's corner; EndPaint must follow to
// undo both. With x 50, width 100 and a current clip from 0 to 400, CLIP_RIGHT alone leaves 0 to
// 150.
void VArea::BeginPaint(cairo_t* cr, uint32_t sides) const
{
    cairo_save(cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // A side that is not clipped keeps the current clip's edge. The far
    // edges are the area's own (x + width, y + height), so that clipping the
    // right or bottom side alone cuts at the area and not at its size
    // measured from the clip's corner.
    const double left = (sides & CLIP_LEFT) ? x : x1;
    const double top = (sides & CLIP_TOP) ? y : y1;
    const double right = (sides & CLIP_RIGHT) ? x + width : x2;
    const double bottom = (sides & CLIP_BOTTOM) ? y + height : y2;
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    V_CHECK_CAIRO(cairo_status(cr));
}

void VArea::EndPaint(cairo_t* cr) const
{
    cairo_restore(cr);
}

bool VArea::HandleEvent(const VEvent& event)
{
    if (event.GetKind() == VEvent::POINTER_MOVED)
    {
        const double px = event.GetX(), py = event.GetY();
        // The comparisons are strict, so a pointer exactly on an edge is outside and two areas
        // that touch never both hold it.
        Set(x < px && px < x + width && y < py && py < y + height);
    }
    return true;
}

VAreaSizer::VAreaSizer(std::shared_ptr<VArea> area, double x, double y, double width, double height)
    : area(std::move(area)), x(x), y(y), width(width), height(height)
{
}

void VAreaSizer::Apply(double top, double left, double bottom, double right, double pageWidth,
                       double pageHeight, const std::shared_ptr<VDrawingDevice>& device) const
{
    if (!device || !area)
        ThrowNullPointer(__FILE__, __LINE__);
    const double h = device->GetUnitsPerCmX(), v = device->GetUnitsPerCmY();
    // Margins are in centimetres, positions and sizes in percent of what the margins leave. At 40
    // units per cm a page height of 1000 is 25 cm; margins of 1 and 2 leave 22, so y 50 starts at
    // (11 + 1) * 40 = 480.
    const double usableHeight = pageHeight / v - top - bottom;
    const double usableWidth = pageWidth / h - left - right;
    const double ay = (usableHeight * y / 100.0 + top) * v;
    const double fy = std::fmod(ay, 1.0);
    // Adding the fraction cut from the start floors the far edge too, so neighbours meet without a
    // gap: start 10.6 and height 5.7 give 10 and floor(6.3) = 6, ending at 16, where an area
    // starting at 16.3 begins.
    const double ah = std::floor(usableHeight * height / 100.0 * v + fy);
    const double ax = (usableWidth * x / 100.0 + left) * h;
    const double fx = std::fmod(ax, 1.0);
    const double aw = std::floor(usableWidth * width / 100.0 * h + fx);
    area->SetPosition(ax - fx, ay - fy);
    area->SetSize(aw, ah);
}

void VLayer::AddElement(const std::shared_ptr<VElement>& element)
{
    if (!element)
        ThrowNullPointer(__FILE__, __LINE__);
    elements.push_back(element);
}

void VLayer::Paint(cairo_t* cr)
{
    if (!visible)
        return;
    // The sorted list is painted from its end, so the lowest order ends up on top, and among equal
    // orders the element added first. The sort is done in place, so HandleEvent then visits the
    // elements in this order too.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const std::shared_ptr<VElement>& a, const std::shared_ptr<VElement>& b)
                     { return a->GetOrder() < b->GetOrder(); });
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    {
        VElement& element = **it;
        element.BeginPaint(cr);
        element.Paint(cr);
        V_CHECK_CAIRO(cairo_status(cr));
        element.EndPaint(cr);
    }
}

bool VLayer::HandleEvent(const VEvent& event)
{
    if (!Get())
        return false;
    bool result = false;
    // The call stands left of || so that every element gets the event even after one has returned
    // true.
    for (const auto& element : elements)
        result = element->HandleEvent(event) || result;
    return result;
}

VDrawing::VDrawing() : device(std::make_shared<VDrawingDevice>())
{
}

VDrawing::~VDrawing() = default;

void VDrawing::Paint(cairo_t* cr)
{
    for (const auto& layer : layers)
        layer->Paint(cr);
}

void VDrawing::SetDevice(const std::shared_ptr<VDrawingDevice>& value)
{
    if (!value)
        ThrowNullPointer(__FILE__, __LINE__);
    // Only the resolution is copied: elements may already hold a pointer to this device object,
    // and replacing it would leave them with the old scale.
    device->SetUnitsPerCm(value->GetUnitsPerCmX(), value->GetUnitsPerCmY());
}

void VDrawing::SetResolution(double dpiX, double dpiY)
{
    device->SetUnitsPerCm(dpiX / 2.54, dpiY / 2.54);
}

void VDrawing::Save(const std::string& file, int type)
{
    switch (type)
    {
    case 1:
        SaveSVG(file);
        break;
    case 2:
        SavePDF(file);
        break;
    case 3:
        SavePNG(file);
        break;
    default:
        break;
    }
}

void VDrawing::SetSize(double w, double h)
{
    width = w;
    height = h;
    Layout(w, h);
}

void VDrawing::AddEventHandler(uint32_t kind, const std::shared_ptr<VEventHandler>& handler)
{
    if (!handler)
        ThrowNullPointer(__FILE__, __LINE__);
    // A multimap inserts after the equal keys already present.
    handlers.emplace(kind, handler);
}

bool VDrawing::HandleEvent(const VEvent& event)
{
    const auto range = handlers.equal_range(event.GetKind());
    for (auto it = range.first; it != range.second; ++it)
    {
        changed = it->second->HandleEvent(event) || changed;
        if (event.IsPropagationStopped())
            break;
    }
    return changed;
}

std::shared_ptr<VDrawingItem> VDrawing::GetItem(size_t index) const
{
    return currentItems.at(index);
}

std::shared_ptr<VDrawingItem> VDrawing::GetOtherItem(size_t index) const
{
    return otherItems.at(index);
}

void VDrawing::AddLayer(const std::wstring& layerName)
{
    // A known name is left alone, so that layer keeps its elements and its place in the paint
    // order.
    for (const auto& layer : layers)
        if (layer->GetName() == layerName)
            return;
    layers.push_back(std::make_shared<VLayer>(layerName));
}

std::shared_ptr<VLayer> VDrawing::GetLayer(const std::wstring& layerName) const
{
    for (const auto& layer : layers)
        if (layer->GetName() == layerName)
            return layer;
    V_FAULT("Слой не найден");
}

std::vector<uint32_t> VDrawing::GetDefaultColours()
{
    // The semicolon that ends the first literal matters: the two are joined, and without it the
    // fifth and sixth colours would run together.
    return ParseColourList(std::string("0x3333ffff;0x008000ff;0x993366ff;0xffcc33ff;0x999900ff;"
                                       "0x3399ccff;0xff00ffff;0x339933ff;0x33ffffff;0x000000ff"));
}
