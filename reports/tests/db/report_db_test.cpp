// The report builder's parts that speak to a track database: the allowed
// values of a parameter from its query and the "db_id" stamp.
#include "reports/xml_report_builder.h"

#include "calclib/tests/trackdb/fixture.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/sstream.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
