/*
 * Fills a float parameter from a data file block, accepting 16-bit integers when the float load
 * fails. It also finds the first and last non-zero frames on demand and caches them, so ResetCache
 * must follow a change of the values.
 */
#include "calclib/dataset/parameter.h"

#include "o5flib/data_block.h"

#include <cmath>
#include <cstring>

bool VParameter::Load(VBaseDataFile& file, int32_t type, const VParameterCorruptPtr& channel)
{
    if (loaded)
        return true;
    if (!LoadValues(file, type, false))
        return false;
    // A shared channel keeps its bits; otherwise the parameter's own fault vector is reset to the
    // number of values.
    if (channel)
        corrupt = channel;
    else
        corrupt->Reset(values.size());
    return true;
}

bool VParameter::LoadWithFallback(VBaseDataFile& file, int32_t type)
{
    if (VTemplateParameter<float>::Load(file, type))
        return true;
    VDataBlock block;
    if (!block.LoadNoThrow(file, type, false, PerFrameBound(file, 2)))
    {
        SetStatus(STATUS_BLOCK_UNAVAILABLE);
        loaded = false;
        return false;
    }
    const uint64_t count = block.GetRecordCount();
    if (block.GetValueType() != VALUE_INT16 || block.GetRecordSize() != 2 ||
        block.GetDataLength() != count * 2)
    {
        block.Clear();
        block.Unload(file, type);
        SetStatus(STATUS_INVALID_BLOCK);
        loaded = false;
        return false;
    }
    Create(count, 1, 0.0f);
    const uint8_t* data = block.GetData();
    for (uint64_t i = 0; i < count; ++i)
    {
        int16_t v;
        // Copied bytewise because the buffer need not be aligned for int16_t.
        std::memcpy(&v, data + i * 2, 2);
        values[i] = static_cast<float>(v);
    }
    block.Clear();
    block.Unload(file, type);
    SetStatus(STATUS_OK);
    loaded = true;
    return true;
}

void VParameter::ResetCache()
{
    runningSum = 0;
    runningFirst = NoFrame;
    runningLast = NoFrame;
    firstNonZero = NotComputed;
    lastNonZero = NotComputed;
}

uint64_t VParameter::GetFirstNonZero()
{
    // NotComputed and NoFrame both exceed any real size, so an all-zero parameter is scanned again
    // on each call.
    if (firstNonZero < values.size())
        return firstNonZero;
    firstNonZero = NoFrame;
    for (uint64_t i = 0; i < values.size(); ++i)
    {
        if (values[i] != 0) // a NaN is not 0
        {
            firstNonZero = i;
            break;
        }
    }
    return firstNonZero;
}

uint64_t VParameter::GetLastNonZero()
{
    if (lastNonZero < values.size())
        return lastNonZero;
    lastNonZero = NoFrame;
    // Counts down safely with an unsigned index: for 3 values it visits 2, 1, 0.
    for (uint64_t i = values.size(); i-- > 0;)
    {
        if (values[i] != 0)
        {
            lastNonZero = i;
            break;
        }
    }
    return lastNonZero;
}

bool VParameter::IsInNonZeroSpan(uint64_t i)
{
    // For 0, 5, 0, 7, 0 the span is 1 to 3, so frame 2 is inside despite its zero. If all are
    // zero, NoFrame <= i fails.
    return i < values.size() && GetFirstNonZero() <= i && i <= GetLastNonZero();
}
