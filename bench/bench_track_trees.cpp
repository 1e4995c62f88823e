// The track-structure trees:
// - BM_ExpandDirection: a direction of 1,000 ways expanded in VDirectionTree
//   (its children deleted, the ways read, 1,000 items with their data
//   added), against BM_WaysQueryAlone: the same statement run into a result
//   handler alone, in the same run. Target: at most 1.5 times.
// - BM_GroupRideQuery: the way-section and ride queries of a group of 500
//   sections, against BM_GroupPiecesAlone: the same pieces (numbers already
//   texts, values already quoted) concatenated without formatting. The
//   ratio is reported.
//
// An embedded database of the project's schema and procedures, with one
// direction of 1,000 ways of one distance section each.
#include "bench/embedded_db.h"
#include "bench/gui_display.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/dbfunc.h"
#include "dblib/ib_data_handler.h"
#include "uilib/database/track_trees.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
// Two pairs of benchmarks share one fixture that main builds before they run and tears down
// afterwards. Prepare fills the embedded database and hangs a direction in a tree on a frame; the
// way benchmarks reach these through Ground(), one by the tree's own loading, the other by running
// the statement directly. The group benchmarks need no database, only the sections from
// BenchGroup. In each pair the results are checked, by row count or by text, so that a ratio
// between unequal work is reported as an error.
constexpr int kWays = 1000;
constexpr int kSections = 500;

struct TreeGround
{
    std::unique_ptr<VBenchEmbeddedDb> file;
    VIBDatabasePtr db;
    wxFrame* frame = nullptr;
    VDirectionTree* tree = nullptr;
    wxTreeItemId direction;
};

TreeGround& Ground()
{
    // A function-local static outlives main and so the toolkit object there; Release therefore
    // empties it by hand instead of leaving the connection to the static's destruction.
    static TreeGround g;
    return g;
}

void Prepare()
{
    TreeGround& g = Ground();
    g.file = std::make_unique<VBenchEmbeddedDb>("bench_track_trees");
    g.db = std::make_shared<VIBDatabase>();
    g.file->Attach(*g.db);
    const std::filesystem::path scripts(GetTrackDbScriptFolder());
    for (const char* script : {"schema.sql", "procedures.sql"})
    {
        // Each script gets its own committed transaction, because Firebird makes new tables and
        // procedures usable by later statements only after the commit.
        VIBTransaction t;
        g.db->StartTransaction(t);
        g.db->ExecuteScript(t, (scripts / script).c_str(), true);
        g.db->CommitTransaction(t);
    }
    VIBTransaction t;
    g.db->StartTransaction(t);
    // The code 12001 must stay the same here, in AddDirection below and in BM_WaysQueryAlone; a
    // mismatch with the query leaves it without rows and the count check fails.
    g.db->ExecuteCommand(t, "insert into adm_direction values (1, 12001, 'Направление', 0)");
    g.db->ExecuteCommand(t, "insert into enu_dist_name values (1, 'ПЧ')");
    g.db->ExecuteCommand(t, "insert into adm_road values (1, 28, 'Дорога')");
    g.db->ExecuteCommand(t, "insert into adm_nod values (1, 1, 1, 'Регион')");
    g.db->ExecuteCommand(t, "insert into adm_distantion values (1, 1, 1, '12', 'Дистанция', '')");
    // One server-side loop inserts everything, with i serving as the id of the way, its period and
    // its section. For i = 1000 the section gets 10 + mod(1000, 7) = 16. The bound comes from
    // kWays, so the data follow the counts checked later.
    g.db->ExecuteCommand(
        t, ("execute block as declare i integer = 1; begin while (i <= " + std::to_string(kWays) +
            ") do begin insert into adm_way values (:i, 1, :i); insert into tpl_dist_section_period "
            "values (:i, :i, '2020-01-01', '2099-12-31'); insert into tpl_dist_section values (:i, "
            ":i, 1, 1, 0, 10 + mod(:i, 7), 250.5); i = i + 1; end end")
               .c_str());
    g.db->CommitTransaction(t);
    g.frame = new wxFrame(nullptr, wxID_ANY, L"bench");
    // The frame is the tree's parent and deletes it, which is why both are plain pointers.
    g.tree = new VDirectionTree(g.frame, wxID_ANY, L"Направления", g.db);
    g.direction = g.tree->AddDirection(g.tree->AddWayKind(L"Главные пути", 0), L"12001", 0);
}

void Release()
{
    TreeGround& g = Ground();
    // Destroy on a top-level window only schedules the deletion. Processing the pending events
    // carries it out, so the tree is gone before its database is disconnected.
    g.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    g.db->Disconnect();
    g.db.reset();
    g.file.reset();
}

void BM_ExpandDirection(benchmark::State& state)
{
    TreeGround& g = Ground();
    for (auto _ : state)
        g.tree->LoadWays(g.direction);
    // Only direct children are counted. The check also catches children left over from earlier
    // iterations: two loads without deletion would give 2,000.
    if (g.tree->GetChildrenCount(g.direction, false) != size_t(kWays))
        state.SkipWithError("the ways were not all read");
    state.SetItemsProcessed(state.iterations() * kWays);
}
BENCHMARK(BM_ExpandDirection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WaysQueryAlone(benchmark::State& state)
{
    TreeGround& g = Ground();
    // The statement is built once outside the loop, so the timing covers the transaction, the
    // query and the handler.
    const VBoundStatement s = DirectionWaysStatement(L"12001", ALL_ROADS);
    size_t rows = 0;
    for (auto _ : state)
    {
        VIBTransaction t;
        g.db->StartTransaction(t);
        VIBDataHandlerParameter h;
        g.db->ExecuteQuery(t, s.text, s.values, h);
        g.db->CommitTransaction(t);
        rows = h.GetRowCount();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != size_t(kWays))
        state.SkipWithError(("the ways were not all read: " + std::to_string(rows)).c_str());
    state.SetItemsProcessed(state.iterations() * kWays);
}
BENCHMARK(BM_WaysQueryAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Remainders by 17 and 5 give 85 different direction and way pairs before they repeat. Section 499
// gets direction 12006, way 5, and runs from km 599 m 499 to km 600 m 493; the end is one km
// further on, so it never precedes the start.
VSectionSelection BenchGroup()
{
    VSectionSelection group(L"Группа");
    for (int i = 0; i < kSections; ++i)
    {
        VTreeItemRecord r;
        r.directionCode = std::to_wstring(12000 + i % 17);
        r.wayCode = std::to_wstring(1 + i % 5);
        r.bounds.startKm = 100 + i;
        r.bounds.startM = float(i % 1000);
        r.bounds.endKm = 101 + i;
        r.bounds.endM = float((i * 7) % 1000);
        group.Add(r);
    }
    return group;
}

void BM_GroupRideQuery(benchmark::State& state)
{
    const VSectionSelection group = BenchGroup();
    size_t size = 0;
    for (auto _ : state)
    {
        VRideListQueries q = GroupQueries(group);
        size = q.rides.size() + q.sections.size();
        benchmark::DoNotOptimize(q);
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_GroupRideQuery)->Unit(benchmark::kMicrosecond);

// The same texts from pieces made beforehand: the cost of the joining alone.
void BM_GroupPiecesAlone(benchmark::State& state)
{
    const VSectionSelection group = BenchGroup();
    const VRideListQueries reference = GroupQueries(group);
    struct Pieces
    {
        std::wstring sKm, sM, eKm, eM, way, direction;
    };
    std::vector<Pieces> pieces;
    // Number formatting and quoting happen here, before the timed loop. The metres are whole
    // numbers, so the cast to int loses nothing.
    for (const VTreeItemRecord& r : group.GetSections())
        pieces.push_back({std::to_wstring(r.bounds.startKm),
                          std::to_wstring(int(r.bounds.startM)), std::to_wstring(r.bounds.endKm),
                          std::to_wstring(int(r.bounds.endM)), SqlQuote(std::wstring_view(r.wayCode)),
                          SqlQuote(std::wstring_view(r.directionCode))});
    // The head is everything up to and including the first "where ", whose length is the 6.
    // Without that word, npos + 6 wraps round to 5 and the text comparison below fails.
    const std::wstring rideHead = reference.rides.substr(0, reference.rides.find(L"where ") + 6);
    size_t size = 0;
    for (auto _ : state)
    {
        std::wstring sections, rides = rideHead;
        // Reserving the final lengths keeps the appends from reallocating.
        sections.reserve(reference.sections.size());
        rides.reserve(reference.rides.size());
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const Pieces& p = pieces[i];
            // The joining word goes before every piece except the first, so none is left at the
            // end.
            if (i > 0)
            {
                sections += L"union ";
                rides += L"or ";
            }
            sections += L"select ADM_DIRECTION.code as direction_code, ADM_WAY.code as way_code, "
                        L"ADM_WAY.id as ADM_WAY_ID, ";
            sections += p.sKm;
            sections += L" as start_km, ";
            sections += p.sM;
            sections += L" as start_m, ";
            sections += p.eKm;
            sections += L" as end_km, ";
            sections += p.eM;
            sections += L" as end_m, cast ((select abscoord from get_abscoord_fast(ADM_WAY.id, ";
            sections += p.sKm;
            sections += L", ";
            sections += p.sM;
            sections += L", current_date)) as integer) as start_abs, cast ((select abscoord from "
                        L"get_abscoord_fast(ADM_WAY.id, ";
            sections += p.eKm;
            sections += L", ";
            sections += p.eM;
            // Spacing matters, the double space before "from" included, since the result is
            // compared character by character with that of GroupQueries.
            sections += L", current_date)) as integer) as end_abs  from ADM_WAY inner join "
                        L"ADM_DIRECTION on ADM_WAY.ADM_DIRECTION_ID=ADM_DIRECTION.id where "
                        L"ADM_WAY.code=";
            sections += p.way;
            sections += L" and ADM_DIRECTION.code=";
            sections += p.direction;
            sections += L" ";
            rides += L"d.code=";
            rides += p.direction;
            rides += L" and w.code=";
            rides += p.way;
            // Overlap is written as neither beginning after the section's end nor ending before
            // its start, so merely touching counts. That is why the end coordinates come first.
            rides += L" and not (t.start_abs > (select abscoord from get_abscoord_fast(w.id, ";
            rides += p.eKm;
            rides += L", ";
            rides += p.eM;
            rides += L", t.date_trail)) or t.end_abs < (select abscoord from "
                     L"get_abscoord_fast(w.id, ";
            rides += p.sKm;
            rides += L", ";
            rides += p.sM;
            rides += L", t.date_trail))) ";
        }
        // The positions stand for direction code, way code, start km and start metre; column 3,
        // the way id, is passed over.
        sections += L" order by 1, 2, 4, 5";
        size = sections.size() + rides.size();
        if (sections != reference.sections || rides != reference.rides)
        {
            // SkipWithError does not leave the loop body by itself, hence the break.
            state.SkipWithError("the pieces do not give the same texts");
            break;
        }
        benchmark::DoNotOptimize(sections);
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_GroupPiecesAlone)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    VBenchGui gui(argc, argv);
    if (!gui.ok)
        return 1;
    benchmark::Initialize(&argc, argv);
    // Prepare creates a window, so it must follow the toolkit's start; Release likewise runs while
    // gui still exists.
    Prepare();
    benchmark::RunSpecifiedBenchmarks();
    Release();
    benchmark::Shutdown();
    return 0;
}
