#include "reports/overstep_report_xlsx.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/dataset/parameter_vocabulary.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_functions.h"
#include "calclib/oversteps/overstep_types.h"
#include "calclib/situation/situation.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
// One workbook with one worksheet of the library's default name; cells
// without a format. A failure is logged once, naming the path.
class VXlsxSheetWriter
{
public:
    explicit VXlsxSheetWriter(std::string path)
        : path(std::move(path)), book(workbook_new(this->path.c_str()))
    {
        if (book)
            sheet = workbook_add_worksheet(book, nullptr);
    }
    ~VXlsxSheetWriter()
    {
        if (book)
            workbook_close(book);
    }
    VXlsxSheetWriter(const VXlsxSheetWriter&) = delete;
    VXlsxSheetWriter& operator=(const VXlsxSheetWriter&) = delete;

    void Text(lxw_row_t row, lxw_col_t col, const std::wstring& text)
    {
        if (!sheet || text.empty())
            return;
        utf8 = ToUtf8(text);
        worksheet_write_string(sheet, row, col, utf8.c_str(), nullptr);
    }
    // A spreadsheet reader rejects what the library writes for NaN and the
    // infinities, so those cells stay empty.
    void Number(lxw_row_t row, lxw_col_t col, double value)
    {
        if (sheet && std::isfinite(value))
            worksheet_write_number(sheet, row, col, value, nullptr);
    }
    void Heading(const std::vector<std::wstring>& titles)
    {
        for (size_t c = 0; c < titles.size(); ++c)
            Text(0, static_cast<lxw_col_t>(c), titles[c]);
    }
    // Saves the file; false, with an error line, when it was not written.
    bool Close()
    {
        lxw_error error = LXW_ERROR_MEMORY_MALLOC_FAILED;
        if (book)
            error = workbook_close(book);
        book = nullptr;
        sheet = nullptr;
        if (error == LXW_NO_ERROR)
            return true;
        VLogMessage(1) << L"Не удалось записать файл " << Utf8ToWide(path) << L": "
                       << Utf8ToWide(lxw_strerror(error));
        return false;
    }

private:
    std::string path;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    std::string utf8;
};

// A number as "%1%" prints it: six significant digits, C locale.
std::wstring XlsxNumberText(double value)
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

bool XlsxInSet(const VOverstepTypeSet& types, const VBasicOverstep& overstep)
{
    return types.count(overstep.GetBaseType()) != 0;
}

// The way coordinate of an absolute one as "km;m", metres rounded.
std::wstring XlsxWayCoordText(const VSituation& situation, double x)
{
    if (!std::isfinite(x))
        return std::wstring();
    const VWayCoord coord = situation.GetRealCoord(x);
    return std::to_wstring(coord.km) + L";" + XlsxNumberText(Round(coord.m));
}

std::wstring XlsxGradeLetter(int32_t grade)
{
    switch (grade)
    {
    case 2:
        return L"Н";
    case 3:
        return L"У";
    case 4:
        return L"Х";
    case 5:
        return L"О";
    default:
        return L"-";
    }
}

// The divisor of the inspected km: 1000 for a km that the flags single out,
// else the km's own length.
double XlsxWeightDivisor(const VRTKmData& km, const VDetectOptions& options)
{
    const bool byEnds = km.isFirstKm || km.isLastKm;
    if (options.GetOption(L"KM_WEIGHT_KVLP_STYLE")->IsYes())
        return byEnds ? 1000.0 : km.GetLength();
    switch (KM_LENGTH_WEIGHT_POLICY::Instance().value)
    {
    case 1:
        return km.hasDirType ? 1000.0 : km.GetLength();
    case 2:
        return byEnds ? 1000.0 : km.GetLength();
    default:
        return km.GetLength();
    }
}

bool XlsxListed(const VBasicOverstep& overstep)
{
    if (!XlsxInSet(ReportedOverstepTypes, overstep))
        return false;
    if (!overstep.IsExcluded())
        return true;
    const std::wstring& reason = overstep.GetExclusionReason();
    return reason == L"Не оценивается" || reason == L"Близкое к предельному";
}
} // namespace

VOverstepReportXLSX::VOverstepReportXLSX(std::wstring folder, std::wstring baseName)
    : folder(std::move(folder)), baseName(std::move(baseName))
{
}

VOverstepReportXLSX::~VOverstepReportXLSX()
{
    // A destructor must not throw: whatever a writer raises is logged, and
    // the next workbook is still written.
    for (bool (VOverstepReportXLSX::*write)() : {&VOverstepReportXLSX::WriteOverstepsXlsx,
                                                 &VOverstepReportXLSX::WriteControlXlsx,
                                                 &VOverstepReportXLSX::WriteKmXlsx})
    {
        try
        {
            (this->*write)();
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << L"Отчет XLSX не записан: " << ToWide(e.what());
        }
        catch (...)
        {
            VLogMessage(1) << L"Отчет XLSX не записан: неизвестное исключение";
        }
    }
}

void VOverstepReportXLSX::Put(const VRTKmDataPtr& km)
{
    if (!km)
        return;
    try
    {
        Summarise(*km);
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"Км " << km->GetKmNumber() << L" не вошел в отчеты XLSX: "
                       << ToWide(e.what());
    }
}

void VOverstepReportXLSX::Summarise(const VRTKmData& km)
{
    const VSituation& situation =
        VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
    const VDetectOptions& options = CheckedDetectOptions();

    // Everything is worked out before anything is kept, so a km that fails
    // leaves nothing behind.
    VKmSummary summary;
    summary.km = km.GetKmNumber();
    summary.inspectedLength = km.GetCheckedLength(situation);
    summary.inspectedKm = Round(summary.inspectedLength / XlsxWeightDivisor(km, options), 3);
    summary.geometryScore = km.GetGroupScore(GeometryOverstepTypes);
    summary.curveScore = km.GetGroupScore(AnpOverstepTypes);
    summary.additionalScore = km.GetGroupScore(ExtraOverstepTypes);
    summary.speeds = km.speeds.ToShortString();
    summary.restrictions = km.GetRestrictionSpeedsInTypes(ReportedOverstepTypes).ToShortString();
    summary.grade = XlsxGradeLetter(km.GetGrade436());
    summary.comment = km.FormatOverstepSummary(ReportedOverstepTypes);

    std::vector<VBasicOverstepPtr> listed;
    std::vector<std::pair<VBasicOverstepPtr, VControlCoords>> control;
    for (const VBasicOverstepPtr& o : km.oversteps)
    {
        if (!o)
            continue;
        if (XlsxListed(*o))
            listed.push_back(o);
        if (XlsxInSet(ControlOverstepTypes, *o))
        {
            const double a = o->GetStart();
            const double b = o->GetEnd();
            control.push_back({o,
                               {XlsxWayCoordText(situation, std::min(a, b)),
                                XlsxWayCoordText(situation, std::max(a, b))}});
        }
    }

    kmSummaries.push_back(std::move(summary));
    oversteps.insert(oversteps.end(), listed.begin(), listed.end());
    for (auto& [o, coords] : control)
    {
        controlCoords[o.get()] = std::move(coords);
        controlOversteps.push_back(std::move(o));
    }
}

std::string VOverstepReportXLSX::PathOf(const wchar_t* suffix) const
{
    return (std::filesystem::path(ToUtf8(folder)) / ToUtf8(baseName + suffix)).string();
}

bool VOverstepReportXLSX::WriteOverstepsXlsx()
{
    SortOverstepRange(oversteps.begin(), oversteps.end());

    std::vector<VTrainCategory> categories;
    const bool instruction436 = CheckedDetectOptions().IsInstruction436p();
    for (VTrainCategory c : AllTrainCategories)
    {
        if (c == 2 && instruction436)
            continue;
        if (std::any_of(oversteps.begin(), oversteps.end(),
                        [c](const VBasicOverstepPtr& o) { return o->GetSetSpeeds().HasSpeed(c); }))
            categories.push_back(c);
    }

    std::vector<std::wstring> heading = {
        L"Код дороги", L"Код направления", L"Специализация линии", L"Класс пути", L"Дистанция",
        L"Дата проверки", L"№ ПС", L"№ Пути", L"Км", L"м", L"Тип", L"Норма", L"Величина",
        L"Длина", L"Степень", L"Балл"};
    for (VTrainCategory c : categories)
        heading.push_back(L"Скор. " + TrainCategoryToString(c));
    for (VTrainCategory c : categories)
        heading.push_back(L"Огр. " + TrainCategoryToString(c));
    for (const wchar_t* title : {L"Радиус", L"Уровень", L"Стрелка", L"Комментарий"})
        heading.push_back(title);

    VXlsxSheetWriter book(PathOf(L"_oversteps.xlsx"));
    book.Heading(heading);
    lxw_row_t row = 1;
    for (const VBasicOverstepPtr& p : oversteps)
    {
        const VBasicOverstep& o = *p;
        lxw_col_t col = 0;
        for (const std::wstring& text :
             {o.GetAdminSectionPostfix(), o.GetAprinfoText1(), o.GetExtraText(),
              o.GetAprinfoNumberText(), o.GetPchNum(), o.GetTimeText(), o.GetAprinfoText2(),
              o.GetAprinfoText3(), o.GetWayCoordText(), o.GetCoordMetreText(), o.GetShortName()})
            book.Text(row, col++, text);
        book.Number(row, col++, o.GetNorma());
        book.Number(row, col++, o.GetValue());
        book.Number(row, col++, o.GetLength());
        book.Text(row, col++, o.GetDegreeText());
        book.Number(row, col++, o.GetPenalty());
        for (VTrainCategory c : categories)
            book.Text(row, col++, o.GetSetSpeedText(c));
        for (VTrainCategory c : categories)
            book.Text(row, col++, o.GetRestrictionSpeedText(c));
        for (const std::wstring& text : {o.GetPassportRadiusText(), o.GetPassportLevelText(),
                                         o.GetOnSwitchText(), o.GetListComment()})
            book.Text(row, col++, text);
        ++row;
    }
    return book.Close();
}

bool VOverstepReportXLSX::WriteControlXlsx()
{
    SortOverstepRange(controlOversteps.begin(), controlOversteps.end());

    VXlsxSheetWriter book(PathOf(L"_control.xlsx"));
    book.Heading({L"№", L"Начало км;м", L"Конец км;м", L"Параметр", L"Величина факт/пасп",
                  L"Разница", L"Результат контроля"});
    lxw_row_t row = 1;
    for (const VBasicOverstepPtr& p : controlOversteps)
    {
        const VBasicOverstep& o = *p;
        const auto& [from, to] = controlCoords.at(p.get());
        const double value = o.GetValue();
        const double norma = o.GetNorma();
        std::wstring measured;
        if (std::isfinite(value) && std::isfinite(norma))
            measured = XlsxNumberText(value) + L"/" + XlsxNumberText(norma);
        std::wstring difference;
        if (DeviationControlOverstepTypes.count(o.GetBaseType()) != 0)
        {
            // A percentage of a norma of 0 has no value.
            if (norma == 0)
                difference = L"-";
            else if (const double p = PercentDifference(norma, value); std::isfinite(p))
                difference = XlsxNumberText(p) + L"%";
        }
        else if (std::isfinite(value - norma))
            difference = XlsxNumberText(value - norma);

        book.Number(row, 0, row);
        book.Text(row, 1, from);
        book.Text(row, 2, to);
        book.Text(row, 3, GetOverstepShortName(o.GetBaseType()));
        book.Text(row, 4, measured);
        book.Text(row, 5, difference);
        book.Text(row, 6, o.GetCommentText());
        ++row;
    }
    return book.Close();
}

bool VOverstepReportXLSX::WriteKmXlsx()
{
    VXlsxSheetWriter book(PathOf(L"_km.xlsx"));
    book.Heading({L"№ км", L"Пров. км", L"Длина", L"Баллы (ГРК)", L"Баллы (крив.)",
                  L"Баллы (доп.)", L"Скорости", L"Ограничения", L"Оценка", L"Комментарий"});
    lxw_row_t row = 1;
    for (const VKmSummary& s : kmSummaries)
    {
        book.Number(row, 0, s.km);
        book.Number(row, 1, s.inspectedKm);
        book.Number(row, 2, s.inspectedLength);
        book.Number(row, 3, s.geometryScore);
        book.Number(row, 4, s.curveScore);
        book.Number(row, 5, s.additionalScore);
        book.Text(row, 6, s.speeds);
        book.Text(row, 7, s.restrictions);
        book.Text(row, 8, s.grade);
        book.Text(row, 9, s.comment);
        ++row;
    }
    return book.Close();
}
