/*
 * Collects titles and options in plain lists and registers them in one call, so that the group
 * publishes one new state for the whole table; Title has to come before the options it heads,
 * because Push gives each option the title current at that moment.
 */
#include "calclib/options/option_table.h"

const VOptionValues OPTION_YES_NO = {L"Да", L"Нет"};
const VOptionValues OPTION_ANY = {};

void VOptionTable::Title(const std::wstring& text)
{
    title = text;
    titles.push_back(text);
}

void VOptionTable::Add(const std::wstring& key, const std::wstring& defaultValue,
                       const std::wstring& description, const VOptionValues& values)
{
    Push(OPTION_TEXT, key, defaultValue, description, values);
}

void VOptionTable::Folder(const std::wstring& key, const std::wstring& defaultValue,
                          const std::wstring& description, const VOptionValues& values)
{
    Push(OPTION_FOLDER, key, defaultValue, description, values);
}

void VOptionTable::Push(int32_t kind, const std::wstring& key, const std::wstring& defaultValue,
                        const std::wstring& description, const VOptionValues& values)
{
    VOption option(kind, key, defaultValue, title, description);
    for (const wchar_t* value : values)
        option.AddListItem(value);
    options.push_back(std::move(option));
}

void VOptionTable::DefaultUnknown()
{
    // Needs at least one option in the list, so it belongs right after the Add or Folder it refers
    // to.
    options.back().SetDefaultUnknown();
}

void VOptionTable::RegisterIn(VOptions& group) const
{
    group.AddOptions(titles, options);
}
