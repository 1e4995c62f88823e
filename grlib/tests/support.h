// Test elements and helpers of the grlib tests.
#pragma once

#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/element.h"
#include "grlib/axes.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Fills its area (or the rectangle given in area-local units) with a colour.
class VFillElement : public VElement
{
public:
    VFillElement(std::shared_ptr<VArea> area, VColour colour, uint32_t clip = VArea::CLIP_ALL)
        : area(std::move(area)), colour(colour), clip(clip)
    {
    }
    void Paint(cairo_t* cr) override
    {
        area->BeginPaint(cr, clip);
        SetColour(cr, colour);
        cairo_rectangle(cr, 0, 0, area->GetWidth(), area->GetHeight());
        cairo_fill(cr);
        area->EndPaint(cr);
    }

private:
    std::shared_ptr<VArea> area;
    VColour colour;
    uint32_t clip;
};

// Strokes a line between two area-local points.
class VSegmentElement : public VElement
{
public:
    VSegmentElement(std::shared_ptr<VArea> area, double x1, double y1, double x2, double y2,
                    VColour colour, double width)
        : area(std::move(area)), x1(x1), y1(y1), x2(x2), y2(y2), colour(colour), width(width)
    {
    }
    void Paint(cairo_t* cr) override
    {
        area->BeginPaint(cr, VArea::CLIP_ALL);
        SetColour(cr, colour);
        SetLineWidth(cr, width);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
        area->EndPaint(cr);
    }

private:
    std::shared_ptr<VArea> area;
    double x1, y1, x2, y2;
    VColour colour;
    double width;
};

// Appends its name to a log when painted; answers events as told.
class VLoggingElement : public VElement
{
public:
    VLoggingElement(std::string name, int32_t order, std::vector<std::string>* log,
                    bool answer = false)
        : name(std::move(name)), order(order), log(log), answer(answer)
    {
    }
    void Paint(cairo_t*) override { log->push_back(name); }
    int32_t GetOrder() const override { return order; }
    bool HandleEvent(const VEvent&) override
    {
        log->push_back("event " + name);
        return answer;
    }

private:
    std::string name;
    int32_t order;
    std::vector<std::string>* log;
    bool answer;
};

// Leaves cairo in an error state (an invalid dash pattern).
class VBrokenElement : public VElement
{
public:
    void Paint(cairo_t* cr) override
    {
        const double dashes[2] = {-1.0, 1.0};
        cairo_set_dash(cr, dashes, 2, 0.0);
    }
};

// A fresh temporary folder, removed with its files.
class VTempFolder
{
public:
    VTempFolder();
    ~VTempFolder();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Runs `action` in a forked child after `setup` (both in the child) and
// answers "OK" or the text of the exception it threw.
std::string RunInChild(const std::function<void()>& setup, const std::function<void()>& action);

// Runs a command line (fixed arguments, no outside input); answers its exit
// status and puts its standard output into `out` when given.
int RunCommand(const std::string& command, std::string* out = nullptr);

class VRawData;

// The rendered bytes of a page as a new RGB24 surface (the caller destroys it).
cairo_surface_t* RawDataSurface(const VRawData& data);

// Compares a picture loosely with the reference grlib/tests/data/<name>.png:
// at most 0.5 % of the pixels may differ; a failing comparison leaves the
// picture in the working folder as <name>.actual.png. With
// GRLIB_UPDATE_REFERENCE=1 the picture is written as the reference instead
// and the test is skipped (look at the picture before committing it).
void ExpectLikeReference(cairo_surface_t* actual, const std::string& name);

// The pixel (red, green, blue) of an RGB24 or ARGB32 image surface.
uint32_t PixelAt(cairo_surface_t* image, int x, int y);

// A white RGB24 image with one area placed 20 units from its top-left
// corner and axes over it. The device has 10 units per centimetre, so a
// millimetre is one unit; X scale 10 and Y scale 1 with the Y origin at the
// bottom edge give X(v) = v and Y(v) = H - 10 v in area-local units.
class VChartCanvas
{
public:
    static constexpr double MARGIN = 20.0;

    explicit VChartCanvas(double width = 200.0, double height = 100.0,
                          double unitsPerCm = 10.0);
    ~VChartCanvas();
    VChartCanvas(const VChartCanvas&) = delete;
    VChartCanvas& operator=(const VChartCanvas&) = delete;

    // BeginPaint, Paint, EndPaint as a layer does; then the cairo status.
    void Paint(VElement& element);
    // The pixel at an area-local point (0xRRGGBB).
    uint32_t At(double x, double y) const;
    // How many pixels are not white.
    int CountInk() const;
    // The vertical texts' start in the unrotated area-local frame: a point
    // recorded after a rotation by -pi/2 is (y, -x) there.
    static void Unrotate(double& x, double& y);

    std::shared_ptr<VDrawingDevice> device;
    std::shared_ptr<VArea> area;
    std::shared_ptr<VAxes> axes;
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Installs a recording text seam for its lifetime.
class VTextRecording
{
public:
    VTextRecording();
    ~VTextRecording();
    // The texts shown (not measured), in order.
    std::vector<VTextRecorder::Call> Shown() const;

    std::shared_ptr<VTextRecorder> recorder;
};
