/*
 * Checks the record that turns one overstep into an incident XML text, a file name and a status
 * text, then sends such records through the uploader to local web and FTP servers. Helpers supply
 * options, position, overstep, fix and dates with fixed values, and MakeExportRecord joins them.
 * The detect options live in a process-wide singleton, so a test sets them before it builds a
 * record. The XML is compared with a golden text, searched for single lines, or written to a file
 * and parsed with xmllint and /usr/bin/python3, which must be installed.
 */
#include "rt/net/overstep_export.h"
#include "rt/tests/net/upload_servers.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/status.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr double EXPORT_TEST_RAD = 3.141592653589793 / 180.0;

// An overstep whose restriction the test may force without any set speed.
class VExportTestOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    bool HasRestriction() const override
    {
        // With the flag off the base class decides, so the same type also serves the cases with
        // ordinary speeds.
        return forcedRestriction || VBasicOverstep::HasRestriction();
    }
    bool forcedRestriction = false;
};

void ExportTestOptions(const std::wstring& vendor, const std::wstring& car,
                       const std::wstring& chief)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // The singleton outlives a test, so the defaults are restored first; otherwise values set by
    // an earlier test would carry over into this one.
    options.SetDefaults();
    options.SetValue(L"VPS_VENDOR", vendor);
    options.SetValue(L"VPS_FORSAT", car);
    options.SetValue(L"CHIEF", chief);
    options.SetInitialized(true);
}

VRtSituationInfo ExportTestPosition()
{
    VRtSituationInfo p;
    p.dirCode = L"10801";
    p.dirName = L"Москва - Рязань";
    p.wayName = L"2";
    p.roadCode = L"17";
    p.roadName = L"Московская";
    p.forsatRoadCode = L"4711";
    return p;
}

std::shared_ptr<VExportTestOverstep> ExportTestOverstep()
{
    auto o = std::make_shared<VExportTestOverstep>(1u, 11999.9);
    // Matches the coordinate 11999.9 above: 11 full kilometres and 999.9 m fall in kilometre 12.
    // The XML shows startM 999, so the fraction is cut, not rounded to 1000. The other values are
    // chosen to be traceable: 1545 against the norm 1520 gives the amplitude 25, and only the
    // first speed is lowered, from 120 to 60, which becomes the SpeedLimit.
    o->wayCoord = VWayCoord{12, 999.9f};
    o->degree = 3;
    o->value = 1545;
    o->norma = 1520;
    o->length = 12.5;
    o->spdPrk = VSpeeds(120, 80);
    o->spdRestriction = VSpeeds(60, 80);
    return o;
}

VRtGpsPoint ExportTestFix(double latDeg, double lonDeg, bool lat = true, bool lon = true)
{
    VRtGpsPoint fix;
    // The fix holds radians while the XML prints degrees, so the tests pass degrees here and
    // expect them back after the round trip.
    fix.latitude = latDeg * EXPORT_TEST_RAD;
    fix.longitude = lonDeg * EXPORT_TEST_RAD;
    fix.hasLatitude = lat;
    fix.hasLongitude = lon;
    return fix;
}

// 2026-03-05 07:08:09.012 local time (Europe/Moscow in the tests).
VDateTime ExportTestCreated()
{
    // Nearly each part has a leading zero to show the padding. The recID becomes 20260305, then
    // 070809, then the milliseconds in four digits, 0012.
    VDateTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 5;
    t.hour = 7;
    t.minute = 8;
    t.second = 9;
    t.millisecond = 12;
    return t;
}

VDateTime ExportTestRideDate()
{
    VDateTime t;
    // One day before the creation date, so that runDate and nsiver cannot be mixed up with the
    // incident's own time unnoticed. The clock part keeps its defaults, as only the date is
    // printed.
    t.year = 2026;
    t.month = 3;
    t.day = 4;
    return t;
}

VRtOverstepExport MakeExportRecord(VBasicOverstepPtr overstep, const VRtGpsPoint& fix,
                                   int32_t rideKind = 0, int32_t waySelection = 0,
                                   const VRtSituationInfo& position = ExportTestPosition())
{
    // The 7 comes out as PackageNum.
    VRtOverstepExport record(position, std::move(overstep), ExportTestRideDate(), fix, 7, rideKind,
                             waySelection);
    // Set after construction so that recID, time and the file name do not depend on when the test
    // runs.
    record.created = ExportTestCreated();
    return record;
}

std::wstring ExportTestToday()
{
    VDateTime now;
    now.SetCurrentTime();
    return now.RuDateW();
}

std::string RunExportCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    // The output is drained to its end before pclose, since a child still writing to a closed pipe
    // would be stopped and report a failure.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // Callers that expect an empty text thus also fail on a command that prints nothing but ends
    // badly. The number is the raw wait status, so exit code 1 reads as 256 on Linux.
    if (status != 0)
        out += "\nEXIT " + std::to_string(status);
    return out;
}

// Every attribute of the document as python3's xml.etree reads it:
// "tag/name" -> value.
std::map<std::string, std::string> ReadBackAttributes(const std::string& path)
{
    // The characters 0x1F and 0x1E separate the parts because XML 1.0 does not allow them in a
    // document, so no value can contain them. The quoted here-document mark below keeps the shell
    // from expanding the script. The path is appended unquoted and therefore must hold no spaces
    // or shell characters.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "for e in E.parse(sys.argv[1]).getroot().iter():\n"
        "    for k, v in e.attrib.items():\n"
        "        sys.stdout.write(e.tag + '\\x1f' + k + '\\x1f' + v + '\\x1e')\n";
    const std::string out =
        RunExportCommand("/usr/bin/python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\" " + path);
    std::map<std::string, std::string> attributes;
    size_t at = 0;
    // An item such as Incident, startM, 999 becomes the key Incident/startM with the value 999.
    // Text after the last 0x1E, such as an appended exit status, is ignored, so a failed parse
    // shows up as missing keys. If a tag and attribute repeat, the last value stays.
    for (size_t end; (end = out.find('\x1e', at)) != std::string::npos; at = end + 1)
    {
        const std::string item = out.substr(at, end - at);
        const size_t a = item.find('\x1f');
        const size_t b = item.find('\x1f', a + 1);
        attributes[item.substr(0, a) + "/" + item.substr(a + 1, b - a - 1)] = item.substr(b + 1);
    }
    return attributes;
}

std::wstring ReplaceExportMark(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    // Only the first occurrence is replaced, which suffices for the single date mark in each
    // golden text; without a match the text comes back unchanged.
    const size_t at = text.find(from);
    if (at != std::wstring::npos)
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

TEST(OverstepExport, IncidentXmlIsTheGoldenText)
{
    ExportTestOptions(L"ВАРНЕК", L"ВПС-42", L"Иванов И.И.");
    // Base type 1 with a restriction, both flags set.
    const std::wstring first =
        L"<?xml version=\"1.0\"?>\n"
        L"<OutFile nsiver=\"04.03.2026\">\n"
        L"<header Manufacture=\"1\"\n"
        L"\tPackageID=\"a13982287fa7\"\n"
        L"\tPackageNum=\"7\"\n"
        L"\tSiteID=\"17\"\n"
        L"\tcarID=\"ВПС-42\"\n"
        L"\tsoft=\"ПО Лавесты\"\n"
        L"\trunDate=\"04.03.2026\"\n"
        L"\tdecodeDate=\"TODAY\"\n"
        L"\tdecoder=\"Иванов И.И.\"\n"
        L"\tdecodePlaceID=\"ВПС-42\"\n"
        L"\tpathType=\"1\"\n"
        L"\tpathID=\"4711\"\n"
        L"\tpathText=\"2\">\n"
        L"</header>\n"
        L"\n"
        L"<Incident recID=\"202603050708090012\"\n"
        L"\ttime=\"05.03.2026 07:08:09\"\n"
        L"\tstartKM=\"12\"\n"
        L"\tstartM=\"999\"\n"
        L"\tspan=\"0\"\n"
        L"\tdefectID=\"090004012176\"\n"
        L"\tDegree=\"3\"\n"
        L"\tSpeedLimit=\"60\"\n"
        L"\tLength=\"12.5\"\n"
        L"\tAmplitude=\"25\"\n"
        L"\tAbsolute=\"1545\"\n"
        L"\tCount=\"1\"\n"
        L"\tIgnore=\"0\"\n"
        L"\tSpecialization=\"0\"\n"
        L"\tLat=\" 5.500000\"\n"
        L"\tLon=\"55.750000\"\n"
        L"\tBase64=\"\">\n"
        L"</Incident>\n"
        L"</OutFile>\n";
    // Base type 0, degree 0, no restriction, no way code, one flag clear, an
    // excluded overstep of a comparison ride on a station way, the vendor
    // whose code is 5, a value in exponent form.
    const std::wstring second =
        L"<?xml version=\"1.0\"?>\n"
        L"<OutFile nsiver=\"04.03.2026\">\n"
        L"<header Manufacture=\"5\"\n"
        L"\tPackageID=\"a13982287fa7\"\n"
        L"\tPackageNum=\"7\"\n"
        L"\tSiteID=\"17\"\n"
        L"\tcarID=\"ВПС-42\"\n"
        L"\tsoft=\"ПО Лавесты\"\n"
        L"\trunDate=\"04.03.2026\"\n"
        L"\tdecodeDate=\"TODAY\"\n"
        L"\tdecoder=\"Иванов И.И.\"\n"
        L"\tdecodePlaceID=\"ВПС-42\"\n"
        L"\tpathType=\"0\"\n"
        L"\tpathID=\"\"\n"
        L"\tpathText=\"2\">\n"
        L"</header>\n"
        L"\n"
        L"<Incident recID=\"202603050708090012\"\n"
        L"\ttime=\"05.03.2026 07:08:09\"\n"
        L"\tstartKM=\"12\"\n"
        L"\tstartM=\"999\"\n"
        L"\tspan=\"0\"\n"
        L"\tDegree=\"\"\n"
        L"\tSpeedLimit=\"\"\n"
        L"\tLength=\"0.25\"\n"
        L"\tAmplitude=\"1.23457e+06\"\n"
        L"\tAbsolute=\"1.23457e+06\"\n"
        L"\tCount=\"1\"\n"
        L"\tIgnore=\"1\"\n"
        L"\tSpecialization=\"2\"\n"
        L"\tBase64=\"\">\n"
        L"</Incident>\n"
        L"</OutFile>\n";

    // Latitude 5.5 is printed as a space and 5.500000, that is, padded to nine characters, while
    // 55.750000 already fills them.
    const VRtOverstepExport a = MakeExportRecord(ExportTestOverstep(), ExportTestFix(5.5, 55.75));
    EXPECT_EQ(a.GetXml(), ReplaceExportMark(first, L"TODAY", ExportTestToday()));
    EXPECT_EQ(a.WriteXml(), a.GetXml());

    ExportTestOptions(L"ЗИВЕРТОН", L"ВПС-42", L"Иванов И.И.");
    auto o = ExportTestOverstep();
    // Type 0 removes the defectID line altogether, while degree 0 keeps its attribute with an
    // empty value.
    o->type = 0;
    o->degree = 0;
    // A restriction equal to the set speeds counts as none, which leaves SpeedLimit empty.
    o->spdRestriction = o->spdPrk;
    // Numbers carry six significant digits, so 1234567 becomes 1.23457e+06. With the norm at 0 the
    // amplitude equals the value and takes the same form.
    o->value = 1234567;
    o->norma = 0;
    o->length = 0.25;
    o->Exclude(L"Не оценивается");
    VRtSituationInfo position = ExportTestPosition();
    position.forsatRoadCode.clear();
    // Ride kind 3 gives Specialization 2 and way selection 2 gives pathType 0. The clear longitude
    // flag drops Lat as well as Lon, because the pair is written only when both are valid.
    const VRtOverstepExport b =
        MakeExportRecord(o, ExportTestFix(5.5, 55.75, true, false), 3, 2, position);
    EXPECT_EQ(b.GetXml(), ReplaceExportMark(second, L"TODAY", ExportTestToday()));

    // Both are well-formed XML.
    rttest::TempDir dir;
    for (const auto* record : {&a, &b})
    {
        const std::string path = dir.File("incident.xml");
        rttest::WriteAll(path, ToUtf8(record->GetXml()));
        // The error stream is merged in, so a parser message makes the comparison fail and appears
        // in the test output.
        EXPECT_EQ(RunExportCommand("xmllint --noout " + path + " 2>&1"), "");
        EXPECT_EQ(ReadBackAttributes(path)["Incident/startM"], "999");
    }
}

TEST(OverstepExport, IncidentLinesFollowTheFields)
{
    ExportTestOptions(L"ВАРНЕК", L"ВПС-42", L"Иванов И.И.");
    // Together with the golden texts these rows cover ride kinds 0 to 4, where 2, 3 and 4 share
    // Specialization 2, and way selections 0 to 2, where only 2 turns pathType to 0. For a clear
    // flag the row looks for the other coordinate, the one that is still valid, and expects it to
    // be gone too.
    const struct
    {
        const char* name;
        int32_t rideKind;
        int32_t waySelection;
        bool latValid, lonValid;
        bool forcedRestriction; // a restriction with no set speed
        std::wstring line;      // expected
        std::wstring absent;    // never in the text
    } cases[] = {
        {"ride kind 1", 1, 0, true, true, false, L"\tSpecialization=\"1\"\n", L""},
        {"ride kind 2", 2, 0, true, true, false, L"\tSpecialization=\"2\"\n", L""},
        {"ride kind 4", 4, 0, true, true, false, L"\tSpecialization=\"2\"\n", L""},
        {"way selection 1", 0, 1, true, true, false, L"\tpathType=\"1\"\n", L""},
        {"way selection 2", 0, 2, true, true, false, L"\tpathType=\"0\"\n", L""},
        {"latitude flag clear", 0, 0, false, true, false,
         L"\tSpecialization=\"0\"\n\tBase64=\"\">\n", L"Lon="},
        {"longitude flag clear", 0, 0, true, false, false, L"", L"Lat="},
        {"restriction without a set speed", 0, 0, true, true, true, L"\tSpeedLimit=\"-1\"\n",
         L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto o = ExportTestOverstep();
        if (c.forcedRestriction)
        {
            // Default speeds leave nothing to print as a limit, while the forced flag still
            // reports a restriction. That combination must give -1, not the empty text used when
            // there is no restriction.
            o->spdRestriction = VSpeeds();
            o->forcedRestriction = true;
        }
        const VRtOverstepExport record =
            MakeExportRecord(o, ExportTestFix(55, 37, c.latValid, c.lonValid), c.rideKind,
                             c.waySelection);
        const std::wstring xml = record.GetXml();
        if (!c.line.empty())
            EXPECT_NE(xml.find(c.line), std::wstring::npos) << ToUtf8(xml);
        if (!c.absent.empty())
            EXPECT_EQ(xml.find(c.absent), std::wstring::npos) << ToUtf8(xml);
        // Lines end in a bare line feed, unlike the CSV dump with its CR LF.
        EXPECT_EQ(xml.find(L'\r'), std::wstring::npos);
    }
}

TEST(OverstepExport, MarkupInTextsIsEscapedAndReadsBackEqual)
{
    const std::wstring car = L"ВПС \"7\" & <8>";
    const std::wstring chief = L"Петров & \"сын\" <ст.>";
    ExportTestOptions(L"ВАРНЕК", car, chief);
    VRtSituationInfo position = ExportTestPosition();
    position.wayName = L"2 <\"Б\"> & 3";
    position.roadCode = L"17&\"1\"";
    position.forsatRoadCode = L"<4711>";
    const VRtOverstepExport record =
        MakeExportRecord(ExportTestOverstep(), ExportTestFix(55, 37), 0, 0, position);

    rttest::TempDir dir;
    const std::string path = dir.File("incident.xml");
    rttest::WriteAll(path, ToUtf8(record.GetXml()));
    EXPECT_EQ(RunExportCommand("xmllint --noout " + path + " 2>&1"), "");
    // Kept as a non-const copy because the lookups use operator[], which inserts an empty value
    // for a missing key; such a key would fail its own comparison.
    auto attributes = ReadBackAttributes(path);
    EXPECT_EQ(attributes["header/carID"], ToUtf8(car));
    EXPECT_EQ(attributes["header/decodePlaceID"], ToUtf8(car));
    EXPECT_EQ(attributes["header/decoder"], ToUtf8(chief));
    EXPECT_EQ(attributes["header/pathText"], ToUtf8(position.wayName));
    EXPECT_EQ(attributes["header/SiteID"], ToUtf8(position.roadCode));
    EXPECT_EQ(attributes["header/pathID"], ToUtf8(position.forsatRoadCode));
    EXPECT_EQ(attributes["header/soft"], ToUtf8(L"ПО Лавесты"));
    EXPECT_EQ(attributes["Incident/defectID"], "090004012176");
    EXPECT_EQ(attributes["Incident/Lat"], "55.000000");
    EXPECT_EQ(attributes["Incident/Lon"], "37.000000");
    // One attribute of OutFile, 13 of header and 17 of Incident. A quote that ended a value early
    // would change this count or stop the parse.
    EXPECT_EQ(attributes.size(), 31u);
}

TEST(OverstepExport, FileNameStatusAndDescription)
{
    ExportTestOptions(L"ВАРНЕК", L"ВПС-42", L"");
    VRtOverstepExport record = MakeExportRecord(ExportTestOverstep(), ExportTestFix(55, 37));
    // The parts are direction and way, kilometre, metre, type text, degree, value, length and
    // creation time. The time uses dots because colons are replaced in file names.
    EXPECT_EQ(record.GetFileName(), L"10801-2 12KM 999M Уш 3 1545 12.5 2026-03-05 07.08.09.xml");
    EXPECT_EQ(record.GetDescription(), L"10801-2");

    // The index is the state number. The last, empty entry stands for 6, the first number past the
    // known states, and the same empty text is expected for -1 below.
    const wchar_t* texts[] = {L"Не экспортировалось", L"Экспортируется",
                              L"Сбой",                L"Экспортировано (web)",
                              L"Экспортировано (ftp)", L"Загрузка отключена",
                              L""};
    EXPECT_EQ(record.GetStatusText(), texts[0]);
    for (int32_t state = 0; state <= 6; ++state)
    {
        record.SetState(state);
        EXPECT_EQ(record.GetStatusText(), texts[state]) << state;
    }
    record.state = -1;
    EXPECT_EQ(record.GetStatusText(), L"");

    // Texts that a file system would read as structure stay in one name.
    VRtSituationInfo position = ExportTestPosition();
    // Slash, backslash, colon and the greater-than sign each become an underscore, while dots
    // stay: ..\.. turns into .._.. and 1/2:3 into 1_2_3. The description keeps the raw text, since
    // it is only shown.
    position.dirCode = L"..\\..";
    position.wayName = L"1/2:3";
    auto o = ExportTestOverstep();
    o->AddPrefix(L"ШК>1546 ");
    const VRtOverstepExport odd = MakeExportRecord(o, ExportTestFix(55, 37), 0, 0, position);
    const std::wstring name = odd.GetFileName();
    EXPECT_EQ(name, L".._..-1_2_3 12KM 999M ШК_1546 Уш 3 1545 12.5 2026-03-05 07.08.09.xml");
    // A name without separators equals its own last path component. On Linux a backslash is no
    // separator, so only the literal comparison above covers it.
    const std::filesystem::path asPath(ToUtf8(name));
    EXPECT_EQ(asPath.filename(), asPath);
    EXPECT_EQ(odd.GetDescription(), L"..\\..-1/2:3");
}

TEST(OverstepExport, NoOverstepIsRefused)
{
    // The check sits in the constructor, so the other methods can rely on having an overstep.
    EXPECT_THROW(VRtOverstepExport(ExportTestPosition(), nullptr, ExportTestRideDate(),
                                   ExportTestFix(55, 37), 0, 0, 0),
                 std::invalid_argument);
}

// The records through the upload: the web service gets the XML, the FTP
// server the same bytes under the record's file name.
TEST(OverstepExport, UploadedToTheWebServiceAndTheFtpServer)
{
    // The application takes its character set from the user's locale, and
    // the FTP client converts file names by it (UTF-8 in the tests).
    struct CtypeGuard
    {
        CtypeGuard() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
        // Puts back the C locale that a program starts with, so later tests in this process do not
        // run under UTF-8 rules.
        ~CtypeGuard() { std::setlocale(LC_CTYPE, "C"); }
    } ctype;
    wxInitializer wx;
    rttest::Servers servers;
    ASSERT_TRUE(servers.Ready());
    rttest::TempDir exportDir;
    VExportOptions options;
    options.SetValue(L"LAVESTA_FTP_ADDRESS", L"127.0.0.1:" + std::to_wstring(servers.ftp));
    options.SetValue(L"LAVESTA_FTP_DIRECTORY", L"in");
    options.SetValue(L"LAVESTA_FTP_USER", ToWide(rttest::FTP_USER));
    options.SetValue(L"LAVESTA_FTP_PASSWORD", ToWide(rttest::FTP_PASSWORD));
    const std::wstring web = L"127.0.0.1:" + std::to_wstring(servers.http);
    // The web address is set only after this, and is changed again between the two uploads, so the
    // test relies on the uploader reading the options at upload time.
    VRtOverstepUploader uploader(options, exportDir.Wide());
    ExportTestOptions(L"ВАРНЕК", L"ВПС-42", L"Иванов & сын");

    // Accepted by the web service: the body is the XML in UTF-8.
    options.SetValue(L"LAVESTA_HTTP_ADDRESS", web + L"/ok");
    VRtOverstepExport accepted = MakeExportRecord(ExportTestOverstep(), ExportTestFix(55, 37));
    uploader.StartRun();
    uploader.UploadOverstep(accepted);
    EXPECT_EQ(accepted.state, EXPORT_WEB);
    EXPECT_EQ(accepted.GetStatusText(), L"Экспортировано (web)");
    const auto requests = servers.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string hex;
    // The bytes must be unsigned: the Cyrillic letters give bytes above 0x7F, which as signed
    // values would print as ffffffd0 instead of d0 and no longer fit the buffer of two digits and
    // a terminator.
    for (unsigned char c : ToUtf8(accepted.GetXml()))
    {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    EXPECT_NE(requests[0].find("\"body\": \"" + hex + "\""), std::string::npos);

    // Refused: the file on the FTP server holds the same bytes.
    options.SetValue(L"LAVESTA_HTTP_ADDRESS", web + L"/code7");
    auto o = ExportTestOverstep();
    o->AddPrefix(L"ШК>");
    VRtSituationInfo position = ExportTestPosition();
    // The slash would name a subfolder if it reached the server unchanged; the lookup by
    // GetFileName and the file count below show that it does not.
    position.wayName = L"1/2";
    VRtOverstepExport refused = MakeExportRecord(o, ExportTestFix(55, 37), 0, 0, position);
    uploader.StartRun();
    uploader.UploadOverstep(refused);
    EXPECT_EQ(refused.state, EXPORT_FTP);
    EXPECT_EQ(refused.GetStatusText(), L"Экспортировано (ftp)");
    EXPECT_EQ(servers.Stored(ToUtf8(refused.GetFileName())), ToUtf8(refused.GetXml()));
    // Nothing landed beside the folder or under another name.
    size_t files = 0;
    // The search is recursive to catch a file in a stray subfolder. The accepted record left
    // nothing here, so the refused one accounts for the single file.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(servers.dir.path / "ftp"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}
