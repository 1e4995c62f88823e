/*
 * Builds the HTML report on a-priori data: the place or the repair design, the data sources, a
 * list of links, then one section per visible list. APR_SECTIONS drives the last two parts; each
 * row holds a list's anchor, title, visibility rule and writer function, and the row order is the
 * report order. VReportOut gathers text in its own line stream and passes it to the VUtf8Writer on
 * Flush. Some parts go to the writer directly, so the line must be flushed before them or the
 * output changes order.
 */
#include "reports/aprinfo_report.h"

#include "baselib/way_texts.h"
#include "calclib/dataset/html_writer.h"
#include "reports/repair_statement.h"

#include <cmath>
#include <locale>

namespace aprreport
{

// Takes over the writer's flags and precision, so numbers put into the line look the same as
// numbers written directly.
VReportOut::VReportOut(const VAprinfo& aprinfo, VUtf8Writer& writer)
    : aprinfo(aprinfo), writer(writer)
{
    // A new stream takes the global locale, which could group digits or use a decimal comma; the
    // classic one does neither.
    line.imbue(std::locale::classic());
    line.flags(writer.flags());
    line.precision(writer.precision());
}

// The text of WayCoordToString, written straight into the line: a report
// writes tens of thousands of coordinates. Integers ignore the notation that
// a section may have set.
VReportOut& VReportOut::operator<<(const VWayCoord& coord)
{
    // Halves round away from zero: 12.5 becomes 13.
    const float metres = std::round(coord.m);
    // Not-a-number, infinities and values from a million up are left to WayCoordToString; what
    // remains converts to long without loss.
    if (!std::isfinite(metres) || std::fabs(metres) >= 1e6f)
    {
        line << WayCoordToString(coord);
        return *this;
    }
    line << coord.km << L" км ";
    // The sign is written on its own because a long has no minus zero: -0.4 rounds to -0 and
    // appears as "-0 м".
    if (std::signbit(metres))
        line << L'-';
    // As an integer the value ignores SetFixed: 35 stays "35" where a float would become "35.00"
    // at two decimals.
    line << static_cast<long>(std::fabs(metres)) << L" м";
    return *this;
}

// Converts the plain coordinate to kilometre and metre through the a-priori data, then writes it
// with the operator above.
VReportOut& VReportOut::Coord(double x)
{
    return *this << aprinfo.GetRealCoord(x);
}

// For text that comes from data. The << operator is used here for ready markup, so names and codes
// must go through this method or the text cells.
VReportOut& VReportOut::Text(const std::wstring& text)
{
    line << EscapeHtmlText(text);
    return *this;
}

// Escapes the text itself, so a caller must pass it raw; text already escaped would be escaped
// twice.
VReportOut& VReportOut::TextCell(const std::wstring& text)
{
    return Cell(EscapeHtmlText(text));
}

VReportOut& VReportOut::LeftTextCell(const std::wstring& text)
{
    line << L"<td class=\"left\">" << EscapeHtmlText(text) << L"</td>";
    return *this;
}

VReportOut& VReportOut::CoordCell(double x)
{
    // The opening tag goes in first, then Coord adds to the same line and returns the object for
    // the closing tag.
    line << L"<td class=\"left\">";
    return Coord(x) << L"</td>";
}

VReportOut& VReportOut::BeginEndCells(const VAprinfoBasicRecord& record)
{
    return CoordCell(record.base).CoordCell(record.end);
}

VReportOut& VReportOut::RowStart()
{
    line << L"<tr>";
    return *this;
}

// Ending a row also flushes, so the line buffer does not grow with the length of a table.
void VReportOut::RowEnd()
{
    line << L"</tr>";
    NewLine();
}

// Adds the line feeds and hands the whole line to the writer. A count of zero would add none but
// still flush.
void VReportOut::NewLine(uint64_t count)
{
    line << std::wstring(count, L'\n');
    Flush();
}

void VReportOut::Flush()
{
    // An empty line has its put position at 0, and there is nothing to pass on.
    if (line.tellp() <= 0)
        return;
    writer << line.str();
    // Clears the text and moves the put position back to the start; flags, precision and locale
    // stay.
    line.str(std::wstring());
}

// Sets both streams, because a section may write numbers through the line or directly to the
// writer. The notation stays in force for later sections until it is set again.
void VReportOut::SetFixed(int decimals)
{
    writer.setf(std::ios::fixed, std::ios::floatfield);
    writer.precision(decimals);
    line.setf(std::ios::fixed, std::ios::floatfield);
    line.precision(decimals);
}

} // namespace aprreport

namespace
{

using aprreport::VReportOut;

enum class VAprSectionRule
{
    Default,      // the default-lists flag or a loaded list, and a record
    AnyRecord,    // a record, whatever the flags
    TwoRecords,   // the default rule with two records
    ShownDefault, // the default-lists flag, or a record
};

// One section of the report: its anchor and title, and what it reports.
struct VAprSection
{
    // Used both as the link target in the contents list and as the name in the section's heading,
    // so it must be unique in the table.
    const wchar_t* anchor;
    const wchar_t* title;
    VAprSectionRule rule;
    // The list's flag and size.
    bool (*isDefault)(const VAprinfo&);
    size_t (*count)(const VAprinfo&);
    // Table head and rows; null for the sections written by the curve and
    // control-area tables.
    void (*write)(VReportOut&);
    // The control-area type, or -1.
    int32_t checkType;
    // The heading of a control-area table, where it differs from the title.
    const wchar_t* checkTitle;
};

// Expands to two lambdas with a comma between them, which fill isDefault and count in that order.
// They capture nothing and so convert to plain function pointers. The member may be a path, such
// as crvPassport.widthList.
#define APR_LIST(member)                                                                           \
    [](const VAprinfo& a) { return a.member.isDefault; },                                          \
        [](const VAprinfo& a) { return a.member.GetCount(); }

// Returns null when there is no list of the type. The pointer leads into the map of the a-priori
// data and is valid only while that entry exists.
const VAprinfoParameter<VAprinfoControlAreaRecord>* FindCheckList(const VAprinfo& a, int32_t type)
{
    const auto found = a.checkSections.find(type);
    return found == a.checkSections.end() ? nullptr : &found->second;
}

// The type is a template argument so that each type gets a function of its own with the signature
// the table needs. A missing list counts as not default, but its count of zero still hides the
// section.
template <int Type> bool CheckListDefault(const VAprinfo& a)
{
    const auto* list = FindCheckList(a, Type);
    return list && list->isDefault;
}

// A missing list has zero records, so the Default rule hides the section even when default lists
// are requested.
template <int Type> size_t CheckListCount(const VAprinfo& a)
{
    const auto* list = FindCheckList(a, Type);
    return list ? list->GetCount() : 0;
}

// A row for a control-area list: its write pointer is null, and a type of 0 or more makes
// WriteSection use the control-area table instead.
#define APR_CHECK(type, anchor, title, heading)                                                    \
    {                                                                                              \
        anchor, title, VAprSectionRule::Default, CheckListDefault<type>, CheckListCount<type>,     \
            nullptr, type, heading                                                                 \
    }

using namespace aprreport;

// Reordering rows reorders both the links and the sections. The rows crvpplan, crvplevel and
// crvpnorm must stay together in this order, since the main loop handles them as one group. Their
// write pointer is null and their type is -1, so they must never reach WriteSection.
const VAprSection APR_SECTIONS[] = {
    {L"nstkm", L"Нестандартные километры", VAprSectionRule::AnyRecord, APR_LIST(kmList),
     WriteNonStandardKms, -1, nullptr},
    {L"normaw", L"Нормы ШК в прямых", VAprSectionRule::Default, APR_LIST(nwidthStraightList),
     WriteWidthNorms, -1, nullptr},
    {L"normal", L"Нормы возвышения в прямых", VAprSectionRule::Default,
     APR_LIST(nlevelStraightList), WriteLevelNorms, -1, nullptr},
    {L"stations", L"Станции", VAprSectionRule::Default, APR_LIST(pntList), WriteStations, -1,
     nullptr},
    {L"pch", L"Административное деление", VAprSectionRule::Default, APR_LIST(pchList),
     WriteDistances, -1, nullptr},
    {L"division", L"Подразделения", VAprSectionRule::Default, APR_LIST(divisionList),
     WriteDivisions, -1, nullptr},
    {L"spdprk", L"Скорости по приказу", VAprSectionRule::Default, APR_LIST(speedList),
     WriteOrderSpeeds, -1, nullptr},
    {L"spdtmp", L"Временные ограничения скорости", VAprSectionRule::Default,
     APR_LIST(speedTmpList), WriteTempSpeeds, -1, nullptr},
    {L"waycat", L"Категории пути", VAprSectionRule::Default, APR_LIST(wayCatList),
     WriteWayCategories, -1, nullptr},
    {L"wayclass", L"Классы пути", VAprSectionRule::Default, APR_LIST(wayClassList),
     WriteWayClasses, -1, nullptr},
    {L"lineclass", L"Классы линии", VAprSectionRule::Default, APR_LIST(lineClassList),
     WriteLineClasses, -1, nullptr},
    {L"bridges", L"Мосты", VAprSectionRule::Default, APR_LIST(bridgeList), WriteBridges, -1,
     nullptr},
    {L"tonnels", L"Тоннели", VAprSectionRule::Default, APR_LIST(tonnelList), WriteTunnels, -1,
     nullptr},
    {L"profmarks", L"Опорные отметки профиля", VAprSectionRule::Default, APR_LIST(profList),
     WriteProfileMarks, -1, nullptr},
    {L"crossings", L"Переезды", VAprSectionRule::Default, APR_LIST(crossingList), WriteCrossings,
     -1, nullptr},
    {L"switches", L"Стрелки", VAprSectionRule::Default, APR_LIST(switchList), WriteSwitches, -1,
     nullptr},
    {L"rich", L"Рихтовочная нить в прямых", VAprSectionRule::Default,
     APR_LIST(threadStraightList), WriteAlignmentThreads, -1, nullptr},
    {L"wobl", L"Плети на левой нити", VAprSectionRule::Default, APR_LIST(wobLeftList),
     WriteLongRailsLeft, -1, nullptr},
    {L"wobr", L"Плети на правой нити", VAprSectionRule::Default, APR_LIST(wobRightList),
     WriteLongRailsRight, -1, nullptr},
    {L"holes", L"Диаметр отверстий в рельсах", VAprSectionRule::Default, APR_LIST(holeList),
     WriteBoltHoles, -1, nullptr},
    {L"spala", L"Тип шпал", VAprSectionRule::Default, APR_LIST(spalaList), WriteSleepers, -1,
     nullptr},
    {L"crvpplan", L"Априорные кривые - паспорт", VAprSectionRule::Default,
     APR_LIST(crvPassport.curvePlanList), nullptr, -1, nullptr},
    {L"crvplevel", L"Возвышения - паспорт", VAprSectionRule::Default,
     APR_LIST(crvPassport.curveLevelList), nullptr, -1, nullptr},
    {L"crvpnorm", L"Нормы ШК и износа с учетом паспортных кривых", VAprSectionRule::Default,
     APR_LIST(crvPassport.widthList), nullptr, -1, nullptr},
    {L"repair", L"Ремонты", VAprSectionRule::Default, APR_LIST(repairList), WriteRepairs, -1,
     nullptr},
    APR_CHECK(1, L"ctrlareaswidth", L"Контрольные участки по ШК", L"Контрольные участки по ШК"),
    APR_CHECK(0, L"ctrlareaslevel", L"Контрольные участки по возвышению",
              L"Контрольные участки по возвышению"),
    APR_CHECK(2, L"ctrlareascl", L"Контрольные участки по левому наклону головки рельса",
              L"Контрольные участки по наклону левого рельса"),
    APR_CHECK(3, L"ctrlareascr", L"Контрольные участки по правому наклону головки рельса",
              L"Контрольные участки по наклону правого рельса"),
    APR_CHECK(4, L"ctrlareasrwl", L"Контрольные участки по ширине головки левого рельса",
              L"Контрольные участки по ширине головки левого рельса"),
    APR_CHECK(5, L"ctrlareasrwr", L"Контрольные участки по ширине головки правого рельса",
              L"Контрольные участки по ширине головки правого рельса"),
    APR_CHECK(6, L"ctrlareaswxl", L"Контрольные участки по наружнему износу левого рельса",
              L"Контрольные участки по наружнему износу левого рельса"),
    APR_CHECK(7, L"ctrlareaswxr", L"Контрольные участки по наружнему износу правого рельса",
              L"Контрольные участки по наружнему износу правого рельса"),
    APR_CHECK(8, L"ctrlareasbal", L"Контрольные участки по плечу балластной призмы, левому",
              L"Контрольные участки по плечу балластной призмы, левой"),
    APR_CHECK(9, L"ctrlareasbar", L"Контрольные участки по плечу балластной призмы, правому",
              L"Контрольные участки по плечу балластной призмы, правой"),
    APR_CHECK(10, L"ctrlareasbd", L"Контрольные участки по заполнению балластных ящиков",
              L"Контрольные участки по заполнению балластных ящиков"),
    {L"testrun", L"Участки обкатки", VAprSectionRule::Default, APR_LIST(testrunList),
     WriteTestruns, -1, nullptr},
    {L"chamj", L"Уравнительные приборы", VAprSectionRule::Default, APR_LIST(chamJointList),
     WriteEqualizingDevices, -1, nullptr},
    {L"insjoint", L"Изолирующие стыки", VAprSectionRule::Default, APR_LIST(insJointList),
     WriteInsulatingJoints, -1, nullptr},
    {L"chroute", L"Точки съезда", VAprSectionRule::TwoRecords, APR_LIST(chrouteList),
     WriteSwitchOverPoints, -1, nullptr},
    {L"traffic", L"Грузонапряженность", VAprSectionRule::Default, APR_LIST(trafficList),
     WriteTraffic, -1, nullptr},
    {L"rfid", L"Метки RFID", VAprSectionRule::ShownDefault, APR_LIST(rfidList), WriteRfidLabels,
     -1, nullptr},
    {L"subgrade", L"Деформация земляного полотна", VAprSectionRule::Default,
     APR_LIST(subgradeList), WriteSubgrades, -1, nullptr},
    {L"gnss", L"Метки ГНСС", VAprSectionRule::ShownDefault, APR_LIST(gnssList), WriteGnssLabels,
     -1, nullptr},
};
constexpr size_t APR_SECTION_COUNT = sizeof(APR_SECTIONS) / sizeof(APR_SECTIONS[0]);
// Catches a row that was added or removed, but not one that moved. A row inserted before crvpplan
// also means raising APR_FIRST_CURVE_SECTION.
static_assert(APR_SECTION_COUNT == 44);
// The three passport curve sections, written together by the curve tables.
constexpr size_t APR_FIRST_CURVE_SECTION = 21;

// Applies the section's rule to its list. For example, a list of three records flagged as default
// is hidden under the Default rule when defaults is false, and shown when it is true.
bool IsSectionVisible(const VAprSection& section, const VAprinfo& a, bool defaults)
{
    const size_t count = section.count(a);
    // True when default lists are wanted, or when this list is not a default one.
    const bool loaded = defaults || !section.isDefault(a);
    switch (section.rule)
    {
    case VAprSectionRule::AnyRecord:
        return count >= 1;
    case VAprSectionRule::TwoRecords:
        // A single record is not enough here, even in a loaded list.
        return loaded && count >= 2;
    case VAprSectionRule::ShownDefault:
        // With defaults set the section appears even when empty; without it one record is enough,
        // whatever the list's own flag says.
        return defaults || count >= 1;
    case VAprSectionRule::Default:
    default:
        return loaded && count >= 1;
    }
}

// The result is ready markup with a line break at the end, so it is written with << and not
// through Text. Unknown types get a text of their own; the caller prints the number before it.
const wchar_t* DirTypeText(int32_t dirType)
{
    switch (dirType)
    {
    case 0:
        return L" [Направление]<br>";
    case 1:
        return L" [Станция]<br>";
    case 2:
        return L" [Парк]<br>";
    default:
        return L" [Не определен]<br>";
    }
}

// The load message without the white space around it, escaped, its line
// feeds made "<br>".
std::wstring FormatLoadMessage(const std::wstring& message)
{
    const wchar_t* blanks = L" \t\n\v\f\r";
    const size_t first = message.find_first_not_of(blanks);
    // A message of nothing but white space gives an empty text, which WriteSourceLines takes as no
    // message.
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = message.find_last_not_of(blanks);
    // Escaping comes before the line breaks are put in; the other way round the break tags would
    // be escaped and shown as text.
    const std::wstring text = EscapeHtmlText(message.substr(first, last - first + 1));
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text)
    {
        // Only inner line feeds get here, as those at both ends are already cut: " a\nb\n" gives
        // "a" and "b" with one break between them.
        if (c == L'\n')
            result += L"<br>";
        else
            result += c;
    }
    return result;
}

void WritePlace(VReportOut& out)
{
    const VAprinfo& a = out.aprinfo;
    out << L"<a name=top></a><h3>Информация об априорных данных</h3>";
    out.NewLine();
    // A direction takes precedence: the station is shown only when the direction code is empty.
    // With neither code only the heading and the track line are written.
    if (!a.dirCode.empty())
    {
        // The paragraph opened in this branch or in the station's stays open; WriteSourceLines
        // closes it, so it has to run next.
        out << L"<p><strong>Направление:</strong> ";
        out.Text(a.dirCode) << L" [";
        out.Text(a.dirName) << L"]<br>";
        out.NewLine();
        out << L"<strong>Тип направления:</strong> " << a.dirType << DirTypeText(a.dirType);
        out.NewLine();
    }
    else if (!a.stCode.empty())
    {
        out << L"<p><strong>Станция:</strong> ";
        out.Text(a.stName) << L" [";
        out.Text(a.stCode) << L"]<br>";
        out.NewLine();
        out << L"<strong>Парк:</strong> ";
        out.Text(a.parkName) << L"<br>";
        out.NewLine();
    }
    out << L"<strong>Путь:</strong> ";
    out.Text(a.wayName) << L" [" << a.section.start << L" - " << a.section.end << L"]<br>";
    out.NewLine();
}

// The source and the correction date always get a line, with a "not given" text when empty. The
// curve source, the database version and the load message are left out when they are empty.
void WriteSourceLines(VReportOut& out)
{
    const VAprinfo& a = out.aprinfo;
    out << L"<strong>Источник данных:</strong> ";
    if (a.mode.empty())
        out << L"Не указано";
    else
        out.Text(a.mode);
    out << L"<br>";
    out.NewLine();
    out << L"<strong>Дата корректировки паспортных данных:</strong> "
        << (a.dateComp.IsEmpty() ? std::wstring(L"Не указано") : a.dateComp.RuDateTimeW(2))
        << L"<br>";
    out.NewLine();
    if (!a.crvPassport.dataSource.empty())
    {
        out << L"<strong>Источник паспортных кривых:</strong> ";
        out.Text(a.crvPassport.dataSource) << L"<br>";
        out.NewLine();
    }
    const std::wstring version = a.GetForsatVersion();
    if (!version.empty())
    {
        out << L"<strong>Версия базы ФОРСАТ:</strong> ";
        out.Text(version) << L"<br>";
        out.NewLine();
    }
    const std::wstring message = FormatLoadMessage(a.message);
    if (!message.empty())
    {
        // The error flag only picks the label. The message is already escaped and holds break
        // tags, so it must not go through Text.
        out << (a.error ? L"<strong>Ошибка:</strong> " : L"<strong>Предупреждение:</strong> ")
            << message << L"<br>";
        out.NewLine();
    }
    out << L"</p>";
    out.NewLine();
}

// Writes one visible section. The three curve rows must not be passed in, as they have no function
// to call.
void WriteSection(VReportOut& out, const VAprSection& section)
{
    if (section.checkType >= 0)
    {
        // The control-area table goes directly to the writer, so text waiting in the line has to
        // get there first.
        out.Flush();
        WriteCheckSectionsHtml(out.aprinfo, out.writer, section.checkType, section.anchor,
                               section.checkTitle);
        return;
    }
    // The heading carries the anchor that the contents list links to, and a link back to the top
    // of the report.
    out << L"<h4>[<a name=" << section.anchor << L" href=\"#top\">&uArr;</a>] " << section.title
        << L"</h4>";
    out.NewLine();
    section.write(out);
    // Closes the table that section.write opened, so such a function has to leave the table and
    // its body open.
    out << L"</tbody></table>";
    out.NewLine(2);
}

} // namespace

// Turns a sleeper type code into its name. Codes start at 1, so code 1 reads names[0] and code 17
// the last entry.
std::wstring SleeperTypeName(int32_t code)
{
    static const wchar_t* const names[] = {
        L"ЖБ (до 96)",
        L"ЖБ",
        L"Дерев.",
        L"Дерев. сост.",
        L"Метал.",
        L"Брусья м/д",
        L"Брусья м/жб",
        L"Метал. поперечины",
        L"Брусья п. дерев.",
        L"Брусья п. дерев. клееные",
        L"Плиты и блоки жб для пути",
        L"Плиты безбал. мост. полотна",
        L"Плиты жб стрел.",
        L"Брусья п. жб",
        L"Шпалы жб пж.",
        L"Комб. решётка",
        L"ЖБ (до 2005)",
    };
    // Keeps the index inside the array: 0, negative codes and 18 give the text for an invalid
    // value. The upper bound must grow together with the list of names.
    if (code < 1 || code > 17)
        return L"Некорректное значение";
    return names[code - 1];
}

// With page set the result is a complete HTML document, without it a fragment to put into another
// page. The defaults flag also lets in lists flagged as default, according to each section's rule.
VUtf8Writer WriteAprinfoHtml(const VAprinfo& aprinfo, bool page, bool defaults)
{
    VUtf8Writer writer;
    VReportOut out(aprinfo, writer);
    // Nothing has gone into the line yet, so writing the head directly keeps the order.
    if (page)
        writer << WriteHtmlHead(L"Информация об априорных данных", L"", 1);

    // A negative id means there is no repair project. From 0 up, the heading and the repair design
    // take the place of the direction or station lines.
    if (aprinfo.repairProject.id < 0)
        WritePlace(out);
    else
    {
        out << L"<a name=top></a><h3>Информация об априорных данных (Оценка ремонта)</h3>";
        out.NewLine();
        out << WriteRepairDesignHtml(aprinfo.repairProject, false);
        // The design text does not end with NewLine, so it is passed on explicitly.
        out.Flush();
    }
    WriteSourceLines(out);

    // Worked out once for both loops below, so that each link has its section and each section its
    // link.
    bool visible[APR_SECTION_COUNT];
    for (size_t i = 0; i < APR_SECTION_COUNT; ++i)
        visible[i] = IsSectionVisible(APR_SECTIONS[i], aprinfo, defaults);

    for (size_t i = 0; i < APR_SECTION_COUNT; ++i)
    {
        if (!visible[i])
            continue;
        out << L"<a href=\"#" << APR_SECTIONS[i].anchor << L"\">" << APR_SECTIONS[i].title
            << L"</a><br>";
        out.NewLine();
    }
    out.NewLine();

    for (size_t i = 0; i < APR_SECTION_COUNT; ++i)
    {
        // Index 21 stands for three rows, so visible is also read at 22 and 23. The call is made
        // even when all three are hidden; the flags tell it which tables to write.
        if (i == APR_FIRST_CURVE_SECTION)
        {
            // Writes directly to the writer. The line is empty at this point, because the sections
            // before it end with a flush.
            WriteAprinfoCurvesHtml(aprinfo.crvPassport, writer, visible[i], L"crvpplan",
                                   visible[i + 1], L"crvplevel", visible[i + 2], L"crvpnorm",
                                   true, aprinfo);
            // The fact set takes part with every table off: it adds nothing.
            WriteAprinfoCurvesHtml(aprinfo.crvFact, writer, false, L"crvfplan", false,
                                   L"crvflevel", false, L"crvfnorm", false, aprinfo);
            // Together with the loop's own step this moves from 21 to 24, the repairs row, past
            // the two curve rows already handled.
            i += 2;
            continue;
        }
        if (visible[i])
            WriteSection(out, APR_SECTIONS[i]);
    }

    // The last section has flushed the line, so the closing markup comes after all the report
    // text.
    if (page)
        writer << WriteHtmlEnd();
    return writer;
}
