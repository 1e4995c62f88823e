#include "calclib/tests/aprinfo/samples.h"

#include "calclib/aprinfo/record_io.h"
#include "o5flib/status_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

using namespace aprsample;

namespace
{

using Bytes = std::vector<uint8_t>;

// Size of a text field: tag, length and the UTF-8 bytes of the source text.
uint64_t S(const char* utf8)
{
    return 8 + std::strlen(utf8);
}

void MakeBlock(VDataBlock& block, const Bytes& bytes)
{
    ASSERT_TRUE(block.Allocate(300, VALUE_OTHER, bytes.size(), 1, 0, 0, false, false));
    uint64_t at = 0;
    ASSERT_TRUE(block.WriteBytes(bytes.data(), bytes.size(), at));
}

template <class T> Bytes WriteRecord(const T& r)
{
    VDataBlock block;
    const uint64_t size = r.GetSize();
    EXPECT_TRUE(block.Allocate(300, VALUE_OTHER, size, 1, 0, 0, false, false));
    uint64_t offset = 0;
    EXPECT_TRUE(r.Write(block, offset));
    EXPECT_EQ(offset, size) << "GetSize must equal the bytes written";
    return Bytes(block.GetData(), block.GetData() + offset);
}

// What a record read back from storage looks like: the stored signature set,
// in the elements of its sub-lists too.
template <class T> T AsRead(T r)
{
    r.signature = r.GetSignature();
    if constexpr (requires { r.label; })
        for (auto& e : r.label)
            e.signature = e.GetSignature();
    if constexpr (requires { r.radius.begin(); })
        for (auto& e : r.radius)
            e.signature = e.GetSignature();
    if constexpr (requires { r.labels; })
        for (auto& e : r.labels)
            e.signature = e.GetSignature();
    return r;
}

template <class T> bool ReadRecord(const Bytes& bytes, T& r, uint64_t& offset, VDataBlock& block)
{
    MakeBlock(block, bytes);
    offset = 0;
    return r.Read(block, offset);
}

template <class T> void PutAt(Bytes& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof(T));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Every class: the size it announces, the bytes written, and a round trip
// that gives an equal record.
TEST(AprinfoBinaryForm, SizesAndRoundTripOfEveryClass)
{
    auto check = [](const auto& r, uint64_t size)
    {
        using T = std::decay_t<decltype(r)>;
        SCOPED_TRACE(testing::Message() << std::hex << r.GetSignature());
        EXPECT_EQ(r.GetSize(), size);
        const Bytes bytes = WriteRecord(r);
        ASSERT_EQ(bytes.size(), size);
        uint32_t sig;
        std::memcpy(&sig, bytes.data(), 4);
        EXPECT_EQ(sig, r.GetSignature());

        T back;
        VDataBlock block;
        uint64_t offset;
        ASSERT_TRUE(ReadRecord(bytes, back, offset, block)) << std::wstring(block.GetStatus());
        EXPECT_EQ(offset, size);
        EXPECT_TRUE(back == AsRead(r));
    };
    check(Basic(), 20);
    check(ObjectRec(), 21);
    check(Index(), 24);
    check(Spala(), 24);
    check(ChamJoint(), 24);
    check(IndexDescr(), 24 + S("Щебень"));
    check(Rail(), 28 + S("Р65"));
    check(ObjectDescr(), 21 + S("Мост через р. Ока"));
    check(Km(), 32);
    check(Pk(), 32);
    check(Speed(), 64);
    check(TempSpeed(), 68 + S("Ремонт пути") + S("РП"));
    check(Dist(), 28 + S("12") + S("Дистанция пути Рыбное") + S("Рязанский") + S("Московская"));
    check(Division(), 21 + S("12") + S("ПЧ Рыбное") + S("Иванов И.И.") + S("3") + S("Петров П.П.") +
                          S("1") + S("Сидоров С.С.") + S("2") + S("Кузнецов К.К."));
    check(Pnt(), 33 + S("Дивово") + S("Рыбное"));
    check(Switch(), 71);
    check(CheckSection(), 37);
    check(ControlArea(), 29);
    check(Repair(), 65 + S("Капитальный ремонт"));
    check(Testrun(), 109);
    check(Wob(), 29 + S("Плеть 7") + 2 * 28);
    check(WobLabel(10.0, 35), 28);
    check(BaseCurve(), 37 + 2 * 16);
    check(PlanCurve(), 213);
    check(LevelCurve(), 37 + 2 * 16 + 8 + 2 * 12);
    check(PlanRadius(700.0), 60);
    check(LevelRadius(), 12);
    check(BasicLabel(), 12);
    check(VAprinfoCrvLabel(3100.0, 25.5f), 16);
    check(ProfLabel(), 16);
    check(Crossing(), 24 + S("Переезд 712 км"));
    check(Rfid(), 12 + S("Метка А-17"));
    check(Gnss(), 36);
    check(ZL(), 40);
    check(Width(), 44);
    check(Traffic(), 28);
    check(LineClass(), 28 + S("Первый класс") + S("Особо грузонапряжённая") + S("ОГН"));
}

TEST(AprinfoBinaryForm, ExactBytesAndFixedSizes)
{
    // A section: the signature, then base and end.
    Bytes expected = {0x01, 0xBD, 0xEC, 0xAB};
    expected.resize(20);
    PutAt(expected, 4, 100.0);
    PutAt(expected, 12, 200.0);
    EXPECT_EQ(WriteRecord(Basic()), expected);

    // The pickets of a km have no place in the form.
    VAprinfoKmRecord km = Km();
    km.len = 300.0f;
    km.start_m = 0.0f;
    km.FillPickets();
    ASSERT_EQ(km.pk.size(), 3u);
    EXPECT_EQ(km.GetSize(), 32u);
    EXPECT_EQ(WriteRecord(km).size(), 32u);

    // Empty texts still take their tag and length.
    EXPECT_EQ(VAprinfoDivisionRecord().GetSize(), 93u);

    // Write puts the class signature, never the one stored.
    VAprinfoPkRecord pk = Pk();
    pk.signature = 0x12345678;
    const Bytes bytes = WriteRecord(pk);
    EXPECT_EQ(bytes[0], 0x18);
    EXPECT_EQ(bytes[3], 0xAB);
}

// The fixture is written by tests/data/make_aprinfo_records.py with struct.
TEST(AprinfoBinaryForm, MatchesIndependentlyGeneratedFixture)
{
    const Bytes fixture = ReadFile(TEST_DATA_DIR "/aprinfo_records.bin");
    ASSERT_FALSE(fixture.empty());

    VAprinfoKmRecord km = Km();
    VAprinfoSwitchRecord sw = Switch();
    VAprinfoTempSpeedRecord ts = TempSpeed();
    ts.spd = VSpeeds(80);
    VAprinfoPlanCurve pc = PlanCurve();
    pc.label.resize(2);
    EXPECT_EQ(fixture,
              Concat({WriteRecord(km), WriteRecord(sw), WriteRecord(ts), WriteRecord(pc)}));

    VDataBlock block;
    MakeBlock(block, fixture);
    uint64_t offset = 0;
    VAprinfoKmRecord km2;
    VAprinfoSwitchRecord sw2;
    VAprinfoTempSpeedRecord ts2;
    VAprinfoPlanCurve pc2;
    ASSERT_TRUE(km2.Read(block, offset));
    ASSERT_TRUE(sw2.Read(block, offset));
    ASSERT_TRUE(ts2.Read(block, offset));
    ASSERT_TRUE(pc2.Read(block, offset));
    EXPECT_EQ(offset, fixture.size());
    EXPECT_TRUE(km2 == AsRead(km));
    EXPECT_TRUE(sw2 == AsRead(sw));
    EXPECT_TRUE(ts2 == AsRead(ts));
    EXPECT_TRUE(pc2 == AsRead(pc));
    EXPECT_EQ(sw2.uid, 4000000000u);
    EXPECT_EQ(ts2.reason_full, L"Ремонт пути");
}

TEST(AprinfoBinaryForm, OlderKmAndSwitchForms)
{
    // An old km: the section, km and len; start_m becomes 0.
    Bytes old = WriteRecord(Km());
    PutAt<uint32_t>(old, 0, 0xABECBD07);
    old.resize(28);
    old.push_back(0x55); // the next record
    VAprinfoKmRecord km;
    km.start_m = 9.0f;
    VDataBlock block;
    uint64_t offset;
    ASSERT_TRUE(ReadRecord(old, km, offset, block));
    EXPECT_EQ(offset, 28u);
    EXPECT_EQ(km.start_m, 0.0f);
    EXPECT_EQ(km.km, 712);
    EXPECT_EQ(km.len, -998.5f);
    EXPECT_EQ(km.signature, 0xABECBD07u);

    // An old switch: no uid.
    Bytes sw = WriteRecord(Switch());
    PutAt<uint32_t>(sw, 0, 0xABECBD0D);
    sw.resize(sw.size() - 4);
    VAprinfoSwitchRecord s;
    s.uid = 5;
    ASSERT_TRUE(ReadRecord(sw, s, offset, block));
    EXPECT_EQ(offset, 67u);
    EXPECT_EQ(s.uid, 0xFFFFFFFFu);
    EXPECT_EQ(s.cross_mark, L"1/11");
}

TEST(AprinfoBinaryForm, SharedAndLookalikeSignatures)
{
    // A coded section reads into a sleeper section; value_original stays.
    VAprinfoSpalaRecord spala;
    spala.value_original = 42;
    VDataBlock block;
    uint64_t offset;
    ASSERT_TRUE(ReadRecord(WriteRecord(Index()), spala, offset, block));
    EXPECT_EQ(spala.value, -3);
    EXPECT_EQ(spala.value_original, 42);

    // A curvature label has the layout of a profile label, not its class.
    VAprinfoProfLabel prof;
    EXPECT_FALSE(ReadRecord(WriteRecord(VAprinfoCrvLabel(5.0, 1.0f)), prof, offset, block));
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(prof.signature, 0xABECFC03u);
    EXPECT_EQ(prof.coord, 0.0);
    EXPECT_EQ(block.GetStatus(), StatusText(STATUS_BAD_RECORD));
}

TEST(AprinfoBinaryForm, Utf16TextsAndAppendedSubListElements)
{
    // RFID with its name stored as UTF-16 code units.
    const std::u16string name = u"Метка 𝔸";
    Bytes b(12);
    PutAt<uint32_t>(b, 0, 0xABECFC06);
    PutAt(b, 4, 77.5);
    Bytes field(8 + 2 * name.size());
    PutAt<uint32_t>(field, 0, 0xABECAE01);
    PutAt<uint32_t>(field, 4, uint32_t(name.size()));
    std::memcpy(field.data() + 8, name.data(), 2 * name.size());
    b = Concat({b, field});
    VAprinfoRFID rfid;
    VDataBlock block;
    uint64_t offset;
    ASSERT_TRUE(ReadRecord(b, rfid, offset, block));
    EXPECT_EQ(offset, b.size());
    EXPECT_EQ(rfid.name, L"Метка \U0001D538");
    EXPECT_EQ(rfid.coord, 77.5);

    // Elements are appended to what the lists hold; a default radius keeps
    // its gauge of 1520 through the form.
    VAprinfoPlanCurve stored = PlanCurve();
    stored.radius = {VAprinfoPlanRadius()};
    VAprinfoPlanCurve c;
    c.label = {VAprinfoCrvLabel(1.0, 2.0f)};
    ASSERT_TRUE(ReadRecord(WriteRecord(stored), c, offset, block));
    ASSERT_EQ(c.label.size(), 5u);
    EXPECT_EQ(c.label[0].coord, 1.0);
    EXPECT_EQ(c.label[4].coord, 3400.0);
    ASSERT_EQ(c.radius.size(), 1u);
    EXPECT_EQ(c.radius[0].width, 1520.0);
}

// Wrong tags, counts and signatures inside a record.
TEST(AprinfoBinaryForm, RejectsWrongTagsCountsAndElementSignatures)
{
    using Reader = std::function<bool(VDataBlock&, uint64_t&)>;
    // Reads into a fresh record of the class that wrote the bytes.
    auto into = [](auto sample) -> Reader
    {
        return [](VDataBlock& block, uint64_t& offset)
        {
            decltype(sample) r;
            return r.Read(block, offset);
        };
    };
    auto patched = [](Bytes b, size_t at, uint32_t v)
    {
        PutAt(b, at, v);
        return b;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        Reader read;
        VStatusCode status;
    };
    const uint64_t wobCount = 21 + S("Плеть 7") + 4;
    const std::vector<Case> cases = {
        {"text tag", patched(WriteRecord(Switch()), 45, 0xABECAE05), into(Switch()),
         STATUS_BAD_RECORD},
        {"second reason text tag",
         patched(WriteRecord(TempSpeed()), 68 + S("Ремонт пути"), 0xABECAE04), into(TempSpeed()),
         STATUS_BAD_RECORD},
        {"speeds tag", patched(WriteRecord(Speed()), 20, 0xABECAE03), into(Speed()),
         STATUS_BAD_RECORD},
        {"speeds count", patched(WriteRecord(Speed()), 24, 17), into(Speed()), STATUS_BAD_RECORD},
        {"time tag", patched(WriteRecord(Repair()), 21, 0xABECAE13), into(Repair()),
         STATUS_BAD_RECORD},
        {"list tag", patched(WriteRecord(BaseCurve()), 29, 0xABECAE02), into(BaseCurve()),
         STATUS_BAD_RECORD},
        {"element signature", patched(WriteRecord(LevelCurve()), 37 + 2 * 16 + 8, 0xABECE701),
         into(LevelCurve()), STATUS_BAD_RECORD},
        {"count one too many", patched(WriteRecord(Wob()), wobCount, 3), into(Wob()),
         STATUS_UNEXPECTED_END},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VDataBlock block;
        MakeBlock(block, c.bytes);
        uint64_t offset = 0;
        EXPECT_FALSE(c.read(block, offset));
        EXPECT_LE(offset, c.bytes.size());
        EXPECT_EQ(block.GetStatus(), StatusText(c.status));
    }

    // A wrong signature: false after its 4 bytes.
    VDataBlock block;
    uint64_t offset;
    VAprinfoBasicRecord basic;
    EXPECT_FALSE(ReadRecord(patched(WriteRecord(Basic()), 0, 0xABECBD02), basic, offset, block));
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(basic.base, 0.0);

    // A count the bytes left cannot hold is refused before allocating.
    VAprinfoWobRecord wob;
    EXPECT_FALSE(ReadRecord(patched(WriteRecord(Wob()), wobCount, 0xFFFFFFFF), wob, offset, block));
    EXPECT_EQ(wob.labels.capacity(), 0u);
    EXPECT_EQ(block.GetStatus(), StatusText(STATUS_UNEXPECTED_END));
}

// Every record of every class cut at every length fails without reading
// past the data (the sanitizers watch the reads).
TEST(AprinfoBinaryForm, RecordsCutShortFail)
{
    ForEachSample(
        [](const auto& r, const char* name)
        {
            using T = std::decay_t<decltype(r)>;
            SCOPED_TRACE(name);
            const Bytes whole = WriteRecord(r);
            for (size_t n = 1; n < whole.size(); ++n)
            {
                // An exact-size buffer of its own, so that reading one byte
                // too far is seen by the address sanitizer.
                VDataBlock block;
                MakeBlock(block, Bytes(whole.begin(), whole.begin() + n));
                uint64_t offset = 0;
                T back;
                ASSERT_FALSE(back.Read(block, offset)) << "cut at " << n;
                EXPECT_LE(offset, n);
                EXPECT_EQ(block.GetStatus(), StatusText(STATUS_UNEXPECTED_END)) << "cut at " << n;
            }
        });
}

TEST(AprinfoBinaryForm, WriteStopsAtTheEndOfTheBlock)
{
    VDataBlock block;
    ASSERT_TRUE(block.Allocate(300, VALUE_OTHER, 100, 1, 0, 0, false, false));
    uint64_t offset = 0;
    EXPECT_FALSE(PlanCurve().Write(block, offset));
    EXPECT_LE(offset, 100u);
}
