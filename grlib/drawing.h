// The drawing model: a page (VDrawing) of named layers (VLayer) of elements
// placed in rectangles of the page (VArea), painted through cairo.
//
// Page coordinates are device units with the origin top-left and y downwards;
// VDrawingDevice says how many units make a centimetre of paper. Building a
// page: construct it; SetResolution or SetDevice; SetSize (which calls
// Layout); AddLayer for each layer, then GetLayer(name)->AddElement; then
// Paint or save as often as needed.
//
// Painting: layers in insertion order; inside a layer the elements are
// stable-sorted by their order key and painted from the last to the first,
// each wrapped in its BeginPaint/EndPaint, so an element with a lower key,
// or of equal key added earlier, lies on top. A cairo error after an element
// abandons the page with "%1% %2%:%3%" (cairo's status text, file, line).
//
// Rounding to device units is floor(v + 0.5) throughout the library.
//
// A drawing, its layers and elements are used by one thread at a time;
// nothing here locks.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class VElement;
class VRawData;

// The active flag shared by areas, layers, elements and providers.
class VActiveObject
{
public:
    explicit VActiveObject(bool active = true) : active(active) {}
    virtual ~VActiveObject() = default;
    virtual void Set(bool value) { active = value; }
    virtual bool Get() const { return active; }

protected:
    bool active;
};

// What the library asks of an event supplied by an interactive host.
class VEvent
{
public:
    // Pointer moved; GetX/GetY give its position in device units.
    static constexpr uint32_t POINTER_MOVED = 7;

    virtual ~VEvent() = default;
    virtual uint32_t GetKind() const = 0;
    // Asked after every handler: true ends the dispatch.
    virtual bool IsPropagationStopped() const { return false; }
    virtual double GetX() const { return 0.0; }
    virtual double GetY() const { return 0.0; }
};

// A plain event record for hosts and tests.
class VDrawingEvent : public VEvent
{
public:
    explicit VDrawingEvent(uint32_t kind, double x = 0.0, double y = 0.0)
        : kind(kind), x(x), y(y)
    {
    }
    uint32_t GetKind() const override { return kind; }
    bool IsPropagationStopped() const override { return stopped; }
    double GetX() const override { return x; }
    double GetY() const override { return y; }
    void StopPropagation() { stopped = true; }

private:
    uint32_t kind;
    double x, y;
    bool stopped = false;
};

class VEventHandler
{
public:
    virtual ~VEventHandler() = default;
    // True when handling the event changed something that needs repainting.
    virtual bool HandleEvent(const VEvent& event) = 0;
};

// Device units per centimetre of paper; 96 dots per inch unless set.
class VDrawingDevice
{
public:
    static constexpr double DEFAULT_UNITS_PER_CM = 96.0 / 2.54;

    VDrawingDevice() = default;
    VDrawingDevice(double unitsPerCmX, double unitsPerCmY) : unitsX(unitsPerCmX), unitsY(unitsPerCmY) {}

    double CmToDrawingX(double cm) const { return cm * unitsX; }
    double CmToDrawingY(double cm) const { return cm * unitsY; }
    double DrawingToCmX(double v) const { return v / unitsX; }
    double DrawingToCmY(double v) const { return v / unitsY; }
    // The base font size (BASE_FONT_SIZE, cm) in vertical device units.
    double GetFontSize() const;

    double GetUnitsPerCmX() const { return unitsX; }
    double GetUnitsPerCmY() const { return unitsY; }
    void SetUnitsPerCm(double x, double y)
    {
        unitsX = x;
        unitsY = y;
    }

private:
    double unitsX = DEFAULT_UNITS_PER_CM;
    double unitsY = DEFAULT_UNITS_PER_CM;
};

// A rectangle of the page; active while the pointer is inside it.
class VArea : public VEventHandler, public VActiveObject
{
public:
    // Clip sides of BeginPaint.
    enum Side : uint32_t
    {
        CLIP_TOP = 1,
        CLIP_BOTTOM = 2,
        CLIP_LEFT = 4,
        CLIP_RIGHT = 8,
        CLIP_ALL = 15
    };

    VArea() : VActiveObject(false) {}

    // Both rounded to whole device units.
    void SetPosition(double x, double y);
    void SetSize(double width, double height);
    double GetX() const { return x; }
    double GetY() const { return y; }
    double GetWidth() const { return width; }
    double GetHeight() const { return height; }

    // Saves the cairo state, clips the given sides to the area (the others
    // keep the current clip) and moves the origin to the area's corner.
    // Throws "%1% %2%:%3%" when cairo is then in an error state.
    void BeginPaint(cairo_t* cr, uint32_t sides) const;
    // Restores the state saved by BeginPaint.
    void EndPaint(cairo_t* cr) const;

    // A pointer-moved event sets the flag to whether the pointer lies
    // strictly inside; every event is answered true.
    bool HandleEvent(const VEvent& event) override;

private:
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// Places an area by percentages of the usable page (inside the margins).
class VAreaSizer
{
public:
    VAreaSizer(std::shared_ptr<VArea> area, double x, double y, double width, double height);

    // Margins in centimetres, page size in device units. Throws
    // "Null pointer %1%:%2%" for a null device (or area); nothing changes then.
    void Apply(double top, double left, double bottom, double right, double pageWidth,
               double pageHeight, const std::shared_ptr<VDrawingDevice>& device) const;

    const std::shared_ptr<VArea>& GetArea() const { return area; }

private:
    std::shared_ptr<VArea> area;
    double x, y, width, height;
};

// A named list of elements painted together.
class VLayer : public VEventHandler, public VActiveObject
{
public:
    explicit VLayer(const std::wstring& name) : name(name) {}

    // Throws "Null pointer %1%:%2%" for a null element; the layer is unchanged.
    void AddElement(const std::shared_ptr<VElement>& element);
    void SetVisible(bool value) { visible = value; }
    bool IsVisible() const { return visible; }
    const std::wstring& GetName() const { return name; }
    size_t GetElementCount() const { return elements.size(); }

    // Sorts the elements by their order key (stable) and paints them from
    // the last to the first; nothing when invisible.
    void Paint(cairo_t* cr);
    // Inactive: false and nobody asked. Active: every element is asked, and
    // the answer is true when any element answered true.
    bool HandleEvent(const VEvent& event) override;

private:
    std::deque<std::shared_ptr<VElement>> elements;
    bool visible = true;
    std::wstring name;
};

// Something a host offers while a drawing is shown (a menu entry and the
// like); the library only keeps and enumerates them.
class VDrawingItem
{
public:
    virtual ~VDrawingItem() = default;
};

// One page of graphics.
class VDrawing
{
public:
    VDrawing();
    VDrawing(const VDrawing&) = delete;
    VDrawing& operator=(const VDrawing&) = delete;

    virtual void Paint(cairo_t* cr);
    // Output (output.cpp). File names are narrow, as the file system takes
    // them. Every failure throws "%1% %2%:%3%" with cairo's status text.
    virtual void SaveSVG(const std::string& file);
    virtual void SavePNG(const std::string& file);
    virtual void SavePDF(const std::string& file);
    virtual ~VDrawing();
    virtual void SetName(const std::wstring& value) { name = value; }
    virtual const std::wstring& GetName() const { return name; }
    // Copies the two resolutions; the pointer is not kept.
    virtual void SetDevice(const std::shared_ptr<VDrawingDevice>& value);
    virtual void SetResolution(double dpiX, double dpiY);
    virtual void Layout(double, double) {}
    // Renders the page without antialiasing into RGB bytes; clears `changed`.
    virtual void RenderImage(VRawData& data);
    virtual void FitAxes() {}
    // 1 SVG, 2 PDF, 3 PNG; any other type writes nothing.
    virtual void Save(const std::string& file, int type);
    virtual void SaveDocument(const std::string&, int) {}
    virtual void WritePNG(std::ostream& stream);
    virtual void WriteSVG(std::ostream& stream);
    virtual uint64_t GetPageCount() const { return 1; }
    virtual double GetPageLength() const { return 0.0; }
    virtual int SetPage(int) { return 0; }
    // Stores the size, then calls Layout.
    virtual void SetSize(double w, double h);
    virtual double GetWidth() const { return width; }
    virtual double GetHeight() const { return height; }
    virtual bool IsModified() const { return false; }
    virtual void UpdateItems() {}
    // After any handlers of the same kind.
    virtual void AddEventHandler(uint32_t kind, const std::shared_ptr<VEventHandler>& handler);
    // The handlers of the event's kind in registration order, until one
    // stops propagation; answers the accumulated `changed` flag.
    virtual bool HandleEvent(const VEvent& event);
    virtual void SaveData() {}
    virtual double GetPosition() const { return 0.0; }
    virtual double GetMinPosition() const { return 0.0; }
    virtual double GetMaxPosition() const { return 0.0; }
    virtual void SetPosition(double) {}
    // Out-of-range indices throw std::out_of_range.
    virtual size_t GetItemCount() const { return currentItems.size(); }
    virtual std::shared_ptr<VDrawingItem> GetItem(size_t index) const;
    virtual size_t GetOtherItemCount() const { return otherItems.size(); }
    virtual std::shared_ptr<VDrawingItem> GetOtherItem(size_t index) const;

    // Appends a visible, active, empty layer unless one of that name exists.
    void AddLayer(const std::wstring& layerName);
    // Throws "%1% %2%:%3%" with "Слой не найден" for a missing name.
    std::shared_ptr<VLayer> GetLayer(const std::wstring& layerName) const;
    size_t GetLayerCount() const { return layers.size(); }

    const std::shared_ptr<VDrawingDevice>& GetDevice() const { return device; }
    bool IsChanged() const { return changed; }
    cairo_format_t GetFormat() const { return format; }

    // "0x3333ffff;0x008000ff;…": the default line colours.
    static std::vector<uint32_t> GetDefaultColours();

protected:
    std::wstring name;
    cairo_format_t format = CAIRO_FORMAT_RGB24;
    std::shared_ptr<VDrawingDevice> device;
    double width = 0.0, height = 0.0;
    bool changed = true;
    std::vector<std::shared_ptr<VLayer>> layers;
    std::multimap<uint32_t, std::shared_ptr<VEventHandler>> handlers;
    std::vector<std::shared_ptr<VDrawingItem>> items;
    std::vector<std::shared_ptr<VDrawingItem>> currentItems;
    std::vector<std::shared_ptr<VDrawingItem>> otherItems;
};
