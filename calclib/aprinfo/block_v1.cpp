// The binary a-priori block of version 1: a fixed 256-byte header and coded
// chunks of records, each record laid out field by field. Read only.
//
// Every read goes through the block's bounded reader; a count that cannot
// fit in what is left of the block, a negative count or length, data that
// end early and an unknown chunk code all end the read as a damaged block.
#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "o5flib/data_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Gives -1 for a character outside '0' to '9': '7' becomes 7, a space becomes -1. ReadSpeeds
// passes the result straight to VSpeeds, so a stored non-digit arrives there as -1.
int32_t ParseDigitChar(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

namespace
{
const wchar_t* const UNEXPECTED_END = L"Неожиданный конец блока";

// Reads fields in order at a running offset; after the first failure every
// further read fails too, so a record is read to its end and tested once.
class Reader
{
public:
    // Keeps a reference, so the block must outlive the reader. The offset is the reader's own
    // copy, and the caller's does not move.
    Reader(const VDataBlock& block, uint64_t offset) : block(block), offset(offset) {}

    bool Ok() const { return ok; }
    // After a failure this is 0, so a later test of a positive count of sized items against it is
    // refused too.
    uint64_t Left() const { return ok ? block.GetDataLength() - offset : 0; }

    // Copies the bytes as they lie in the block, so T must be a plain type whose memory layout is
    // the stored one. After an earlier failure nothing is read and a zero value comes back; it
    // means nothing until Ok() has been tested.
    template <class T> T Get()
    {
        T value{};
        if (ok && !block.ReadBytes(&value, sizeof(T), offset))
            ok = false;
        return value;
    }
    double D() { return Get<double>(); }
    int32_t I() { return Get<int32_t>(); }
    float F() { return Get<float>(); }
    uint8_t B() { return Get<uint8_t>(); }

    void Skip(uint64_t n)
    {
        // The room is tested before the offset moves, so a skip cannot carry it past the data and
        // make the unsigned subtraction in Left() wrap to a huge number.
        if (ok && block.HasRoom(offset, n))
            offset += n;
        else
            ok = false;
    }

    // A text field of size bytes: its text is the bytes up to the first
    // zero, at most limit of them.
    std::string Raw(uint64_t size, uint64_t limit)
    {
        if (!ok || !block.HasRoom(offset, size))
        {
            ok = false;
            return std::string();
        }
        const char* p = reinterpret_cast<const char*>(block.GetData() + offset);
        // The offset moves by the whole field, however short the text: with size 81 and limit 80
        // the next read starts 81 bytes on, and the last byte is never part of the text.
        offset += size;
        // A field that has no closing zero ends at the smaller of size and limit, so the text
        // stays within the field's bytes.
        return std::string(p, strnlen(p, std::min(size, limit)));
    }
    std::wstring Text(uint64_t size, uint64_t limit) { return Decode(Raw(size, limit)); }

    // A count of items of at least minSize bytes each that can all follow;
    // -1 (and the reader failed) for a negative count or one that cannot.
    int32_t Count(uint64_t minSize)
    {
        const int32_t n = I();
        // The sign is tested before the cast, and the product is made in 64 bits so that it cannot
        // wrap. With minSize 12 a count of 3 needs 36 bytes; with 35 left the reader fails.
        if (ok && (n < 0 || uint64_t(n) * minSize > Left()))
            ok = false;
        // With -1 a loop running while i < n does nothing, so callers can go on to their Ok() test
        // without looking at the count first.
        return ok ? n : -1;
    }

    // Static, because ReadBlockV1 first chooses between two raw byte strings for the way name and
    // decodes the chosen one afterwards.
    static std::wstring Decode(const std::string& text)
    {
        try
        {
            return Cp1251ToWide(text);
        }
        catch (const std::exception&)
        {
            // A byte the code page leaves undefined: keep what decodes.
            return ToWide(text);
        }
    }

private:
    const VDataBlock& block;
    uint64_t offset;
    bool ok = true;
};

// Two doubles, 16 bytes, base first. SpeedSize and the item sizes in ReadBlockV1 count on this
// length.
template <class R> void Range(Reader& in, R& r)
{
    r.base = in.D();
    r.end = in.D();
}

// The speed forms of the speed chunks.
VSpeeds ReadSpeeds(Reader& in, int form)
{
    switch (form)
    {
    case 1:
    {
        // Two text digits, the second serving as both the second and the third speed: '7' then '4'
        // gives VSpeeds(7, 4, 4).
        const int32_t p = ParseDigitChar(char(in.B()));
        const int32_t f = ParseDigitChar(char(in.B()));
        return VSpeeds(p, f, f);
    }
    case 2:
    {
        // Declarators are evaluated from left to right, which keeps the stored order. Written as
        // arguments of the VSpeeds call, the reads could run in another order and mix up the
        // speeds.
        const int32_t a = in.I(), b = in.I(), c = in.I();
        return VSpeeds(a, b, c);
    }
    case 3:
    {
        const int32_t a = in.I(), b = in.I(), c = in.I(), d = in.I(), e = in.I();
        VSpeeds s(a, b, c);
        // The fourth and fifth stored numbers do not follow on from the first three: they go to
        // indexes 4 and 7.
        s.SetSpeed(4, d);
        s.SetSpeed(7, e);
        return s;
    }
    default:
    {
        // 36 bytes: the mask and sixteen speed words, of which the set's
        // categories use the first ones.
        uint16_t words[18] = {};
        for (uint16_t& w : words)
            w = in.Get<uint16_t>();
        VSpeeds s;
        s.Unpack(words);
        return s;
    }
    }
}

// Codes 141, 142 and 143 take the default, the packed form. A new speed code must be added here as
// well as in both switches of ReadBlockV1, or it would be read as packed.
int SpeedForm(int32_t code)
{
    switch (code)
    {
    case 101: case 102: case 122: return 1;
    case 118: case 119: case 123: return 2;
    case 135: case 136: case 137: return 3;
    default: return 4;
    }
}

// The 16 bytes are the record's range; forms 1 to 4 give 18, 28, 36 and 52 bytes. These must match
// what ReadSpeeds consumes, since the count test relies on them.
uint64_t SpeedSize(int form)
{
    return 16 + (form == 1 ? 2 : form == 2 ? 12 : form == 3 ? 20 : 36);
}

VAprinfoIndexRecord ReadIndex(Reader& in)
{
    VAprinfoIndexRecord r;
    Range(in, r);
    r.value = in.I();
    return r;
}

// The fixed part is 16 + 1 + 16 + 4 = 37 bytes, the smallest item size for codes 114 to 117. A
// label is 12 bytes, or 20 with the two extra temperatures. The record comes back part filled if
// the data end, so the caller tests Ok() before keeping it.
VAprinfoWobRecord ReadLongRail(Reader& in, bool withRange)
{
    VAprinfoWobRecord r;
    Range(in, r);
    r.isThere = in.B() != 0;
    in.Skip(16);
    const uint64_t labelSize = withRange ? 20 : 12;
    const int32_t n = in.Count(labelSize);
    for (int32_t i = 0; i < n; ++i)
    {
        VAprinfoWobLabel l;
        l.coord = in.D();
        l.fixTemp = in.I();
        if (withRange)
        {
            l.minTemp = in.I();
            l.maxTemp = in.I();
        }
        r.labels.push_back(l);
    }
    return r;
}

VAprinfoCrvLabel ReadCurveLabel(Reader& in)
{
    VAprinfoCrvLabel l;
    l.coord = in.D();
    l.value = in.F();
    return l;
}

// With no labels and no radii a curve takes 16 + 4 + 8 + 32 + 4 + 4 = 68 bytes, the smallest size
// that ReadBlockV1 tests for. The index becomes the id, so numbering starts again from 0 in each
// chunk.
VAprinfoPlanCurve ReadPlanCurve(Reader& in, int32_t index)
{
    VAprinfoPlanCurve c;
    Range(in, c);
    c.isThere = true;
    c.id = index;
    const int32_t orientation = in.I();
    // Only the sign of the stored number is kept: 250 gives 1, -3 gives -1.
    c.orientation = orientation > 0 ? 1 : orientation < 0 ? -1 : 0;
    c.angle = in.D();
    c.latStart = in.D();
    c.longStart = in.D();
    c.latEnd = in.D();
    c.longEnd = in.D();
    const int32_t labels = in.Count(12);
    for (int32_t i = 0; i < labels; ++i)
        c.label.push_back(ReadCurveLabel(in));
    // Seven doubles make the 56 bytes of a radius; a field added to the loop must be added to this
    // size too.
    const int32_t radii = in.Count(56);
    for (int32_t i = 0; i < radii; ++i)
    {
        VAprinfoPlanRadius r;
        r.radius = in.D();
        r.width = in.D();
        r.wear = in.D();
        r.latStart = in.D();
        r.longStart = in.D();
        r.latEnd = in.D();
        r.longEnd = in.D();
        c.radius.push_back(r);
    }
    return c;
}

VAprinfoLevelCurve ReadLevelCurve(Reader& in, int32_t index)
{
    VAprinfoLevelCurve c;
    Range(in, c);
    c.isThere = true;
    c.id = index;
    const int32_t labels = in.Count(12);
    for (int32_t i = 0; i < labels; ++i)
        c.label.push_back(ReadCurveLabel(in));
    const int32_t radii = in.Count(8);
    for (int32_t i = 0; i < radii; ++i)
    {
        VAprinfoLevelRadius r;
        r.level = in.D();
        c.radius.push_back(r);
    }
    return c;
}

// One item of the combined plan-and-level form: the plan radii from the
// sums of neighbouring plan labels, the cants from the level labels.
bool ReadCombinedCurve(Reader& in, bool withWidths, VAprinfoCurveSet& set)
{
    VAprinfoPlanCurve plan;
    VAprinfoLevelCurve level;
    level.id = -1;
    Range(in, plan);
    // One stored flag serves both halves of the item.
    plan.isThere = level.isThere = in.B() != 0;
    in.Skip(8);
    // A point is a plan label and a level label of 12 bytes each, then 24 bytes passed over. Both
    // label lists therefore have n entries.
    const int32_t n = in.Count(48);
    for (int32_t i = 0; i < n; ++i)
    {
        plan.label.push_back(ReadCurveLabel(in));
        level.label.push_back(ReadCurveLabel(in));
        in.Skip(24);
    }
    if (!in.Ok())
        return false;

    // The first and last labels stand alone and those between them pair up, one pair to a radius:
    // 6 labels give 6 / 2 - 1 = 2 radii, from labels 1 and 2, then 3 and 4.
    int32_t m = n >= 2 ? n / 2 - 1 : 0;
    std::vector<int32_t> widths;
    if (withWidths)
    {
        // Here the number of radii is the stored number of widths, which need not agree with the
        // number of label pairs.
        m = in.Count(4);
        for (int32_t j = 0; j < m; ++j)
            widths.push_back(in.I());
        if (!in.Ok())
            return false;
    }
    for (int32_t j = 0; j < m; ++j)
    {
        VAprinfoPlanRadius r;
        r.radius = 0;
        r.width = withWidths ? widths[size_t(j)] : 1520;
        // A width with no label pair left for it keeps radius 0; the test also keeps both indexes
        // below within the labels.
        if (2 * j + 2 < n)
        {
            const float s = std::abs(plan.label[size_t(2 * j + 1)].value +
                                     plan.label[size_t(2 * j + 2)].value);
            // Values 30 and 20 give s = 50 and a radius of 2000. Below 5 the result is held at
            // 20000, which is what 5 itself gives, so a sum of zero is never divided by.
            r.radius = s < 5 ? 20000.0 : 100000.0 / s;
        }
        plan.radius.push_back(r);
    }

    const size_t k = level.label.size();
    // With an odd number of labels or none, the level curve gets no range from its labels and no
    // cants.
    if (k != 0 && k % 2 == 0)
    {
        level.base = level.label.front().coord;
        level.end = level.label.back().coord;
        if (k >= 4)
            for (size_t i = 0; i < (k - 2) / 2; ++i)
            {
                VAprinfoLevelRadius r;
                // The cant is the mean of a pair of inner labels: 60 and 80 give 70. Four labels
                // give one cant, six give two.
                r.level = (level.label[2 * i + 1].value + level.label[2 * i + 2].value) / 2;
                level.radius.push_back(r);
            }
    }
    // An item marked as absent is dropped, yet its bytes have been consumed and the result is
    // still true, so the next item starts in the right place.
    if (plan.isThere)
    {
        set.curvePlanList.Add(std::move(plan));
        set.curveLevelList.Add(std::move(level));
    }
    return true;
}
} // namespace

// Fills the object's lists straight from the block, chunk by chunk, and returns false with message
// set for damaged data. It does not set isLoaded to true: ReadBlock does that after its own checks
// of the kms.
bool VAprinfo::ReadBlockV1(const VDataBlock& block, uint64_t offset)
{
    Reader in(block, offset);
    auto fail = [&]
    {
        isLoaded = false;
        message = UNEXPECTED_END;
        return false;
    };
    // The text is set after Clear(), so it stays whatever Clear() resets. Unlike fail, this way
    // out also empties what earlier chunks gave.
    auto tooManyKms = [&](uint64_t kms)
    {
        Clear();
        message = TooManyKmsText(kms);
        VLogMessage(1) << message;
        return false;
    };

    absCoordBase = in.D();
    absCoordEnd = in.D();
    in.Skip(4);
    const int32_t direction = in.I();
    dirName = in.Text(81, 80);
    in.Skip(7);
    VWaySection stored = in.Get<VWaySection>();
    const std::string wayCode = in.Raw(4, 3);
    in.Skip(4);
    const std::string wayNameText = in.Raw(32, 31);
    VDateTime compiled = in.Get<VDateTime>();
    const std::wstring directionCode = in.Text(8, 8);
    in.Skip(48);
    if (!in.Ok())
        return fail();
    // These four are set after the test, so a header cut short leaves them as they were; the
    // coordinates and dirName are filled as they are read.
    section = stored;
    dateComp = compiled;
    dirCode = direction != 0 ? std::to_wstring(direction) : directionCode;
    // The longer field is taken only when its first three characters agree with the code: "12A"
    // with "12A-4" gives "12A-4", while "12A" with "7" gives "12A".
    wayName = Reader::Decode(std::strncmp(wayCode.c_str(), wayNameText.c_str(), 3) != 0
                                 ? wayCode
                                 : wayNameText);

    for (;;)
    {
        const int32_t code = in.I();
        if (!in.Ok())
            return fail();
        // The end code stands alone, so it must be tested before a count is read.
        if (code == 255)
            break;
        const int32_t rawCount = in.I();
        if (!in.Ok())
            return fail();
        // The smallest item of the chunk, so that a count that cannot fit
        // stops the read before anything is built.
        uint64_t itemSize = 16;
        switch (code)
        {
        case 100: case 129: itemSize = 24; break;
        case 101: case 118: case 135: case 141:
        case 102: case 119: case 136: case 142:
        case 122: case 123: case 137: case 143: itemSize = SpeedSize(SpeedForm(code)); break;
        case 105: itemSize = 20; break;
        case 128: itemSize = 24; break;
        case 140: itemSize = 184; break;
        case 107: itemSize = 21; break;
        case 127: itemSize = 33; break;
        case 108: itemSize = 17; break;
        case 139: itemSize = 197; break;
        case 109: case 124: itemSize = 29; break;
        case 112: itemSize = 12; break;
        case 113: itemSize = 16; break;
        case 114: case 115: case 116: case 117: itemSize = 37; break;
        case 131: case 132: itemSize = 68; break;
        case 133: case 134: itemSize = 24; break;
        case 144: itemSize = 89; break;
        case 138: itemSize = 0; break;
        // Covers the index-record chunks, 16 + 4 bytes an item. An unknown code gets this size too
        // and is refused in the second switch.
        default: itemSize = 20; break;
        }
        // Chunk 138 holds a single text, so its stored count is read to keep the place and then
        // ignored.
        const int32_t count = code == 138 ? 0 : rawCount;
        if (count < 0 || uint64_t(count) * itemSize > in.Left())
            return fail();

        switch (code)
        {
        case 100:
        case 129:
            // More kms than a way holds are refused before any is made.
            if (kmList.GetCount() + uint64_t(count) > uint64_t(VAprinfoKmRecord::MAX_WAY_KMS))
                return tooManyKms(kmList.GetCount() + uint64_t(count));
            in.Skip(4);
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoKmRecord km;
                Range(in, km);
                km.km = in.I();
                // The two codes differ only in how the length is stored, as an integer for 100 and
                // as a float for 129.
                km.len = code == 100 ? float(in.I()) : in.F();
                km.start_m = 0;
                kmList.Add(std::move(km));
            }
            break;
        case 101: case 118: case 135: case 141:
        case 122: case 123: case 137: case 143:
        {
            // A record cut off by the end of the data may still be added in this loop; the test
            // after the switch then fails the whole read.
            auto& list = code == 101 || code == 118 || code == 135 || code == 141 ? speedList
                                                                                  : speedProjList;
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoSpeedRecord r;
                Range(in, r);
                r.spd = ReadSpeeds(in, SpeedForm(code));
                list.Add(std::move(r));
            }
            break;
        }
        case 102: case 119: case 136: case 142:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoTempSpeedRecord r;
                Range(in, r);
                r.spd = ReadSpeeds(in, SpeedForm(code));
                speedTmpList.Add(std::move(r));
            }
            break;
        case 103: case 104: case 110: case 111: case 125: case 126:
        case 120: case 121:
        {
            auto& list = code == 103 || code == 120 ? nwidthStraightList
                         : code == 104 || code == 121 ? nlevelStraightList
                         : code == 110                ? bridgeList
                         : code == 111                ? tonnelList
                         : code == 125                ? wayCatList
                                                      : holeList;
            // These two codes fill the same lists as 103 and 104 but have 8 more bytes ahead of
            // the first record.
            if (code == 120 || code == 121)
                in.Skip(8);
            for (int32_t i = 0; i < count && in.Ok(); ++i)
                list.Add(ReadIndex(in));
            break;
        }
        case 105: case 128: case 140:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoDistRecord r;
                Range(in, r);
                r.pchCode = std::to_wstring(in.I());
                if (code != 105)
                    r.nodCode = in.I();
                if (code == 140)
                {
                    r.pchName = in.Text(80, 80);
                    r.nodName = in.Text(80, 80);
                }
                r.roadCode = 0;
                pchList.Add(std::move(r));
            }
            break;
        case 106:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoSpalaRecord r;
                const VAprinfoIndexRecord index = ReadIndex(in);
                r.base = index.base;
                r.end = index.end;
                r.value = index.value;
                // The stored item has no such field; the value is the one ReadBlockV2 also sets
                // before it reads this list.
                r.value_original = 2;
                spalaList.Add(std::move(r));
            }
            break;
        case 107: case 127:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoPntRecord r;
                Range(in, r);
                r.isThere = in.B() != 0;
                if (code == 127)
                {
                    r.code = in.I();
                    r.axis = in.D();
                }
                else
                {
                    r.code = 0;
                    // Code 107 stores no axis, so the middle of the range stands in: 1000 to 1400
                    // gives 1200.
                    r.axis = (r.base + r.end) / 2;
                }
                // One length serves both names, hence 2 bytes for each unit of it: a length of 10
                // needs 20 bytes. The -1 of a failed count must not reach Text(), where the cast
                // would make it enormous.
                const int32_t length = in.Count(2);
                if (length < 0)
                    return fail();
                r.name = in.Text(uint64_t(length), uint64_t(length));
                r.nameReverse = in.Text(uint64_t(length), uint64_t(length));
                pntList.Add(std::move(r));
            }
            break;
        case 108: case 139:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                // The record places itself from its centre; the stored range
                // and presence are not kept.
                in.Skip(16 + 1);
                int32_t dir = 0;
                double point = 0;
                std::wstring number, cross;
                if (code == 139)
                {
                    dir = in.I();
                    point = in.D();
                    in.Skip(8);
                    number = in.Text(80, 80);
                    cross = in.Text(80, 80);
                }
                if (in.Ok())
                    switchList.Add(VAprinfoSwitchRecord(dir, 0, point, number, cross,
                                                        VAprinfoSwitchRecord::NO_UID));
            }
            break;
        case 109: case 124:
            for (int32_t i = 0; i < count; ++i)
                if (!ReadCombinedCurve(in, code == 124, crvPassport))
                    return fail();
            // The bounds come from the header, which is read before any chunk, so the check can
            // run as soon as the list is filled.
            crvPassport.CheckPlanOverlaps(absCoordBase, absCoordEnd, *this);
            crvPassport.CheckLevelOverlaps(absCoordBase, absCoordEnd, *this);
            break;
        case 112:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoProfLabel l;
                l.coord = in.D();
                l.value = in.F();
                profList.Add(std::move(l));
            }
            break;
        case 113:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoBasicRecord r;
                Range(in, r);
                routeList.Add(std::move(r));
            }
            break;
        case 114: case 115: case 116: case 117:
        {
            auto& list = code == 114 || code == 116 ? wobLeftList : wobRightList;
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoWobRecord r = ReadLongRail(in, code >= 116);
                if (in.Ok())
                    list.Add(std::move(r));
            }
            break;
        }
        case 131: case 132:
        {
            VAprinfoCurveSet& set = code == 131 ? crvPassport : crvFact;
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoPlanCurve c = ReadPlanCurve(in, i);
                if (in.Ok())
                    set.curvePlanList.Add(std::move(c));
            }
            // A cut list is refused before the overlap check sees it.
            if (!in.Ok())
                return fail();
            set.CheckPlanOverlaps(absCoordBase, absCoordEnd, *this);
            break;
        }
        case 133: case 134:
        {
            VAprinfoCurveSet& set = code == 133 ? crvPassport : crvFact;
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoLevelCurve c = ReadLevelCurve(in, i);
                if (in.Ok())
                    set.curveLevelList.Add(std::move(c));
            }
            if (!in.Ok())
                return fail();
            set.CheckLevelOverlaps(absCoordBase, absCoordEnd, *this);
            break;
        }
        case 138:
        {
            std::wstring text = in.Text(256, 256);
            if (in.Ok())
                mode = std::move(text);
            break;
        }
        case 144:
            for (int32_t i = 0; i < count && in.Ok(); ++i)
            {
                VAprinfoTestrunRecord r;
                Range(in, r);
                r.isThere = in.B() != 0;
                r.machine = in.I();
                r.spd = ReadSpeeds(in, 4);
                r.date_start = in.Get<VDateTime>();
                r.date_end = in.Get<VDateTime>();
                if (in.Ok())
                    testrunList.Add(std::move(r));
            }
            break;
        // A chunk states its count but not its length in bytes, so an unknown one cannot be
        // stepped over and the read has to end.
        default:
            return fail();
        }
        if (!in.Ok())
            return fail();
    }
    // Kms may come in several chunks, so repeats are looked for once the end code has been met.
    return RefuseRepeatedKms();
}
