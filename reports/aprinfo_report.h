// The a-priori information report: one HTML page of everything the a-priori
// information of a ride holds (header with the place, the data source and the
// load message, a table of contents and up to 44 sections of records), so the
// crew can see which track data the ride was judged against.
//
// The page is composed in a VUtf8Writer; the ride thread saves it as
// "_aprinfo.html" beside the section's other reports. Texts that come from the
// track database are escaped where they enter the page; the report's own
// markup is written as it stands. Numbers are written in the C locale.
//
// Sources by group: aprinfo_report.cpp (frame, header, contents and the order
// of the sections), aprinfo_sections_track.cpp (kms, norms, stations,
// administrative division, speeds, classes, structures),
// aprinfo_sections_objects.cpp (switches, rails, sleepers, repairs, test runs,
// joints, switch-over points, traffic, labels, subgrade),
// aprinfo_tables.cpp (the curve and control-area tables).
#pragma once

#include "baselib/utf8_writer.h"
#include "calclib/aprinfo/aprinfo.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

// The whole report. page: with the page head and end; defaults: lists that
// the loader filled with placeholder records are reported like loaded ones.
// An error of the a-priori lists (a plan curve with fewer radius records than
// its marks need) passes to the caller.
VUtf8Writer WriteAprinfoHtml(const VAprinfo& aprinfo, bool page, bool defaults);

// The plan-curve, level-curve and width-norm sections of one curve set, each
// when its flag is set; passport chooses the wording. The a-priori information
// serves for the way coordinates only. A plan curve with fewer radius records
// than its marks need ends the writing with std::out_of_range; what was
// written before stays in the writer.
void WriteAprinfoCurvesHtml(const VAprinfoCurveSet& curves, VUtf8Writer& writer, bool plan,
                            const std::wstring& planAnchor, bool level,
                            const std::wstring& levelAnchor, bool width,
                            const std::wstring& widthAnchor, bool passport,
                            const VAprinfo& aprinfo);

// The whole section of the control areas of one type that are present, with
// their mean and deviation. A type the container does not hold is an empty
// list.
void WriteCheckSectionsHtml(const VAprinfo& aprinfo, VUtf8Writer& writer, int32_t type,
                            const std::wstring& anchor, const std::wstring& title);

// The name of a sleeper-type code of the track database (1 to 17);
// "Некорректное значение" for any other code.
std::wstring SleeperTypeName(int32_t code);

namespace aprreport
{

// Composes the report one line at a time and hands each finished line to the
// writer in one insertion. Numbers take the writer's number format, so a
// notation set for one section stays for the numbers after it.
class VReportOut
{
public:
    VReportOut(const VAprinfo& aprinfo, VUtf8Writer& writer);

    template <class T> VReportOut& operator<<(const T& value)
    {
        line << value;
        return *this;
    }
    VReportOut& operator<<(const VWayCoord& coord);

    // The way coordinate of an absolute coordinate.
    VReportOut& Coord(double x);
    // Outside text, "&" and "<" escaped.
    VReportOut& Text(const std::wstring& text);
    // "<td>", value, "</td>".
    template <class T> VReportOut& Cell(const T& value)
    {
        return *this << L"<td>" << value << L"</td>";
    }
    // A plain cell of outside text.
    VReportOut& TextCell(const std::wstring& text);
    // A left cell of outside text.
    VReportOut& LeftTextCell(const std::wstring& text);
    // The left cell of the way coordinate of x.
    VReportOut& CoordCell(double x);
    // The begin and the end cell of a record.
    VReportOut& BeginEndCells(const VAprinfoBasicRecord& record);
    // "<tr>"; RowEnd writes "</tr>" and the line end.
    VReportOut& RowStart();
    void RowEnd();
    // The line end; the line goes to the writer.
    void NewLine(uint64_t count = 1);
    // Hands the line composed so far to the writer.
    void Flush();
    // Fixed notation with that many decimals, from here on (on the writer
    // too).
    void SetFixed(int decimals);

    const VAprinfo& aprinfo;
    VUtf8Writer& writer;

private:
    std::wostringstream line;
};

// A number cut toward zero.
inline long Truncated(double value)
{
    return std::isfinite(value) ? static_cast<long>(value) : 0;
}

// Table head and rows of the sections written by the frame; each writes
// between the section's heading and its "</tbody></table>".
void WriteNonStandardKms(VReportOut& out);
void WriteWidthNorms(VReportOut& out);
void WriteLevelNorms(VReportOut& out);
void WriteStations(VReportOut& out);
void WriteDistances(VReportOut& out);
void WriteDivisions(VReportOut& out);
void WriteOrderSpeeds(VReportOut& out);
void WriteTempSpeeds(VReportOut& out);
void WriteWayCategories(VReportOut& out);
void WriteWayClasses(VReportOut& out);
void WriteLineClasses(VReportOut& out);
void WriteBridges(VReportOut& out);
void WriteTunnels(VReportOut& out);
void WriteProfileMarks(VReportOut& out);
void WriteCrossings(VReportOut& out);
void WriteSwitches(VReportOut& out);
void WriteAlignmentThreads(VReportOut& out);
void WriteLongRailsLeft(VReportOut& out);
void WriteLongRailsRight(VReportOut& out);
void WriteBoltHoles(VReportOut& out);
void WriteSleepers(VReportOut& out);
void WriteRepairs(VReportOut& out);
void WriteTestruns(VReportOut& out);
void WriteEqualizingDevices(VReportOut& out);
void WriteInsulatingJoints(VReportOut& out);
void WriteSwitchOverPoints(VReportOut& out);
void WriteTraffic(VReportOut& out);
void WriteRfidLabels(VReportOut& out);
void WriteSubgrades(VReportOut& out);
void WriteGnssLabels(VReportOut& out);

} // namespace aprreport
