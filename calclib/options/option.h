// VOption: one named option of an option group.
//
// Every value is a text. An option with allowed values only ever holds one
// of them or its default: SetValue falls back to the default for any other
// text (compared exactly, case and blanks included). The hash of the value
// is kept up to date by every change, so comparing the value with a fixed
// text (Is, IsYes, IsNo) compares two 64-bit hashes.
//
// Kinds tell the options dialog which editor to show: 1 text (a choice when
// there are allowed values), 2 folder, 3 file, 4 colour. Reading and writing
// treat all kinds alike.
//
// A VOption is a plain value with no lock. Options inside a shared group are
// reached through VOptions, which never changes an option that a reader can
// see (options.h).
#pragma once

#include "calclib/options/fnv1a_hash.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t OPTION_TEXT = 1;
constexpr int32_t OPTION_FOLDER = 2;
constexpr int32_t OPTION_FILE = 3;
constexpr int32_t OPTION_COLOUR = 4;

// The two values of yes/no options.
extern const wchar_t* const OPTION_YES; // "Да"
extern const wchar_t* const OPTION_NO;  // "Нет"

class VOption
{
public:
    VOption(int32_t kind, const std::wstring& name, const std::wstring& defaultValue,
            const std::wstring& group, const std::wstring& description);
    // The allowed values given as one text, split at every ";".
    VOption(int32_t kind, const std::wstring& name, const std::wstring& defaultValue,
            const std::wstring& group, const std::wstring& description,
            const std::wstring& allowedValues);

    VOption& AddListItem(const std::wstring& text);

    int32_t GetKind() const { return kind; }
    const std::wstring& GetName() const { return name; }
    const std::wstring& GetValue() const { return value; }
    const std::wstring& GetDefault() const { return defaultValue; }
    const std::wstring& GetGroup() const { return group; }
    const std::wstring& GetDescription() const { return description; }
    uint64_t GetNameHash() const { return nameHash; }
    uint64_t GetValueHash() const { return valueHash; }

    bool Is(const wchar_t* text) const { return valueHash == Fnv1aHash(text); }
    bool Is(const std::wstring& text) const { return valueHash == Fnv1aHash(text); }
    bool Is(uint64_t hash) const { return valueHash == hash; }
    bool IsYes() const;
    bool IsNo() const;

    // An allowed value, or any text for a free option; anything else gives
    // the default.
    void SetValue(const std::wstring& text);
    // Throws std::out_of_range at or past the list size.
    void SetValueIndex(uint64_t index);
    // The default again; an option whose default is unknown is unset again.
    void SetDefault();
    // As SetValue, from a stored option text: the value is the option's own
    // even where it equals an unknown default.
    void SetStoredValue(const std::wstring& text);
    // The default is not known in this installation (its site default is
    // missing): until the option is given a value, it is unset, and writers
    // of option text leave it out, so that a later start with the default
    // in place takes that default instead of an empty text. SetValue with
    // the text the option shows leaves it unset (a dialog writes every
    // field back).
    void SetDefaultUnknown() { defaultUnknown = unset = true; }
    bool IsUnset() const { return unset; }
    // Position of the value among the allowed values; the list size when it
    // is not there (always so for a free option).
    uint64_t GetValueIndex() const;
    uint64_t GetListSize() const { return list.size(); }
    // Throws std::out_of_range at or past the list size.
    const std::wstring& GetListItem(uint64_t index) const;
    const std::vector<std::wstring>& GetList() const { return list; }

    // The whole value as a number with a point as decimal separator (sign,
    // digits, fraction, exponent), nothing before or after it. Throws
    // std::runtime_error "Некорректное значение <value> параметра
    // <description>" otherwise.
    float GetFloat() const;
    double GetDouble() const;
    // The whole value as a decimal 32-bit integer (sign and digits only);
    // the same error otherwise.
    int32_t GetInt() const;

private:
    int32_t kind;
    std::wstring name;
    std::wstring value;
    std::wstring defaultValue;
    std::wstring group;
    std::wstring description;
    std::vector<std::wstring> list;
    uint64_t nameHash;
    uint64_t valueHash;
    bool defaultUnknown = false;
    bool unset = false;
};
