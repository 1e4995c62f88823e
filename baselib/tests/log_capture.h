// Reads back what the program log received during a test.
#pragma once

#include "baselib/log.h"

#include <string>
#include <utility>
#include <vector>

class VLogCapture
{
public:
    // Marks the log as it is, at the level it shows.
    VLogCapture() : start(VLog::Instance().GetRecordCount()) {}

    // Shows records of every level from the mark on, detail included.
    struct EveryLevel
    {
    };
    explicit VLogCapture(EveryLevel) : start(ShowAll()) {}

    // (level, text) of every shown record written since the mark.
    std::vector<std::pair<int, std::wstring>> Lines() const
    {
        std::vector<std::pair<int, std::wstring>> out;
        for (const VLogRecord& r : Records())
            out.emplace_back(r.GetLevel(), r.GetText());
        return out;
    }

    std::vector<VLogRecord> Records() const
    {
        std::vector<VLogRecord> out;
        for (size_t i = start; i < VLog::Instance().GetRecordCount(); ++i)
            out.push_back(VLog::Instance().GetRecord(i));
        return out;
    }

    // The texts of one level.
    std::vector<std::wstring> At(int level) const
    {
        std::vector<std::wstring> out;
        for (const auto& [l, text] : Lines())
            if (l == level)
                out.push_back(text);
        return out;
    }

    // Whether a record of the level holds the part.
    bool Holds(const std::wstring& part, int level) const
    {
        for (const auto& text : At(level))
            if (text.find(part) != std::wstring::npos)
                return true;
        return false;
    }

private:
    static size_t ShowAll()
    {
        VLog::Instance().SetLevel(4);
        return VLog::Instance().GetRecordCount();
    }

    size_t start;
};
