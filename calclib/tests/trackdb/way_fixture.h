// The small test way of the loaders' tests: one way whose section is
// [100, 5000] of the absolute coordinate (km 0 metre 100 to km 4 metre 1000,
// kms of 1000 m, so that km k metre m lies at k * 1000 + m), in a fresh
// database that holds only the rows a test gives; the list loading over it;
// and the texts of the statement table by name.
#pragma once

#include "calclib/tests/trackdb/fixture.h"
#include "calclib/tests/trackdb/statements.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/trackdb/load.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace trackdb
{
// The first list followed by the second.
inline std::vector<std::wstring> With(std::vector<std::wstring> a, const std::vector<std::wstring>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const VWaySection Section({0, 100}, {4, 1000});

// "km, metres" of an absolute coordinate of the test way (a whole thousand
// is the last metre of the km before, as the database would give it). Past
// the way's end the kms are made up: km 5 starts at 5001 with metre 0.
inline std::wstring At(int x)
{
    int km = x % 1000 == 0 ? x / 1000 - 1 : x / 1000;
    int m = x - km * 1000;
    if (x > 5000)
    {
        km = (x - 1) / 1000;
        m = x - 1 - km * 1000;
    }
    return std::to_wstring(km) + L", " + std::to_wstring(m);
}
inline std::wstring Range(int a, int b)
{
    return At(a) + L", " + At(b);
}
inline std::wstring Period(const std::wstring& table)
{
    return L"insert into " + table + L"_period values (1, 1, '2020-01-01', '2099-12-31')";
}

// A fresh database with the test way and the given rows.
class WayDb : public TestDb
{
public:
    explicit WayDb(std::vector<std::wstring> rows) : TestDb(EmptyTemplate())
    {
        std::vector<std::wstring> all = {
            L"insert into adm_direction values (1, 100, 'Тестовое', 2)",
            L"insert into adm_way values (1, 1, '1')",
            Period(L"tpl_dist_section"),
            L"insert into tpl_dist_section values (1, 1, 1, 0, 100, 4, 1000)",
        };
        all.insert(all.end(), rows.begin(), rows.end());
        Execute(all);
    }
};

// The list loading as the loader entry runs it, stopped before the default
// filling so that what the steps leave empty stays empty.
inline VAprinfo LoadSteps(TestDb& track, bool instruction436p = false)
{
    VAprinfo apr;
    apr.section = Section;
    apr.defaultKmLength = 1000;
    apr.message.clear();
    VIBTransaction t;
    track.db.StartTransaction(t);
    EXPECT_TRUE(apr.LoadLists(track.db, t, 1, L"2024-03-05", instruction436p));
    track.db.CommitTransaction(t);
    EXPECT_EQ(apr.absCoordBase, 100);
    EXPECT_EQ(apr.absCoordEnd, 5000);
    return apr;
}

// A context over the test way with its km list, for steps run on their own.
struct StepRun
{
    VAprinfo apr;
    VIBTransaction t;
    std::unique_ptr<VAprinfoLoadContext> context;
    TestDb& track;

    explicit StepRun(TestDb& track) : track(track)
    {
        apr.section = Section;
        apr.defaultKmLength = 1000;
        apr.message.clear();
        track.db.StartTransaction(t);
        context = std::make_unique<VAprinfoLoadContext>(apr, track.db, t, 1, L"2024-03-05", false);
        LoadKmListStep(*context);
    }
    ~StepRun()
    {
        if (t.handle)
            track.db.CommitTransaction(t);
    }
};

using Piece = std::tuple<double, double, int>;
template <class List> std::vector<Piece> Pieces(const List& list)
{
    std::vector<Piece> out;
    for (const auto& r : list)
        out.emplace_back(r.base, r.end, r.value);
    return out;
}

// What a load over a database without speeds says when nothing else failed.
inline const std::wstring NoSpeeds = L"Отсутствуют скорости по приказу: список пуст\n";

inline const std::wstring& StatementText(const char* name)
{
    for (const Statement& s : Statements())
        if (std::string(s.name) == name)
            return s.text;
    throw std::runtime_error(std::string("no statement ") + name);
}
// A load step whose statement fails, and how to tell that its list stayed
// empty.
struct FailingStep
{
    const char* name;
    std::function<void(VAprinfoLoadContext&)> step;
    std::function<bool(const VAprinfo&)> empty;
};

// Runs each step over a connection that was never made, so that every
// statement fails: the message holds one "Ошибка БД: " with the step's
// statement and the server's text, the error is set, the list is empty.
inline void ExpectEachStepReportsItsFailedStatement(const std::vector<FailingStep>& steps)
{
    VIBDatabase db;
    VIBTransaction t;
    for (const FailingStep& c : steps)
    {
        SCOPED_TRACE(c.name);
        VAprinfo apr;
        apr.message = L"";
        apr.absCoordBase = 100;
        apr.absCoordEnd = 5000;
        VAprinfoLoadContext context(apr, db, t, 1, L"2024-03-05", false);
        c.step(context);
        const std::wstring head = L"Ошибка БД: " + StatementText(c.name) + L"\n\n";
        EXPECT_EQ(apr.message.substr(0, head.size()), head);
        EXPECT_EQ(apr.message.back(), L'\n');
        EXPECT_EQ(apr.message.find(L"Ошибка БД: ", 1), std::wstring::npos);
        EXPECT_TRUE(apr.error);
        EXPECT_TRUE(c.empty(apr));
    }
}
} // namespace trackdb
