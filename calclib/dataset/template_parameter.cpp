/*
 * Keeps one value per frame in memory and moves the whole series to and from a block of the
 * measurement file. Save lends the vector's storage to a block; Load goes through LoadValues,
 * which empties the series, checks the block and its shape, and marks the series loaded only after
 * the copy. Create and Load size the shared fault bits to the values, while Unload leaves them
 * alone. The member templates are defined here, so a further T needs its own ParameterValueType
 * and an explicit instantiation at the end.
 */
#include "calclib/dataset/template_parameter.h"

#include "o5flib/block_bounds.h"
#include "o5flib/data_block.h"

#include <cstring>
#include <stdexcept>

template <> int32_t ParameterValueType<float>()
{
    return VALUE_FLOAT;
}
template <> int32_t ParameterValueType<double>()
{
    return VALUE_DOUBLE;
}
template <> int32_t ParameterValueType<uint32_t>()
{
    return VALUE_UINT32;
}
template <> int32_t ParameterValueType<uint16_t>()
{
    return VALUE_UINT16;
}

uint64_t PerFrameBound(const VBaseDataFile& file, uint64_t recordSize)
{
    const uint64_t frames = BackedFrameCount(file);
    // The zero test comes first because the next one divides by frames. Dividing instead of
    // multiplying finds an overflow before it happens; UINT64_MAX stands for no bound. 1000 frames
    // of 4-byte records give 4000.
    if (frames == 0 || recordSize > UINT64_MAX / frames)
        return UINT64_MAX;
    return frames * recordSize;
}

namespace
{
[[noreturn]] void ThrowSubscript()
{
    throw std::out_of_range("invalid vector subscript");
}
} // namespace

template <class T> T& VTemplateParameter<T>::GetItem(uint64_t index)
{
    if (index >= values.size())
        ThrowSubscript();
    return values[index];
}

template <class T> const T& VTemplateParameter<T>::GetItem(uint64_t index) const
{
    if (index >= values.size())
        ThrowSubscript();
    return values[index];
}

template <class T> void VTemplateParameter<T>::Unload()
{
    // The storage goes too: an unloaded parameter of a long ride would
    // otherwise keep its whole size.
    std::vector<T>().swap(values);
    channel = 0;
    this->SetStatus(STATUS_NOT_LOADED);
    this->loaded = false;
}

template <class T> bool VTemplateParameter<T>::Create(uint64_t n, int32_t newChannel, T fill)
{
    Unload();
    values.assign(n, fill);
    channel = newChannel;
    // The bits are reset through the pointer, not replaced, so copies of this parameter and others
    // given the same bits see the new size too.
    corrupt->Reset(n);
    this->loaded = true;
    this->SetStatus(STATUS_OK);
    return true;
}

template <class T> bool VTemplateParameter<T>::Save(VBaseDataFile& file, int32_t type) const
{
    const bool packed = ZIPPED_PARAMETER::Instance().value;
    VDataBlock block;
    const uint64_t length = values.size() * sizeof(T);
    // The values go to the file straight from memory.
    if (!block.Borrow(type, ParameterValueType<T>(), values.data(), length, values.size(),
                      sizeof(T), channel, false, packed))
        return false;
    return block.Save(file);
}

template <class T>
bool VTemplateParameter<T>::HasRecordsOf(const VDataBlock& block, bool requireRecords)
{
    const uint64_t count = block.GetRecordCount();
    // The count is compared with a quotient because count * sizeof(T) could wrap for a huge count.
    // The remainder test catches a torn tail: 4002 bytes with 1000 floats pass the division but
    // leave 2 bytes over.
    return block.GetRecordSize() == sizeof(T) && block.GetDataLength() / sizeof(T) == count &&
           block.GetDataLength() % sizeof(T) == 0 && !(requireRecords && count == 0);
}

template <class T>
bool VTemplateParameter<T>::LoadValues(VBaseDataFile& file, int32_t type, bool requireRecords)
{
    // Emptied before the read, so a failed load leaves no values of an earlier one behind.
    Unload();
    VDataBlock block;
    if (!block.LoadNoThrow(file, type, false, PerFrameBound(file, sizeof(T))))
    {
        this->SetStatus(block.GetStatus());
        return false;
    }
    const uint64_t count = block.GetRecordCount();
    if (!HasRecordsOf(block, requireRecords))
    {
        block.Clear();
        block.Unload(file, type);
        this->SetStatus(STATUS_BAD_RECORD);
        return false;
    }
    const uint8_t* data = block.GetData();
    // The block is read where it lies, and reading through a T pointer needs T's alignment. A
    // double at an address that leaves 4 modulo 8 takes the memcpy branch.
    if (reinterpret_cast<uintptr_t>(data) % alignof(T) == 0)
    {
        // Copied straight in: resize would first clear every value.
        const T* first = reinterpret_cast<const T*>(data);
        values.assign(first, first + count);
    }
    else
    {
        values.resize(count);
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (count != 0)
            std::memcpy(values.data(), data, count * sizeof(T));
    }
    // The data pointer leads into the block, so the values have to be copied before this.
    block.Clear();
    block.Unload(file, type);
    this->SetStatus(STATUS_OK);
    this->loaded = true;
    return true;
}

template <class T> bool VTemplateParameter<T>::Load(VBaseDataFile& file, int32_t type)
{
    if (this->loaded)
        return true;
    if (!LoadValues(file, type, true))
        return false;
    // LoadValues does not touch the fault bits, so another caller of it has to size them itself.
    corrupt->Reset(values.size());
    return true;
}

template class VTemplateParameter<uint16_t>;
template class VTemplateParameter<uint32_t>;
template class VTemplateParameter<float>;
template class VTemplateParameter<double>;
