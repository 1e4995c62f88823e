// The event strip of a km tape page: one column of seven texts per event
// (metre, name, degree, value, length, amount or penalty, restriction),
// reading upwards from 1 mm above the strip's bottom, placed at the event's
// X and pushed along so that neighbouring columns stand at least a font size
// plus 1 mm apart; and its headings in a box to the right of the strip.
#pragma once

#include "grlib/element.h"

#include <memory>

class VArea;
class VAxes;
class VDrawingDevice;
class VRTEventInfoData;

// Columns advance rightwards from the left edge, leftwards from the right
// edge when X is reversed. An event whose column would fall outside the
// strip is neither drawn nor marked, so that it stays for the next page;
// every placed event is marked drawn in the provider. Muted events are drawn
// at alpha 0x50, highlighted ones in bold; service events get a frame and,
// for beginnings and ends, an arrow into their extent.
class VKVLPEventElement : public VElement
{
public:
    // Raises "Null pointer %1%:%2%" when either is null.
    VKVLPEventElement(std::shared_ptr<VRTEventInfoData> provider, std::shared_ptr<VAxes> axes);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VAxes> axes;
    std::shared_ptr<VRTEventInfoData> provider;
};

// The seven headings reading upwards in the box right of the strip. The
// heading of the amount column follows the detection option INSTRUCTION
// ("Кол" for "ЦП-617", else "Балл"): painting raises the option group's
// error when the group was never loaded.
class VKVLPEventAreaName : public VElement
{
public:
    // Raises "Null pointer %1%:%2%" when either is null.
    VKVLPEventAreaName(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                       double width);
    void Paint(cairo_t* cr) override;

private:
    std::shared_ptr<VArea> area;
    std::shared_ptr<VDrawingDevice> device;
    double width;
};
