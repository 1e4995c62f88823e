// The ground of the report builder's database tests: a fresh track
// database with the fixture tables, the option groups the builder reads, a
// template written and loaded, and builds and writes in a transaction of
// their own.
#pragma once

#include "reports/xml_report_builder.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/option_groups.h"
#include "calclib/options/report_options.h"
#include "calclib/tests/trackdb/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace reporttest
{
namespace rfs = std::filesystem;

// Gives each test a database and a temporary directory, and runs every piece of database work in a
// transaction that is finished before the helper returns. SetUp commits the fixture scripts one
// after the other, then sets the option singletons, which outlive a single test. A test then
// normally calls Load to give its builder a template, and Build or Write to run it. Those two
// share InTransaction, the database lent by Db and the output path from Out.
inline std::string ReadWholeFile(const rfs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened yields an empty string here, not an exception.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty result means that f returned normally or threw with an empty message. Anything not
// derived from std::exception passes through to the caller.
inline std::string ThrownText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

class ReportBuildDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunFixtureScript("report_fixture_tables.sql");
        RunFixtureScript("report_fixture_rows.sql");
        auto& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetInitialized(true);
        detect.SetValue(L"CHIEF", L"Петров");
        auto& report = VSingleton<VBuildReportOptions>::Instance();
        report.SetInitialized(true);
        report.SetValue(L"REPORT_FILE_FORMAT", L"XML");
        report.SetValue(L"CHART_IMAGE_FORMAT", L"PNG");
    }

    void RunFixtureScript(const char* name)
    {
        const std::string text = ReadWholeFile(rfs::path(TEST_DATA_DIR) / name);
        VIBTransaction tr;
        t.db.StartTransaction(tr);
        t.db.ExecuteScriptText(tr, Utf8ToWide(text), true);
        t.db.CommitTransaction(tr);
    }

    // The deleter does nothing because the fixture owns the database; no copy of this pointer may
    // be used after the fixture is gone.
    std::shared_ptr<VIBDatabase> Db() { return {&t.db, [](VIBDatabase*) {}}; }

    // Loads "<report name=R attributes>body</report>" into the builder.
    void Load(VXMLReportBuilder& b, const std::string& body, const std::string& attributes = "")
    {
        const std::string path = dir.File("template.xml");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the builder reads it. Body and attributes go in unescaped.
        std::ofstream(path, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><report name=\"R\" " << attributes << ">"
            << body << "</report>";
        b.LoadTemplate(rfs::path(path).wstring());
    }

    // Runs f with a transaction of its own, committed after it (rolled back
    // when f throws).
    template <class F> auto InTransaction(F&& f)
    {
        auto tr = std::make_shared<VIBTransaction>();
        t.db.StartTransaction(*tr);
        try
        {
            // The result is kept in a variable so that the commit comes before the return; f
            // therefore can't return void. A commit that throws also lands in the rollback below.
            auto result = f(tr);
            t.db.CommitTransaction(*tr);
            return result;
        }
        catch (...)
        {
            t.db.RollbackTransaction(*tr);
            throw;
        }
    }

    std::string Build(VXMLReportBuilder& b, VProgressInterface* progress = nullptr)
    {
        return InTransaction([&](const std::shared_ptr<VIBTransaction>& tr)
                             { return b.BuildReport(Out(), L"open", Db(), tr, progress); });
    }

    void Write(VXMLReportBuilder& b, int mode)
    {
        InTransaction(
            [&](const std::shared_ptr<VIBTransaction>& tr)
            {
                b.WriteReport(Out(), L"open", Db(), tr, nullptr, mode);
                // A dummy value, since InTransaction needs a result to hand back.
                return 0;
            });
    }

    std::wstring Out() const { return rfs::path(dir.File("out")).wstring(); }
    rfs::path OutPath(const std::string& name) const { return rfs::path(dir.File("out")) / name; }

    trackdb::TestDb t;
    trackdb::TempDir dir;
};
} // namespace reporttest
