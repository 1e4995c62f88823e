/*
 * Puts two panels side by side in one frame, one given a picture and one left without, and checks
 * what each draws: the picture pixel for pixel from the top left corner, and black where no
 * picture was set.
 */
#include "uilib/images/plain_image_panel.h"

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

TEST(PlainImagePanel, DrawsThePictureUnscaledAtTheCornerElseBlack)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"panel", wxPoint(0, 0), wxSize(300, 200));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* withPicture = new VImagePanel(frame);
    auto* empty = new VImagePanel(frame);
    sizer->Add(withPicture, 1, wxEXPAND);
    sizer->Add(empty, 1, wxEXPAND);
    frame->SetSizer(sizer);
    wxImage picture(40, 30);
    // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so neither channel wraps in its
    // unsigned char, and a shift by one pixel changes a colour.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.SetRGB(x, y, static_cast<unsigned char>(x * 6), 200, static_cast<unsigned char>(y * 8));
    withPicture->SetImage(picture);
    frame->Show();
    frame->Layout();

    const wxImage shot = uitest::CaptureDrawn(withPicture);
    ASSERT_TRUE(shot.IsOk());
    // Unscaled: pixel (x, y) of the panel is pixel (x, y) of the picture.
    EXPECT_LE(uitest::PictureDistance(shot.GetSubImage(wxRect(0, 0, 40, 30)), picture), 2);
    const wxImage black = uitest::CaptureDrawn(empty);
    ASSERT_TRUE(black.IsOk());
    const wxRect middle(black.GetWidth() / 2, black.GetHeight() / 2, 1, 1);
    EXPECT_EQ(black.GetRed(middle.x, middle.y), 0);
    EXPECT_EQ(black.GetGreen(middle.x, middle.y), 0);
    EXPECT_EQ(black.GetBlue(middle.x, middle.y), 0);
    frame->Destroy();
    uitest::Pump();
}
