/*
 * Drives a VTree inside real wx windows. One test sends key-down events straight to the tree's
 * event handler and notes which of three ancestors hear them; the other builds trees with and
 * without a root text and tears a large one down. The frames own their children, so a test ends
 * with Destroy() and a Pump() that lets the pending deletion happen.
 */
#include "uilib/common/tree.h"

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <string>
#include <vector>

namespace
{
// Presses a key in the tree as the toolkit would deliver it.
void PressTreeTestKey(VTree* tree, int code, bool alt, bool control)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.m_altDown = alt;
    event.m_controlDown = control;
    event.SetEventObject(tree);
    event.SetId(tree->GetId());
    tree->GetEventHandler()->ProcessEvent(event);
}
} // namespace

TEST(Tree, ShortcutsReachEveryAncestorOthersStayInTheTree)
{
    // The handlers below append to this test's local vector, so no key may be sent once it is
    // gone.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tree");
    auto* outer = new wxPanel(frame);
    auto* inner = new wxPanel(outer);
    auto* tree = new VTree(inner, wxID_ANY, "root", wxTR_DEFAULT_STYLE);
    std::vector<std::string> heard;
    // The returned handler keeps the pointer "who", not a copy of the text, so pass it string
    // literals.
    auto record = [&heard](const char* who) {
        return [&heard, who](wxKeyEvent& e) {
            heard.push_back(std::string(who) + ":" + static_cast<char>(e.GetKeyCode()));
            // Not skipped: the next ancestor must hear it all the same.
        };
    };
    inner->Bind(wxEVT_KEY_DOWN, record("inner"));
    outer->Bind(wxEVT_KEY_DOWN, record("outer"));
    frame->Bind(wxEVT_KEY_DOWN, record("frame"));
    frame->Show();

    struct Case
    {
        int code;
        bool alt, control, passedOn;
    };
    const Case cases[] = {{'A', true, false, true},  {'D', true, false, true},
                          {'S', true, false, true},  {'R', false, true, true},
                          {'X', true, false, false}, {'S', false, false, false},
                          {'R', true, false, false}};
    for (const Case& c : cases)
    {
        heard.clear();
        // The tree sits in inner, inner in outer, outer in frame; the expected list also fixes
        // that order, nearest ancestor first.
        PressTreeTestKey(tree, c.code, c.alt, c.control);
        const std::string k(1, static_cast<char>(c.code));
        if (c.passedOn)
            EXPECT_EQ(heard, (std::vector<std::string>{"inner:" + k, "outer:" + k, "frame:" + k}))
                << k;
        else
            EXPECT_TRUE(heard.empty()) << k;
    }
    frame->Destroy();
    uitest::Pump();
}

TEST(Tree, RootOnlyWithTextAndLargeTreeTornDown)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tree");
    auto* without = new VTree(frame, wxID_ANY, "", wxTR_DEFAULT_STYLE);
    // An empty root text means no root item at all, not a root with an empty label.
    EXPECT_FALSE(without->GetRootItem().IsOk());
    EXPECT_EQ(without->GetCount(), 0u);
    auto* with = new VTree(frame, wxID_ANY, L"Корень", wxTR_DEFAULT_STYLE);
    ASSERT_TRUE(with->GetRootItem().IsOk());
    EXPECT_EQ(with->GetItemText(with->GetRootItem()), wxString(L"Корень"));

    with->Freeze();
    for (int g = 0; g < 100; ++g)
    {
        const wxTreeItemId group = with->AppendItem(with->GetRootItem(), wxString::Format("g%d", g));
        // The tree takes ownership of the item data and frees it with the item.
        for (int i = 0; i < 99; ++i)
            with->AppendItem(group, wxString::Format("i%d", i), -1, -1, new wxTreeItemData);
    }
    with->Thaw();
    // 100 groups + 100 * 99 items + 1 root = 10001.
    EXPECT_EQ(with->GetCount(), 10001u); // and the root
    frame->Show();
    frame->SetSize(400, 300);
    uitest::Pump();
    // Deleting the child first takes it out of the frame's child list, so Destroy() does not
    // delete it again.
    delete with;
    frame->Destroy();
    uitest::Pump();
}
