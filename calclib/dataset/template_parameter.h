// Per-frame series of a ride: frame i of a quantity sits at index i.
//
// VParameterProto is the root of every per-frame series and of every list of
// records: a count, indexed access, a loaded flag and the status text of the
// last load or computation ("Загрузка не производилась" before any, the
// empty text after success).
//
// VTemplateParameter<T> holds one value per frame, the channel written into
// the header of the parameter's block, and the shared fault bits. It is
// built for 16-bit and 32-bit unsigned integers, floats and doubles.
//
// Stored as a block of the measurement file: one record per frame in the
// little-endian layout of T, record size sizeof(T), the value type of T, the
// parameter's channel; packed when the tuning value ZIPPED_PARAMETER is set.
// A load reads the block in place and copies it once; it does nothing to a
// parameter that is already loaded, and never restores the channel. A
// packed block that would unpack to more values than the file backs frames
// is refused before it is unpacked (a few damaged or crafted bytes could
// otherwise ask for gigabytes).
#pragma once

#include "calclib/options/debug_value.h"
#include "calclib/dataset/parameter_corrupt.h"
#include "o5flib/base_data_file.h"
#include "o5flib/status_texts.h"

#include <cstdint>
#include <string>
#include <vector>

class VDataBlock;

// Parameter blocks are written packed. Off by default: they are large and
// read often. Read once, at the first save.
V_DECLARE_DEBUG_VALUE(ZIPPED_PARAMETER, bool, false, DEBUG_FILE_NAME);

template <class T> class VParameterProto
{
public:
    VParameterProto() : status(StatusText(STATUS_NOT_LOADED)) {}
    virtual ~VParameterProto() = default;

    virtual uint64_t GetCount() const = 0;
    virtual T& GetItem(uint64_t index) = 0;
    virtual const T& GetItem(uint64_t index) const = 0;

    bool IsLoaded() const { return loaded; }
    void SetLoaded(bool value) { loaded = value; }
    const std::wstring& GetStatus() const { return status; }
    void SetStatus(const std::wstring& text) { status = text; }
    void SetStatus(VStatusCode code) { status = StatusText(code); }

protected:
    bool loaded = false;
    std::wstring status;
    int32_t reserved = 0;
};

// The most bytes a block of records of the size, one a frame, may unpack
// to: the frames the file backs (the header's count as far as the absolute
// coordinates hold it) times the size. Without a backed count no bound of
// its own: the block's type and the file's size bound it then.
uint64_t PerFrameBound(const VBaseDataFile& file, uint64_t recordSize);

// Value type code of the records of T in a block.
template <class T> int32_t ParameterValueType();

template <class T> class VTemplateParameter : public VParameterProto<T>
{
public:
    VTemplateParameter() : corrupt(std::make_shared<VParameterCorrupt>()) {}
    ~VTemplateParameter() override = default;
    VTemplateParameter(const VTemplateParameter&) = default;
    VTemplateParameter& operator=(const VTemplateParameter&) = default;

    uint64_t GetCount() const override { return values.size(); }
    // std::out_of_range ("invalid vector subscript") at or past the count.
    T& GetItem(uint64_t index) override;
    const T& GetItem(uint64_t index) const override;

    // Unloads, then n values equal to fill on the channel; the shared fault
    // bits are reset in place to n cleared bits. Always true.
    bool Create(uint64_t n, int32_t channel, T fill);
    // Values emptied, channel 0, not loaded; the fault bits stay.
    void Unload();

    // Writes the values as a block of the type into the open file; true when
    // the block was written. No values: false, nothing written. The status
    // text is not changed.
    bool Save(VBaseDataFile& file, int32_t type) const;
    // Reads the block of the type (see the top of this file). A block of no
    // records is refused.
    bool Load(VBaseDataFile& file, int32_t type);

    int32_t GetChannel() const { return channel; }
    const std::vector<T>& GetValues() const { return values; }
    std::vector<T>& GetValues() { return values; }

    const VParameterCorruptPtr& GetCorrupt() const { return corrupt; }
    void SetCorrupt(const VParameterCorruptPtr& bits) { corrupt = bits; }
    // Fault bit of frame i; an empty fault vector marks no frame.
    // std::out_of_range ("invalid vector<bool> subscript") at or past the
    // size of a non-empty one.
    bool IsCorrupt(uint64_t i) const { return !corrupt->IsEmpty() && corrupt->Test(i); }

    // The block's records are values of T (see the top of this file);
    // requireRecords refuses a block without records.
    static bool HasRecordsOf(const VDataBlock& block, bool requireRecords);

protected:
    // The shared part of the loads: shape check and copy. requireRecords
    // refuses a block without records.
    bool LoadValues(VBaseDataFile& file, int32_t type, bool requireRecords);

    std::vector<T> values;
    int32_t channel = 0;
    VParameterCorruptPtr corrupt;
};

extern template class VTemplateParameter<uint16_t>;
extern template class VTemplateParameter<uint32_t>;
extern template class VTemplateParameter<float>;
extern template class VTemplateParameter<double>;
