// Timing of database statements.
//
// Every statement run through the connection is timed by a VIBQueryTimer;
// the program-wide VIBQueryStatistics keeps the total time and the ten
// slowest statements, and writes its report to the log at every disconnect.
// The clock is a monotonic wall clock (seconds); tests may replace it.
// Statements are kept and logged with their passwords masked.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

// "PASSWORD 'secret'" -> "PASSWORD '***'" (any case, quotes doubled inside).
std::wstring IBMaskPasswords(const std::wstring& statement);

class VIBQueryStatistics
{
public:
    using Clock = std::function<double()>;

    static VIBQueryStatistics& Instance();

    void Add(double seconds, const std::wstring& statement);
    // Writes the report at level 4 and empties the kept entries; the total
    // goes on.
    void Report();

    double GetTotal() const { return total; }
    size_t GetKeptCount() const { return slowest.size(); }

    // Seconds of the current clock.
    double Now() const;
    // Replaces the clock; an empty function restores the monotonic clock.
    // Returns the previous one.
    Clock SetClock(Clock clock);
    // Forgets the entries and the total (for tests).
    void Reset();

private:
    struct Entry
    {
        double seconds;
        std::wstring statement;
        bool operator>(const Entry& other) const { return seconds > other.seconds; }
    };
    // Smallest time on top.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> slowest;
    double total = 0.0;
    Clock clock;
};

class VIBQueryTimer
{
public:
    VIBQueryTimer(const std::wstring& statement, uint32_t transactionHandle);
    ~VIBQueryTimer();
    VIBQueryTimer(const VIBQueryTimer&) = delete;
    VIBQueryTimer& operator=(const VIBQueryTimer&) = delete;

private:
    std::wstring statement;
    double start;
};
