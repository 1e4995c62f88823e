// The elements that draw the points of a data provider through the
// value-to-device transform of an axes. Constructors take the provider and
// the axes first and raise "Null pointer %1%:%2%" when either is null.
// Lengths are millimetres, colours 0xRRGGBBAA, dash patterns (on, off) with
// (0, 0) for a solid line. Each Paint reads the provider afresh.
#pragma once

#include "baselib/geometry.h"
#include "grlib/colour.h"
#include "grlib/element.h"

#include <cstdint>
#include <memory>
#include <vector>

class VAxes;
class VDataProvider;

// Two lengths in millimetres: on and off; both 0 is a solid line.
struct VDash
{
    double on = 0.0;
    double off = 0.0;
};

// The provider and the axes that every graph element starts with; both
// checked non-null.
class VGraphElement : public VElement
{
protected:
    VGraphElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes);

    std::shared_ptr<VDataProvider> provider;
    std::shared_ptr<VAxes> axes;
};

// The members that bars and squares share.
class VFilledGraph : public VGraphElement
{
protected:
    VFilledGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                 const VColour& colour, const VColour& fillColour, double width, uint32_t clip,
                 bool labels);

    VColour colour;
    VColour fillColour;
    double width;
    uint32_t clip;
    bool labels;
};

// A polyline through the points. The path is cut wherever the flags change:
// the segment into a point is drawn in its predecessor's style (the first
// colour and dash for flags 0, the second otherwise). On axes that wrap Y the
// line runs to the edge where it leaves the area and goes on from the
// opposite edge along the vertical of the crossing.
class VLineGraph : public VGraphElement
{
public:
    VLineGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
               const VColour& colour, const VColour& colour2, const VDash& dash,
               const VDash& dash2, double width, uint32_t clip);
    void Paint(cairo_t* cr) override;

    // A piece of the wrapped line stroked at once in one style; `joined`
    // when it goes on from the previous run's last point.
    struct Run
    {
        std::vector<point_t> points;
        VColour colour = 0;
        VDash dash;
        bool joined = false;
    };
    // Runs hold at most this many points, plus the edge points of the last
    // segment.
    static constexpr size_t MAX_RUN = 750;
    // The runs that Paint strokes on wrapping axes (area-local units).
    std::vector<Run> CollectWrappedRuns() const;

private:
    std::vector<Run> CollectWrappedRuns(uint64_t first, uint64_t last) const;
    void PaintPlain(cairo_t* cr, uint64_t first, uint64_t last) const;
    void SetStyle(cairo_t* cr, uint64_t flags) const;
    void AppendCrossings(double xa, double ya, double xb, double yb,
                         std::vector<point_t>& out) const;

    VColour colour;
    VColour colour2;
    VDash dash;
    VDash dash2;
    double width;
    uint32_t clip;
};

// Bars from 0 to each value, X to X + extent, filled and outlined, with the
// label reading upwards in the bar's centre. Bars thinner than a device unit
// are skipped.
class VBarGraph : public VFilledGraph
{
public:
    VBarGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
              const VColour& colour, const VColour& fillColour, double width, uint32_t clip,
              bool labels);
    void Paint(cairo_t* cr) override;

private:
};

// Rectangles over both extents of each point (at least one device unit each
// way), with the label centred in the part within the area's width.
class VSquareGraph : public VFilledGraph
{
public:
    VSquareGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                 const VColour& colour, const VColour& fillColour, double width, uint32_t clip,
                 bool labels);
    void Paint(cairo_t* cr) override;
};

// Vertical sticks from 0 to each value (the second colour for non-zero
// flags), the label reading upwards beyond the stick's end.
class VStickGraph : public VGraphElement
{
public:
    VStickGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                const VColour& colour, const VColour& colour2, double width, uint32_t clip,
                bool labels);
    void Paint(cairo_t* cr) override;

private:
    VColour colour;
    VColour colour2;
    double width;
    uint32_t clip;
    bool labels;
};

// The labels alone, placed by ShowTextAt at the middle of each point's X
// extent. Vertical labels along an edge (codes 4 to 7) are pushed right so
// that neighbours stand a text height plus 1 mm apart.
class VTextGraph : public VGraphElement
{
public:
    VTextGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
               int32_t orientation, int32_t position);
    void Paint(cairo_t* cr) override;

private:
    int32_t orientation;
    int32_t position;
};

// A vertical line across the area at each X with its label along it.
class VXLineGraph : public VGraphElement
{
public:
    VXLineGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                const VDash& dash, const VColour& colour, double width, uint32_t clip);
    void Paint(cairo_t* cr) override;

protected:
    VDash dash;
    VColour colour;
    double width;
    // Kept as given: the lines always clip all four sides.
    uint32_t clip;
};

// A short vertical mark at each X: position 1 hangs from the top edge, 3
// stands above it, 4 hangs below the bottom edge, 2 (and any other code)
// stands on the bottom edge.
class VXMarkGraph : public VGraphElement
{
public:
    VXMarkGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                const VColour& colour, const VColour& colour2, double width, double length,
                int32_t position, bool labels);
    void Paint(cairo_t* cr) override;

protected:
    VColour colour;
    VColour colour2;
    double width;
    double length;
    int32_t position;
    bool labels;
};

// Each point is a section from X to X + extent over the area's height,
// labelled in the middle of its visible part; with the fallback on, a label
// that does not fit gives way to the short label when that fits. Visits
// every point, not only the visible range.
class VWaySectionGraph : public VGraphElement
{
public:
    VWaySectionGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                     const VColour& colour, const VColour& fillColour, double width, bool labels,
                     bool shortLabels);
    void Paint(cairo_t* cr) override;

private:
    VColour colour;
    VColour fillColour;
    double width;
    bool labels;
    bool shortLabels;
};
