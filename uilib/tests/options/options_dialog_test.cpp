/*
 * Drives VOptionsDialog through its grid and buttons and follows the values between three places:
 * the live VOptions group, the file that group is bound to, and the dialog's working copy.
 * VOptionsFixture prepares all three; a test then sets grid values with Set, presses buttons with
 * Click and compares Live and Stored with what it expects. Apply and Save carry values into the
 * live group and its file, while Export, Import and the defaults must leave both alone. No test
 * waits for a user: a VDialogScript answers the message boxes, and the chooser set by Answer gives
 * the paths.
 */
#include "uilib/options/options_dialog.h"

#include "baselib/text.h"
#include "calclib/tests/test_profile.h"
#include "uilib/common/choosers.h"
#include "uilib/common/functions.h"
#include "uilib/tests/gui_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/props.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
namespace fs = std::filesystem;

// A group with every kind of option, a list option holding a value outside
// its list and the car identifier.
void RegisterTestOptions(VOptions& g)
{
    // The titles are the names that the options below give as their group, and the grid is
    // expected to show them as categories.
    g.AddGroupTitle(L"Общие");
    g.AddGroupTitle(L"Пути");
    g.AddGroupTitle(L"Вид");
    g.AddOption(VOption(OPTION_TEXT, L"VPS_FORSAT", L"CAR01", L"Общие", L"Идентификатор вагона"));
    g.AddOption(VOption(OPTION_TEXT, L"NAME", L"имя", L"Общие", L"Название"));
    g.AddOption(VOption(OPTION_TEXT, L"MODE", L"Да", L"Общие", L"Режим", L"Да;Нет"));
    // No entry of its list matches the value, so the grid cannot show it; Apply must keep it all
    // the same.
    g.AddOption(VOption(OPTION_TEXT, L"ODD", L"Три", L"Общие", L"Вне списка", L"Один;Два"));
    g.AddOption(VOption(OPTION_FOLDER, L"FOLDER", L"/srv/data", L"Пути", L"Папка"));
    g.AddOption(VOption(OPTION_FILE, L"FILE", L"/srv/data/a.txt", L"Пути", L"Файл"));
    g.AddOption(VOption(OPTION_COLOUR, L"COLOUR", L"#00FF00", L"Вид", L"Цвет"));
    // The grid is expected to leave this option out, yet its value has to survive Apply, in the
    // group and in the file.
    g.AddOption(VOption(5, L"HIDDEN", L"скрыто", L"Вид", L"Не показывается"));
}

// A live group bound to its file in a folder of its own, and the dialog over
// it, shown without a modal loop.
struct VOptionsFixture
{
    VOptionsFixture()
    {
        dir = testprofile::MakeTempFolder("options");
        file = dir / "test.opt";
        RegisterTestOptions(group);
        // Bound to the file before the value changes, so that Save has a place to write to. NAME
        // then differs from its default "имя", which lets the tests tell a live value from a
        // restored default.
        group.Open(Utf8ToWide(file.string()));
        group.SetValue(L"NAME", L"живое");
        group.Save();
        bytes = ReadFileBytes(file);
        // Made last, as the grid has to start with "живое" and not with the default.
        dialog = new VOptionsDialog(nullptr, L"Настройка методов расчета", group);
        dialog->Show();
        uitest::Pump();
    }
    ~VOptionsFixture()
    {
        // The dialog was given the group, so it goes first. It is already null when the test
        // closed it itself.
        if (dialog)
            Close();
        // The chooser set by Answer holds a pointer to this fixture and must not stay behind it.
        SetPathChooser(VPathChooser());
        group = VOptions(); // unbound: its end writes nothing into the removed folder
        fs::remove_all(dir);
    }
    // The caller destroys the dialog after it was closed.
    void Close()
    {
        // Destroy may put the deletion off until events are handled, so they are pumped here,
        // before the caller looks at the group or the folder is removed.
        dialog->Destroy();
        dialog = nullptr;
        uitest::Pump();
    }
    VOptionsGrid& Grid() { return *dialog->GetGrid(); }
    void Set(const wchar_t* name, const wxVariant& value)
    {
        // ASSERT leaves this function only: after an unknown name the test is marked as failed but
        // runs on.
        ASSERT_TRUE(Grid().GetPropertyByName(name)) << wxString(name);
        // Changes the property itself, without the events that typing into the grid would send;
        // the dialog has to fetch the value when a button needs it.
        Grid().GetPropertyByName(name)->SetValue(value);
    }
    std::wstring Live(const wchar_t* name) { return group.GetOption(name)->GetValue(); }
    // The group's file read into a fresh group.
    std::wstring Stored(const wchar_t* name)
    {
        // Goes by way of the disk, so a value that reached only the memory of the live group does
        // not pass for a saved one.
        VOptions fresh;
        RegisterTestOptions(fresh);
        fresh.Load(Utf8ToWide(file.string()));
        return fresh.GetOption(name)->GetValue();
    }
    bool Click(int id) { return uitest::Click(dialog, id); }
    void Answer(const std::wstring& path)
    {
        // Stays in force until the next Answer or the end of the fixture. The path is captured by
        // value, as the chooser is called long after the argument is gone, and each request is
        // kept so that its texts and style can be checked.
        SetPathChooser(
            [this, path](const VPathRequest& r)
            {
                asked.push_back(r);
                return path;
            });
    }

    fs::path dir, file;
    VOptions group;
    // The file as it was when the dialog opened, the measure for tests that expect it untouched.
    std::string bytes;
    // Null once Close has run, which keeps the destructor from closing it twice.
    VOptionsDialog* dialog = nullptr;
    std::vector<VPathRequest> asked;
};
} // namespace

TEST(OptionsDialog, ShowsEveryKindUnderItsGroupTitle)
{
    VOptionsFixture f;
    VOptionsDialog& d = *f.dialog;
    EXPECT_EQ(d.GetTitle(), L"Настройка методов расчета");
    EXPECT_TRUE(d.HasFlag(wxRESIZE_BORDER));
    // Fitted to its contents, not the 90 % of the screen it started with.
    EXPECT_LT(d.GetSize().GetWidth(), GetScaledWindowSize(2).GetWidth());
    EXPECT_GE(f.Grid().GetSize().GetWidth(), 800);
    EXPECT_GE(f.Grid().GetSize().GetHeight(), 600);

    for (const wchar_t* title : {L"Общие", L"Пути", L"Вид"})
    {
        wxPGProperty* category = f.Grid().GetPropertyByName(title);
        ASSERT_TRUE(category) << wxString(title);
        EXPECT_TRUE(category->IsCategory());
        EXPECT_EQ(category->GetLabel(), title);
        EXPECT_FALSE(category->IsExpanded()) << wxString(title);
    }
    struct Case
    {
        const wchar_t* name;
        const wchar_t* label;
        const wchar_t* category;
        // The kind is told by the class of the property, and a cast needs the class written out,
        // hence one small function per case.
        std::function<bool(wxPGProperty*)> isKind;
        // Null where the text is not compared, as for the colour.
        const wchar_t* shown;
    } cases[] = {
        {L"VPS_FORSAT", L"Идентификатор вагона", L"Общие",
         [](wxPGProperty* p) { return dynamic_cast<wxStringProperty*>(p) != nullptr; }, L"CAR01"},
        {L"NAME", L"Название", L"Общие",
         [](wxPGProperty* p) { return dynamic_cast<wxStringProperty*>(p) != nullptr; }, L"живое"},
        {L"MODE", L"Режим", L"Общие",
         [](wxPGProperty* p) { return dynamic_cast<wxEnumProperty*>(p) != nullptr; }, L"Да"},
        {L"ODD", L"Вне списка", L"Общие",
         [](wxPGProperty* p) { return dynamic_cast<wxEnumProperty*>(p) != nullptr; }, L""},
        {L"FOLDER", L"Папка", L"Пути",
         [](wxPGProperty* p) { return dynamic_cast<wxDirProperty*>(p) != nullptr; }, L"/srv/data"},
        {L"FILE", L"Файл", L"Пути",
         [](wxPGProperty* p) { return dynamic_cast<wxFileProperty*>(p) != nullptr; },
         L"/srv/data/a.txt"},
        {L"COLOUR", L"Цвет", L"Вид",
         [](wxPGProperty* p) { return dynamic_cast<wxColourProperty*>(p) != nullptr; }, nullptr},
    };
    for (const Case& c : cases)
    {
        wxPGProperty* p = f.Grid().GetPropertyByName(c.name);
        ASSERT_TRUE(p) << wxString(c.name);
        EXPECT_TRUE(c.isKind(p)) << wxString(c.name);
        EXPECT_EQ(p->GetLabel(), c.label);
        // The parent shows that the option was placed under its own group title and not just
        // somewhere in the grid.
        EXPECT_EQ(p->GetParent()->GetName(), c.category) << wxString(c.name);
        if (c.shown)
        {
            EXPECT_EQ(p->GetValueAsString(), c.shown) << wxString(c.name);
        }
    }
    // A list option holds the index of its choice: in "Да;Нет" the value 0 is "Да" and 1 is "Нет".
    EXPECT_EQ(f.Grid().GetPropertyByName(L"MODE")->GetValue().GetLong(), 0);
    // A value outside the list: the list size, which is no choice.
    EXPECT_EQ(f.Grid().GetPropertyByName(L"ODD")->GetValue().GetLong(), 2);
    EXPECT_FALSE(f.Grid().GetPropertyByName(L"HIDDEN"));

    struct Button
    {
        int id;
        const wchar_t* label;
    } buttons[] = {{wxID_APPLY, L"Применить"}, {wxID_OK, L"Сохранить"},
                   {wxID_CANCEL, L"Отмена"},   {VOptionsDialog::ID_EXPORT, L"Экспорт"},
                   {VOptionsDialog::ID_IMPORT, L"Импорт"}, {VOptionsDialog::ID_DEFAULTS, L"По умолчанию"}};
    for (const Button& b : buttons)
    {
        // The cast gives null both for a missing window and for one that is no button, so one
        // check covers the two.
        auto* button = dynamic_cast<wxButton*>(d.FindWindow(b.id));
        ASSERT_TRUE(button) << b.id;
        EXPECT_EQ(button->GetLabel(), b.label);
    }
}

TEST(OptionsDialog, ApplyWritesTheLiveGroupAndItsFile)
{
    VOptionsFixture f;
    // The outer blanks are expected to go and the inner one to stay: "с пробелами". The folder
    // below is trimmed in the same way.
    f.Set(L"NAME", wxVariant(L"  с пробелами  "));
    // The index as a long, which is what the list property holds; it is stored as the text "Нет".
    f.Set(L"MODE", wxVariant(1L));
    f.Set(L"FOLDER", wxVariant(L" /mnt/отчёты "));
    // wxVariant has no constructor for a colour, so the value is put in with the stream operator.
    wxVariant red;
    red << wxColour(255, 0, 0);
    f.Set(L"COLOUR", red);
    uitest::VDialogScript dialogs;
    ASSERT_TRUE(f.Click(wxID_APPLY));
    EXPECT_TRUE(f.dialog->IsShown());
    struct Value
    {
        // The first four were changed above. The others must come through as they were, among them
        // ODD, whose grid value is no choice, and HIDDEN, which the grid does not have.
        const wchar_t* name;
        const wchar_t* value;
    } values[] = {{L"NAME", L"с пробелами"}, {L"MODE", L"Нет"}, {L"FOLDER", L"/mnt/отчёты"},
                  {L"COLOUR", L"#FF0000"},   {L"ODD", L"Три"},  {L"VPS_FORSAT", L"CAR01"},
                  {L"HIDDEN", L"скрыто"}};
    for (const Value& v : values)
    {
        EXPECT_EQ(f.Live(v.name), v.value) << wxString(v.name);
        EXPECT_EQ(f.Stored(v.name), v.value) << wxString(v.name);
    }
    EXPECT_EQ(f.group.GetFileName(), Utf8ToWide(f.file.string())) << "still bound to its file";

    // The car identifier: Latin letters and digits only, or nothing.
    struct Identifier
    {
        const wchar_t* shown;
        bool passes;
    } identifiers[] = {{L"", true},     {L"ABC123", true}, {L" XY9 ", true},
                       {L"АБВ", false}, {L"A B", false},   {L"A-B", false}};
    for (const Identifier& c : identifiers)
    {
        // Changed along with the identifier to show that a refusal is complete: when "A B" is
        // turned down, the new NAME must not reach the file either.
        f.Set(L"NAME", wxVariant(wxString(std::wstring(L"вместе с ") + c.shown)));
        f.Set(L"VPS_FORSAT", wxVariant(c.shown));
        // The passing cases come first, so by the first refusal the live identifier is "XY9",
        // trimmed from " XY9 ", and has to remain so.
        const std::wstring before = f.Live(L"VPS_FORSAT");
        const std::string bytes = ReadFileBytes(f.file);
        // Takes the messages while it lives; the outer script, checked at the end of the test,
        // must not have received any.
        uitest::VDialogScript refusal;
        if (!c.passes)
            refusal.Answer(wxID_OK);
        // Called directly and not through the button, as its result is part of what is checked.
        EXPECT_EQ(f.dialog->Apply(), c.passes) << wxString(c.shown);
        EXPECT_TRUE(f.dialog->IsShown());
        if (c.passes)
        {
            EXPECT_TRUE(refusal.shown.empty());
            EXPECT_EQ(f.Stored(L"VPS_FORSAT"), wxString(c.shown).Trim(true).Trim(false).ToStdWstring());
            continue;
        }
        ASSERT_EQ(refusal.shown.size(), 1u) << wxString(c.shown);
        EXPECT_EQ(refusal.shown[0].message,
                  L"Идентификатор вагона ФОРСАТ должен содержать только латинские символы и цифры!");
        EXPECT_EQ(refusal.shown[0].caption, L"Ошибка настройки");
        // The mask leaves other style bits out of the comparison but would show a different icon.
        EXPECT_EQ(refusal.shown[0].style & (wxOK | wxICON_MASK), wxOK | wxICON_WARNING);
        EXPECT_EQ(f.Live(L"VPS_FORSAT"), before);
        EXPECT_EQ(ReadFileBytes(f.file), bytes);
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(OptionsDialog, ExportImportAndDefaultsTouchOnlyTheWorkingCopy)
{
    VOptionsFixture f;
    // Export writes what is shown, an identifier Apply would refuse too.
    const fs::path exported = f.dir / "экспорт.opt";
    // The blocks of this test build on one another: the exported NAME stays in the working copy
    // and is looked for again after the import.
    f.Set(L"VPS_FORSAT", wxVariant(L"A-B"));
    f.Set(L"NAME", wxVariant(L"выгружено"));
    f.Answer(Utf8ToWide(exported.string()));
    ASSERT_TRUE(f.Click(VOptionsDialog::ID_EXPORT));
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].kind, VPathRequest::SAVE_FILE);
    EXPECT_EQ(f.asked[0].message, L"Открыть файл...");
    EXPECT_EQ(f.asked[0].wildcard, L"Все файлы(*.*)|*.*");
    EXPECT_EQ(f.asked[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    {
        VOptions fresh;
        RegisterTestOptions(fresh);
        fresh.Load(Utf8ToWide(exported.string()));
        EXPECT_EQ(fresh.GetOption(L"VPS_FORSAT")->GetValue(), L"A-B");
        EXPECT_EQ(fresh.GetOption(L"NAME")->GetValue(), L"выгружено");
    }
    EXPECT_EQ(f.Live(L"NAME"), L"живое");
    EXPECT_EQ(ReadFileBytes(f.file), f.bytes);

    // An export path that cannot be written: the error shown, the dialog open.
    {
        // Allows for one message box, and the count below makes sure that one was shown.
        uitest::VDialogScript dialogs({wxID_OK});
        f.Answer(Utf8ToWide((f.dir / "нет/экспорт.opt").string()));
        ASSERT_TRUE(f.Click(VOptionsDialog::ID_EXPORT));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
        EXPECT_NE(dialogs.shown[0].message.find(L"Не удалось записать файл конфигурации"),
                  std::wstring::npos)
            << wxString(dialogs.shown[0].message);
        EXPECT_TRUE(f.dialog->IsShown());
    }

    // Import of a partial file: the others keep the working copy's values.
    f.Set(L"VPS_FORSAT", wxVariant(L"CAR01"));
    // Set reaches only the grid; this carries the identifier over into the working copy that the
    // import builds on.
    f.dialog->GetGrid()->ReadBack();
    const fs::path partial = f.dir / "part.opt";
    // One option the group knows and one it does not. The known one is taken over, and the unknown
    // one must not make the import fail.
    testprofile::WriteFile(partial, "// Общие : Режим [Да;Нет]\r\nMODE=Нет\r\n"
                                    "// Прочее : Чужое\r\nOTHER=1\r\n");
    f.Answer(Utf8ToWide(partial.string()));
    ASSERT_TRUE(f.Click(VOptionsDialog::ID_IMPORT));
    EXPECT_EQ(f.asked.back().kind, VPathRequest::OPEN_FILE);
    EXPECT_EQ(f.asked.back().message, L"Открыть файл...");
    EXPECT_EQ(f.Grid().GetPropertyByName(L"MODE")->GetValueAsString(), L"Нет");
    EXPECT_EQ(f.Grid().GetPropertyByName(L"NAME")->GetValueAsString(), L"выгружено");
    EXPECT_EQ(f.Live(L"MODE"), L"Да") << "the live group waits for Apply";

    // Files that give nothing: a message naming the file, the copy unchanged.
    const fs::path foreign = f.dir / "foreign.txt";
    testprofile::WriteFile(foreign, "\x89PNG\r\n\x1a\n not options\n");
    // Three ways to give nothing: no such file, a file without options, and a folder in place of a
    // file.
    for (const fs::path& bad : {f.dir / "missing.opt", foreign, f.dir})
    {
        // Made anew for each path, so the count of one holds for each failure by itself.
        uitest::VDialogScript dialogs({wxID_OK});
        f.Answer(Utf8ToWide(bad.string()));
        ASSERT_TRUE(f.Click(VOptionsDialog::ID_IMPORT));
        ASSERT_EQ(dialogs.shown.size(), 1u) << bad;
        EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
        EXPECT_NE(dialogs.shown[0].message.find(Utf8ToWide(bad.string())), std::wstring::npos)
            << wxString(dialogs.shown[0].message);
        // "Нет" came from the partial import and differs from the default "Да", so a failed import
        // that reset the copy would show here.
        EXPECT_EQ(f.Grid().GetPropertyByName(L"MODE")->GetValueAsString(), L"Нет");
    }
    // A cancelled chooser changes nothing.
    f.Answer(L"");
    ASSERT_TRUE(f.Click(VOptionsDialog::ID_IMPORT));
    ASSERT_TRUE(f.Click(VOptionsDialog::ID_EXPORT));
    EXPECT_EQ(f.Grid().GetPropertyByName(L"MODE")->GetValueAsString(), L"Нет");

    // Defaults, then Cancel: the live group and its file as they were, also
    // once the dialog and its working copy are gone.
    ASSERT_TRUE(f.Click(VOptionsDialog::ID_DEFAULTS));
    EXPECT_EQ(f.Grid().GetPropertyByName(L"NAME")->GetValueAsString(), L"имя");
    EXPECT_EQ(f.Grid().GetPropertyByName(L"MODE")->GetValueAsString(), L"Да");
    // Equal bytes alone would not reveal a file that was rewritten with the same contents; the
    // unchanged time does.
    const auto stamp = fs::last_write_time(f.file);
    ASSERT_TRUE(f.Click(wxID_CANCEL));
    EXPECT_FALSE(f.dialog->IsShown());
    f.Close();
    EXPECT_EQ(ReadFileBytes(f.file), f.bytes);
    EXPECT_EQ(fs::last_write_time(f.file), stamp);
    EXPECT_EQ(f.Live(L"NAME"), L"живое");
    EXPECT_EQ(f.Live(L"MODE"), L"Да");
}

TEST(OptionsDialog, ApplyThenCancelKeepsAndSaveClosesOnlyAfterApply)
{
    {
        // In a block of its own, so that its dialog, chooser and folder are gone before the second
        // fixture starts.
        VOptionsFixture f;
        f.Set(L"NAME", wxVariant(L"применено"));
        ASSERT_TRUE(f.Click(wxID_APPLY));
        // Cancel drops this later edit but does not take back what was applied before it.
        f.Set(L"NAME", wxVariant(L"не применено"));
        ASSERT_TRUE(f.Click(wxID_CANCEL));
        f.Close();
        EXPECT_EQ(f.Live(L"NAME"), L"применено");
        EXPECT_EQ(f.Stored(L"NAME"), L"применено");
    }
    VOptionsFixture f;
    f.Set(L"VPS_FORSAT", wxVariant(L"A B"));
    {
        uitest::VDialogScript dialogs({wxID_OK});
        // Click gives true although the identifier is refused, so the outcome is read from the
        // message and from the dialog still being shown.
        ASSERT_TRUE(f.Click(wxID_OK));
        EXPECT_EQ(dialogs.shown.size(), 1u);
    }
    EXPECT_TRUE(f.dialog->IsShown());
    f.Set(L"VPS_FORSAT", wxVariant(L"AB"));
    f.Set(L"NAME", wxVariant(L"сохранено"));
    ASSERT_TRUE(f.Click(wxID_OK));
    EXPECT_FALSE(f.dialog->IsShown());
    // The dialog was shown without a modal loop, so the result is read from its return code.
    EXPECT_EQ(f.dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(f.Stored(L"NAME"), L"сохранено");
    EXPECT_EQ(f.Stored(L"VPS_FORSAT"), L"AB");
}

TEST(OptionsDialog, OptionFileThatCannotBeWrittenIsShownAndKept)
{
    VOptionsFixture f;
    // 200 letters of two bytes each in UTF-8 make 400 bytes, far beyond the limit of 64 set below.
    f.Set(L"NAME", wxVariant(wxString(std::wstring(200, L'ж'))));
    // Even a privileged process cannot write past its file size limit.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Lowers the soft limit only. The hard limit stays, so that a process without privileges can
    // raise the soft one again.
    small.rlim_cur = 64;
    // Writing past the limit raises this signal, which by default ends the process. With the
    // signal ignored, the write fails with an error instead, so this has to come before the limit
    // is set.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    uitest::VDialogScript dialogs({wxID_OK});
    const bool applied = f.dialog->Apply();
    // Put back before the first expectation, as the limit holds for the whole process and could
    // also cut off test output that goes to a file. No ASSERT may stand between setting and
    // restoring it.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(applied);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
    const std::wstring expected =
        L"Не удалось записать файл конфигурации " + Utf8ToWide(f.file.string()) + L" ";
    // Compares the beginning only, up to the blank after the path, as the rest of the message is
    // not fixed here.
    EXPECT_EQ(dialogs.shown[0].message.substr(0, expected.size()), expected)
        << wxString(dialogs.shown[0].message);
    EXPECT_TRUE(f.dialog->IsShown());
    // The failed write must leave the former contents whole, neither cut short nor emptied.
    EXPECT_EQ(ReadFileBytes(f.file), f.bytes);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(f.dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"test.opt"}) << "no temporary file left";
}
