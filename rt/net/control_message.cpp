/*
 * Turns the raw text into a key tree chosen by its first character, then makes two passes over it:
 * required keys first, value ranges second. Both report through LogError, which finds the caller's
 * function by a thread-local pointer that ParseControlMessage sets for the length of one call. The
 * tree is dropped at the end, so the caller learns only yes or no.
 */
#include "rt/net/control_message.h"

#include "baselib/log.h"
#include "calclib/options/multi_data.h"
#include "rt/net/control_message_ranges.h"

#include <vector>

namespace
{
const wchar_t* const MISSING = L"В управляющей посылке отсутствует необходимый параметр: ";

// Where the problems of the message being checked go; the program log when
// empty. One receiver thread checks one message at a time.
thread_local const std::function<void(const std::wstring&)>* problemSink = nullptr;

void LogError(const std::wstring& text)
{
    // The pointer can be set while the function behind it is empty, as with the default argument
    // of ParseControlMessage. Calling an empty std::function throws, so both tests are needed.
    if (problemSink && *problemSink)
        (*problemSink)(text);
    else
        VLog::Instance().Write(VLogRecord(text, 1));
}

// Sets the sink for one check.
class ProblemSinkScope
{
public:
    // Keeps only the address, so the function must outlive the scope. The destructor resets to
    // null, not to an earlier sink, so scopes must not be nested.
    explicit ProblemSinkScope(const std::function<void(const std::wstring&)>& sink)
    {
        problemSink = &sink;
    }
    ~ProblemSinkScope() { problemSink = nullptr; }
    ProblemSinkScope(const ProblemSinkScope&) = delete;
    ProblemSinkScope& operator=(const ProblemSinkScope&) = delete;
};

bool Parsed(VMultiData& tree, bool ok)
{
    if (!ok)
        LogError(tree.GetString(MULTIDATA_ERROR_MESSAGE, L""));
    return ok;
}

bool CheckXml(const VMultiData& tree)
{
    static const wchar_t* const keys[] = {L"direction",    L"putNumber", L"startCOORD_KM",
                                          L"startCOORD_M", L"startType", L"kmChange",
                                          L"rideType"};
    bool ok = true;
    for (const wchar_t* key : keys)
    {
        // Only presence counts here. The loop goes on after a miss, so one message reports all its
        // missing keys.
        if (tree.Contains(std::wstring(L"registrationStart/") + key))
            continue;
        LogError(MISSING + std::wstring(key));
        ok = false;
    }
    return ok;
}

bool CheckJson(const VMultiData& tree)
{
    // Only the exact text "0" skips the start keys; "00" also reads as zero in the range check but
    // still needs them.
    if (tree.IsString(L"common/regStatus") && tree.GetString(L"common/regStatus") == L"0")
        return true;
    // A record count under route means indexed sections, of which only the first must be whole
    // here.
    const std::wstring prefix = tree.Contains(L"common/route/" + MULTIDATA_XML_REC_COUNT)
                                    ? L"common/route#0/"
                                    : L"common/route/";
    // The missing keys in the order of the lines.
    std::vector<std::wstring> missing;
    for (const wchar_t* key : {L"upnom", L"putnom", L"start_km", L"start_m"})
        if (!tree.Contains(prefix + key))
            missing.push_back(prefix + key);
    if (!tree.Contains(L"strikon/start"))
        missing.push_back(L"strikon/start");
    // Either end key missing names end_km.
    if (!tree.Contains(prefix + L"end_km") || !tree.Contains(prefix + L"end_m"))
        missing.push_back(prefix + L"end_km");
    if (!tree.Contains(L"strikon/ride"))
        missing.push_back(L"strikon/ride");
    for (const auto& key : missing)
        LogError(MISSING + key);
    return missing.empty();
}

// Every value outside what it can be, after the missing keys.
bool ControlValuesInRange(const VMultiData& tree)
{
    const std::vector<std::wstring> reasons = CheckControlMessageRanges(tree);
    for (const auto& reason : reasons)
        LogError(reason);
    return reasons.empty();
}
} // namespace

bool ParseControlMessage(const std::wstring& text, int32_t& flag,
                         const std::function<void(const std::wstring&)>& log)
{
    const ProblemSinkScope scope(log);
    flag = 0;
    if (text.empty())
    {
        LogError(L"Пустая управляющая посылка");
        return false;
    }
    VMultiData tree;
    if (text.front() == L'<')
    {
        if (!Parsed(tree, tree.FromXml(text)))
            return false;
        // Kept in a variable so that the range check runs even when keys are missing; joining the
        // two calls with && in this order would hide the bad values.
        const bool present = CheckXml(tree);
        return ControlValuesInRange(tree) && present;
    }
    if (text.front() == L'{')
    {
        if (!Parsed(tree, tree.FromJson(text)))
            return false;
        const bool present = CheckJson(tree);
        return ControlValuesInRange(tree) && present;
    }
    LogError(L"Неопознанный формат управляющей посылки");
    return false;
}
