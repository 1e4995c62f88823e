// Rows per second of a query of 100,000 rows of 10 columns copied into
// VIBDataHandlerParameter, against a bare isc_dsql_fetch loop over the same
// query and the same embedded database, in the same run. The handler keeps
// every field (24 bytes, short values inside, longer ones packed in byte
// blocks); the target is at most twice the bare loop's time.
#include "bench/embedded_db.h"
#include "dblib/ib_database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kRows = 100000;
const char* const kQuery = "select id, a, b, c, d, e, f, g, h, i from t";

struct Fixture
{
    VBenchEmbeddedDb ground{"lavesta_bench_fb"};
    VIBDatabase db;

    Fixture()
    {
        ground.Attach(db);
        VIBTransaction tr;
        db.StartTransaction(tr);
        db.ExecuteCommand(tr, "create table t (id integer, a bigint, b double precision,"
                              " c numeric(18,2), d varchar(20), e char(10), f date,"
                              " g timestamp, h smallint, i integer)");
        db.CommitTransaction(tr);
        db.StartTransaction(tr);
        db.ExecuteCommand(tr, ("execute block as declare n integer = 0; begin while (n < " +
                               std::to_string(kRows) +
                               ") do begin insert into t values (:n, :n * 1000, :n / 7.0,"
                               " :n / 100.0, 'строка ' || :n, 'abc', current_date,"
                               " current_timestamp, mod(:n, 1000), null); n = n + 1; end end")
                                  .c_str());
        db.CommitTransaction(tr);
    }
    ~Fixture() { db.Disconnect(); }
};

Fixture& Db()
{
    static Fixture fixture;
    return fixture;
}

size_t HandlerRun()
{
    VIBDatabase& db = Db().db;
    VIBTransaction t;
    db.StartTransaction(t);
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, kQuery, h);
    db.CommitTransaction(t);
    return h.GetRowCount();
}

// The same statement through the client library alone: describe, buffers,
// fetch every row, nothing kept.
size_t BareRun()
{
    VIBDatabase& db = Db().db;
    ISC_STATUS_ARRAY st{};
    isc_tr_handle t = 0;
    isc_start_transaction(st, &t, 1, db.GetHandle(), 0, nullptr);
    isc_stmt_handle s = 0;
    isc_dsql_allocate_statement(st, db.GetHandle(), &s);
    std::vector<char> area(XSQLDA_LENGTH(10));
    XSQLDA* out = reinterpret_cast<XSQLDA*>(area.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 10;
    isc_dsql_prepare(st, &t, &s, 0, kQuery, SQL_DIALECT_V6, out);
    std::vector<std::vector<char>> buffers(out->sqld);
    std::vector<short> nulls(out->sqld);
    for (int i = 0; i < out->sqld; ++i)
    {
        XSQLVAR& v = out->sqlvar[i];
        buffers[i].resize(v.sqllen + 2);
        v.sqldata = buffers[i].data();
        v.sqlind = &nulls[i];
    }
    isc_dsql_execute(st, &t, &s, SQLDA_VERSION1, nullptr);
    size_t rows = 0;
    while (isc_dsql_fetch(st, &s, SQLDA_VERSION1, out) == 0)
        ++rows;
    isc_dsql_free_statement(st, &s, DSQL_drop);
    isc_commit_transaction(st, &t);
    return rows;
}

void BM_Handler(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HandlerRun());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Handler)->Unit(benchmark::kMillisecond);

void BM_BareFetch(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BareRun());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond);

// The best of several runs of each, alternated.
void PrintRatio()
{
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 5; ++round)
    {
        for (int k = 0; k < 2; ++k)
        {
            auto start = std::chrono::steady_clock::now();
            size_t rows = k == 0 ? HandlerRun() : BareRun();
            double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (rows != static_cast<size_t>(kRows))
                std::printf("unexpected row count %zu\n", rows);
            best[k] = std::min(best[k], s);
        }
    }
    std::printf("handler %.3f s, bare fetch %.3f s, ratio %.2f (target at most 2)\n", best[0],
                best[1], best[0] / best[1]);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The database with its rows is made before anything is timed.
    Db();
    benchmark::RunSpecifiedBenchmarks();
    PrintRatio();
    benchmark::Shutdown();
    return 0;
}
