// Free text lines of a page.
#pragma once

#include "grlib/data_provider.h"

#include <cstdint>
#include <string>
#include <vector>

class VUserTextProvider : public VTextProvider
{
public:
    void AddText(const std::wstring& text) { texts.push_back(text); }
    void Clear() { texts.clear(); }
    uint64_t GetCount() const override { return texts.size(); }
    // std::out_of_range at or beyond the count.
    const std::wstring& GetText(uint64_t index) const override
    {
        CheckProviderIndex("VUserTextProvider", index, texts.size());
        return texts[index];
    }

    std::vector<std::wstring> texts;
};
