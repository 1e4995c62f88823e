// The demo ride of scripts/run-lavesta --demo (its track database and
// recorded ride as lavesta-demo makes them) replayed through the ride
// controller with the coordinate correction on and off: every overstep of
// the ride's lists reaches its km record, and the km ratings, the
// workbooks, the ride pages, the notifications and the incident XML are
// the same either way; a km the ride covered in part has one length in
// every output.
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/ride_page_rows.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "calclib/oversteps/basic_overstep.h"
#include "rt/demo_home.h"
#include "rt/net/overstep_export.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/ride_messages.h"
#include "rt/ride/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The test profile is made before anything reads the user's folders.
const fs::path& demoReplayProfile = testprofile::Profile();

std::string DemoRun(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// The cells of the first sheet as openpyxl reads them, one "row col kind
// value" line each.
std::vector<std::string> DemoWorkbook(const fs::path& path)
{
    const std::string out =
        DemoRun("/usr/bin/python3 " SOURCE_ROOT "/reports/tests/data/xlsx_dump.py '" +
                path.string() + "' 2>&1");
    std::vector<std::string> lines;
    std::istringstream in(out);
    // The time of day of a time stamp is the decoding's, not the ride's.
    const std::regex time("(\\d\\d\\.\\d\\d\\.\\d{4}) \\d\\d:\\d\\d:\\d\\d(:\\d+)?");
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(line, time, "$1"));
    return lines;
}

// The cell of the workbook lines at (row, col), without its kind; empty
// when there is none.
std::string DemoCell(const std::vector<std::string>& book, int row, int col)
{
    const std::string key = std::to_string(row) + "\t" + std::to_string(col) + "\t";
    for (const std::string& line : book)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size() + 2);
    return {};
}

// The first place where the two lists differ, for the failure message.
std::string DemoFirstDifference(const std::vector<std::string>& a,
                                const std::vector<std::string>& b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return "at " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
                   std::to_string(b.size()) + ":\n  " + (i < a.size() ? a[i] : "(none)") + "\n  " +
                   (i < b.size() ? b[i] : "(none)");
    return "none";
}

std::vector<std::string> DemoSorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

std::string DemoText(const std::wstring& text)
{
    return ToUtf8(text);
}

// Everything one replay gave that the operator reads.
struct DemoOutputs
{
    bool finished = false;
    size_t unprocessed = 0;
    // The oversteps of the ride's lists (and so of its pages,
    // notifications and incident XML), described, in the order listed.
    std::vector<std::string> listed;
    // Listed oversteps that no km record holds.
    std::vector<std::string> missingFromKms;
    // Per km record: number, scores, grade, restriction and the
    // descriptions of its oversteps.
    std::vector<std::string> kms;
    std::vector<std::string> kmPage;
    std::map<std::string, std::vector<std::string>> overstepPages;
    std::vector<std::string> overstepBook;
    std::vector<std::string> kmBook;
    std::vector<std::string> notifications;
    std::vector<std::string> incidents;
};

// The wheel diameter that the correction measures against the km posts:
// only a ride with the correction has it.
constexpr uint32_t DEMO_WHEEL_DIAMETER = 10038;
const char* const DEMO_WHEEL_DIAMETER_TEXT = "|диаметр колеса|";

std::string DemoIncident(const VBasicOverstepPtr& overstep, const VDateTime& rideDate)
{
    // As the main frame exports a listed overstep that restricts speed and
    // is not of groups 5 and 6.
    VRtSituationInfo position;
    position.dirCode = L"12001";
    position.wayName = L"1";
    const VRtOverstepExport record(position, overstep, rideDate, VRtGpsPoint(), 0, 0, 1);
    // Less what says when it was made.
    std::string kept;
    for (const std::string& line : ridepage::Split(DemoText(record.GetXml()), '\n'))
        if (line.find("PackageID") == std::string::npos &&
            line.find("decodeDate") == std::string::npos &&
            line.find("recID") == std::string::npos && line.find("\ttime=") == std::string::npos)
            kept += line + "\n";
    return kept;
}

DemoOutputs ReplayDemo(const VRtDemoHome& home, const fs::path& inm, bool correction,
                       const fs::path& spool)
{
    DemoOutputs out;
    replaykit::UseDefaultOptions();
    VSingleton<VDetectOptions>::Instance().SetValue(L"ENABLE_COORDINATES_CORRECTION",
                                                    correction ? L"Да" : L"Нет");
    for (const auto& entry : fs::directory_iterator(
             platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())))
        fs::remove_all(entry.path());

    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 5;
    day.tm_mday = 1;
    std::wstring error;
    auto aprinfo =
        replaykit::LoadWay(home.database.string(), L"12001", L"1", VDateTime(day), error);
    EXPECT_TRUE(aprinfo) << DemoText(error);
    if (!aprinfo)
        return out;
    auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, inm.wstring(), aprinfo);
    const VDateTime rideDate = data->rideDate;

    fs::create_directories(spool);
    std::deque<VRtMessageData> messages;
    {
        rttest::LogMark log;
        {
            VRtRideControl control(spool.wstring());
            out.finished = replaykit::Replay(control, data, std::chrono::seconds(600)).finished;
            messages = control.TakeMessages();
        }
        for (const auto& line : log.Since())
            out.unprocessed +=
                line.second.find(L"Не обработано отступление") != std::wstring::npos ? 1 : 0;
    }

    std::set<const VBasicOverstep*> inKms;
    for (const VRtMessageData& m : messages)
        if (m.kind == MESSAGE_KM && m.km)
        {
            std::string row =
                std::to_string(m.km->GetKmNumber()) + " " + std::to_string(m.km->GetScore()) + "/" +
                std::to_string(m.km->GetCurveScore()) + "/" +
                std::to_string(m.km->GetExtraScore()) + " " + DemoText(m.km->GetGradeText()) + " " +
                DemoText(m.km->FormatRestriction()) + ":";
            // In the order assigned, which follows the order given up.
            std::vector<std::string> held;
            for (const VBasicOverstepPtr& o : m.km->oversteps)
            {
                inKms.insert(o.get());
                if (o->GetBaseType() != DEMO_WHEEL_DIAMETER)
                    held.push_back(DemoText(o->GetDescription()));
            }
            for (const std::string& text : DemoSorted(held))
                row += " [" + text + "]";
            out.kms.push_back(row);
        }
    for (const VRtMessageData& m : messages)
        if (m.kind == MESSAGE_OVERSTEP && m.overstep)
        {
            const std::string text = DemoText(m.overstep->GetDescription());
            if (m.overstep->GetBaseType() != DEMO_WHEEL_DIAMETER)
                out.listed.push_back(text);
            if (!inKms.count(m.overstep.get()))
                out.missingFromKms.push_back(text);
            const int32_t group = m.overstep->GetGroup();
            if (m.overstep->HasRestriction() && group != 5 && group != 6)
                out.incidents.push_back(DemoIncident(m.overstep, rideDate));
        }

    // The section's output folder: "<time> 12001-1".
    fs::path folder;
    for (const auto& entry : fs::directory_iterator(spool))
        if (entry.is_directory())
            folder = entry.path();
    EXPECT_FALSE(folder.empty());
    if (folder.empty())
        return out;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        auto endsWith = [&](const std::string& suffix) {
            return name.size() > suffix.size() &&
                   name.substr(name.size() - suffix.size()) == suffix;
        };
        if (endsWith("_kmresult.html"))
            out.kmPage = ridepage::PageRows(entry.path());
        else if (endsWith("_oversteps.xlsx"))
            out.overstepBook = DemoWorkbook(entry.path());
        else if (endsWith("_km.xlsx"))
            out.kmBook = DemoWorkbook(entry.path());
        else if (name.find("_ovr_") != std::string::npos && endsWith(".html"))
        {
            std::vector<std::string>& rows = out.overstepPages[name.substr(name.find("_ovr_"))];
            for (const std::string& row : ridepage::PageRows(entry.path()))
                if (row.find(DEMO_WHEEL_DIAMETER_TEXT) == std::string::npos)
                    rows.push_back(row);
        }
    }
    if (fs::is_directory(folder / "Уведомления"))
        for (const auto& entry : fs::directory_iterator(folder / "Уведомления"))
        {
            // "<file stem> #<n> <place> <kind>.html": the stem is the ride's.
            const std::string name = entry.path().filename().string();
            out.notifications.push_back(name.substr(name.find(" #")));
        }
    std::sort(out.notifications.begin(), out.notifications.end());
    return out;
}

void ExpectKmPageAgreesWithKmBook(const DemoOutputs& out)
{
    // One length for each km: the km page's checked share and length
    // are the km workbook's inspected km and length.
    ASSERT_EQ(out.kmPage.size(), out.kms.size());
    ASSERT_FALSE(out.kmPage.empty());
    for (size_t i = 0; i < out.kmPage.size(); ++i)
    {
        SCOPED_TRACE(out.kmPage[i]);
        const std::vector<std::string> cells = ridepage::Split(out.kmPage[i], '|');
        ASSERT_GE(cells.size(), 18u);
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(cells[0], DemoCell(out.kmBook, row, 0));
        char share[32];
        std::snprintf(share, sizeof share, "%.3f",
                      std::stod("0" + DemoCell(out.kmBook, row, 1)));
        EXPECT_EQ(cells[1], share);
        EXPECT_EQ(cells[17], DemoCell(out.kmBook, row, 2));
    }
}

void ExpectSameWithAndWithoutCorrection(std::map<bool, DemoOutputs>& runs)
{
    // The same oversteps and results with the correction on and off. The
    // lists and pages take the oversteps in the order the detectors give
    // them up, which the correction's holding of frames changes: they are
    // compared as sets. The wheel diameter that only the correction measures
    // is left out of the replay's outputs.
    const DemoOutputs& on = runs[true];
    const DemoOutputs& off = runs[false];
    auto same = [](const std::vector<std::string>& a, const std::vector<std::string>& b,
                   const char* what, bool ordered)
    {
        const auto x = ordered ? a : DemoSorted(a);
        const auto y = ordered ? b : DemoSorted(b);
        EXPECT_TRUE(x == y) << what << ": " << DemoFirstDifference(x, y);
    };
    same(on.listed, off.listed, "listed oversteps", false);
    same(on.kms, off.kms, "km records", true);
    same(on.kmPage, off.kmPage, "km page", true);
    for (const auto& [page, rows] : on.overstepPages)
        same(rows,
             off.overstepPages.count(page) ? off.overstepPages.at(page)
                                           : std::vector<std::string>(),
             page.c_str(), false);
    EXPECT_EQ(on.overstepPages.size(), off.overstepPages.size());
    same(on.kmBook, off.kmBook, "km workbook", true);
    same(on.overstepBook, off.overstepBook, "overstep workbook", true);
    same(on.notifications, off.notifications, "notifications", true);
    same(on.incidents, off.incidents, "incident XML", false);
}
} // namespace

TEST(DemoReplayDb, EveryOverstepReachesItsKmAndEveryOutputAgreesWithOrWithoutCorrection)
{
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));

    std::map<bool, DemoOutputs> runs;
    for (const bool correction : {true, false})
    {
        SCOPED_TRACE(correction ? "correction on" : "correction off");
        DemoOutputs& out = runs[correction];
        out =
            ReplayDemo(home, home.inm, correction, dir.File(correction ? "spool-on" : "spool-off"));
        ASSERT_TRUE(out.finished);

        // Every overstep found reached its km record, and so the ratings,
        // the workbooks and the tapes: with the correction off the twists
        // of a cluster that stayed open were once logged as unprocessed and
        // their kms rated without them.
        EXPECT_EQ(out.unprocessed, 0u);
        EXPECT_GT(out.listed.size(), 0u);
        EXPECT_TRUE(out.missingFromKms.empty())
            << out.missingFromKms.size() << " listed oversteps in no km, the first "
            << out.missingFromKms.front();
        EXPECT_FALSE(out.incidents.empty());
        ASSERT_TRUE(out.overstepPages.count("_ovr_geometry.html"));

        ASSERT_NO_FATAL_FAILURE(ExpectKmPageAgreesWithKmBook(out));
        // The ride ends 750 m into its last km.
        const std::vector<std::string> last = ridepage::Split(out.kmPage.back(), '|');
        EXPECT_EQ(last[1], "0.750");
        EXPECT_EQ(last[17], "750");
    }

    ExpectSameWithAndWithoutCorrection(runs);
}

TEST(DemoReplayDb, ARunOfTwistsThatNeverEndsKeepsItsKmsUntilItEnds)
{
    // The demo ride with the test rides' level noise, a sawtooth that
    // breaks the twist norm every 8 m: the twist detector's cluster stays
    // open for the whole ride. The km records once left 2000 m after their
    // km, and 372 twists of kms 2 to 4 were logged as unprocessed.
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));
    VRtInmSpec spec = DemoRideSpec();
    spec.levelRipple = 8;
    const fs::path inm = dir.File("noisy.INM");
    WriteRideInm(inm, spec);
    const DemoOutputs out = ReplayDemo(home, inm, false, dir.File("spool"));
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.unprocessed, 0u);
    EXPECT_GT(out.listed.size(), 500u);
    EXPECT_TRUE(out.missingFromKms.empty())
        << out.missingFromKms.size() << " listed oversteps in no km, the first "
        << out.missingFromKms.front();
    // Every km rated, the twists counted in its score.
    ASSERT_EQ(out.kms.size(), 5u);
    for (const std::string& km : out.kms)
        EXPECT_NE(km.find(" П 2 15 1"), std::string::npos) << km.substr(0, 200);
}

TEST(DemoReplayDb, ARoughRideOfTwelveKmGivesEveryOverstepToItsKmWithOrWithoutCorrection)
{
    // 12 km of the test rides' level noise and no km-post presses: the run
    // of twists never ends. Past 10 km its twists were once logged as
    // unprocessed (about 120 a km) and their kms rated without them.
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));
    VRtInmSpec spec = DemoRideSpec();
    spec.frames = 48000;
    spec.levelRipple = 8;
    spec.kmPosts.clear();
    const fs::path inm = dir.File("rough.INM");
    WriteRideInm(inm, spec);

    std::map<bool, DemoOutputs> runs;
    for (const bool correction : {true, false})
    {
        SCOPED_TRACE(correction ? "correction on" : "correction off");
        DemoOutputs& out = runs[correction];
        out = ReplayDemo(home, inm, correction, dir.File(correction ? "spool-on" : "spool-off"));
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(out.unprocessed, 0u);
        EXPECT_GT(out.listed.size(), 1000u);
        EXPECT_TRUE(out.missingFromKms.empty())
            << out.missingFromKms.size() << " listed oversteps in no km, the first "
            << out.missingFromKms.front();
        // Kms 3 to 14, each rated with its twists.
        ASSERT_EQ(out.kms.size(), 12u);
        for (const std::string& km : out.kms)
            EXPECT_NE(km.find(" П 2 15 1"), std::string::npos) << km.substr(0, 200);
        ASSERT_NO_FATAL_FAILURE(ExpectKmPageAgreesWithKmBook(out));
    }

    ExpectSameWithAndWithoutCorrection(runs);
}
