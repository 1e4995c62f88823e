// After a ride: the ride folders of this process found again, their files
// read through memory mapping, and the folders removed.
#pragma once

#include "baselib/file_name.h"
#include "baselib/platform/file_mapping.h"
#include "calclib/dataset/parameter_corrupt.h"
#include "calclib/options/rt_debug_values.h"
#include "calclib/dataset/template_parameter.h"

#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VDataSet;
class VParameterCorrupt;

// One record of "rfid": the way passed at the labelled frame and the label.
struct tmpSpalaIdStructure
{
    float wayPassed;
    int32_t labelCode;
};
static_assert(sizeof(tmpSpalaIdStructure) == 8);

// The value of a text of decimal digits only, at most max; false for an
// empty text, any other character or a greater value.
template <class Char>
bool ParseDecimal(std::basic_string_view<Char> text, uint64_t max, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (Char c : text)
    {
        if (c < Char('0') || c > Char('9'))
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - Char('0'));
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The indices of this process's ride folders ("lavesta.<pid>.<index>" in
// the temp folder), ascending; with finishedOnly, only those holding the
// marker "flag_finalized". Folders of other processes and names with
// anything after the index are never listed.
std::vector<uint64_t> FindRideFolders(bool finishedOnly);

// Removes the ride folder of that index: every file under it, then the
// sub-folders "graph" and "ppr", then the folder. Symbolic links are removed
// as links, never followed. A failure is logged and the rest still goes.
void RemoveRideFolder(uint64_t index);
// The same for the ride folder at that path (also one of another process).
void RemoveRideFolderAt(const std::wstring& folder);

// Renames the ride folder at that path to "<name>.kept", or "<name>.kept.<n>"
// with the smallest free n from 2: a name that neither a running ride nor
// the conversion of orphaned rides takes, so that the raw ride stays for
// the operator. Returns the new path; empty (logged) when the rename failed
// and the folder stays where it was.
std::wstring KeepRideFolderAside(const std::wstring& folder);

// The rides folder of the database the ride of that folder is recorded on,
// kept in its file "ridesFolder" for a conversion after a crash; false
// (logged) when it could not be written. Empty when the file is missing.
bool SaveRideTargetFolder(const std::wstring& folder, const std::wstring& ridesFolder);
std::wstring LoadRideTargetFolder(const std::wstring& folder);

// A read-only mapped file seen as an array of records of T; a trailing
// partial record is ignored. T is a type for which every byte pattern is a
// value (read "hadrware" as uint8_t, not bool).
template <class T> class VMemoryMappedContainer
{
public:
    VMemoryMappedContainer() = default;
    ~VMemoryMappedContainer() { Close(); }
    VMemoryMappedContainer(const VMemoryMappedContainer&) = delete;
    VMemoryMappedContainer& operator=(const VMemoryMappedContainer&) = delete;

    // False when the file is missing or cannot be opened or mapped. An empty
    // file opens with count 0.
    bool Open(const VFileName& path)
    {
        Close();
        if (path.GetFileSize() < 0 || !file.Open(path.GetFullPath(), 1))
            return false;
        const uint64_t size = file.GetFileSize();
        if (size != 0 && !file.Data())
        {
            file.Close();
            return false;
        }
        data = reinterpret_cast<const T*>(file.Data());
        count = size / sizeof(T);
        return true;
    }
    void Close()
    {
        if (file.IsOpen())
            file.Close();
        data = nullptr;
        count = 0;
    }
    uint64_t GetCount() const { return count; }
    // True when the file holds no record or every record equals the first
    // (a NaN equals nothing, so a float file with one is never constant);
    // always false while the tuning value WRITE_ZEROS is 1 or more, which
    // keeps even empty channels.
    bool IsConstant() const
    {
        if (WRITE_ZEROS::Instance().value >= 1)
            return false;
        for (uint64_t k = 0; k < count; ++k)
            if (!(data[k] == data[0]))
                return false;
        return true;
    }
    // Record i, i below the count.
    const T& operator[](uint64_t i) const { return data[i]; }
    const T* GetData() const { return data; }

private:
    VMappedFile file;
    const T* data = nullptr;
    uint64_t count = 0;
};

// Creates the per-frame parameter from the first n records, in data-set
// order: as they are for direction 1 or more, reversed otherwise. The values
// are written once, straight from the records; the fault bits become n
// cleared bits.
template <class T, class R>
void CreateInDataSetOrder(VTemplateParameter<T>& parameter, int32_t channel, const R* records,
                          uint64_t n, int32_t direction)
{
    parameter.Create(0, channel, T{});
    std::vector<T>& values = parameter.GetValues();
    if (direction >= 1)
        values.assign(records, records + n);
    else
        values.assign(std::reverse_iterator<const R*>(records + n),
                      std::reverse_iterator<const R*>(records));
    parameter.GetCorrupt()->Reset(n);
}

// The file's 8-byte records taken two by two (first, second); an odd last
// record is dropped; empty for a file that cannot be opened.
std::deque<std::pair<double, double>> ReadRecordPairs(const VFileName& path);

// Logs at debug level that the named file is being loaded.
void LogParameterLoad(const std::wstring& name);

