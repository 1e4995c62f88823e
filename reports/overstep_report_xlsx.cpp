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

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <cmath>
#include <filesystem>
#include <locale>
#include <queue>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// One workbook with one worksheet of the library's default name; cells
// without a format. A failure is logged once, naming the path.
//
// Each row goes to the library's temporary file (beside the workbook) as
// soon as the next one starts, rather than every cell staying in memory to
// the close: a rough ride lists hundreds of thousands of oversteps. Rows
// must therefore come in increasing order, and a row's cells before the
// next row starts.
class VXlsxSheetWriter
{
public:
    explicit VXlsxSheetWriter(std::string path)
        : path(std::move(path)),
          tmpdir(std::filesystem::path(this->path).parent_path().string())
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.empty() ? nullptr : tmpdir.data();
        book = workbook_new_opt(this->path.c_str(), &options);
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
    // Saves the file; false, with an error line, when it was not written,
    // and the error of the failed call in *errorOut when the library kept it.
    bool Close(int* errorOut)
    {
        lxw_error error = LXW_ERROR_MEMORY_MALLOC_FAILED;
        if (book)
            error = workbook_close(book);
        book = nullptr;
        sheet = nullptr;
        if (error == LXW_NO_ERROR)
            return true;
        // Before the log line's own file calls replace it.
        *errorOut = errno;
        VLogMessage(1) << L"Не удалось записать файл " << Utf8ToWide(path) << L": "
                       << Utf8ToWide(lxw_strerror(error));
        return false;
    }

private:
    std::string path;
    std::string tmpdir;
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

// A row's texts as their UTF-8 length (4 bytes) and bytes, its numbers as
// their 8 bytes.
void PutRowText(std::string& row, const std::wstring& text)
{
    const std::string bytes = ToUtf8(text);
    const auto length = static_cast<uint32_t>(bytes.size());
    row.append(reinterpret_cast<const char*>(&length), sizeof(length));
    row += bytes;
}

void PutRowNumber(std::string& row, double value)
{
    row.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A row in the row file: its length, its key, its bytes.
constexpr size_t ROW_HEAD = sizeof(uint32_t) + sizeof(double);
// What the merge reads of the row file at once: most rows whole.
constexpr size_t ROW_READ = 1024;

// A listed overstep's sort key: its coordinate, one without it last.
double RowKey(double coord)
{
    return std::isnan(coord) ? HUGE_VAL : coord;
}

std::wstring TakeRowText(const std::string& row, size_t& at)
{
    uint32_t length = 0;
    if (at + sizeof(length) > row.size())
        throw std::runtime_error("строка отступления повреждена");
    std::memcpy(&length, row.data() + at, sizeof(length));
    at += sizeof(length);
    if (at + length > row.size())
        throw std::runtime_error("строка отступления повреждена");
    const std::wstring text = ToWide(row.substr(at, length));
    at += length;
    return text;
}

double TakeRowNumber(const std::string& row, size_t& at)
{
    double value = 0;
    if (at + sizeof(value) > row.size())
        throw std::runtime_error("строка отступления повреждена");
    std::memcpy(&value, row.data() + at, sizeof(value));
    at += sizeof(value);
    return value;
}

// Everything the overstep workbook shows of an overstep, in its order: the
// leading texts, norm, value, length, degree, penalty, the set and the
// restriction speed of every train category, the trailing texts.
std::string MakeOverstepRow(const VBasicOverstep& o)
{
    std::string row;
    for (const std::wstring& text :
         {o.GetAdminSectionPostfix(), o.GetAprinfoText1(), o.GetExtraText(),
          o.GetAprinfoNumberText(), o.GetPchNum(), o.GetTimeText(), o.GetAprinfoText2(),
          o.GetAprinfoText3(), o.GetWayCoordText(), o.GetCoordMetreText(), o.GetShortName()})
        PutRowText(row, text);
    PutRowNumber(row, o.GetNorma());
    PutRowNumber(row, o.GetValue());
    PutRowNumber(row, o.GetLength());
    PutRowText(row, o.GetDegreeText());
    PutRowNumber(row, o.GetPenalty());
    for (VTrainCategory c : AllTrainCategories)
        PutRowText(row, o.GetSetSpeedText(c));
    for (VTrainCategory c : AllTrainCategories)
        PutRowText(row, o.GetRestrictionSpeedText(c));
    for (const std::wstring& text : {o.GetPassportRadiusText(), o.GetPassportLevelText(),
                                     o.GetOnSwitchText(), o.GetListComment()})
        PutRowText(row, text);
    return row;
}

// The place of the category among AllTrainCategories.
size_t CategoryPlace(VTrainCategory category)
{
    size_t k = 0;
    for (VTrainCategory c : AllTrainCategories)
    {
        if (c == category)
            return k;
        ++k;
    }
    throw std::out_of_range("категория поезда");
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

VOverstepReportXLSX::VOverstepReportXLSX(std::wstring folder, std::wstring baseName,
                                         std::shared_ptr<VOutputNotices> notices)
    : folder(std::move(folder)), baseName(std::move(baseName)), notices(std::move(notices))
{
}

VOverstepReportXLSX::~VOverstepReportXLSX()
{
    // A destructor must not throw: whatever a writer raises is logged, and
    // the next workbook is still written. A workbook not written is told to
    // the operator as well.
    using VWriter = bool (VOverstepReportXLSX::*)();
    const std::pair<VWriter, const wchar_t*> writers[] = {
        {&VOverstepReportXLSX::WriteOverstepsXlsx, L"_oversteps.xlsx"},
        {&VOverstepReportXLSX::WriteControlXlsx, L"_control.xlsx"},
        {&VOverstepReportXLSX::WriteKmXlsx, L"_km.xlsx"}};
    for (const auto& [write, suffix] : writers)
    {
        std::wstring failure;
        lastErrno = 0;
        try
        {
            if (!(this->*write)())
                failure = L"ошибка записи";
        }
        catch (const std::exception& e)
        {
            failure = ToWide(e.what());
            VLogMessage(1) << L"Отчет XLSX не записан: " << failure;
        }
        catch (...)
        {
            failure = L"неизвестное исключение";
            VLogMessage(1) << L"Отчет XLSX не записан: " << failure;
        }
        if (!failure.empty() && notices)
        {
            const std::wstring path = Utf8ToWide(PathOf(suffix));
            // The section's workbooks are told once: they share the folder.
            notices->Failed(L"отчеты XLSX", L"отчет XLSX", path, lastErrno, failure);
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

    std::vector<std::pair<double, std::string>> listed;
    std::set<VTrainCategory> categories;
    std::vector<std::pair<VBasicOverstepPtr, VControlCoords>> control;
    for (const VBasicOverstepPtr& o : km.oversteps)
    {
        if (!o)
            continue;
        if (XlsxListed(*o))
        {
            listed.emplace_back(RowKey(o->GetAbsCoord()), MakeOverstepRow(*o));
            for (VTrainCategory c : AllTrainCategories)
                if (o->GetSetSpeeds().HasSpeed(c))
                    categories.insert(c);
        }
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
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, row] : listed)
        KeepRow(key, std::move(row));
    categoriesSeen.insert(categories.begin(), categories.end());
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

void VOverstepReportXLSX::KeepRow(double key, std::string row)
{
    if (!rowFileTried)
    {
        rowFileTried = true;
        rowFile = std::make_unique<platform::VTempSpool>();
        if (!rowFile->IsOpen())
            rowFile.reset();
        if (!rowFile)
            VLogMessage(2) << L"Временный файл строк отчета XLSX не создан: строки хранятся в памяти";
    }
    // Each row goes to the file at once: a row the file takes is there to
    // be read back, and a write that fails (a full disk) loses no row
    // written before it.
    bool inFile = false;
    uint64_t at = 0;
    if (rowFile && !rowFileFailed && row.size() <= UINT32_MAX)
    {
        std::string record(ROW_HEAD, '\0');
        const auto length = static_cast<uint32_t>(row.size());
        std::memcpy(record.data(), &length, sizeof(length));
        std::memcpy(record.data() + sizeof(length), &key, sizeof(key));
        record += row;
        at = rowFile->Size();
        if (rowFile->Append(record.data(), record.size()))
        {
            inFile = true;
        }
        else
        {
            VLogMessage(2) << L"Временный файл строк отчета XLSX не записан: строки хранятся в памяти";
            rowFileFailed = true;
        }
    }
    if (!inFile)
    {
        // Rows already in the file stay there; the rest are kept here.
        at = rowsInMemory.size();
        rowsInMemory.emplace_back(key, std::move(row));
    }
    const uint64_t end = inFile ? rowFile->Size() : at + 1;
    if (runs.empty() || runs.back().inMemory != !inFile || runs.back().end != at ||
        key < runs.back().lastKey)
    {
        VRowRun run;
        run.first = at;
        run.inMemory = !inFile;
        runs.push_back(run);
    }
    VRowRun& run = runs.back();
    run.end = end;
    run.lastKey = key;
    ++run.count;
    ++rowCount;
}

// Where a run's merge stands: its next row, and the row taken last.
struct VOverstepReportXLSX::VRowCursor
{
    uint64_t next = 0;
    uint64_t left = 0;
    double key = 0;
    std::string bytes;
};

bool VOverstepReportXLSX::NextRow(const VRowRun& run, VRowCursor& cursor,
                                  std::string& scratch) const
{
    if (cursor.left == 0)
        return false;
    if (run.inMemory)
    {
        const auto& [key, bytes] = rowsInMemory.at(cursor.next);
        cursor.key = key;
        cursor.bytes = bytes;
        ++cursor.next;
        --cursor.left;
        return true;
    }
    // The head and, mostly, the whole row in one read; the rest of a longer
    // row in a second.
    const auto read = [this](char* to, uint64_t size, uint64_t at)
    {
        if (!rowFile || !rowFile->ReadAt(at, to, size))
            throw std::runtime_error("временный файл строк отчета не прочитан");
    };
    const uint64_t first = std::min<uint64_t>(ROW_READ, run.end - cursor.next);
    if (first < ROW_HEAD)
        throw std::runtime_error("временный файл строк отчета поврежден");
    scratch.resize(first);
    read(scratch.data(), first, cursor.next);
    uint32_t length = 0;
    std::memcpy(&length, scratch.data(), sizeof(length));
    std::memcpy(&cursor.key, scratch.data() + sizeof(length), sizeof(cursor.key));
    if (ROW_HEAD + length > run.end - cursor.next)
        throw std::runtime_error("временный файл строк отчета поврежден");
    const uint64_t got = std::min<uint64_t>(first - ROW_HEAD, length);
    cursor.bytes.assign(scratch, ROW_HEAD, got);
    if (got < length)
    {
        cursor.bytes.resize(length);
        read(cursor.bytes.data() + got, length - got, cursor.next + ROW_HEAD + got);
    }
    cursor.next += ROW_HEAD + length;
    --cursor.left;
    return true;
}

bool VOverstepReportXLSX::WriteOverstepsXlsx()
{
    // In the order of the coordinate, as the records were sorted: the runs
    // merged, the rows of one coordinate in the order they were listed.
    std::vector<VRowCursor> cursors(runs.size());
    std::string scratch;
    auto later = [&cursors](size_t a, size_t b)
    { return std::tie(cursors[a].key, a) > std::tie(cursors[b].key, b); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
    for (size_t k = 0; k < runs.size(); ++k)
    {
        cursors[k].next = runs[k].first;
        cursors[k].left = runs[k].count;
        if (NextRow(runs[k], cursors[k], scratch))
            next.push(k);
    }
    std::vector<VTrainCategory> categories;
    const bool instruction436 = CheckedDetectOptions().IsInstruction436p();
    for (VTrainCategory c : AllTrainCategories)
    {
        if (c == 2 && instruction436)
            continue;
        if (categoriesSeen.count(c) != 0)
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
    while (!next.empty())
    {
        const size_t k = next.top();
        next.pop();
        const std::string bytes = std::move(cursors[k].bytes);
        if (NextRow(runs[k], cursors[k], scratch))
            next.push(k);
        size_t at = 0;
        lxw_col_t col = 0;
        for (int k = 0; k < 11; ++k)
            book.Text(row, col++, TakeRowText(bytes, at));
        for (int k = 0; k < 3; ++k)
            book.Number(row, col++, TakeRowNumber(bytes, at));
        book.Text(row, col++, TakeRowText(bytes, at));
        book.Number(row, col++, TakeRowNumber(bytes, at));
        // Every category's speeds are kept; the workbook shows those that
        // some overstep has.
        std::vector<std::wstring> set, restriction;
        for (size_t k = 0; k < AllTrainCategories.size(); ++k)
            set.push_back(TakeRowText(bytes, at));
        for (size_t k = 0; k < AllTrainCategories.size(); ++k)
            restriction.push_back(TakeRowText(bytes, at));
        for (VTrainCategory c : categories)
            book.Text(row, col++, set[CategoryPlace(c)]);
        for (VTrainCategory c : categories)
            book.Text(row, col++, restriction[CategoryPlace(c)]);
        for (int k = 0; k < 4; ++k)
            book.Text(row, col++, TakeRowText(bytes, at));
        ++row;
    }
    return book.Close(&lastErrno);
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
    return book.Close(&lastErrno);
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
    return book.Close(&lastErrno);
}
