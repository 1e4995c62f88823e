// Registration tables of the option groups: the groups' constructors list
// their options here in file order and hand the whole table to the group at
// once.
#pragma once

#include "calclib/options/options.h"

#include <string>
#include <vector>

using VOptionValues = std::vector<const wchar_t*>;

extern const VOptionValues OPTION_YES_NO; // "Да", "Нет"
extern const VOptionValues OPTION_ANY;    // no list: any text

class VOptionTable
{
public:
    // Starts a group of options: its title goes to the group titles.
    void Title(const std::wstring& title);
    // A text option (kind 1): a choice when values are listed.
    void Add(const std::wstring& key, const std::wstring& defaultValue,
             const std::wstring& description, const VOptionValues& values);
    // A folder option (kind 2).
    void Folder(const std::wstring& key, const std::wstring& defaultValue,
                const std::wstring& description, const VOptionValues& values);
    // The default of the option added last is not known here
    // (VOption::SetDefaultUnknown).
    void DefaultUnknown();
    // Registers everything listed.
    void RegisterIn(VOptions& group) const;

private:
    void Push(int32_t kind, const std::wstring& key, const std::wstring& defaultValue,
              const std::wstring& description, const VOptionValues& values);

    std::wstring title;
    std::vector<std::wstring> titles;
    std::vector<VOption> options;
};
