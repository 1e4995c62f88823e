// The elements that dress a page: background, area frames, value grids with
// their numbers, horizontal lines at a constant value, a centred header, the
// legend of an area's graphs, a text in an area's corner and the sheet
// number. Lengths are millimetres; a null collaborator at construction
// raises "Null pointer %1%:%2%". Painting never raises: missing data draws
// nothing for its part.
#pragma once

#include "grlib/colour.h"
#include "grlib/element.h"
#include "grlib/graph_elements.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VAxes;
class VDataProvider;
class VTextProvider;

// Fills whatever the layer's clip allows.
class VBackgroundElement : public VElement
{
public:
    explicit VBackgroundElement(const VColour& colour) : colour(colour) {}
    void Paint(cairo_t* cr) override;

private:
    VColour colour;
};

// Black lines along the sides of an area; 0.4 mm wide while the area is
// active (under the pointer).
class VAreaFrameElement : public VElement
{
public:
    // Side mask bits (not the clip mask's order).
    static constexpr uint32_t SIDE_TOP = 1, SIDE_LEFT = 2, SIDE_BOTTOM = 4, SIDE_RIGHT = 8;

    VAreaFrameElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                      double width, uint32_t sides);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    double width;
    uint32_t sides;
};

// Dashed vertical lines at the multiples of a step: one X scale unit (a line
// per centimetre), half of it when the window is at most 2 cm wide; with
// labels, the values reading downwards below the area.
class VGridLinesXElement : public VElement
{
public:
    VGridLinesXElement(std::shared_ptr<VAxes> axes, bool labels);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VAxes> axes;
    bool labels;
};

// Dashed horizontal lines at the multiples of a step, chosen as for X; with
// labels left of the area (side -1) or right of it (any other side).
class VGridLinesYElement : public VElement
{
public:
    VGridLinesYElement(std::shared_ptr<VAxes> axes, bool labels, int32_t side);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VAxes> axes;
    bool labels;
    int32_t side;
};

// A horizontal line at the Y of the provider's first point with that
// point's label: mode 1 left of the area, 2 right of it (both only while the
// value is within the window), 4 boxed inside the right edge (always), any
// other mode no label.
class VConstantLineYElement : public VElement
{
public:
    static constexpr uint32_t LABEL_LEFT = 1, LABEL_RIGHT = 2, LABEL_BOXED = 4;

    VConstantLineYElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                          const VDash& dash, const VColour& colour, const VColour& fillColour,
                          double width, uint32_t clip, uint32_t labelMode);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VDataProvider> provider;
    std::shared_ptr<VAxes> axes;
    VDash dash;
    VColour colour;
    VColour fillColour;
    double width;
    uint32_t clip;
    uint32_t labelMode;
};

// Lines of bold text centred across the top of an area, 1.5 text heights
// apart. Without a device record the text takes the default resolution.
class VHeaderElement : public VElement
{
public:
    VHeaderElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device);
    void AddLine(const std::wstring& line) { lines.push_back(line); }
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    std::vector<std::wstring> lines;
};

// The names of an area's graphs in their colours, one per line from the top
// left, after the axes' legend as a title when asked; empty graphs are left
// out.
class VLegendElement : public VElement
{
public:
    VLegendElement(std::shared_ptr<VAxes> axes, bool title);
    // Raises "Null pointer %1%:%2%" for a null provider; the legend is unchanged.
    void AddGraph(const std::shared_ptr<VDataProvider>& graph, const VColour& colour);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VAxes> axes;
    bool title;
    std::vector<std::shared_ptr<VDataProvider>> graphs;
    std::vector<VColour> colours;
};

// The provider's first text in the bottom right corner of an area.
class VTextElement : public VElement
{
public:
    VTextElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                 std::shared_ptr<VTextProvider> texts);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    std::shared_ptr<VTextProvider> texts;
};

// "Л: <n>" in the bottom right corner of an area, n being the page's counter
// when painted; nothing without a counter.
class VPageNumberElement : public VElement
{
public:
    VPageNumberElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                       std::shared_ptr<uint64_t> counter);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    std::shared_ptr<uint64_t> counter;
};
