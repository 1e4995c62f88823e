/*
 * Drives a statement window through its menu events and direct save calls, then checks what
 * reaches the disk. Each dialog script is set up before the call that opens a dialog, supplies the
 * button answer and records what was shown. The saved file is checked twice: byte for byte against
 * the UTF-8 form of the source text, and through Python's HTML parser.
 */
#include "uilib/reports/statement_frame.h"

#include "uilib/tests/gui_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
const std::wstring kStatementHtml =
    L"<html><head><meta charset=\"utf-8\"><title>Ведомость</title></head>"
    L"<body><h1>Ведомость отступлений</h1><p>712 км — «Ш1» ≥ 4 мм</p></body></html>";

std::string ReadStatementBytes(const std::string& path)
{
    // Binary mode keeps line endings untranslated, so the comparison sees the raw bytes. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(StatementFrame, SavesTheStatementAsUtf8)
{
    TempFolder dir;
    auto* frame = new VStatementFrame(nullptr, L"Ведомость", kStatementHtml, L"/x/y/ведомость_712.html");
    {
        // The save dialog proposes the statement's name; Cancel writes nothing.
        uitest::VDialogScript script({wxID_CANCEL});
        wxCommandEvent save(wxEVT_MENU, VStatementFrame::ID_SAVE_STATEMENT);
        frame->ProcessWindowEvent(save);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Сохранить ведомость");
        EXPECT_EQ(script.shown[0].fileName, L"ведомость_712.html");
        EXPECT_NE(script.shown[0].style & wxFD_OVERWRITE_PROMPT, 0);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }

    const std::string path = dir.File("statement.html");
    {
        std::ofstream old(path);
        // The 5000 bytes exceed the statement's length, so a save that failed to truncate would
        // leave trailing x characters and break the equality below.
        old << std::string(5000, 'x');  // a longer file is replaced whole
    }
    ASSERT_TRUE(frame->SaveStatement(path));
    const std::string expected = wxString(kStatementHtml).utf8_string();
    EXPECT_EQ(ReadStatementBytes(path), expected);

    // An independent parser finds the Cyrillic text.
    FILE* pipe = popen(("python3 -c 'import html.parser,sys\n"
                        "class P(html.parser.HTMLParser):\n"
                        "  def handle_data(self, d): sys.stdout.write(d + \"|\")\n"
                        "P().feed(open(sys.argv[1], encoding=\"utf-8\").read())' '" + path + "'")
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::string parsed;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        parsed += buffer;
    // A nonzero status means Python failed, for instance on bytes that are not valid UTF-8.
    EXPECT_EQ(pclose(pipe), 0);
    // The parser adds a bar after each text run: title, heading and paragraph give three.
    EXPECT_EQ(parsed, "Ведомость|Ведомость отступлений|712 км — «Ш1» ≥ 4 мм|");

    // A path that cannot be written is reported.
    {
        uitest::VDialogScript script({wxID_OK});
        EXPECT_FALSE(frame->SaveStatement(dir.File("no/such/folder/s.html")));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_NE(script.shown[0].message.find(L"Не удалось сохранить ведомость"), std::wstring::npos);
    }

    // The view command goes to the view once and does not come back.
    wxCommandEvent viewCommand(wxEVT_MENU, VStatementFrame::ID_VIEW_COMMAND);
    // The check is that this call returns; endless forwarding would exhaust the stack.
    frame->ProcessWindowEvent(viewCommand);
    // Destroy defers deleting a top-level window to the event loop, hence the pump afterwards.
    frame->Destroy();
    uitest::Pump();
}
