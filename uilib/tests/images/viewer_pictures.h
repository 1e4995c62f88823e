// Test pictures of the viewer tests: every 8 x 8 cell has its own colour,
// so that rows and columns of a shown picture can be told apart.
#pragma once

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/mstream.h>

#include <string>

namespace viewertest
{
inline wxImage ViewerTestPicture(int w, int h)
{
    wxImage picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.SetRGB(x, y, static_cast<unsigned char>(40 + (x / 8) * 13 % 200),
                           static_cast<unsigned char>(30 + (y / 8) * 17 % 200),
                           static_cast<unsigned char>(90 + ((x + y) / 8) * 7 % 150));
    return picture;
}

inline std::string EncodeViewerPicture(const wxImage& picture, wxBitmapType type)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(picture.SaveFile(out, type));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Mean difference per channel of `rows` rows of a from aRow and of b from
// bRow (0 when they are alike; JPEG's loss stays within a few units).
inline double PictureRowsDistance(const wxImage& a, int aRow, const wxImage& b, int bRow, int rows)
{
    if (a.GetWidth() != b.GetWidth() || aRow + rows > a.GetHeight() || bRow + rows > b.GetHeight())
        return 255;
    return uitest::PictureDistance(a.GetSubImage(wxRect(0, aRow, a.GetWidth(), rows)),
                                   b.GetSubImage(wxRect(0, bRow, b.GetWidth(), rows)));
}
} // namespace viewertest
