// The kinds of graph element a graph description line can have: the key
// stored in the line's "type" attribute and the name the operator picks.
// Plain texts, no windowing header, so that the tables load without a display.
#pragma once

#include <string>
#include <vector>

struct VGraphElementKinds
{
    // Equal lengths; the entries at one position belong together, in the
    // order the setup dialog offers them.
    std::vector<std::wstring> keys;
    std::vector<std::wstring> names;
    // What the lookups give for a key or name outside the table.
    std::wstring empty;

    // Exact code points: "line" or a name with another ending is not found.
    const std::wstring& NameOfKey(const std::wstring& key) const;
    const std::wstring& KeyOfName(const std::wstring& name) const;
};

// The one table, built while the program starts.
const VGraphElementKinds& GetGraphElementKinds();
