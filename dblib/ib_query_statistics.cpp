/*
 * Masks, times and logs statements and remembers the slowest of them. A timer masks its text and
 * reads the shared clock when it is built; its destructor reads that clock again and hands the
 * difference, with the masked text, to the statistics. The report prints what was kept and empties
 * it, so each report covers the entries since the last one, while the total keeps growing until it
 * is reset.
 */
#include "dblib/ib_query_statistics.h"

#include "dblib/ib_log.h"

#include <boost/format.hpp>
#include <chrono>
#include <cwctype>

std::wstring IBMaskPasswords(const std::wstring& statement)
{
    static const std::wstring word = L"PASSWORD";
    std::wstring out;
    out.reserve(statement.size());
    size_t i = 0;
    while (i < statement.size())
    {
        bool match = i + word.size() <= statement.size();
        for (size_t k = 0; match && k < word.size(); ++k)
            match = std::towupper(static_cast<wint_t>(statement[i + k])) ==
                    static_cast<wint_t>(word[k]);
        // A letter, digit or underscore in front makes the match the tail of a longer identifier,
        // so OLD_PASSWORD 'x' is copied unchanged.
        if (match && i > 0 && (std::iswalnum(statement[i - 1]) || statement[i - 1] == L'_'))
            match = false;
        if (!match)
        {
            out.push_back(statement[i++]);
            continue;
        }
        size_t j = i + word.size();
        while (j < statement.size() && std::iswspace(statement[j]))
            ++j;
        if (j >= statement.size() || statement[j] != L'\'')
        {
            // No quoted literal follows, so the word is copied as it stands and the scan goes on
            // behind it.
            out.append(statement, i, word.size());
            i += word.size();
            continue;
        }
        // Skip the quoted literal, '' standing for one quote inside it.
        size_t k = j + 1;
        while (k < statement.size())
        {
            if (statement[k] == L'\'')
            {
                if (k + 1 < statement.size() && statement[k + 1] == L'\'')
                {
                    k += 2;
                    continue;
                }
                break;
            }
            ++k;
        }
        out.append(statement, i, j - i);
        out += L"'***'";
        // Goes on behind the closing quote; a literal that is never closed is masked up to the end
        // of the text.
        i = k < statement.size() ? k + 1 : k;
    }
    return out;
}

VIBQueryStatistics& VIBQueryStatistics::Instance()
{
    // Never destroyed: a connection held by another static object reports
    // the statistics when it disconnects at exit.
    static VIBQueryStatistics* instance = new VIBQueryStatistics;
    return *instance;
}

double VIBQueryStatistics::Now() const
{
    if (clock)
        return clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

VIBQueryStatistics::Clock VIBQueryStatistics::SetClock(Clock c)
{
    Clock old = std::move(clock);
    clock = std::move(c);
    return old;
}

void VIBQueryStatistics::Reset()
{
    slowest = {};
    total = 0.0;
}

void VIBQueryStatistics::Add(double seconds, const std::wstring& statement)
{
    // Pushing before trimming lets the new entry compete: of eleven, the one on top, the fastest,
    // goes. Its time stays in the total.
    slowest.push(Entry{seconds, statement});
    total += seconds;
    while (slowest.size() > 10)
        slowest.pop();
}

void VIBQueryStatistics::Report()
{
    IBLog(4, std::wstring(L"Статистика времени выполнения запросов:"));
    IBLog(
        4,
        (boost::wformat(L"%1% запросов с наибольшим временем выполнения:") % slowest.size()).str());
    // The queue gives the smallest time first, so the slowest statement is the last line written.
    while (!slowest.empty())
    {
        const Entry& e = slowest.top();
        IBLog(4, (boost::wformat(L"[%0.3f sec.] %s") % e.seconds % e.statement).str());
        slowest.pop();
    }
    IBLog(4, (boost::wformat(L"Суммарное время выполнения запросов: %0.3f sec.") % total).str());
}

VIBQueryTimer::VIBQueryTimer(const std::wstring& text, uint32_t transactionHandle)
    : statement(IBMaskPasswords(text)), start(VIBQueryStatistics::Instance().Now())
{
    IBLog(100, (boost::wformat(L"%1% [0x%2$x]") % statement % transactionHandle).str());
}

VIBQueryTimer::~VIBQueryTimer()
{
    try
    {
        auto& stats = VIBQueryStatistics::Instance();
        double seconds = stats.Now() - start;
        stats.Add(seconds, statement);
        IBLog(100, (boost::wformat(L"[%0.3f sec.]") % seconds).str());
    }
    catch (...)
    {
        // A timer ends during unwinding too; it must not throw.
    }
}
