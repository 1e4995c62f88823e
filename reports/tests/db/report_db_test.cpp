// The report builder's parts that speak to a track database: the allowed
// values of a parameter from its query and the "db_id" stamp.
#include "reports/xml_report_builder.h"

#include "calclib/tests/trackdb/fixture.h"
#include "dblib/ib_data_handler.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/sstream.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace
{
class WxDbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
const auto* const wxDbEnvironment = ::testing::AddGlobalTestEnvironment(new WxDbEnvironment);

// The database of the test, lent to the builder without ownership.
std::shared_ptr<VIBDatabase> Lend(VIBDatabase& db)
{
    return std::shared_ptr<VIBDatabase>(&db, [](VIBDatabase*) {});
}
} // namespace

TEST(ReportDatabase, AllowedValuesFromTheQuery)
{
    trackdb::TestDb t;
    trackdb::TempDir dir;
    const std::string path = dir.File("t.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<report>"
               "<parameter name=\"a\" value=\"1\" avail_query=\"select db_id from srv_db_info\" "
               "avail_list=\"x;y\"/>"
               "<parameter name=\"b\" value=\"1\" "
               "avail_query=\"select db_id, db_id from srv_db_info\"/></report>";
    }
    VXMLReportBuilder b(false);
    b.LoadTemplate(std::filesystem::path(path).wstring());
    // With both attributes the query counts.
    EXPECT_EQ(b.GetParameterValues(0, Lend(t.db)),
              (std::list<std::wstring>{L"TRACKDB-SYNTHETIC"}));
    try
    {
        b.GetParameterValues(1, Lend(t.db));
        ADD_FAILURE() << "two columns accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Запрос должен возвращать одно значение"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(t.db.GetOpenTransactionCount(), 0u);
}

TEST(ReportDatabase, DatabaseIdStamp)
{
    trackdb::TestDb t;
    wxXmlDocument doc;
    doc.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "report"));
    AppendDatabaseId(doc, Lend(t.db));
    wxStringOutputStream out;
    doc.Save(out, wxXML_NO_INDENTATION);
    EXPECT_NE(out.GetString().ToStdString(wxConvUTF8).find("<?db_id TRACKDB-SYNTHETIC?>"),
              std::string::npos)
        << out.GetString().ToStdString(wxConvUTF8);
}

namespace
{
// The user's locale is ru_RU.UTF-8 while the object lives.
class RussianUser
{
public:
    RussianUser()
    {
        if (const char* v = std::getenv("LC_ALL"))
            saved = v;
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
    }
    ~RussianUser()
    {
        if (saved)
            setenv("LC_ALL", saved->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> saved;
};

std::string SavedDocument(wxXmlDocument& doc)
{
    wxStringOutputStream out;
    doc.Save(out, wxXML_NO_INDENTATION);
    return out.GetString().ToStdString(wxConvUTF8);
}
} // namespace

TEST(ReportDatabase, QueryColumnsInValueAndUserFormats)
{
    RussianUser russian;
    trackdb::TestDb t;
    trackdb::TempDir dir;
    VIBTransaction tr;
    t.db.StartTransaction(tr);
    VIBDataHandlerParameter row;
    t.db.ExecuteQuery(tr,
                      L"select cast(2.5 as double precision) as NUM, cast(null as integer) as NUL "
                      L"from rdb$database",
                      row);
    t.db.CommitTransaction(tr);
    // "%#" in the raw text (here in the placeholders themselves) turns the
    // user's form on.
    const std::string path = dir.File("t.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<report><a t=\"%num%|%#NUM%\">%#num% %NUM% [%nul%][%#Nul%]</a>"
               "<QUERY sql=\"select %num%, %#num% from t\"/></report>";
    }
    VXMLReportBuilder b(false);
    b.LoadTemplate(std::filesystem::path(path).wstring());
    ASSERT_TRUE(b.HasSystemMarks());
    wxXmlNode* root = b.GetTemplateDocument().GetRoot();
    for (const wchar_t* column : {L"NUM", L"NUL"})
        b.SubstituteField(root, column, row.GetField(0, column));
    const std::string text = SavedDocument(b.GetTemplateDocument());
    // The user's decimal comma beside the value locale's point; NULL empty.
    EXPECT_NE(text.find("<a t=\"2.5|2,5\">2,5 2.5 [][]</a>"), std::string::npos) << text;
    // The statement keeps its placeholders; the row's values go with it.
    EXPECT_NE(text.find("sql=\"select %num%, %#num% from t\""), std::string::npos) << text;
    EXPECT_EQ(b.GetSqlValues(VXMLReportBuilder::FindNode(root, "QUERY")),
              (VSubstList{{L"NUM", L"2.5"}, {L"#NUM", L"2,5"}}));
    EXPECT_THROW(b.SubstituteField(nullptr, L"NUM", row.GetField(0, L"NUM")), std::runtime_error);
}
