// A parameter drawing set up as a host does: 100 device units per cm, one
// graph area across the page (1000 units = 10 cm; X scale 100 m/cm, so a
// page shows 1000 m), a footer with the page number, the layers "Graphs",
// "Dynamic" (a marker text) and "PageNumbers", and a data set whose frames
// run from 1000 to 5000 m.
#pragma once

#include "calclib/dataset/data_set.h"
#include "grlib/axes.h"
#include "grlib/page_elements.h"
#include "grlib/parameter_drawing.h"
#include "grlib/text_providers.h"

#include <memory>
#include <string>
#include <vector>

inline const wchar_t* const DRAWING_DYNAMIC_MARK = L"Указатель";

inline std::shared_ptr<VDataSet> DrawingDataSet(double first, double last, size_t frames = 41)
{
    auto ds = std::make_shared<VDataSet>();
    ds->absCoord.Create(frames, 1, 0.0);
    auto& coords = ds->absCoord.GetValues();
    for (size_t i = 0; i < frames; ++i)
        coords[i] = first + (last - first) * double(i) / double(frames - 1);
    return ds;
}

// layers: which of "Dynamic" and "PageNumbers" to add.
inline void DrawingBuild(VParameterDrawing& d, bool dynamic = true, bool numbers = true)
{
    d.description.left_margin = 0;
    d.description.top_margin = 0;
    d.description.bottom_margin = 10;
    d.SetResolution(254, 254);
    auto area = std::make_shared<VArea>();
    d.sizers.push_back(std::make_shared<VAreaSizer>(area, 0, 0, 100, 100));
    d.footer_area = std::make_shared<VArea>();
    auto axes = std::make_shared<VAxes>(area, d.GetDevice());
    axes->SetScaleX(100);
    d.axes.push_back(axes);
    d.SetSize(1000, 500);
    d.AddLayer(L"Graphs");
    d.GetLayer(L"Graphs")->AddElement(
        std::make_shared<VAreaFrameElement>(area, d.GetDevice(), 0.2, 15));
    if (dynamic)
    {
        d.AddLayer(L"Dynamic");
        auto mark = std::make_shared<VUserTextProvider>();
        mark->AddText(DRAWING_DYNAMIC_MARK);
        d.GetLayer(L"Dynamic")->AddElement(std::make_shared<VTextElement>(area, d.GetDevice(), mark));
    }
    if (numbers)
    {
        d.AddLayer(L"PageNumbers");
        d.GetLayer(L"PageNumbers")
            ->AddElement(std::make_shared<VPageNumberElement>(d.footer_area, d.GetDevice(),
                                                              d.page_number));
    }
    d.data_sets.push_back(DrawingDataSet(1000, 5000));
}
