// The user point dialog under Xvfb: "OK" follows the two whole-number rows,
// and "Отмена" leaves the shared point as it was.
#include "rt/shell/user_point_dialog.h"

#include "rt/tests/shell/shell_test_kit.h"

#include "rt/shell/screen_box.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

namespace
{

void TypeUserPoint(VRtUserPointDialog& dialog, int id, const wxString& text)
{
    auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
    ASSERT_NE(field, nullptr);
    field->SetValue(text); // sends the text event as typing does
}

TEST(UserPointDialogTest, OkFollowsTheRowsAndCancelKeepsThePoint)
{
    auto way = std::make_shared<VRtWayRecord>();
    auto shared = std::make_shared<VWayPoint>();
    shared->kind = POINT_USER;
    shared->coord = VWayCoord(12, 40);
    VRtStartRideDialog::TreePointsData item(way, shared);

    VRtUserPointDialog dialog(nullptr, item);
    EXPECT_EQ(dialog.GetTitle(), L"Точка старта");
    EXPECT_EQ(dialog.form->GetText(0), L"");
    EXPECT_EQ(dialog.form->GetText(1), L"");
    EXPECT_FALSE(dialog.okButton->IsEnabled());

    struct Step
    {
        const char* km;
        const char* m;
        bool enabled;
    };
    const Step steps[] = {{"57", "", false},  {"57", "300", true}, {"57", "300.5", false},
                          {"", "300", false}, {"5x", "300", false}, {"57", "300", true}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(std::string(s.km) + "/" + s.m);
        TypeUserPoint(dialog, VRtUserPointDialog::ID_USER_KM, s.km);
        TypeUserPoint(dialog, VRtUserPointDialog::ID_USER_M, s.m);
        EXPECT_EQ(dialog.okButton->IsEnabled(), s.enabled);
    }
    EXPECT_EQ(dialog.GetData().point->coord, VWayCoord(57, 300));
    EXPECT_EQ(dialog.GetData().way, way);

    uitest::VDialogScript script({wxID_CANCEL});
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // The shared point is never written: sections built from it stay put.
    EXPECT_EQ(shared->coord, VWayCoord(12, 40));
}

} // namespace
