/*
 * Builds the incident XML, the file name and the display texts of one exported overstep. The
 * constructor copies the position, converts the fix to degrees and stamps the creation time; the
 * getters then work from these fields and the shared overstep. The file name and the identifiers
 * in the XML both rest on that stamp, so they stay the same from call to call, while GetXml also
 * reads the options and the current date anew.
 */
#include "rt/net/overstep_export.h"

#include "baselib/file_name.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_types.h"
#include "rt/net/markup_text.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/status.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace
{
constexpr double INCIDENT_PI = 3.141592653589793;

// A number in the general form of a text stream: six significant digits,
// C locale (25.5 stays 25.5, 1234567 becomes 1.23457e+06).
std::wstring IncidentNumber(double value)
{
    // The classic locale keeps the decimal point whatever the global locale is, since other
    // programs parse these numbers.
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Metres truncated toward zero; a value that is no number keeps its text.
std::wstring IncidentWholeMetres(double value)
{
    // Infinite and very large values also take this way, because the cast below is undefined
    // outside the range of int64_t. 12.9 gives "12", -0.5 gives "0" and 2e15 gives "2e+15".
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return IncidentNumber(value);
    return std::to_wstring(static_cast<int64_t>(std::trunc(value)));
}

// A format may use fewer than seven values: surplus arguments are ignored, which is why g can
// default to 0. The result must fit into 64 wide characters with its terminator.
std::wstring IncidentFormat(const wchar_t* format, int a, int b, int c, int d, int e, int f,
                            int g = 0)
{
    wchar_t buffer[64];
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format, a, b, c, d, e, f, g);
    return buffer;
}

// Returns the raw value; GetXml escapes it before it goes into an attribute.
std::wstring IncidentOption(const wchar_t* key)
{
    return CheckedDetectOptions().GetOption(key)->GetValue();
}

// Empty for degree 0.
std::wstring IncidentDegree(const VBasicOverstep& overstep)
{
    const uint64_t degree = overstep.GetDegree();
    return degree == 0 ? std::wstring() : std::to_wstring(degree);
}

// The latitude or longitude right-aligned in nine characters, six decimals.
std::wstring IncidentAngle(double degrees)
{
    wchar_t buffer[64];
    // 55.75 gives "55.750000", while 5.5 gets one leading space: " 5.500000".
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%9.6f", degrees);
    return buffer;
}
} // namespace

VRtOverstepExport::VRtOverstepExport(const VRtSituationInfo& position, VBasicOverstepPtr overstep,
                                     const VDateTime& rideDate, const VRtGpsPoint& fix,
                                     uint64_t packageNum, int32_t rideKind, int32_t waySelection)
    : rideDate(rideDate), directionCode(position.dirCode), directionName(position.dirName),
      wayName(position.wayName), roadCode(position.roadCode), roadName(position.roadName),
      forsatWayCode(position.forsatRoadCode), overstep(std::move(overstep)),
      latitude(fix.latitude * 180.0 / INCIDENT_PI), longitude(fix.longitude * 180.0 / INCIDENT_PI),
      latitudeValid(fix.hasLatitude), longitudeValid(fix.hasLongitude), packageNum(packageNum),
      rideKind(rideKind), waySelection(waySelection)
{
    // Needs this->, because the parameter of the same name has already been moved from. The
    // getters dereference the pointer without a test and rely on this check.
    if (!this->overstep)
        throw std::invalid_argument("VRtOverstepExport: no overstep");
    created.SetCurrentTime();
}

std::wstring VRtOverstepExport::GetXml() const
{
    const VBasicOverstep& o = *overstep;
    const std::wstring car = XmlAttributeEscape(IncidentOption(L"VPS_FORSAT"));
    const std::wstring chief = XmlAttributeEscape(IncidentOption(L"CHIEF"));
    const bool zivert = IncidentOption(L"VPS_VENDOR") == L"ЗИВЕРТОН";

    // The day of this call, not of the record: decodeDate changes when the XML is built again on
    // another day.
    VDateTime today;
    today.SetCurrentTime();
    std::wostringstream packageId;
    // The factor leaves five decimal digits for the running number, so records with different
    // times cannot collide while it stays below 100000. Time 1 and number 7 give 100007, written
    // as 186a7.
    packageId << std::hex
              << static_cast<uint64_t>(created.GetTime()) * 100000u + packageNum;

    // Stays empty without a restriction; the SpeedLimit attribute is written all the same.
    std::wstring speedLimit;
    if (o.HasRestriction())
        speedLimit = std::to_wstring(o.GetRestrictionSpeeds().GetMinSpeed());

    // Does not escape the value: texts from the database or the options must be escaped by the
    // caller.
    const auto line = [](const wchar_t* name, const std::wstring& value) {
        return L"\t" + std::wstring(name) + L"=\"" + value + L"\"\n";
    };

    std::wstring xml;
    xml += L"<?xml version=\"1.0\"?>\n";
    xml += L"<OutFile nsiver=\"" + rideDate.RuDateW() + L"\">\n";
    xml += L"<header Manufacture=\"" + std::wstring(zivert ? L"5" : L"1") + L"\"\n";
    xml += line(L"PackageID", packageId.str());
    xml += line(L"PackageNum", std::to_wstring(packageNum));
    xml += line(L"SiteID", XmlAttributeEscape(roadCode));
    xml += line(L"carID", car);
    xml += line(L"soft", L"ПО Лавесты");
    xml += line(L"runDate", rideDate.RuDateW());
    xml += line(L"decodeDate", today.RuDateW());
    xml += line(L"decoder", chief);
    xml += line(L"decodePlaceID", car);
    xml += line(L"pathType", waySelection == 2 ? L"0" : L"1");
    xml += line(L"pathID", XmlAttributeEscape(forsatWayCode));
    // Written without the helper because this last attribute also closes the opening tag; new
    // header attributes belong before it.
    xml += L"\tpathText=\"" + XmlAttributeEscape(wayName) + L"\">\n";
    xml += L"</header>\n\n";
    // Eighteen digits with the milliseconds in four: 2024-03-05 07:08:09.012 gives
    // 202403050708090012.
    xml += L"<Incident recID=\"" +
           IncidentFormat(L"%04i%02i%02i%02i%02i%02i%04i", created.year, created.month, created.day,
                          created.hour, created.minute, created.second, created.millisecond) +
           L"\"\n";
    xml += line(L"time", IncidentFormat(L"%02i.%02i.%04i %02i:%02i:%02i", created.day,
                                        created.month, created.year, created.hour, created.minute,
                                        created.second));
    xml += line(L"startKM", std::to_wstring(o.GetWayCoord().km));
    xml += line(L"startM", IncidentWholeMetres(o.GetWayCoord().m));
    xml += line(L"span", L"0");
    // For base type 0 the attribute is left out, not written empty.
    if (o.GetBaseType() != 0)
        xml += line(L"defectID", XmlAttributeEscape(GetOverstepExportCode(o.GetBaseType())));
    xml += line(L"Degree", IncidentDegree(o));
    xml += line(L"SpeedLimit", speedLimit);
    xml += line(L"Length", IncidentNumber(o.GetLength()));
    // The deviation from the norm: a value of 1546 with a norm of 1520 gives 26.
    xml += line(L"Amplitude", IncidentNumber(o.GetValue() - o.GetNorma()));
    xml += line(L"Absolute", IncidentNumber(o.GetValue()));
    xml += line(L"Count", std::to_wstring(o.GetAmount()));
    xml += line(L"Ignore", o.IsExcluded() ? L"1" : L"0");
    // Kinds 0 and 1 keep their number; all others become 2.
    xml += line(L"Specialization", rideKind == 0 ? L"0" : rideKind == 1 ? L"1" : L"2");
    // One coordinate alone is of no use, so both are left out unless both are valid.
    if (latitudeValid && longitudeValid)
    {
        xml += line(L"Lat", IncidentAngle(latitude));
        xml += line(L"Lon", IncidentAngle(longitude));
    }
    xml += L"\tBase64=\"\">\n";
    xml += L"</Incident>\n";
    xml += L"</OutFile>\n";
    return xml;
}

std::wstring VRtOverstepExport::GetFileName() const
{
    const VBasicOverstep& o = *overstep;
    // Unescaped texts, as this is no XML. Degree 0 leaves its place empty, so two spaces stand
    // there before the name is made valid. The time has dots because a colon is not allowed in
    // Windows file names.
    std::wstring name = directionCode + L"-" + wayName + L" " + std::to_wstring(o.GetWayCoord().km) +
                        L"KM " + IncidentWholeMetres(o.GetWayCoord().m) + L"M " + o.GetShortName() +
                        L" " + IncidentDegree(o) + L" " + IncidentNumber(o.GetValue()) + L" " +
                        IncidentNumber(o.GetLength()) + L" " +
                        IncidentFormat(L"%04i-%02i-%02i %02i.%02i.%02i", created.year,
                                       created.month, created.day, created.hour, created.minute,
                                       created.second) +
                        L".xml";
    // Direction codes, way names and short names ("ШК>1546 стр.") may hold
    // characters that a file system or an FTP path would take as structure.
    MakeValidFileName(name);
    return name;
}

std::wstring VRtOverstepExport::GetStatusText() const
{
    switch (state)
    {
    case EXPORT_NONE:
        return L"Не экспортировалось";
    case EXPORT_RUNNING:
        return L"Экспортируется";
    case EXPORT_FAILED:
        return L"Сбой";
    case EXPORT_WEB:
        return L"Экспортировано (web)";
    case EXPORT_FTP:
        return L"Экспортировано (ftp)";
    case EXPORT_DISABLED:
        return L"Загрузка отключена";
    default:
        return std::wstring();
    }
}

// Plain text for display; it must be escaped before use in markup.
std::wstring VRtOverstepExport::GetDescription() const
{
    return directionCode + L"-" + wayName;
}
