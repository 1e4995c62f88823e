/*
 * Tests the graph tree control against description files written into two temporary folders, one
 * for the program's graphs and one for the user's. A test writes files, builds a tree over both
 * folders for one context, then compares the tree's text form, the log records or the dialogs that
 * came up. Questions and file choices get scripted answers from objects that live for one block,
 * so they are constructed before the tree method that will ask. The log is shared by the whole
 * process, so a test that checks it takes the record count before building the tree.
 */
#include "uilib/graphs/graph_tree.h"

#include "baselib/log.h"
#include "baselib/tests/temp_folder.h"
#include "grlib/graph_description.h"
#include "grlib/parameter_drawing.h"
#include "uilib/common/choosers.h"
#include "uilib/graphs/graph_setup_dialog.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/frame.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

void WriteGraphFile(const fs::path& file, const std::wstring& name, const std::wstring& group,
                    const std::wstring& filter)
{
    // Callers may name a file in a folder that does not exist yet, such as sub/.hidden.xml, so the
    // parents are made first.
    fs::create_directories(file.parent_path());
    VGraphDescription d;
    d.name = name;
    d.group = group;
    d.filter = filter;
    WriteGraphDescription(d, file.wstring());
}

// A description whose margin does not convert: its reading raises.
void WriteBadGraphFile(const fs::path& file)
{
    WriteGraphFile(file, L"Плохой", L"G", L"rt");
    // The text has to be read before the next statement, whose trunc flag empties the same file on
    // opening.
    const std::string text = ReadFileBytes(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << std::regex_replace(text, std::regex("left_margin=\"[^\"]*\""), "left_margin=\"abc\"");
}

// Collects the texts of level 1 records, which these tests count as errors. Records below from
// belong to earlier work and are passed over; with nothing new the result is empty.
std::vector<std::wstring> GraphTreeErrorsSince(size_t from)
{
    std::vector<std::wstring> lines;
    VLog& log = VLog::Instance();
    for (size_t i = from; i < log.GetRecordCount(); ++i)
        if (log.GetRecord(i).GetLevel() == 1)
            lines.push_back(log.GetRecord(i).GetText());
    return lines;
}

// "group: name(image) name(image) | group: ..." over the tree.
std::string GraphTreeShape(const VGraphTreeCtrl& tree)
{
    // The root's own text is left out, so a tree without groups gives an empty string. The number
    // is the item's image: the expected shapes have 1 for a graph from the program folder and 2
    // for one from the user's.
    std::string shape;
    const wxTreeItemId root = tree.GetRootItem();
    wxTreeItemIdValue groups;
    for (wxTreeItemId g = tree.GetFirstChild(root, groups); g.IsOk();
         g = tree.GetNextChild(root, groups))
    {
        if (!shape.empty())
            shape += " | ";
        shape += tree.GetItemText(g).utf8_string() + ":";
        // The inner walk needs its own cookie, because sharing the outer one would lose the place
        // among the groups.
        wxTreeItemIdValue items;
        for (wxTreeItemId i = tree.GetFirstChild(g, items); i.IsOk(); i = tree.GetNextChild(g, items))
            shape += " " + tree.GetItemText(i).utf8_string() + "(" +
                     std::to_string(tree.GetItemImage(i)) + ")";
    }
    return shape;
}

wxTreeItemId GraphTreeFind(const VGraphTreeCtrl& tree, const wxString& text)
{
    // A depth-first search with a stack: children are pushed in order and taken from the end, so
    // among siblings with equal text the last one wins. The root is walked through but not
    // matched, and no match gives an invalid item.
    std::vector<wxTreeItemId> pending{tree.GetRootItem()};
    while (!pending.empty())
    {
        const wxTreeItemId item = pending.back();
        pending.pop_back();
        if (item != tree.GetRootItem() && tree.GetItemText(item) == text)
            return item;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk();
             c = tree.GetNextChild(item, cookie))
            pending.push_back(c);
    }
    return {};
}

// The two folders of a tree, with a frame to hold it.
struct GraphTreeFixture
{
    // Declared first because the initialisers of program and user read data.path, and members are
    // built in declaration order. It is also destroyed after them.
    TempFolder data;
    fs::path program = data.path / "program";
    fs::path user = data.path / "user";
    wxFrame* frame = nullptr;

    GraphTreeFixture()
    {
        fs::create_directories(program);
        fs::create_directories(user);
        frame = new wxFrame(nullptr, wxID_ANY, "graphs", wxDefaultPosition, wxSize(400, 400));
        frame->Show();
    }
    // Destroy, not delete, is the wxWidgets way to end a frame: pending events are dealt with
    // first, and child windows still left go with it.
    ~GraphTreeFixture() { frame->Destroy(); }

    // The tree loads in its constructor, so files must be written before this call, and a load
    // that fails can throw out of it.
    VGraphTreeCtrl* Make(const wxString& context)
    {
        return new VGraphTreeCtrl(frame, wxID_ANY, context, program.wstring(), user.wstring());
    }
};

// While it lives, every file choice is recorded and answered with the path.
struct GraphFileChoice
{
    // The lambda keeps this in order to fill requests, so the object must stay where it is until
    // its destructor puts the previous chooser back. The path is captured by value, so a temporary
    // argument will do.
    explicit GraphFileChoice(const fs::path& path)
        : previous(SetPathChooser([this, path](const VPathRequest& r)
                                  {
                                      requests.push_back(r);
                                      return path.wstring();
                                  }))
    {
    }
    ~GraphFileChoice() { SetPathChooser(previous); }
    std::vector<VPathRequest> requests;
    VPathChooser previous;
};
} // namespace

// Comma and semicolon both separate pieces, and the blank in "main; rt" does not spoil the match.
// "main,,rt" has an empty piece between its commas, so the empty context lists Двойная but not
// Семи. "Rt" lists neither, because case counts.
TEST(GraphTree, FilterPiecesNameTheContextExactly)
{
    GraphTreeFixture f;
    WriteGraphFile(f.program / "a.xml", L"Семи", L"G", L"main; rt");
    WriteGraphFile(f.user / "b.xml", L"Двойная", L"G", L"main,,rt");
    const struct
    {
        const wchar_t* context;
        std::string shape;
    } cases[] = {
        {L"rt", "G: Двойная(2) Семи(1)"},
        {L"main", "G: Двойная(2) Семи(1)"},
        {L"Rt", ""},
        {L"", "G: Двойная(2)"},
    };
    for (const auto& c : cases)
    {
        VGraphTreeCtrl* tree = f.Make(c.context);
        EXPECT_EQ(GraphTreeShape(*tree), c.shape) << wxString(c.context);
        EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), L"Графики");
        tree->Destroy();
    }
}

TEST(GraphTree, SortsGroupsAndNamesListsDuplicatesAndWalksSubFolders)
{
    GraphTreeFixture f;
    WriteGraphFile(f.program / "one.xml", L"Уровень", L"Б", L"rt");
    // A dotted name in a sub folder: it must be found by the walk and not be skipped as hidden.
    WriteGraphFile(f.program / "sub" / ".hidden.xml", L"Ширина", L"А", L"rt");
    // An empty group name is shown under "Прочие".
    WriteGraphFile(f.program / "two.xml", L"Без группы", L"", L"rt");
    WriteGraphFile(f.user / "dup.xml", L"Уровень", L"Б", L"rt");
    WriteGraphFile(f.user / "zz.xml", L"Рихтовка", L"Б", L"rt");
    // A directory link back to the folder: the walk must not follow it.
    fs::create_directory_symlink(f.user, f.user / "loop");

    const size_t from = VLog::Instance().GetRecordCount();
    VGraphTreeCtrl* tree = f.Make(L"rt");
    EXPECT_EQ(GraphTreeShape(*tree), "А: Ширина(1) | Б: Рихтовка(2) Уровень(1) Уровень(2) | "
                                     "Прочие: Без группы(1)");
    const auto errors = GraphTreeErrorsSince(from);
    // The pair gives one record, naming the user's file, which repeats the program's. Both graphs
    // still stay in the tree, as images 1 and 2 of Уровень show.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"Дублируются названия графиков: Уровень (" + (f.user / "dup.xml").wstring() + L")");

    // Update loads the same again: nothing doubled.
    tree->Update();
    EXPECT_EQ(GraphTreeShape(*tree), "А: Ширина(1) | Б: Рихтовка(2) Уровень(1) Уровень(2) | "
                                     "Прочие: Без группы(1)");
    tree->Destroy();
}

TEST(GraphTree, BadFileEndsTheLoadInTheProgramFolderAndIsSkippedInTheUsers)
{
    GraphTreeFixture f;
    WriteGraphFile(f.user / "good.xml", L"Хороший", L"G", L"rt");
    WriteBadGraphFile(f.user / "bad.xml");
    const size_t from = VLog::Instance().GetRecordCount();
    VGraphTreeCtrl* tree = f.Make(L"rt");
    EXPECT_EQ(GraphTreeShape(*tree), "G: Хороший(2)");
    // The broken file costs one record, and the good one beside it is still listed.
    EXPECT_EQ(GraphTreeErrorsSince(from).size(), 1u);
    tree->Destroy();

    WriteBadGraphFile(f.program / "bad.xml");
    // The exception leaves the constructor, so there is no tree to destroy here.
    EXPECT_ANY_THROW(f.Make(L"rt"));
}

TEST(GraphTree, GroupsAreNotSelectableAndSelectGraphFindsTheDescription)
{
    GraphTreeFixture f;
    WriteGraphFile(f.program / "a.xml", L"Один", L"G", L"rt");
    WriteGraphFile(f.user / "b.xml", L"Два", L"G", L"rt");
    // The same name as in G, so a search by name alone could not tell the two apart; the path
    // checked below proves that the group is used.
    WriteGraphFile(f.user / "c.xml", L"Два", L"H", L"rt");
    VGraphTreeCtrl* tree = f.Make(L"rt");
    EXPECT_FALSE(tree->IsGraphSelected());

    tree->SelectItem(GraphTreeFind(*tree, L"G"));
    EXPECT_FALSE(tree->IsGraphSelected());
    tree->SelectItem(tree->GetRootItem());
    EXPECT_FALSE(tree->IsGraphSelected());

    tree->SelectGraph(L"H", L"Два");
    ASSERT_TRUE(tree->IsGraphSelected());
    EXPECT_EQ(tree->GetSelectedGraph()->path, (f.user / "c.xml").wstring());
    EXPECT_EQ(tree->GetItemText(tree->GetItemParent(tree->GetSelection())), L"H");
    EXPECT_EQ(tree->GetSelectedGraph()->drawing->GetName(), L"Два");
    tree->Destroy();
}

TEST(GraphTree, DeleteAsksAndReloads)
{
    GraphTreeFixture f;
    WriteGraphFile(f.user / "b.xml", L"Два", L"G", L"rt");
    VGraphTreeCtrl* tree = f.Make(L"rt");
    tree->SelectGraph(L"G", L"Два");
    {
        uitest::VDialogScript script({wxID_NO});
        tree->DeleteGraph();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Удалить файл графика?");
        EXPECT_EQ(script.shown[0].caption, L"Удаление");
    }
    EXPECT_TRUE(fs::exists(f.user / "b.xml"));
    {
        uitest::VDialogScript script({wxID_YES});
        tree->DeleteGraph();
    }
    EXPECT_FALSE(fs::exists(f.user / "b.xml"));
    // The group disappears with its last graph, so the shape is empty and not "G:".
    EXPECT_EQ(GraphTreeShape(*tree), "");
    tree->Destroy();
}

TEST(GraphTree, ExportAsksBeforeReplacingAndReportsAVanishedSource)
{
    GraphTreeFixture f;
    WriteGraphFile(f.user / "b.xml", L"Два", L"G", L"rt");
    const fs::path target = f.data.path / "out.xml";
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // export looks at the target.
    std::ofstream(target) << "old";
    VGraphTreeCtrl* tree = f.Make(L"rt");
    tree->SelectGraph(L"G", L"Два");
    {
        GraphFileChoice choice(target);
        uitest::VDialogScript script({wxID_NO});
        tree->ExportGraph();
        ASSERT_EQ(choice.requests.size(), 1u);
        const VPathRequest& r = choice.requests[0];
        EXPECT_EQ(r.kind, VPathRequest::SAVE_FILE);
        EXPECT_EQ(r.message, L"Экспортировать файл");
        EXPECT_EQ(r.start, f.user.wstring());
        // The suggested name comes from the graph's name, not from its file, which is b.xml.
        EXPECT_EQ(r.fileName, L"Два.xml");
        EXPECT_EQ(r.wildcard, L"Файлы xml|*.xml");
        EXPECT_NE(r.style & wxFD_OVERWRITE_PROMPT, 0);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Файл графика с таким именем уже существует. Заменить?");
        EXPECT_EQ(script.shown[0].caption, L"Экспорт графика");
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    {
        GraphFileChoice choice(target);
        uitest::VDialogScript script({wxID_YES});
        tree->ExportGraph();
    }
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(f.user / "b.xml"));

    // The file goes under the tree: the failed copy is shown with its path.
    fs::remove(f.user / "b.xml");
    {
        // A target that does not exist yet raises no question about replacing, so the one dialog
        // counted below is the failure message.
        GraphFileChoice choice(f.data.path / "new.xml");
        uitest::VDialogScript script({wxID_OK});
        tree->ExportGraph();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_NE(script.shown[0].message.find((f.user / "b.xml").wstring()), std::wstring::npos);
    }
    EXPECT_FALSE(fs::exists(f.data.path / "new.xml"));
    tree->Destroy();
}

TEST(GraphTree, ImportStoresTheWholePathFlattenedAndAsksBeforeReplacing)
{
    GraphTreeFixture f;
    const fs::path source = f.data.path / "g" / "a.xml";
    WriteGraphFile(source, L"Внешний", L"G", L"rt");
    VGraphTreeCtrl* tree = f.Make(L"rt");
    // The expected stored name is the full source path with each slash turned into an underscore:
    // /tmp/x/g/a.xml would become _tmp_x_g_a.xml.
    std::wstring flat = source.wstring();
    for (wchar_t& c : flat)
        if (c == L'/')
            c = L'_';
    // Checks the test's own computation: "_g_a.xml" is the last 8 characters.
    ASSERT_EQ(flat.substr(flat.size() - 8), L"_g_a.xml");
    const fs::path stored = f.user / flat;
    {
        GraphFileChoice choice(source);
        // No answers are scripted, since a first import has nothing to replace and must not ask.
        uitest::VDialogScript script;
        tree->ImportGraph();
        ASSERT_EQ(choice.requests.size(), 1u);
        EXPECT_EQ(choice.requests[0].kind, VPathRequest::OPEN_FILE);
        EXPECT_EQ(choice.requests[0].message, L"Импортировать файл");
        EXPECT_EQ(choice.requests[0].fileName, L"");
        EXPECT_TRUE(script.shown.empty());
    }
    EXPECT_EQ(ReadFileBytes(stored), ReadFileBytes(source));
    EXPECT_EQ(GraphTreeShape(*tree), "G: Внешний(2)");

    // Same path, new content: the stored name stays the same, so the next import meets the
    // existing copy. The changed graph name shows in the tree whether the copy was replaced.
    WriteGraphFile(source, L"Внешний 2", L"G", L"rt");
    {
        GraphFileChoice choice(source);
        uitest::VDialogScript script({wxID_NO});
        tree->ImportGraph();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message,
                  L"Файл графика с таким именем уже существует. Заменить на импортируемый?");
        EXPECT_EQ(script.shown[0].caption, L"Импорт графика");
    }
    EXPECT_EQ(GraphTreeShape(*tree), "G: Внешний(2)");
    {
        GraphFileChoice choice(source);
        uitest::VDialogScript script({wxID_YES});
        tree->ImportGraph();
    }
    EXPECT_EQ(GraphTreeShape(*tree), "G: Внешний 2(2)");

    // A folder that cannot be written: the failure is shown, nothing lost.
    fs::remove(stored);
    // Read and execute still let the folder be listed, but no file can be created in it. The
    // stored copy had to be removed earlier, as deleting needs write access too.
    fs::permissions(f.user, fs::perms::owner_read | fs::perms::owner_exec);
    // A superuser can write despite the permission bits, so the failure cannot be provoked then
    // and the block is skipped.
    if (::access(f.user.c_str(), W_OK) != 0)
    {
        GraphFileChoice choice(source);
        uitest::VDialogScript script({wxID_OK});
        tree->ImportGraph();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_NE(script.shown[0].message.find(stored.wstring()), std::wstring::npos);
    }
    fs::permissions(f.user, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(source));
    tree->Destroy();
}

TEST(GraphTree, RunTimeClass)
{
    // wxWidgets creates the object by its class name, which works only if the class is registered
    // with the run-time type macros and has a default constructor. An unknown name gives null.
    wxObject* made = wxCreateDynamicObject("VGraphTreeCtrl");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<VGraphTreeCtrl*>(made), nullptr);
    // Built without a parent, so nothing else owns it.
    delete made;
}

TEST(GraphTree, NewAndEditGoThroughTheSetupDialogThenReloadAndSelect)
{
    GraphTreeFixture f;
    WriteGraphFile(f.user / "old.xml", L"Старый", L"G", L"rt");
    VGraphTreeCtrl* tree = f.Make(L"rt");

    // The operator names the new description and presses OK in the running
    // dialog; without a group it is listed under "Прочие".
    const auto saveAs = [](uitest::VDialogScript& script, const wxString& name,
                           const wxString& group, std::wstring* filter) {
        // Captures by value, since the action runs after saveAs has returned. Only filter is a
        // pointer, and the string behind it must outlive the dialog.
        script.Act([=](wxDialog* shown) {
            auto* dialog = dynamic_cast<VGraphSetupDialog*>(shown);
            EXPECT_NE(dialog, nullptr);
            if (dialog == nullptr)
                return int(wxID_CANCEL);
            // Queued so that the fields are filled and OK is clicked once the dialog's own event
            // loop is running.
            dialog->CallAfter([=] {
                if (filter != nullptr)
                    *filter = dialog->GetDescription().filter;
                // An empty name keeps what the dialog shows, while the group is set even when
                // empty.
                if (!name.empty())
                    dialog->GetNameText()->SetValue(name);
                dialog->GetGroupText()->SetValue(group);
                uitest::Click(dialog, wxID_OK);
            });
            // Unlike wxID_CANCEL above, this gives no answer for the dialog, which goes on running
            // until the queued click ends it.
            return int(wxID_NONE);
        });
    };
    {
        uitest::VDialogScript script;
        std::wstring filter;
        saveAs(script, L"Новый", L"", &filter);
        tree->NewGraph();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Свойства графика");
        // A new description starts with the tree's context as its filter; without a match there
        // the saved graph would not be listed after the reload.
        EXPECT_EQ(filter, L"rt");
    }
    EXPECT_TRUE(fs::exists(f.user / "Новый.xml"));
    EXPECT_EQ(GraphTreeShape(*tree), "G: Старый(2) | Прочие: Новый(2)");
    ASSERT_TRUE(tree->IsGraphSelected());
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), L"Новый");

    // Editing writes back to the selected file, whatever group it moves to.
    tree->SelectGraph(L"G", L"Старый");
    {
        uitest::VDialogScript script;
        saveAs(script, wxString(), L"H", nullptr);
        tree->EditGraph();
    }
    // G is gone because its last graph moved to H. The file keeps its name old.xml, as the path
    // below shows.
    EXPECT_EQ(GraphTreeShape(*tree), "H: Старый(2) | Прочие: Новый(2)");
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), L"Старый");
    EXPECT_EQ(tree->GetSelectedGraph()->path, (f.user / "old.xml").wstring());

    // Cancel: nothing written, the tree as it was.
    {
        uitest::VDialogScript script({wxID_CANCEL});
        tree->NewGraph();
    }
    EXPECT_EQ(GraphTreeShape(*tree), "H: Старый(2) | Прочие: Новый(2)");
    tree->Destroy();
}
