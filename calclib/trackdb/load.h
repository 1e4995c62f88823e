// Loading the a-priori information of one way from the track database.
//
// VAprinfo::LoadFromDatabase (aprinfo_load.cpp) is the whole load in one
// transaction: the way, its road codes and last comparison date, then
// VAprinfo::LoadLists with the km list and the list steps, then the
// administrative steps, the coverage text, the commit and the default
// filling. The steps run from two tables (aprinfo_load_steps.cpp) in a fixed
// order; each list loader adds its step there.
//
// Every query goes through VAprinfoLoadContext::Query: a statement that
// fails adds "Ошибка БД: ", the statement, two line feeds, the server's text
// and a line feed to message, sets error and counts as no rows; the load goes
// on. An exception while rows are read leaves the load: the transaction is
// rolled back at once and the exception reaches the caller.
//
// Values from outside (direction and way code) are bound as parameters;
// numbers and dates of our own and values read from the database are written
// into the statement texts.
#pragma once

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/debug_value.h"
#include "dblib/ib_database.h"

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Repairs from get_repair_sections (true) or straight from repair_project.
V_DECLARE_DEBUG_VALUE(LOAD_OLD_REPAIRS, bool, true, DEBUG_FILE_NAME);

// "(p.adm_way_id = 17 and p.start_date <= '2024-03-05' and p.end_date >=
// '2024-03-05')"; the way part only for a way id that is not negative.
std::wstring MakeWayDateFilter(const std::wstring& alias, const std::wstring& date, int64_t wayId);
// "Ошибка БД: " + statement + "\n\n" + error.
std::wstring FormatDbError(const std::wstring& statement, const std::wstring& error);
// km from the km column (integer), metres from the metre column (double
// narrowed to float).
VWayCoord ReadWayCoord(const VIBDataHandlerParameter& handler, size_t row, size_t kmColumn,
                       size_t metreColumn);
// A direction code is a whole number: optional sign, digits, nothing else
// (at most 18 characters); true with its value.
bool ParseDirectionCode(const std::wstring& text, int64_t& code);
// A date or timestamp column; NULL gives the zero VDateTime.
VDateTime ReadDateTime(const VIBField& field);

// Three protection zones' worth of records for a structure [a, b]: none
// below 25 m, else [a - z, a] and [b, b + z] of value 2 with z 200 m below
// 100 m and 500 m from 100 m on.
std::vector<VAprinfoIndexRecord> MakeProtectionZones(double a, double b);

// Appends a copy of record with mo and sko from the row's two columns to the
// check-section list of type, unless the mean is NULL (a NULL deviation
// reads 0). A type without a list raises std::out_of_range.
void AddCheckSectionValues(
    VAprinfoControlAreaRecord& record,
    std::map<int32_t, VAprinfoParameter<VAprinfoControlAreaRecord>>& sections, int32_t type,
    const VIBDataHandlerParameter& handler, size_t row, size_t meanColumn, size_t deviationColumn);

// What one load shares between its steps.
class VAprinfoLoadContext
{
public:
    VAprinfoLoadContext(VAprinfo& aprinfo, VIBDatabase& db, VIBTransaction& transaction,
                        int64_t wayId, std::wstring dateText, bool instruction436p)
        : aprinfo(aprinfo), db(db), transaction(transaction), wayId(wayId),
          dateText(std::move(dateText)), instruction436p(instruction436p)
    {
    }

    VAprinfo& aprinfo;
    VIBDatabase& db;
    VIBTransaction& transaction;
    int64_t wayId;
    std::wstring dateText;
    bool instruction436p;
    // The division source that the administrative steps chose: brigade
    // (ПДБ) sections, else master (ПД) sections.
    bool usePdb = true;
    // The statement being written; Query empties it.
    std::wostringstream sql;
    // The rows of the last query.
    VIBDataHandlerParameter handler;

    // Runs sql into handler (refilled) and answers the row count; a failure
    // is reported in the container and answers 0.
    size_t Query();
    // The same for a statement with bound values; shown is the text that a
    // failure message gives for it.
    size_t Query(const std::wstring& statement, const VIBValues& values, const std::wstring& shown);
    // Into another handler, for lookups beside the main rows.
    size_t Query(VIBDataHandlerParameter& into);
    // The way-and-date condition of the period table alias "p".
    std::wstring WayDateFilter(const std::wstring& alias = L"p") const
    {
        return MakeWayDateFilter(alias, dateText, wayId);
    }
    // The absolute coordinate of a (km, metre) column pair of the row.
    double AbsCoord(size_t row, size_t kmColumn, size_t metreColumn) const
    {
        return aprinfo.GetAbsCoord(ReadWayCoord(handler, row, kmColumn, metreColumn));
    }
    // Runs sql and appends to list a record for each row whose range (start
    // km, start metre, end km, end metre from column startColumn) overlaps
    // the loaded section, read on by fill(record, row); answers the number of
    // rows, taken or not.
    template <class Record, class Fill>
    size_t LoadRanges(VAprinfoParameter<Record>& list, size_t startColumn, Fill fill)
    {
        const size_t rows = Query();
        for (size_t r = 0; r < rows; ++r)
        {
            Record record;
            record.base = AbsCoord(r, startColumn, startColumn + 1);
            record.end = AbsCoord(r, startColumn + 2, startColumn + 3);
            if (!aprinfo.IsRecordInside(record))
                continue;
            fill(record, r);
            list.Add(record);
        }
        return rows;
    }

private:
    size_t Run(const std::wstring& statement, const VIBValues* values, const std::wstring& shown,
               VIBDataHandlerParameter& into);
};

// One step of a load, by its number in the order of the steps.
struct VAprinfoLoadStep
{
    int number;
    std::function<void(VAprinfoLoadContext&)> run;
};

// The steps of VAprinfo::LoadLists (1 mode, 2 kms, 3.. the lists) and the
// administrative steps of the entry (13 to 20), each in ascending order.
const std::vector<VAprinfoLoadStep>& GetListLoadSteps();
const std::vector<VAprinfoLoadStep>& GetAdminLoadSteps();

// Step 1: mode text. Step 2: the km list and the section's absolute
// coordinates.
void LoadModeStep(VAprinfoLoadContext& context);
void LoadKmListStep(VAprinfoLoadContext& context);
