// The narrow strips of track objects along the km of a tape page: km and
// picket marks, bridges, tunnels, level crossings, joints, switches, RFID
// marks, overstep degree bars, passport, sleeper and rail-thread status, the
// ANP, PSI, TAP and gauge-ramp marks, subgrade and long rails; and the texts
// beside the strips: a strip's name, the stage name and the summary.
//
// Notation of the comments: X(v), Y(v) the axes' transforms, W and H the
// strip area's size, y0 = Y(0) the strip's middle line; an item with an
// extent spans a..b, the smaller and the larger of X(x) and X(x + sizeX).
// Lengths are millimetres. Elements with a provider draw one symbol per
// visible item and skip an item whose coordinate, extent or degree is not
// finite (cairo would enter an error state and the page would be lost).
// Constructors take the provider first and the axes second and raise
// "Null pointer %1%:%2%" for a missing collaborator.
#pragma once

#include "grlib/colour.h"
#include "grlib/element.h"
#include "grlib/graph_elements.h"

#include <cstdint>
#include <memory>
#include <string>

class VArea;
class VAxes;
class VDataProvider;
class VDrawingDevice;
class VTextProvider;

// Painting in an area between its BeginPaint and EndPaint, ended on every
// path (also when a provider throws).
class VStripAreaPainting
{
public:
    VStripAreaPainting(cairo_t* cr, const VArea& area, uint32_t clip);
    ~VStripAreaPainting();
    VStripAreaPainting(const VStripAreaPainting&) = delete;
    VStripAreaPainting& operator=(const VStripAreaPainting&) = delete;

private:
    cairo_t* cr;
    const VArea& area;
};

// Shows a text reading upwards (rotated by -pi/2) from (x, y), between a
// save and a restore.
void ShowTextUpwards(cairo_t* cr, double x, double y, const std::wstring& text);

// The box to the right of a strip that holds its name or headings: from
// (L + W + 8 mm, T + 0.5 mm), 4 mm wide and H - 1 mm high (page units),
// stroked at the width (mm) in the colour in effect.
void StrokeStripNameBox(cairo_t* cr, const VArea& area, const VDrawingDevice& device,
                        double width);

// A strip element with one colour: the extent strips.
class VKVLPColouredElement : public VGraphElement
{
protected:
    VKVLPColouredElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VColour& colour);

    VColour colour;
};

// A strip element with two colours, a line width and its clip mask.
class VKVLPStyledElement : public VGraphElement
{
protected:
    VKVLPStyledElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                       const VColour& colour, const VColour& colour2, double width,
                       uint32_t clip);

    VColour colour;
    // The overstep's fill colour; kept but not painted by the mark strips.
    VColour colour2;
    double width;
    uint32_t clip;
};

// A strip element with its clip mask only: the status strips.
class VKVLPClippedElement : public VGraphElement
{
protected:
    VKVLPClippedElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                        uint32_t clip);

    uint32_t clip;
};

// Km and picket marks standing on the bottom edge with their labels: km
// marks (kinds 0, 1, 3, 4; bold) while 1000 m take more than 1 cm; pickets
// (kind 2 with a non-zero upper half; regular) while 100 m take more than
// 0.5 cm. Labels stand right of the tick, left of it when X is reversed.
class VKVLPCoordinatesElement : public VGraphElement
{
public:
    VKVLPCoordinatesElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                            int32_t kind);
    void Paint(cairo_t* cr) override;

private:
    // Not painted; kept as the page gives it.
    int32_t kind;
};

// Two lines at y0 +- 1.5 mm with wings turned away from the middle, 0.4 mm.
class VKVLPBridgeElement : public VKVLPColouredElement
{
public:
    VKVLPBridgeElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                       const VColour& colour);
    void Paint(cairo_t* cr) override;
};

// Two plain lines at y0 +- 1.5 mm, 0.2 mm: the zones of bridges and tunnels.
class VKVLPBridgeAreaElement : public VKVLPColouredElement
{
public:
    VKVLPBridgeAreaElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                           const VColour& colour);
    void Paint(cairo_t* cr) override;
};

// As the bridge with the wings turned towards the middle, 0.2 mm.
class VKVLPTunnelElement : public VKVLPColouredElement
{
public:
    VKVLPTunnelElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                       const VColour& colour);
    void Paint(cairo_t* cr) override;
};

// Three lines (y0 + 1.5 mm, y0, y0 - 1.5 mm) between bars at both ends
// reaching 2.25 mm either way, 0.2 mm.
class VKVLPCrossingElement : public VKVLPColouredElement
{
public:
    VKVLPCrossingElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VColour& colour);
    void Paint(cairo_t* cr) override;
};

// Two plain lines at y0 +- 1.5 mm, 0.4 mm.
class VKVLPChamferedJointElement : public VKVLPColouredElement
{
public:
    VKVLPChamferedJointElement(std::shared_ptr<VDataProvider> provider,
                               std::shared_ptr<VAxes> axes, const VColour& colour);
    void Paint(cairo_t* cr) override;
};

// A vertical stroke 2 mm either way of y0 with the point (two arms) and the
// branch by the switch kind in the low half of the flags:
//   kind  point   branch
//   1     top     from the bottom, right and down
//   2     bottom  from the top, left and up
//   3     bottom  from the top, right and up
//   4     top     from the bottom, left and down
//   other both    none
// and a diamond round the middle when the upper half is non-zero.
class VKVLPSwitchesElement : public VKVLPStyledElement
{
public:
    VKVLPSwitchesElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VColour& colour, const VColour& colour2, double width,
                         uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A line over each switch's section at y0 with its label centred above it,
// near the strip's top.
class VKVLPSwitchSectionsElement : public VKVLPStyledElement
{
public:
    VKVLPSwitchSectionsElement(std::shared_ptr<VDataProvider> provider,
                               std::shared_ptr<VAxes> axes, const VColour& colour,
                               const VColour& colour2, double width, uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A stem rising from 0.6 mm above y0 to a cross bar 2.6 mm above it, 2 mm
// wide, with a tick at each end of the bar.
class VKVLPInsulatedJointsElement : public VKVLPStyledElement
{
public:
    VKVLPInsulatedJointsElement(std::shared_ptr<VDataProvider> provider,
                                std::shared_ptr<VAxes> axes, const VColour& colour,
                                const VColour& colour2, double width, uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A filled dot of 0.4 mm radius on y0.
class VKVLPRFIDElement : public VKVLPStyledElement
{
public:
    VKVLPRFIDElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                     const VColour& colour, const VColour& colour2, double width, uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A bar over each overstep's extent centred on the Y origin, half as high
// as its degree says (1: 0.2 mm, 2: 0.5 mm, 3: 1 mm, 4: 2.5 mm; others
// none). Flags 0: filled and outlined; other flags: outlined in the fill
// colour only.
class VKVLPOverstepElement : public VKVLPStyledElement
{
public:
    VKVLPOverstepElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VColour& colour, const VColour& fillColour, double width,
                         uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A 0.6 mm tick hanging from the top edge at each item with non-zero flags.
class VKVLPPassportStatusElement : public VKVLPClippedElement
{
public:
    VKVLPPassportStatusElement(std::shared_ptr<VDataProvider> provider,
                               std::shared_ptr<VAxes> axes, uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// Two rails across the strip at y0 +- 0.6 mm (always, in the line settings
// in effect) and between them ticks 0.5 mm apart by kind: 0 two, 1 and 3
// three, 2 one, others none.
class VKVLPSpalaStatusElement : public VKVLPClippedElement
{
public:
    VKVLPSpalaStatusElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                            uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A tick above y0 for kind -1 (the flags as a signed 32-bit value), below it
// for kind 1.
class VKVLPThreadStatusElement : public VKVLPClippedElement
{
public:
    VKVLPThreadStatusElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                             uint32_t clip);
    void Paint(cairo_t* cr) override;
};

// A black flag on the strip's bottom at the middle of each item.
class VKVLPAnpElement : public VGraphElement
{
public:
    VKVLPAnpElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes);
    void Paint(cairo_t* cr) override;
};

// An eight-ray star 2 mm across, 2 mm above the bottom.
class VKVLPPsiElement : public VGraphElement
{
public:
    VKVLPPsiElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes);
    void Paint(cairo_t* cr) override;
};

// A chevron pointing right at the bottom.
class VKVLPTapElement : public VGraphElement
{
public:
    VKVLPTapElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes);
    void Paint(cairo_t* cr) override;
};

// A caret at the bottom.
class VKVLPOtvodWidthElement : public VGraphElement
{
public:
    VKVLPOtvodWidthElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes);
    void Paint(cairo_t* cr) override;
};

// A half-transparent blue line over each segment at its Y.
class VKVLPSubgradeElement : public VGraphElement
{
public:
    VKVLPSubgradeElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes);
    void Paint(cairo_t* cr) override;
};

// A grey line over each long-rail stretch at its Y.
class VKVLPWobElement : public VGraphElement
{
public:
    VKVLPWobElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                    int32_t kind);
    void Paint(cairo_t* cr) override;

private:
    // Not painted; kept as the page gives it.
    int32_t kind;
};

// The strip's name reading upwards in a box to the right of the strip.
class VKVLPAreaNameElement : public VElement
{
public:
    VKVLPAreaNameElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                         const std::wstring& name, double width);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::wstring name;
    std::shared_ptr<VDrawingDevice> device;
    double width;
};

// The provider's first text reading upwards right of the strip, ending
// 1 mm below its top; a text longer than the strip starts 1 mm above its
// bottom instead.
class VKVLPPeregonElement : public VElement
{
public:
    VKVLPPeregonElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                        std::shared_ptr<VTextProvider> texts);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    std::shared_ptr<VTextProvider> texts;
};

// The provider's first two texts reading upwards along the area's right
// edge, each ending 2 mm below the top; nothing with fewer than two.
class VKVLPSummaryElement : public VElement
{
public:
    VKVLPSummaryElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                        std::shared_ptr<VTextProvider> texts);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    std::shared_ptr<VTextProvider> texts;
};
