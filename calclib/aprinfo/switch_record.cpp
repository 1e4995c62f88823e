/*
 * Computes the stretch of track a switch occupies from its centre, direction and cross mark, and
 * stores the record in binary and keyed form. The constructor and ReadKeys both finish with
 * ComputeExtent, which takes its lengths from GetCrossMarkLength. GetSize, Write and Read describe
 * one binary layout, with the base record first, and have to change together.
 */
#include "calclib/aprinfo/switch_record.h"

#include "calclib/aprinfo/record_io.h"
#include "calclib/aprinfo/record_keys.h"

#include <array>

namespace
{

struct CrossMarkRow
{
    const wchar_t* mark;
    double front;
    double middle;
    double rear;
};

// Front, middle and rear length in metres by cross mark. A mark with middle
// length 0 is a crossing: its switch collapses to a point beyond the centre.
const std::array<CrossMarkRow, 15>& CrossMarkTable()
{
    static const std::array<CrossMarkRow, 15> table = {{
        {L"1/5", 0.704, 13.741, 1.385},
        {L"1/6", 0.737, 15.426, 1.38},
        {L"1/7", 1.712, 18.98, 1.735},
        {L"1/9", 2.359, 25.185, 2.2},
        {L"1/11", 2.765, 28.048, 2.55},
        {L"1/11п", 2.765, 28.048, 8.83},
        {L"1/18", 3.836, 49.264, 4.428},
        {L"1/18п", 3.836, 49.258, 8.72},
        {L"проект 2870", 3.832, 49.258, 8.57},
        {L"1/22", 5.034, 60.446, 5.06},
        {L"1/22п", 2.165, 69.91, 7.8},
        {L"Дв.перекр.", 10, 27, 10},
        {L"Гл.пер.2/6", 10, 0, 10},
        {L"Гл.пер.2/9", 10, 0, 10},
        {L"Гл.пер.2/11", 10, 0, 10},
    }};
    return table;
}

} // namespace

double GetCrossMarkLength(const std::wstring& crossMark, uint64_t part)
{
    double front = 2.5, middle = 25.0, rear = 2.5;
    for (const CrossMarkRow& row : CrossMarkTable())
    {
        if (crossMark == row.mark)
        {
            front = row.front;
            middle = row.middle;
            rear = row.rear;
            break;
        }
    }
    switch (part)
    {
    case 1:
        return front;
    case 2:
        return middle;
    case 3:
        return rear;
    // Any part other than 1, 2 or 3 gives the whole length: 29.744 for "1/9", and 30 for an
    // unknown mark.
    default:
        return front + middle + rear;
    }
}

// x starts at o because ComputeExtent moves it only for a dir of 1 or -1.
VAprinfoSwitchRecord::VAprinfoSwitchRecord(int32_t dir, int32_t side, double o,
                                           const std::wstring& num, const std::wstring& cross_mark,
                                           uint32_t uid)
    : dir(dir), side(side), o(o), x(o), num(num), cross_mark(cross_mark), uid(uid)
{
    isThere = true;
    ComputeExtent();
}

// With "1/9", o = 1000 and dir = 1, x becomes 1025.185, frontEnd 997.641 and rearEnd 1027.385.
// With dir = -1, x is 974.815, frontEnd 1002.359 and rearEnd 972.615, so the ends swap roles and
// base takes the rear.
void VAprinfoSwitchRecord::ComputeExtent()
{
    if (dir == 1)
        x = o + GetCrossMarkLength(cross_mark, 2);
    else if (dir == -1)
        x = o - GetCrossMarkLength(cross_mark, 2);
    // The front lies beyond the centre away from the frog, the rear beyond
    // the frog away from the centre.
    frontEnd = o + (o - x >= 0 ? 1.0 : -1.0) * GetCrossMarkLength(cross_mark, 1);
    rearEnd = x + (x - o >= 0 ? 1.0 : -1.0) * GetCrossMarkLength(cross_mark, 3);
    if (frontEnd < rearEnd)
    {
        base = frontEnd;
        end = rearEnd;
    }
    else if (rearEnd < frontEnd)
    {
        base = rearEnd;
        end = frontEnd;
    }
    else
    {
        // Reached by crossings: "Гл.пер.2/6" at o = 1000 has x = o, both signs come out positive,
        // and both ends land on 1010.
        base = end = frontEnd;
    }
}

using namespace aprio;

// The 24 bytes are dir and side at 4 each plus o and x at 8 each; the last 4 are uid. A field
// added to Write has to be counted here too.
uint64_t VAprinfoSwitchRecord::GetSize() const
{
    return VAprinfoObjectRecord::GetSize() + 24 + TextSize(num) + TextSize(cross_mark) + 4;
}

// The chain stops at the first failed step. The field order is the format, so Read must follow it
// exactly.
bool VAprinfoSwitchRecord::Write(VDataBlock& block, uint64_t& offset) const
{
    return VAprinfoObjectRecord::Write(block, offset) && Put(block, offset, dir) &&
           Put(block, offset, side) && Put(block, offset, o) && Put(block, offset, x) &&
           PutText(block, offset, num) && PutText(block, offset, cross_mark) &&
           Put(block, offset, uid);
}

bool VAprinfoSwitchRecord::Read(VDataBlock& block, uint64_t& offset)
{
    if (!VAprinfoObjectRecord::Read(block, offset) || !Get(block, offset, dir) ||
        !Get(block, offset, side) || !Get(block, offset, o) || !Get(block, offset, x) ||
        !GetText(block, offset, num) || !GetText(block, offset, cross_mark))
        return false;
    // Only records with the current signature carry a uid after the cross mark. For others,
    // reading one would consume bytes that belong to whatever follows.
    if (signature != SIGNATURE)
    {
        uid = NO_UID;
        return true;
    }
    return Get(block, offset, uid);
}

bool VAprinfoSwitchRecord::WriteKeys(VMultiData& data, const std::wstring& prefix,
                                     uint64_t index) const
{
    if (!VAprinfoObjectRecord::WriteKeys(data, prefix, index))
        return false;
    aprkeys::Writer w(data, prefix, index);
    w.Int(L"dir", dir);
    w.Int(L"side", side);
    w.Double(L"o", o);
    w.Double(L"x", x);
    w.Text(L"num", num);
    w.Text(L"cross_mark", cross_mark);
    // Widening through uint64_t keeps a uid above 2147483647 positive in the key.
    w.Int(L"uid", int64_t(uint64_t(uid)));
    return true;
}

// The cross mark, o and dir must be loaded before the extent is computed, since ComputeExtent
// works from all three.
bool VAprinfoSwitchRecord::ReadKeys(const VMultiData& data, const std::wstring& prefix,
                                    uint64_t index)
{
    if (!VAprinfoObjectRecord::ReadKeys(data, prefix, index))
        return false;
    const aprkeys::Reader r(data, prefix, index);
    r.Int32(L"dir", dir);
    r.Int32(L"side", side);
    r.Double(L"o", o);
    r.Double(L"x", x);
    r.Text(L"num", num);
    r.Text(L"cross_mark", cross_mark);
    r.UInt32(L"uid", uid);
    // The extent follows from the cross mark, whatever x, base and end held.
    ComputeExtent();
    return true;
}
