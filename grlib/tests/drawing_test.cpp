#include "grlib/drawing.h"
#include "grlib/output.h"
#include "grlib/tests/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace
{
struct SurfaceAndContext
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
    cairo_t* cr = cairo_create(surface);
    ~SurfaceAndContext()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Answers true or false and counts; may stop propagation.
class CountingHandler : public VEventHandler
{
public:
    CountingHandler(bool answer, bool stop, std::vector<int>* log, int id)
        : answer(answer), stop(stop), log(log), id(id)
    {
    }
    bool HandleEvent(const VEvent& event) override
    {
        log->push_back(id);
        if (stop)
            const_cast<VDrawingEvent&>(static_cast<const VDrawingEvent&>(event)).StopPropagation();
        return answer;
    }

private:
    bool answer, stop;
    std::vector<int>* log;
    int id;
};
} // namespace

// The edge cases of the model in one place.
TEST(Drawing, ModelEdgeCases)
{
    // Keys 0, 5, 0: the 5 first, then the second 0, then the first 0.
    {
        std::vector<std::string> log;
        VLayer layer(L"L");
        layer.AddElement(std::make_shared<VLoggingElement>("a0", 0, &log));
        layer.AddElement(std::make_shared<VLoggingElement>("b5", 5, &log));
        layer.AddElement(std::make_shared<VLoggingElement>("c0", 0, &log));
        SurfaceAndContext sc;
        layer.Paint(sc.cr);
        EXPECT_THAT(log, ElementsAre("b5", "c0", "a0"));
        // A repeated paint keeps the order (the sort is stable).
        log.clear();
        layer.Paint(sc.cr);
        EXPECT_THAT(log, ElementsAre("b5", "c0", "a0"));
        // Invisible: nothing.
        log.clear();
        layer.SetVisible(false);
        layer.Paint(sc.cr);
        EXPECT_TRUE(log.empty());
    }
    // AddLayer twice keeps one; a missing layer throws.
    {
        VDrawing drawing;
        drawing.AddLayer(L"Graphs");
        drawing.AddLayer(L"Graphs");
        drawing.AddLayer(L"Graphs ");
        EXPECT_EQ(drawing.GetLayerCount(), 2u);
        EXPECT_EQ(drawing.GetLayer(L"Graphs")->GetName(), L"Graphs");
        try
        {
            drawing.GetLayer(L"graphs");
            ADD_FAILURE() << "no throw";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT(e.what(), MatchesRegex("Слой не найден drawing\\.cpp:[0-9]+"));
        }
    }
    // Save type 4 writes nothing and raises nothing.
    {
        VTempFolder folder;
        VDrawing drawing;
        drawing.SetSize(10, 10);
        EXPECT_NO_THROW(drawing.Save(folder.File("x"), 4));
        EXPECT_FALSE(std::filesystem::exists(folder.File("x")));
    }
    // A pointer event exactly on the left edge: inactive; every event: true.
    {
        VArea area;
        area.SetPosition(10, 20);
        area.SetSize(100, 50);
        EXPECT_FALSE(area.Get());
        EXPECT_TRUE(area.HandleEvent(VDrawingEvent(7, 11, 21)));
        EXPECT_TRUE(area.Get());
        EXPECT_TRUE(area.HandleEvent(VDrawingEvent(7, 10, 40)));
        EXPECT_FALSE(area.Get());
        area.HandleEvent(VDrawingEvent(7, 109.5, 69.5));
        EXPECT_TRUE(area.Get());
        EXPECT_TRUE(area.HandleEvent(VDrawingEvent(3, 0, 0)));
        EXPECT_TRUE(area.Get()); // other kinds leave the flag
    }
    // A sizer 0/100 on a 1000-unit page without side margins.
    {
        auto area = std::make_shared<VArea>();
        auto device = std::make_shared<VDrawingDevice>();
        VAreaSizer(area, 0, 0, 100, 100).Apply(0, 0, 0, 0, 1000, 500, device);
        EXPECT_EQ(area->GetX(), 0);
        EXPECT_EQ(area->GetWidth(), 1000);
        EXPECT_EQ(area->GetY(), 0);
        EXPECT_EQ(area->GetHeight(), 500);
    }
    // SetResolution (300, 300).
    {
        VDrawing drawing;
        drawing.SetResolution(300, 300);
        EXPECT_EQ(drawing.GetDevice()->GetUnitsPerCmX(), 118.11023622047244);
        EXPECT_EQ(drawing.GetDevice()->GetUnitsPerCmY(), 118.11023622047244);
        EXPECT_EQ(drawing.GetDevice()->CmToDrawingX(2.0), 2.0 * 118.11023622047244);
    }
    // An empty layer paints nothing and raises nothing.
    {
        VLayer layer(L"E");
        SurfaceAndContext sc;
        EXPECT_NO_THROW(layer.Paint(sc.cr));
    }
}

TEST(Drawing, AreaSizerOnTapePage)
{
    // A strip at the bottom quarter of an A4 landscape page at 300 dpi with
    // the tape margins (0.4 top, 1.0 left, 0.1 bottom, 1.5 right).
    VDrawing page;
    page.SetResolution(300, 300);
    const double u = 300 / 2.54;
    auto area = std::make_shared<VArea>();
    VAreaSizer(area, 0, 74, 100, 26).Apply(0.4, 1.0, 0.1, 1.5, 29.7 * u, 21 * u, page.GetDevice());
    const double usableH = 21 - 0.5, usableW = 29.7 - 2.5;
    const double y = (usableH * 0.74 + 0.4) * u, x = 1.0 * u;
    EXPECT_EQ(area->GetY(), std::floor(y));
    EXPECT_EQ(area->GetX(), std::floor(x));
    EXPECT_EQ(area->GetHeight(), std::floor(usableH * 0.26 * u + std::fmod(y, 1.0)));
    EXPECT_EQ(area->GetWidth(), std::floor(usableW * u + std::fmod(x, 1.0)));
}

TEST(Drawing, SetDeviceCopiesResolution)
{
    VDrawing drawing;
    auto other = std::make_shared<VDrawingDevice>(10.0, 20.0);
    drawing.SetDevice(other);
    EXPECT_NE(drawing.GetDevice(), other);
    EXPECT_EQ(drawing.GetDevice()->GetUnitsPerCmY(), 20.0);
    other->SetUnitsPerCm(1, 1);
    EXPECT_EQ(drawing.GetDevice()->GetUnitsPerCmX(), 10.0);
}

TEST(Drawing, EventDispatch)
{
    VDrawing drawing;
    std::vector<int> log;
    // No handler of the kind: the flag as it is (true at construction).
    EXPECT_TRUE(drawing.HandleEvent(VDrawingEvent(7)));
    VRawData data;
    drawing.SetSize(2, 2);
    drawing.RenderImage(data);
    EXPECT_FALSE(drawing.IsChanged());
    EXPECT_FALSE(drawing.HandleEvent(VDrawingEvent(7)));

    drawing.AddEventHandler(7, std::make_shared<CountingHandler>(false, false, &log, 1));
    drawing.AddEventHandler(9, std::make_shared<CountingHandler>(true, false, &log, 9));
    drawing.AddEventHandler(7, std::make_shared<CountingHandler>(true, true, &log, 2));
    drawing.AddEventHandler(7, std::make_shared<CountingHandler>(true, false, &log, 3));
    VDrawingEvent moved(7);
    EXPECT_TRUE(drawing.HandleEvent(moved));
    // Registration order; the second stops propagation.
    EXPECT_THAT(log, ElementsAre(1, 2));
    EXPECT_TRUE(drawing.IsChanged());
}

TEST(Drawing, LayerEvents)
{
    std::vector<std::string> log;
    VLayer layer(L"L");
    layer.AddElement(std::make_shared<VLoggingElement>("a", 0, &log, true));
    layer.AddElement(std::make_shared<VLoggingElement>("b", 0, &log, false));
    // Every element is asked even after one answered true.
    EXPECT_TRUE(layer.HandleEvent(VDrawingEvent(1)));
    EXPECT_THAT(log, ElementsAre("event a", "event b"));
    log.clear();
    layer.Set(false);
    EXPECT_FALSE(layer.HandleEvent(VDrawingEvent(1)));
    EXPECT_TRUE(log.empty());
}

TEST(Drawing, NullArgumentsLeaveTheModelUnchanged)
{
    VLayer layer(L"L");
    EXPECT_THAT([&] { layer.AddElement(nullptr); },
                testing::ThrowsMessage<std::runtime_error>(MatchesRegex("Null pointer drawing\\.cpp:[0-9]+")));
    EXPECT_EQ(layer.GetElementCount(), 0u);

    auto area = std::make_shared<VArea>();
    area->SetPosition(3, 4);
    EXPECT_THAT([&] { VAreaSizer(area, 0, 0, 50, 50).Apply(0, 0, 0, 0, 100, 100, nullptr); },
                testing::ThrowsMessage<std::runtime_error>(MatchesRegex("Null pointer drawing\\.cpp:[0-9]+")));
    EXPECT_EQ(area->GetX(), 3);

    VDrawing drawing;
    EXPECT_THROW(drawing.SetDevice(nullptr), std::runtime_error);
    EXPECT_EQ(drawing.GetDevice()->GetUnitsPerCmX(), VDrawingDevice::DEFAULT_UNITS_PER_CM);
}

TEST(Drawing, ItemsOutOfRange)
{
    VDrawing drawing;
    EXPECT_EQ(drawing.GetItemCount(), 0u);
    EXPECT_THROW(drawing.GetItem(0), std::out_of_range);
    EXPECT_THROW(drawing.GetOtherItem(3), std::out_of_range);
    EXPECT_EQ(drawing.GetPageCount(), 1u);
}

// A cairo error after an element abandons the page with cairo's text; the
// drawing paints again afterwards on a fresh context.
TEST(Drawing, CairoErrorOfAnElement)
{
    VDrawing drawing;
    drawing.SetSize(20, 20);
    drawing.AddLayer(L"A");
    auto area = std::make_shared<VArea>();
    area->SetSize(20, 20);
    auto broken = std::make_shared<VBrokenElement>();
    drawing.GetLayer(L"A")->AddElement(std::make_shared<VFillElement>(area, 0xFF0000FF));
    drawing.GetLayer(L"A")->AddElement(broken);
    VRawData data;
    try
    {
        drawing.RenderImage(data);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), MatchesRegex(std::string(cairo_status_to_string(CAIRO_STATUS_INVALID_DASH)) +
                                           " drawing\\.cpp:[0-9]+"));
    }
    EXPECT_FALSE(data.HasData());
    EXPECT_TRUE(drawing.IsChanged());

    // Without the broken element (a new layer list is not possible; hide it).
    broken->Set(false);
    drawing.AddLayer(L"B");
    drawing.GetLayer(L"A")->SetVisible(false);
    drawing.GetLayer(L"B")->AddElement(std::make_shared<VFillElement>(area, 0x00FF00FF));
    ASSERT_NO_THROW(drawing.RenderImage(data));
    EXPECT_EQ(data.GetData()[1], 0xFF);
}

TEST(Drawing, BeginPaintClipsTheAskedSides)
{
    // A 100 x 100 image, area at (20, 30) of 40 x 20; each mask fills the
    // whole image from inside the area and we look where the paint landed.
    struct Case
    {
        uint32_t sides;
        bool left, right, top, bottom; // painted beyond that side
    };
    const Case cases[] = {{0, true, true, true, true},    {15, false, false, false, false},
                          {12, false, false, true, true}, {1, true, true, false, true},
                          {2, true, true, true, false},   {4, false, true, true, true},
                          {8, true, false, true, true}};
    for (const Case& c : cases)
    {
        SurfaceAndContext sc;
        VArea area;
        area.SetPosition(20, 30);
        area.SetSize(40, 20);
        area.BeginPaint(sc.cr, c.sides);
        cairo_set_source_rgb(sc.cr, 1, 1, 1);
        cairo_rectangle(sc.cr, -20, -30, 100, 100); // the image, area-local
        cairo_fill(sc.cr);
        area.EndPaint(sc.cr);
        ASSERT_EQ(cairo_status(sc.cr), CAIRO_STATUS_SUCCESS);
        const auto painted = [&](int x, int y) { return PixelAt(sc.surface, x, y) == 0xFFFFFF; };
        EXPECT_TRUE(painted(40, 40)) << c.sides;
        EXPECT_EQ(painted(10, 40), c.left) << c.sides;
        EXPECT_EQ(painted(70, 40), c.right) << c.sides;
        EXPECT_EQ(painted(40, 20), c.top) << c.sides;
        EXPECT_EQ(painted(40, 60), c.bottom) << c.sides;
        // The state is restored: the origin is back.
        double x = 5, y = 5;
        cairo_user_to_device(sc.cr, &x, &y);
        EXPECT_EQ(x, 5);
    }
}
