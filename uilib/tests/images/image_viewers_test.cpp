/*
 * Checks the image panel (zoom, dragging, ruler) and the single and dual viewer dialogs built on
 * it. The panel's arithmetic is tested first through static functions with tables of numbers, then
 * through mouse events sent to a panel in a real frame, and once against a screen capture. The
 * dialog tests feed encoded pictures through VFakeImageSource, click buttons, and compare the
 * canvas, the list of steps and the dialogs that a VDialogScript recorded. A source's bytes have
 * to be set before the dialog is created if its first picture matters, while nextBytes supplies
 * the picture that a later step brings.
 */
#include "uilib/images/image_viewers.h"

#include "calclib/live/image_source.h"
#include "uilib/tests/gui_kit.h"
#include "uilib/tests/images/viewer_pictures.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wfstream.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using viewertest::EncodeViewerPicture;
using viewertest::PictureRowsDistance;
using viewertest::ViewerTestPicture;

// The panel as the X server holds it after the panel has painted itself
// anew and the capture looks as expected at the point. A black picture
// never looks drawn to CaptureDrawn, which then returned whatever it had
// when its short limit ran out, a window not yet painted if the machine was
// slow enough. The limit here is a watchdog, not a required speed.
wxImage CaptureBlackAfterPaint(wxWindow* panel, wxPoint at)
{
    // Until this leaves 0 no capture is taken, so a window that has not been painted cannot pass
    // for a black picture.
    int painted = 0;
    const auto count = [&](wxPaintEvent& event)
    {
        ++painted;
        // Lets the event go on to the panel's own paint handler; without it the counting handler
        // would swallow the paint.
        event.Skip();
    };
    panel->Bind(wxEVT_PAINT, count);
    panel->Refresh();
    wxImage shot;
    // The outcome of the wait is not passed on. After a timeout the last capture is returned, or
    // an invalid image if no paint came, so callers check IsOk and the pixel themselves.
    uitest::PumpUntil(
        [&]
        {
            // Carries out the pending repaint at once instead of leaving it to a later turn of the
            // event loop.
            panel->Update();
            if (painted == 0)
                return false;
            shot = uitest::Capture(panel);
            return shot.IsOk() &&
                   shot.GetRed(at.x, at.y) + shot.GetGreen(at.x, at.y) + shot.GetBlue(at.x, at.y) == 0;
        });
    // Unbind finds the handler by the functor object, so it needs the same variable that was
    // bound. The handler must go before the captured counter does.
    panel->Unbind(wxEVT_PAINT, count);
    return shot;
}

// An image source over bytes that the test sets; records its steps.
class VFakeImageSource : public VReceivedImageSource
{
public:
    // Without a list of steps nothing is recorded. A list that is given must outlive the source;
    // two sources may share one to show their order.
    VFakeImageSource(std::string name, std::vector<std::string>* steps = nullptr)
        : name(std::move(name)), steps(steps)
    {
    }
    void SetBytes(const std::string& value) { ReplaceImage(value); }

    std::wstring GetName() override { return L"pic_" + std::wstring(name.begin(), name.end()); }
    std::wstring GetCoordText() override { return L"712 км 346 м"; }
    std::wstring GetDppText() override { return L"1000"; }
    std::wstring GetDateText() override { return L"05.03.2024 14:07:00"; }
    std::wstring GetWayText() override { return L"12001-1"; }
    std::wstring GetCaption() override { return L"12001-1 Шаблон [1000]"; }
    // A scale of 0, the default, means that there is none: HasScale is false and GetScale falls
    // back to 1.
    bool HasScale() override { return scale > 0; }
    double GetScale() override { return scale > 0 ? scale : 1.0; }
    bool IsHorizontal() override { return false; }
    void Previous() override { Step("Previous"); }
    void Next() override { Step("Next"); }
    void Accept() override { ++accepted; }
    int64_t GetIndex() override { return -1; }
    void SetIndex(int64_t) override {}

    double scale = 0;
    int accepted = 0;
    bool failSteps = false;
    // The picture that the next step loads; while it is empty, a step leaves the current bytes
    // alone.
    std::string nextBytes;

private:
    void Step(const char* what)
    {
        // The order matters: the call is recorded first, so a failing step still appears in the
        // list, and the throw comes before the replacement, so it leaves the old bytes in place.
        if (steps)
            steps->push_back(name + "." + what);
        if (failSteps)
            throw std::runtime_error("read: the connection was closed");
        if (!nextBytes.empty())
            SetBytes(nextBytes);
    }

    std::string name;
    std::vector<std::string>* steps;
};

// Red pixels of what the panel draws (pure red: the ruler).
int RulerRedPixels(VImagePanel2* panel)
{
    const wxSize size = panel->GetClientSize();
    wxBitmap target(size.x, size.y, 24);
    {
        // The inner scope ends the device context, which releases the bitmap before it is
        // converted to an image.
        wxMemoryDC dc(target);
        panel->Draw(dc);
    }
    const wxImage drawn = target.ConvertToImage();
    // The limits leave room for slightly impure red, while grey, black and white pixels never
    // count.
    int red = 0;
    for (int y = 0; y < drawn.GetHeight(); ++y)
        for (int x = 0; x < drawn.GetWidth(); ++x)
            if (drawn.GetRed(x, y) > 200 && drawn.GetGreen(x, y) < 60 && drawn.GetBlue(x, y) < 60)
                ++red;
    return red;
}

// Hands the event straight to the window's handler, so the result is there on return and the real
// pointer plays no part. No button is marked as held, which makes a motion a plain move and not a
// drag. One wheel notch is 120.
void SendPanelMouse(wxWindow* window, wxEventType type, int x, int y, int rotation = 0)
{
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.m_x = x;
    event.m_y = y;
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    window->GetEventHandler()->ProcessEvent(event);
}

// A shown frame holding one panel of the given client size.
struct VImagePanelFrame
{
    wxFrame* frame;
    VImagePanel2* panel;
    explicit VImagePanelFrame(wxSize size)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "panel");
        panel = new VImagePanel2(frame, wxID_ANY, wxDefaultPosition, size);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Proportion 0 and no expand flag: the panel keeps the size asked for, on which the pixel
        // positions in the tests depend.
        sizer->Add(panel, 0, 0, 0);
        frame->SetSizerAndFit(sizer);
        frame->Show();
        uitest::Pump();
    }
    // Destroying the frame takes the panel with it, since a wxWidgets parent owns its children.
    ~VImagePanelFrame() { frame->Destroy(); }
};

} // namespace

TEST(ImagePanel, WheelAndOffsetTables)
{
    struct Wheel
    {
        // Whole notches are added to the zoom and the result does not fall below 1: 7 + 360 / 120
        // = 10, while 2 - 480 / 120 = -2 becomes 1. Half a notch changes nothing in either
        // direction, so 3 with -60 stays 3.
        int zoom, rotation, result;
    };
    for (const Wheel& c : {Wheel{1, 120, 2}, Wheel{2, -120, 1}, Wheel{2, -480, 1}, Wheel{1, 60, 1},
                           Wheel{3, -60, 3}, Wheel{7, 360, 10}})
        EXPECT_EQ(VImagePanel2::WheelZoom(c.zoom, c.rotation, 120), c.result)
            << c.zoom << " " << c.rotation;

    struct Clamp
    {
        // Offsets are in picture pixels, so the panel's size is divided by the zoom first. For the
        // large picture at zoom 2 the limit is 640 / 2 - 1000 = -680 across and 480 / 2 - 800 =
        // -560 down; for the small one it is 320 - 200 = 120 and 240 - 100 = 140.
        wxPoint offset;
        wxSize panel, picture;
        int zoom;
        wxPoint result;
    };
    const Clamp clamps[] = {
        // Dragged right or down beyond the corner: back to 0.
        {{30, 12}, {640, 480}, {1000, 800}, 1, {0, 0}},
        // Larger than the panel: no further than its right and bottom edges.
        {{-900, -900}, {640, 480}, {1000, 800}, 1, {-360, -320}},
        {{-900, -900}, {640, 480}, {1000, 800}, 2, {-680, -560}},
        {{-100, -50}, {640, 480}, {1000, 800}, 1, {-100, -50}},
        // Smaller than the panel: pushed against its bottom-right corner.
        {{0, 0}, {640, 480}, {200, 100}, 1, {440, 380}},
        {{0, 0}, {640, 480}, {200, 100}, 2, {120, 140}},
    };
    for (const Clamp& c : clamps)
        EXPECT_EQ(VImagePanel2::ClampOffset(c.offset, c.panel, c.picture, c.zoom), c.result)
            << c.offset.x << "," << c.offset.y << " zoom " << c.zoom;
}

TEST(ImagePanel, RulerGeometry)
{
    // Coordinates are relative to the pointer, with y growing downwards, so the axis runs up to
    // -100 * 0.8 = -80 and the bracket reaches 75 * 0.8 = 60 to the left. The checks rely on the
    // order of the lists: the axis is the first line, the bracket's base is the last.
    const VRulerDrawing ruler = VImagePanel2::MakeRuler(0.8, 1);
    // The axis: 100 mm at 0.8 pixels per millimetre.
    EXPECT_EQ(ruler.lines.front().from, wxPoint(0, 0));
    EXPECT_EQ(ruler.lines.front().to, wxPoint(0, -80));
    // The 75 mm bracket: 60 pixels to the left, 20 to 40 below the pointer.
    const auto& base = ruler.lines.back();
    EXPECT_EQ(base.from, wxPoint(-60, 40));
    EXPECT_EQ(base.to, wxPoint(0, 40));
    EXPECT_EQ(ruler.texts.back().text, wxString::FromUTF8("75 мм"));
    EXPECT_EQ(ruler.texts.front().text, "0");
    // Eleven numbers, from 0 at index 0 to 100 at index 10, come before the unit's label.
    EXPECT_EQ(ruler.texts[10].text, "100");
    EXPECT_EQ(ruler.texts[11].text, wxString::FromUTF8("мм"));

    // Tells the finest ticks by their left end, 5 pixels from the axis.
    auto minorTicks = [](const VRulerDrawing& r)
    {
        int n = 0;
        for (const auto& line : r.lines)
            n += line.from.x == -5;
        return n;
    };
    EXPECT_EQ(minorTicks(VImagePanel2::MakeRuler(0.8, 1)), 0);
    EXPECT_EQ(minorTicks(VImagePanel2::MakeRuler(0.8, 2)), 0);
    // From 0 to 100 mm there are 101 marks; without the 11 at the tens and the 10 at the fives, 80
    // remain. They appear at zoom 3 but not at 1 or 2.
    EXPECT_EQ(minorTicks(VImagePanel2::MakeRuler(0.8, 3)), 80);
    // Ticks of 10 and 5 mm at every zoom: 11 and 10.
    int major = 0, middle = 0;
    for (const auto& line : VImagePanel2::MakeRuler(0.8, 2).lines)
    {
        // The length of a tick gives its kind: 30 pixels at the tens, 10 at the fives between
        // them.
        major += line.from.x == -30;
        middle += line.from.x == -10;
    }
    EXPECT_EQ(major, 11);
    EXPECT_EQ(middle, 10);
    // The zoom multiplies the scale: 100 * 0.8 * 2 = 160 pixels.
    EXPECT_EQ(VImagePanel2::MakeRuler(0.8, 2).lines.front().to, wxPoint(0, -160));
}

TEST(ImagePanel, RulerFollowsThePointerAndLeavesWithIt)
{
    VImagePanelFrame f(wxSize(320, 240));
    VImagePanel2* panel = f.panel;
    // Black with the ruler's red nowhere in it.
    wxImage grey(320, 240);
    // Red at 90 is far below the limit of 200 in RulerRedPixels, so what is counted comes from the
    // ruler alone.
    grey.SetRGB(wxRect(0, 0, 320, 240), 90, 90, 90);
    panel->SetImage(grey);
    EXPECT_EQ(RulerRedPixels(panel), 0) << "no ruler before the pointer moved";

    SendPanelMouse(panel, wxEVT_MOTION, 200, 150);
    EXPECT_EQ(panel->GetRulerPosition(), wxPoint(200, 150));
    // More than the 80 pixels of the axis, so other parts of the ruler must be drawn as well.
    EXPECT_GT(RulerRedPixels(panel), 80);
    for (wxPoint edge : {wxPoint(0, 150), wxPoint(200, 0)})
    {
        // A pointer at x = 0 or y = 0 draws no ruler, although the point belongs to the panel.
        SendPanelMouse(panel, wxEVT_MOTION, edge.x, edge.y);
        EXPECT_EQ(RulerRedPixels(panel), 0) << edge.x << "," << edge.y;
    }
    SendPanelMouse(panel, wxEVT_MOTION, 200, 150);
    // The x of 400 lies beyond the 320-pixel panel, as when the pointer has really left. The
    // position goes back to (-1, -1), which stands for no pointer.
    SendPanelMouse(panel, wxEVT_LEAVE_WINDOW, 400, 150);
    EXPECT_EQ(panel->GetRulerPosition(), wxPoint(-1, -1));
    EXPECT_EQ(RulerRedPixels(panel), 0);
    SendPanelMouse(panel, wxEVT_ENTER_WINDOW, 200, 150);
    EXPECT_EQ(RulerRedPixels(panel), 0) << "entering alone draws no ruler";

    // Without the ruler switch nothing follows the pointer.
    panel->SetRulerShown(false);
    SendPanelMouse(panel, wxEVT_MOTION, 200, 150);
    EXPECT_EQ(RulerRedPixels(panel), 0);
}

TEST(ImagePanel, WheelZoomsAndDragMovesThePicture)
{
    VImagePanelFrame f(wxSize(320, 240));
    VImagePanel2* panel = f.panel;
    panel->SetImage(ViewerTestPicture(400, 300));
    // The panel starts at zoom 1, so one notch gives 2, and the half notch after it changes
    // nothing.
    SendPanelMouse(panel, wxEVT_MOUSEWHEEL, 10, 10, 120);
    EXPECT_EQ(panel->GetZoom(), 2);
    SendPanelMouse(panel, wxEVT_MOUSEWHEEL, 10, 10, 60);
    EXPECT_EQ(panel->GetZoom(), 2);
    // Dragged 30 pixels left and up: the offset moves by as much, in
    // zoomed units; then down and right beyond the corner it stops at 0.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    // These events are built by hand because SendPanelMouse cannot mark the left button as held.
    down.m_x = 100;
    down.m_y = 100;
    panel->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent drag(wxEVT_MOTION);
    // The held button is what turns a motion into a drag; the press before it sets the starting
    // point.
    drag.m_leftDown = true;
    drag.m_x = 70;
    drag.m_y = 70;
    panel->GetEventHandler()->ProcessEvent(drag);
    // 70 - 100 = -30, not divided by the zoom of 2. It stays well inside the limit of 320 / 2 -
    // 400 = -240.
    EXPECT_EQ(panel->GetOffset(), wxPoint(-30, -30));
    drag.m_x = 200;
    drag.m_y = 200;
    panel->GetEventHandler()->ProcessEvent(drag);
    EXPECT_EQ(panel->GetOffset(), wxPoint(0, 0));
    // Three notches back from 2 would give -1; the zoom stops at 1.
    SendPanelMouse(panel, wxEVT_MOUSEWHEEL, 10, 10, -360);
    EXPECT_EQ(panel->GetZoom(), 1);
}

TEST(ImagePanel, ScreenAtZoomTwoWithTheRuler)
{
    VImagePanelFrame f(wxSize(320, 240));
    VImagePanel2* panel = f.panel;
    // At zoom 2 this picture is exactly 320 x 240, so it fills the panel and no offset comes into
    // play.
    const wxImage picture = ViewerTestPicture(160, 120);
    panel->SetImage(picture);
    panel->SetZoom(2);
    SendPanelMouse(panel, wxEVT_MOTION, 240, 180);
    panel->Paint();
    const wxImage shot = uitest::CaptureDrawn(panel);
    ASSERT_TRUE(shot.IsOk());
    uitest::KeepPicture(shot, "image_panel_zoom2");

    // Expected: every picture pixel a 2 x 2 square, the ruler's axis 160
    // pixels up from the pointer and the bracket 120 pixels to its left
    // (ticks and labels left out: the comparison is loose).
    wxBitmap expected(picture.Scale(320, 240, wxIMAGE_QUALITY_NEAREST));
    {
        wxMemoryDC dc(expected);
        dc.SetPen(*wxRED_PEN);
        // The axis ends at 180 - 160 = 20 and the bracket begins at 240 - 120 = 120. The bracket's
        // distance below the pointer, 20 to 40 pixels, does not grow with the zoom.
        dc.DrawLine(240, 180, 240, 20);
        dc.DrawLine(240, 200, 240, 220);
        dc.DrawLine(120, 200, 120, 220);
        dc.DrawLine(120, 220, 240, 220);
    }
    ASSERT_EQ(shot.GetSize(), wxSize(320, 240));
    EXPECT_LT(uitest::PictureDistance(shot, expected.ConvertToImage()), 6.0);
    // The picture's top-left cell at 2 x 2 size, exactly.
    EXPECT_EQ(
        PictureRowsDistance(
            shot.GetSubImage(wxRect(0, 0, 100, 16)), 0,
            picture.Scale(320, 240, wxIMAGE_QUALITY_NEAREST).GetSubImage(wxRect(0, 0, 100, 16)), 0,
            16),
        0);
}

TEST(ImageViewDialog, ButtonsFollowNavigationAndConfirmation)
{
    struct Case
    {
        bool navigation, confirmation;
    };
    for (const Case& c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        auto source = std::make_shared<VFakeImageSource>("a");
        source->SetBytes(EncodeViewerPicture(ViewerTestPicture(64, 48), wxBITMAP_TYPE_PNG));
        auto* dialog = new VImageViewDialog(nullptr, source, c.navigation, c.confirmation, L"t");
        // The dialog is never shown here. IsShown gives a child's own flag, whatever the state of
        // its parent, so the buttons can be checked all the same.
        EXPECT_EQ(dialog->FindWindow(VImageViewDialog::ID_PREVIOUS)->IsShown(), c.navigation);
        EXPECT_EQ(dialog->FindWindow(VImageViewDialog::ID_NEXT)->IsShown(), c.navigation);
        EXPECT_EQ(dialog->FindWindow(wxID_OK)->IsShown(), c.confirmation);
        EXPECT_TRUE(dialog->FindWindow(VImageViewDialog::ID_EXPORT)->IsShown());
        EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL)->IsShown());
        EXPECT_EQ(static_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL))->GetLabel(),
                  wxString::FromUTF8("Закрыть"));
        dialog->Destroy();
    }
}

TEST(ImageViewDialog, NoSourceShowsBlackAndOnlyClose)
{
    // Both switches are on, so it is the missing source, and not a hidden button, that must
    // disable the actions.
    auto* dialog = new VImageViewDialog(nullptr, nullptr, true, true, L"Отступление: нет");
    dialog->Show();
    uitest::Pump();
    for (int id : {int(VImageViewDialog::ID_PREVIOUS), int(VImageViewDialog::ID_NEXT),
                   int(VImageViewDialog::ID_EXPORT), int(wxID_OK)})
        EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled()) << id;
    EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL)->IsEnabled());
    EXPECT_EQ(dialog->GetPanel()->GetSize(), wxSize(640, 480));
    const wxImage shot = CaptureBlackAfterPaint(dialog->GetPanel(), wxPoint(320, 240));
    ASSERT_TRUE(shot.IsOk());
    // Checked again because the capture helper also returns when its wait runs out.
    EXPECT_EQ(shot.GetRed(320, 240) + shot.GetGreen(320, 240) + shot.GetBlue(320, 240), 0);
    // Clicking the disabled or empty actions changes nothing and opens nothing.
    uitest::VDialogScript none;
    // The result of the click is not asserted, as the button is disabled; what counts is that no
    // dialog opens.
    uitest::Click(dialog, VImageViewDialog::ID_NEXT);
    uitest::Click(dialog, VImageViewDialog::ID_EXPORT);
    EXPECT_TRUE(none.shown.empty());
    dialog->Destroy();
}

TEST(ImageViewDialog, CanvasCarriesTheCaptionsAboveTheWholePicture)
{
    struct Case
    {
        wxBitmapType type;
        // PNG is lossless and must match exactly; JPEG changes the pixels a little, hence the
        // allowance.
        double tolerance;
    };
    for (const Case& c : {Case{wxBITMAP_TYPE_PNG, 0}, Case{wxBITMAP_TYPE_JPEG, 6}})
    {
        const wxImage picture = ViewerTestPicture(200, 150);
        auto source = std::make_shared<VFakeImageSource>("ppr");
        source->SetBytes(EncodeViewerPicture(picture, c.type));
        auto* dialog = new VImageViewDialog(nullptr, source, false, false, L"t");
        const wxImage canvas = dialog->GetPanel()->GetImage();
        ASSERT_TRUE(canvas.IsOk());
        EXPECT_EQ(canvas.GetSize(), wxSize(200, 205));
        EXPECT_EQ(dialog->GetPanel()->GetSize(), wxSize(200, 205));
        // The lowest rows too: the picture is whole below the band.
        EXPECT_LE(PictureRowsDistance(canvas, 55, picture, 0, 150), c.tolerance) << c.type;
        // Canvas row 195 is picture row 140 under the band (55 + 140), so these are the last ten
        // rows, the first to go missing if the canvas were too short.
        EXPECT_LE(PictureRowsDistance(canvas, 195, picture, 140, 10), c.tolerance) << c.type;
        // Black text in the white band on both lines, from x = 30.
        int dark[2] = {0, 0};
        // The lines are 25 pixels apart: the first is looked for in rows 5 to 24, the second in
        // rows 30 to 49.
        for (int line = 0; line < 2; ++line)
            for (int y = 5 + 25 * line; y < 25 + 25 * line; ++y)
                for (int x = 0; x < 200; ++x)
                    if (canvas.GetRed(x, y) < 100)
                    {
                        ++dark[line];
                        EXPECT_GE(x, 30);
                    }
        EXPECT_GT(dark[0], 20);
        EXPECT_GT(dark[1], 20);
        EXPECT_EQ(canvas.GetRed(5, 2), 255);
        if (c.type == wxBITMAP_TYPE_PNG)
        {
            dialog->Show();
            uitest::KeepPicture(uitest::CaptureDrawn(dialog), "image_view_dialog");
        }
        dialog->Destroy();
    }

    // A translucent picture lies over the white canvas: clear pixels white,
    // half-clear ones halfway, opaque ones as they are.
    wxImage translucent(3, 1);
    translucent.SetRGB(wxRect(0, 0, 3, 1), 0, 0, 0);
    // Without arguments this adds the alpha channel, which has to exist before single pixels can
    // be given a value.
    translucent.SetAlpha();
    const unsigned char alphas[] = {0, 128, 255};
    for (int x = 0; x < 3; ++x)
        translucent.SetAlpha(x, 0, alphas[x]);
    // The band is 5 pixels plus 25 for each caption line. With no lines the canvas is 1 + 5 = 6
    // high and the picture is its row 5.
    const wxImage canvas = MakeCaptionedCanvas(translucent, {});
    ASSERT_EQ(canvas.GetSize(), wxSize(3, 6));
    EXPECT_EQ(canvas.GetRed(0, 5), 255);
    // Black at alpha 128 over white leaves 255 - 128 = 127.
    EXPECT_NEAR(canvas.GetRed(1, 5), 127, 1);
    EXPECT_EQ(canvas.GetRed(2, 5), 0);
}

TEST(ImageViewDialog, ExportProposesTheNameAndWritesThePicture)
{
    const wxImage picture = ViewerTestPicture(120, 90);
    auto source = std::make_shared<VFakeImageSource>("zazor");
    source->SetBytes(EncodeViewerPicture(picture, wxBITMAP_TYPE_JPEG));
    auto* dialog = new VImageViewDialog(nullptr, source, false, true, L"t");
    // The extension is .png although the source holds a JPEG, because the export writes the
    // composed canvas and not the received bytes.
    EXPECT_EQ(dialog->GetExportFileName(), "pic_zazor.png");
    {
        uitest::VDialogScript script({wxID_CANCEL});
        ASSERT_TRUE(uitest::Click(dialog, VImageViewDialog::ID_EXPORT));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Сохранить файл");
        EXPECT_EQ(script.shown[0].fileName, L"pic_zazor.png");
    }
    TempFolder dir;
    const wxString path = dir.File("out.png");
    ASSERT_TRUE(dialog->SavePicture(path));
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(saved.GetSize(), wxSize(120, 145));
    // The file must equal the canvas exactly, while the comparison with the original picture
    // allows for the JPEG encoding of the source.
    EXPECT_EQ(PictureRowsDistance(saved, 0, dialog->GetPanel()->GetImage(), 0, 145), 0);
    EXPECT_LE(PictureRowsDistance(saved, 55, picture, 0, 90), 6);
    // A path in a folder that does not exist is reported by the return value.
    EXPECT_FALSE(dialog->SavePicture(dir.File("no/such/folder/out.png")));

    // Ok tells the source and ends the dialog with OK.
    dialog->Show();
    ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
    EXPECT_EQ(source->accepted, 1);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();
}

TEST(ImageViewDialog, BadPicturesShowBlackWithoutAnErrorBox)
{
    // Stays in place for the whole test, so an error box at any step below would be recorded.
    uitest::VDialogScript none;
    auto source = std::make_shared<VFakeImageSource>("bad");
    // Begins like a PNG file, but the rest of the signature is wrong, so decoding fails.
    source->SetBytes("\x89PNG but not a picture at all");
    auto* dialog = new VImageViewDialog(nullptr, source, true, false, L"t");
    dialog->Show();
    uitest::Pump();
    EXPECT_FALSE(dialog->GetPanel()->GetImage().IsOk());
    const wxImage shot = CaptureBlackAfterPaint(dialog->GetPanel(), wxPoint(10, 10));
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(shot.GetRed(10, 10) + shot.GetGreen(10, 10) + shot.GetBlue(10, 10), 0);

    // A step to a good picture shows it; a step to an empty answer keeps it.
    source->nextBytes = EncodeViewerPicture(ViewerTestPicture(100, 80), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(uitest::Click(dialog, VImageViewDialog::ID_NEXT));
    EXPECT_EQ(dialog->GetPanel()->GetImage().GetSize(), wxSize(100, 135));
    // Cleared first, otherwise the step would load the good picture again and the empty answer
    // would never be seen.
    source->nextBytes.clear();
    source->SetBytes("");
    ASSERT_TRUE(uitest::Click(dialog, VImageViewDialog::ID_PREVIOUS));
    EXPECT_EQ(dialog->GetPanel()->GetImage().GetSize(), wxSize(100, 135));
    EXPECT_TRUE(none.shown.empty());
    dialog->Destroy();
}

TEST(DualImageViewDialog, CaptionsStepsAndMissingSides)
{
    std::vector<std::string> steps;
    auto left = std::make_shared<VFakeImageSource>("left", &steps);
    left->SetBytes(EncodeViewerPicture(ViewerTestPicture(160, 120), wxBITMAP_TYPE_PNG));
    // The right source keeps the default scale of 0, so the two panels must differ: one ruler at
    // 1.5, the other switched off.
    left->scale = 1.5;
    auto right = std::make_shared<VFakeImageSource>("right", &steps);
    const std::vector<std::wstring> lines = {L"Зазор: 12 мм", L"Левая нить. 1"};
    // The caption lines are given per side: two on the left, none on the right, which leads to
    // different bands.
    auto* dialog = new VDualImageViewDialog(nullptr, left, right, lines, {}, L"Зазор: 12 мм");
    EXPECT_EQ(dialog->GetCaptionField(-1)->GetValue(),
              wxString::FromUTF8("Левая сторона :: ДПП 1000"));
    EXPECT_EQ(dialog->GetCaptionField(1)->GetValue(),
              wxString::FromUTF8("Правая сторона :: ДПП 1000"));
    EXPECT_FALSE(dialog->GetCaptionField(-1)->IsEditable());
    // Two lines: a band of 55 pixels above the whole picture.
    EXPECT_EQ(dialog->GetPanel(-1)->GetImage().GetSize(), wxSize(160, 175));
    // The column is as wide as the other side's 640-pixel panel; the height
    // is the canvas's.
    EXPECT_EQ(dialog->GetPanel(-1)->GetSize().y, 175);
    // The right source has no picture: 640 x 480.
    EXPECT_EQ(dialog->GetPanel(1)->GetSize(), wxSize(640, 480));
    // Each ruler measures with its own source's scale.
    EXPECT_EQ(dialog->GetPanel(-1)->GetRulerScale(), 1.5);
    EXPECT_FALSE(dialog->GetPanel(1)->IsRulerShown());

    // The right side has had no picture until now, so this step also checks that a side can gain
    // one while the dialog is open.
    right->nextBytes = EncodeViewerPicture(ViewerTestPicture(80, 60), wxBITMAP_TYPE_JPEG);
    ASSERT_TRUE(uitest::Click(dialog, VDualImageViewDialog::ID_NEXT));
    ASSERT_TRUE(uitest::Click(dialog, VDualImageViewDialog::ID_PREVIOUS));
    // Within each click the left source steps before the right one.
    EXPECT_EQ(steps, (std::vector<std::string>{"left.Next", "right.Next", "left.Previous",
                                               "right.Previous"}));
    // No lines on the right: a band of 5 pixels.
    EXPECT_EQ(dialog->GetPanel(1)->GetImage().GetSize(), wxSize(80, 65));
    dialog->Show();
    uitest::KeepPicture(uitest::CaptureDrawn(dialog), "dual_image_view_dialog");
    EXPECT_EQ(dialog->GetExportFileName(1), "pic_right.png");
    TempFolder dir;
    ASSERT_TRUE(dialog->SavePicture(1, dir.File("right.png")));
    EXPECT_EQ(wxImage(dir.File("right.png")).GetSize(), wxSize(80, 65));
    dialog->Destroy();

    // A missing side: its caption says so, it keeps 640 x 480, its export
    // does nothing, and the other side steps alone.
    steps.clear();
    // The left source is used again with its bytes and scale; the list was cleared so that it
    // holds the steps of this dialog alone.
    dialog = new VDualImageViewDialog(nullptr, left, nullptr, lines, lines, L"t");
    EXPECT_EQ(dialog->GetCaptionField(1)->GetValue(),
              wxString::FromUTF8("Правая сторона :: Изображение отсутствует"));
    EXPECT_EQ(dialog->GetPanel(1)->GetSize(), wxSize(640, 480));
    {
        uitest::VDialogScript none;
        // The button can still be clicked with no source behind it, but no file dialog may open.
        ASSERT_TRUE(uitest::Click(dialog, VDualImageViewDialog::ID_EXPORT_RIGHT));
        ASSERT_TRUE(uitest::Click(dialog, VDualImageViewDialog::ID_NEXT));
        EXPECT_TRUE(none.shown.empty());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"left.Next"}));
    dialog->Destroy();
}

TEST(DualImageViewDialog, AFailedStepIsShownAndTheOtherSideStillMoves)
{
    std::vector<std::string> steps;
    auto left = std::make_shared<VFakeImageSource>("left", &steps);
    auto right = std::make_shared<VFakeImageSource>("right", &steps);
    left->SetBytes(EncodeViewerPicture(ViewerTestPicture(40, 30), wxBITMAP_TYPE_PNG));
    // The picture is already set, so the dialog starts normally and the failure comes with the
    // first step.
    left->failSteps = true;
    auto* dialog = new VDualImageViewDialog(nullptr, left, right, {}, {}, L"t");
    // The scripted OK closes the error box, which would otherwise wait for an answer.
    uitest::VDialogScript script({wxID_OK});
    ASSERT_TRUE(uitest::Click(dialog, VDualImageViewDialog::ID_NEXT));
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].caption, L"Ошибка");
    // Searched for as a part, so the message may carry other text around the exception's own.
    EXPECT_NE(script.shown[0].message.find(L"read: the connection was closed"), std::wstring::npos);
    // The right step is recorded although the left one threw, so the error of one side must be
    // caught before the other side is moved.
    EXPECT_EQ(steps, (std::vector<std::string>{"left.Next", "right.Next"}));
    // The failed side keeps its earlier picture: 30 rows plus the band of 5.
    EXPECT_EQ(dialog->GetPanel(-1)->GetImage().GetSize(), wxSize(40, 35));
    dialog->Destroy();
}
