/*
 * Drives the two-sided viewer of a ride's frames through its buttons and checks the canvases it
 * composes, the file names it proposes and the frames it jumps to. VViewerRide writes a ride file,
 * opens it as a data set and makes one fake source per side; both sources append to one log, which
 * therefore gives the order of calls across the sides. A test first changes a source or scripts
 * the answer to a dialog, then clicks, then compares the log, the indices and the panel images.
 * The log has to be cleared before a step whose calls are compared exactly.
 */
#include "uilib/images/data_set_image_viewer.h"

#include "calclib/live/image_source.h"
#include "uilib/dialogs/way_coordinate_dialog.h"
#include "uilib/tests/dialogs/ride_file.h"
#include "uilib/tests/gui_kit.h"
#include "uilib/tests/images/viewer_pictures.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/spinctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A source bound to the frames of a ride: every frame shows the same test
// picture, except the frames listed as missing; records what the viewer
// asks it to do, into a log shared by both sides.
class VFrameBoundFakeSource : public VImageSource
{
public:
    // The log is kept by reference and must outlive the source. VViewerRide declares its log
    // before the two source pointers, so it is destroyed after them.
    VFrameBoundFakeSource(std::string name, std::vector<std::string>& log, int64_t frames,
                          const wxImage& picture)
        : bytes(viewertest::EncodeViewerPicture(picture, wxBITMAP_TYPE_PNG)),
          name(std::move(name)), log(log), frames(frames)
    {
    }

    // A size of 0 is how a frame without a picture is reported, whether the index is outside the
    // ride or listed as missing.
    uint64_t GetSize() override { return HasPicture() ? bytes.size() : 0; }
    void Read(char* buffer, uint64_t n) override
    {
        // Copies no more than the picture holds: a longer request leaves the rest of the buffer
        // untouched, and a frame without a picture copies nothing.
        std::memcpy(buffer, bytes.data(), std::min<uint64_t>(n, GetSize()));
    }
    std::istream& GetStream() override { return stream; }
    std::wstring GetName() override { return L"ride_" + std::wstring(name.begin(), name.end()); }
    std::wstring GetCoordText() override { return L""; }
    std::wstring GetDppText() override { return L""; }
    std::wstring GetDateText() override { return L"05.03.2024 14:07:00"; }
    std::wstring GetWayText() override { return L""; }
    std::wstring GetCaption() override { return L"Кадр " + std::to_wstring(index); }
    bool HasScale() override { return false; }
    double GetScale() override { return 1; }
    bool IsHorizontal() override { return false; }
    void Previous() override
    {
        // Logged before the index is limited, so a step at the first frame is recorded even though
        // it moves nothing.
        log.push_back(name + ".Previous");
        index = std::max<int64_t>(0, index - 1);
    }
    void Next() override
    {
        log.push_back(name + ".Next");
        index = std::min(frames - 1, index + 1);
    }
    void Accept() override {}
    int64_t GetIndex() override { return index; }
    void SetIndex(int64_t value) override
    {
        log.push_back(name + ".SetIndex(" + std::to_string(value) + ")");
        // Stored without limiting, unlike the steps. The frame numbers expected by the jump test
        // must therefore already be clamped by the caller.
        index = value;
    }

    int64_t index = 0;
    std::set<int64_t> missing;
    // Public so that a test can swap the picture under a running dialog; the new bytes count from
    // the next read.
    std::string bytes;

private:
    bool HasPicture() const { return index >= 0 && index < frames && !missing.contains(index); }

    std::string name;
    std::vector<std::string>& log;
    int64_t frames;
    std::stringstream stream;
};

// A ride from 250100 m to 253400 m, one frame every 100 m (34 frames),
// without a-priori information: km k covers k * 1000 m to k * 1000 + 1000 m.
struct VViewerRide
{
    TempFolder dir;
    std::shared_ptr<VDataSet> dataSet = std::make_shared<VDataSet>();
    std::vector<std::string> log;
    std::shared_ptr<VFrameBoundFakeSource> left, right;

    VViewerRide()
    {
        dlgtest::DefaultProgramOptions();
        // Both ends are included: (253400 - 250100) / 100 + 1 = 34 frames, with indices 0 to 33.
        dlgtest::WriteRideFile(dir.WFile("ride.o5f"), dlgtest::AbsCoords(250100, 253400, 100));
        dataSet->OpenFile(VFileName(dir.WFile("ride.o5f")), 1);
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(dataSet->GetFrameCount(), 34u);
        // The two sides get pictures of different sizes, so a mix-up of left and right shows in
        // the size checks.
        left = std::make_shared<VFrameBoundFakeSource>("left", log, 34,
                                                       viewertest::ViewerTestPicture(200, 150));
        right = std::make_shared<VFrameBoundFakeSource>("right", log, 34,
                                                        viewertest::ViewerTestPicture(120, 90));
    }
    VDataSetImageViewDialog* Open()
    {
        auto* dialog = new VDataSetImageViewDialog(nullptr, dataSet, left, right, L"Изображения");
        dialog->Show();
        uitest::Pump();
        return dialog;
    }
};
} // namespace

TEST(DataSetImageViewDialog, CanvasesStepsAndExports)
{
    VViewerRide ride;
    // Both sources are required: a null right one must make the constructor throw before there is
    // a dialog to use.
    EXPECT_THROW(VDataSetImageViewDialog(nullptr, ride.dataSet, ride.left, nullptr, L"t"),
                 std::invalid_argument);
    auto* dialog = ride.Open();

    // Each canvas is the picture, whole, under a white band of 55 pixels
    // holding the two caption lines.
    const struct
    {
        int side;
        wxImage picture;
    } sides[] = {{-1, viewertest::ViewerTestPicture(200, 150)},
                 {1, viewertest::ViewerTestPicture(120, 90)}};
    for (const auto& s : sides)
    {
        const wxImage canvas = dialog->GetPanel(s.side)->GetImage();
        ASSERT_TRUE(canvas.IsOk());
        // The band adds to the height alone: 200 x 150 becomes 200 x 205, and 120 x 90 becomes 120
        // x 145.
        const wxSize expected(s.picture.GetWidth(), s.picture.GetHeight() + 55);
        EXPECT_EQ(canvas.GetSize(), expected) << s.side;
        EXPECT_EQ(dialog->GetPanel(s.side)->GetSize(), expected) << s.side;
        EXPECT_EQ(viewertest::PictureRowsDistance(canvas, 55, s.picture, 0, s.picture.GetHeight()), 0)
            << s.side;
        EXPECT_EQ(canvas.GetRed(5, 2), 255);
        // Counts dark pixels in the band from x = 30 on, which proves that text was drawn without
        // depending on the font's exact shapes.
        int dark = 0;
        for (int y = 5; y < 55; ++y)
            for (int x = 30; x < canvas.GetWidth(); ++x)
                dark += canvas.GetRed(x, y) < 100;
        EXPECT_GT(dark, 40) << s.side;
    }

    // Steps move the left source, then the right one. A side without a
    // picture at the new frame keeps what it showed; the dialog stays where
    // it is while it takes the new sizes.
    const wxPoint where = dialog->GetPosition();
    // Both sources stand at frame 0, so the next step lands on frame 1, where the right side has
    // nothing to show while the left has a picture of a new size.
    ride.right->missing = {1};
    ride.left->bytes = viewertest::EncodeViewerPicture(viewertest::ViewerTestPicture(260, 100),
                                                       wxBITMAP_TYPE_PNG);
    // Taken before the click, as the reference for the side that must not change.
    const wxImage rightBefore = dialog->GetPanel(1)->GetImage();
    ASSERT_TRUE(uitest::Click(dialog, VDataSetImageViewDialog::ID_NEXT));
    EXPECT_EQ(ride.log, (std::vector<std::string>{"left.Next", "right.Next"}));
    EXPECT_EQ(dialog->GetPanel(-1)->GetImage().GetSize(), wxSize(260, 155));
    EXPECT_EQ(viewertest::PictureRowsDistance(dialog->GetPanel(1)->GetImage(), 0, rightBefore, 0,
                                              rightBefore.GetHeight()),
              0);
    EXPECT_EQ(dialog->GetPosition(), where);
    // Wide enough for the new left picture and the kept right one side by side.
    EXPECT_GE(dialog->GetClientSize().x, 260 + 120);
    ride.log.clear();
    ASSERT_TRUE(uitest::Click(dialog, VDataSetImageViewDialog::ID_PREVIOUS));
    EXPECT_EQ(ride.log, (std::vector<std::string>{"left.Previous", "right.Previous"}));
    EXPECT_EQ(dialog->GetPosition(), where);

    // Each side's export proposes its source's name and writes its canvas.
    for (const auto& [id, name] : {std::pair{int(VDataSetImageViewDialog::ID_EXPORT_LEFT),
                                             std::wstring(L"ride_left.png")},
                                   std::pair{int(VDataSetImageViewDialog::ID_EXPORT_RIGHT),
                                             std::wstring(L"ride_right.png")}})
    {
        // Cancelling lets the proposed name and style be checked without a file being written.
        uitest::VDialogScript script({wxID_CANCEL});
        ASSERT_TRUE(uitest::Click(dialog, id));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Сохранить файл");
        EXPECT_EQ(script.shown[0].fileName, name);
        EXPECT_NE(script.shown[0].style & wxFD_OVERWRITE_PROMPT, 0);
    }
    const wxString path = ride.dir.File("right.png");
    // Saves directly to a path, without the file dialog. The 145 rows compared below are the 90 of
    // the picture plus the band of 55.
    ASSERT_TRUE(dialog->SavePicture(1, path));
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(viewertest::PictureRowsDistance(saved, 0, dialog->GetPanel(1)->GetImage(), 0, 145), 0);

    ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    dialog->Destroy();
}

TEST(DataSetImageViewDialog, JumpGoesToTheFrameOfTheCoordinateClamped)
{
    struct Case
    {
        // The expected frame is the distance from the start divided by the step: (251500 - 250100)
        // / 100 = 14. Coordinates outside the ride give the nearest end, 0 or 33.
        int km, m;
        int64_t frame;
    } cases[] = {
        {250, 0, 0},     // 250000 m, before the ride
        {251, 500, 14},  // 251500 m
        {253, 1000, 33}, // 254000 m, after the ride
    };
    VViewerRide ride;
    auto* dialog = ride.Open();
    for (const Case& c : cases)
    {
        // Only the left index is reset. The right one keeps the frame of the previous case, so the
        // offered coordinate must come from the left source: 250100 + 5 * 100 = 250600.
        ride.left->index = 5; // 250600 m
        ride.log.clear();
        // Impossible values, so the comparison below fails if the handler never reached the
        // coordinate dialog.
        std::pair<int, int> offered{-1, -1};
        uitest::VDialogScript script;
        script.Act([&](wxDialog* shown) {
            auto* way = dynamic_cast<VWayCoordinateDialog*>(shown);
            if (!way)
                return int(wxID_CANCEL);
            // Read before the fields are overwritten, since this is what the viewer filled in.
            offered = {way->GetKmControl()->GetValue(), way->GetMetreControl()->GetValue()};
            way->GetKmControl()->SetValue(c.km);
            way->GetMetreControl()->SetValue(c.m);
            uitest::Click(way, wxID_OK);
            return int(wxID_OK);
        });
        ASSERT_TRUE(uitest::Click(dialog, VDataSetImageViewDialog::ID_JUMP));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(offered, std::make_pair(250, 600));
        const std::string at = "(" + std::to_string(c.frame) + ")";
        EXPECT_EQ(ride.log, (std::vector<std::string>{"left.SetIndex" + at, "right.SetIndex" + at}))
            << c.km << " " << c.m;
        EXPECT_EQ(ride.right->index, c.frame);
    }

    // Cancelling the coordinate changes nothing.
    ride.log.clear();
    {
        uitest::VDialogScript script({wxID_CANCEL});
        ASSERT_TRUE(uitest::Click(dialog, VDataSetImageViewDialog::ID_JUMP));
        EXPECT_EQ(script.shown.size(), 1u);
    }
    EXPECT_TRUE(ride.log.empty());

    // A left source at no frame of the ride: the out-of-range error is shown,
    // no coordinate is asked for and neither source moves.
    for (int64_t index : {int64_t(-1), int64_t(34)})
    {
        // The two values just outside the valid indices 0 to 33.
        ride.left->index = index;
        ride.right->index = 7;
        // The scripted OK closes the error box. One dialog in the script's list means that no
        // coordinate dialog followed it.
        uitest::VDialogScript script({wxID_OK});
        ASSERT_TRUE(uitest::Click(dialog, VDataSetImageViewDialog::ID_JUMP));
        ASSERT_EQ(script.shown.size(), 1u) << index;
        EXPECT_EQ(script.shown[0].caption, L"Ошибка");
        EXPECT_EQ(script.shown[0].message, L"invalid vector subscript");
        EXPECT_TRUE(ride.log.empty());
        EXPECT_EQ(ride.left->index, index);
        EXPECT_EQ(ride.right->index, 7);
    }
    dialog->Destroy();
}
