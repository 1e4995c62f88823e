// The catalogue of what one graph of a graph description can show: the
// source expression stored in the line's "data_type" and the title the
// operator picks. No windowing header: the catalogue loads without a display.
#pragma once

#include <string>
#include <vector>

struct VGraphSourceRow
{
    std::wstring expression;
    std::wstring title;
};

class VGraphSourceList
{
public:
    void Add(const std::wstring& expression, const std::wstring& title);
    // The first row whose column equals the text code point for code point
    // (no trimming, no case folding); else the list's empty text. Two rows
    // may share an expression: the first one answers.
    const std::wstring& FindExpression(const std::wstring& title) const;
    const std::wstring& FindName(const std::wstring& expression) const;

    const std::vector<VGraphSourceRow>& Rows() const { return rows; }
    std::vector<VGraphSourceRow>::const_iterator begin() const { return rows.begin(); }
    std::vector<VGraphSourceRow>::const_iterator end() const { return rows.end(); }
    size_t size() const { return rows.size(); }

private:
    std::vector<VGraphSourceRow> rows;
    std::wstring empty;
};

// The one shared catalogue, built on the first call (safe when two threads
// make it at once) and never changed afterwards.
const VGraphSourceList& GetGraphSourceList();
