// Reads back what the program log received during a test.
#pragma once

#include "baselib/log.h"

#include <string>
#include <utility>
#include <vector>

class VLogCapture
{
public:
    VLogCapture() : start(VLog::Instance().GetRecordCount()) {}

    // (level, text) of every shown record written since construction.
    std::vector<std::pair<int, std::wstring>> Lines() const
    {
        std::vector<std::pair<int, std::wstring>> out;
        for (size_t i = start; i < VLog::Instance().GetRecordCount(); ++i)
        {
            VLogRecord r = VLog::Instance().GetRecord(i);
            out.emplace_back(r.GetLevel(), r.GetText());
        }
        return out;
    }

private:
    size_t start;
};
