// The file-information block of a measurement file: named texts about the
// car, the crew, the program and the ride, kept in one block (type 239).
//
// Block form: record count = number of pairs, record size 0, value type 10,
// channel 1, no auxiliary value, not packed. The data are the pairs in
// ascending key order (UTF-16 code unit order), each the key and then the
// value as tagged UTF-8 texts.
//
// Loading adds pairs and never replaces: a key already present keeps its
// value, and of two pairs with one key the first wins. Load and Save report
// by their result only; the data set shows GetMessage when loading fails.
#pragma once

#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"
#include "o5flib/utf16_less.h"

#include <cstdint>
#include <map>
#include <string>


class VHeaderAddon
{
public:
    using Values = std::map<std::wstring, std::wstring, VUtf16Less>;

    static constexpr int32_t BLOCK_TYPE = 239;

    static constexpr const wchar_t* KEY_VPS = L"VPS";
    static constexpr const wchar_t* KEY_VPS_NUMBER = L"VPS_NUMBER";
    static constexpr const wchar_t* KEY_VPS_FORSAT = L"VPS_FORSAT";
    static constexpr const wchar_t* KEY_VPS_VENDOR = L"VPS_VENDOR";
    static constexpr const wchar_t* KEY_VPS_MODEL = L"VPS_MODEL";
    static constexpr const wchar_t* KEY_CHIEF = L"CHIEF";
    static constexpr const wchar_t* KEY_ACCOMPANIED = L"ACCOMPANIED";
    static constexpr const wchar_t* KEY_PROG_VERSION = L"PROG_VERSION";
    static constexpr const wchar_t* KEY_MACHINE_ID = L"MACHINE_ID";
    static constexpr const wchar_t* KEY_SESSION_ID = L"SESSION_ID";
    static constexpr const wchar_t* KEY_RIDE_ID = L"RIDE_ID";
    static constexpr const wchar_t* KEY_DFX_PATH = L"DFX_PATH";

    // The value, or the empty text when the key is absent.
    const std::wstring& Get(const std::wstring& key) const;
    const std::wstring& GetVpsVendor() const { return Get(KEY_VPS_VENDOR); }
    // Inserts the key or replaces its value.
    void Set(const std::wstring& key, const std::wstring& value);
    const Values& GetValues() const { return values; }

    void SetVps(const std::wstring& value) { Set(KEY_VPS, value); }
    void SetVpsNumber(const std::wstring& value) { Set(KEY_VPS_NUMBER, value); }
    void SetVpsForsat(const std::wstring& value) { Set(KEY_VPS_FORSAT, value); }
    void SetVpsVendor(const std::wstring& value) { Set(KEY_VPS_VENDOR, value); }
    void SetVpsModel(const std::wstring& value) { Set(KEY_VPS_MODEL, value); }
    void SetChief(const std::wstring& value) { Set(KEY_CHIEF, value); }
    void SetAccompanied(const std::wstring& value) { Set(KEY_ACCOMPANIED, value); }
    void SetProgVersion(const std::wstring& value) { Set(KEY_PROG_VERSION, value); }
    void SetMachineId(const std::wstring& value) { Set(KEY_MACHINE_ID, value); }
    void SetSessionId(const std::wstring& value) { Set(KEY_SESSION_ID, value); }
    void SetRideId(const std::wstring& value) { Set(KEY_RIDE_ID, value); }

    // Reads the first block of the type and adds its pairs. False when the
    // file has no such block, it cannot be read, or Read fails.
    bool Load(VBaseDataFile& file, int32_t blockType);
    // Adds the pairs of a loaded block. False when a pair is cut short or
    // the record count promises more pairs than the data hold; the pairs
    // read before stay, and nothing past the data is read.
    bool Read(const VDataBlock& block);
    // Writes the block, replacing an older one of the type. False, writing
    // nothing, when there are no values.
    bool Save(VBaseDataFile& file, int32_t blockType) const;
    // "Отсутствует блок данных в файле".
    const std::wstring& GetMessage() const;

private:
    Values values;
};
