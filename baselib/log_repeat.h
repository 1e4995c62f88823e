// VLogRepeat: one kind of log line that may come again and again (a fault
// of outside input, repeated as fast as the input arrives). The first line
// of every interval is written in full; later ones in the same interval are
// only counted, and the count goes into the log as one summary line at the
// next line of that kind after the interval, or at Flush. So the log grows
// by a bounded number of lines per kind and interval, whatever the input
// does.
//
// No lock: one thread uses an object at a time. The clock can be replaced,
// so that tests drive time instead of waiting for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

// Bytes from outside (a datagram, a peer's answer) as a log line may carry
// them: valid UTF-8 characters that print stay, every other byte becomes
// \xNN and a backslash is doubled; past `limit` bytes the text is cut and
// ends in "… (всего N байт)".
std::wstring LogSafeText(const std::string& bytes, size_t limit = 200);
// The same for a text already decoded: its UTF-8 form.
std::wstring LogSafeText(const std::wstring& text, size_t limit = 200);

class VLogRepeat
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Where the lines go; by default the program log at the level given.
    using Sink = std::function<void(int level, const std::wstring& text)>;
    static constexpr std::chrono::seconds DEFAULT_INTERVAL{10};

    // kind starts the summary line, e.g. L"NetworkReceiver: поток кадров
    // нарушен"; burst lines of an interval are written before counting.
    VLogRepeat(int level, std::wstring kind, size_t burst = 1,
               std::chrono::milliseconds interval = DEFAULT_INTERVAL, Clock clock = {},
               Sink sink = {});
    ~VLogRepeat();
    VLogRepeat(const VLogRepeat&) = delete;
    VLogRepeat& operator=(const VLogRepeat&) = delete;

    // Writes the line, or counts it when the interval's lines are written.
    void Write(const std::wstring& text);
    // The same with the line made by make() only when it is written: a
    // flood of input is counted without formatting each of its lines.
    template <class Make>
        requires std::is_invocable_r_v<std::wstring, Make&>
    void Write(Make&& make)
    {
        if (Admit())
            Put(make());
    }
    // Writes the summary of the lines counted and not written.
    void Flush();
    // Every line given to Write.
    uint64_t GetTotal() const { return total; }

private:
    // Counts a line of this kind; true when it is to be written.
    bool Admit();
    std::chrono::steady_clock::time_point Now() const;
    void Put(const std::wstring& text) const;

    int level;
    std::wstring kind;
    size_t burst;
    std::chrono::milliseconds interval;
    Clock clock;
    Sink sink;
    bool begun = false;
    std::chrono::steady_clock::time_point intervalStart;
    size_t writtenInInterval = 0;
    uint64_t held = 0;
    uint64_t total = 0;
};
