#include "calclib/dataset/corrupt_set.h"

#include "baselib/log.h"
#include "calclib/dataset/template_parameter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Data type codes of the main channels, in the order of the set's array.
constexpr std::array<int32_t, VCorruptSet::MainChannelCount> MainCodes = {
    4,  31, 32, 33, 29, 36, 37, 28, 34,  35,  38,  39, 30,
    26, 48, 46, 47, 42, 43, 44, 45, 241, 242, 256, 257};
// Data type codes of the extension channels: bits 0 to 12, 15 to 28, 30, 31, then bit 29.
constexpr std::array<int32_t, VCorruptSet::ExtChannelCount> ExtCodes = {
    65,  66,  67,  68,  69,  70,  71,  74,  75,  72,  73,  76,  77,  209, 210,
    211, 212, 213, 214, 215, 216, 217, 218, 228, 229, 230, 231, 171, 172, 243};

// Main channel index of each bit of the main word, -1 for bits that name no
// single channel.
constexpr std::array<int, 32> MainBitChannel = {0,  1,  4,  5,  6,  7,  8,  9,  3,  -1, 10,
                                                11, 12, 13, 2,  -1, 14, 15, 16, 21, 17, 18,
                                                -1, 22, 23, 24, -1, -1, -1, -1, 19, 20};
// Bits taken from the first source (the rest of the mapped bits come from the second).
constexpr uint32_t FirstSourceBits = 0x0001'7DFFu;  // 0-8, 10-14, 16
constexpr uint32_t SecondSourceBits = 0xC3BE'0000u; // 17-21, 23-25, 30, 31
constexpr uint32_t Word16Bits = 0x0000'7DFFu;       // 0-8, 10-14
// Old files without extension blocks: bit 15 covers codes 65 to 71, bit 22 codes 72 to 75.
constexpr uint32_t OldPprBit = 1u << 15;
constexpr uint32_t OldPprWearBit = 1u << 22;

int ExtBitChannel(int bit)
{
    if (bit <= 12)
        return bit;
    if (bit <= 14)
        return -1;
    if (bit <= 28)
        return bit - 2;
    if (bit == 29)
        return 29;
    return bit - 3; // 30 -> 27, 31 -> 28
}

// Words that the block's data really hold.
uint64_t ReadableWords(const VDataBlock& b)
{
    if (!b.GetData() || b.GetRecordSize() == 0)
        return 0;
    return std::min<uint64_t>(b.GetRecordCount(), b.GetDataLength() / b.GetRecordSize());
}

// Sequential reader of the words of a block of 2- or 4-byte records; 0 past
// its records.
class VWordSource
{
public:
    explicit VWordSource(const VDataBlock* b)
        : data(b ? b->GetData() : nullptr), count(b ? ReadableWords(*b) : 0),
          wide(b && b->GetRecordSize() == 4)
    {
    }

    // Words first to first + 31 into out.
    void Read32(uint64_t first, std::array<uint32_t, 32>& out) const
    {
        if (wide && first + 32 <= count)
        {
            std::memcpy(out.data(), data + first * 4, 32 * 4);
            return;
        }
        for (uint64_t j = 0; j < 32; ++j)
            out[j] = At(first + j);
    }

private:
    uint32_t At(uint64_t i) const
    {
        if (i >= count)
            return 0;
        if (!wide)
        {
            uint16_t w;
            std::memcpy(&w, data + i * 2, 2);
            return w;
        }
        uint32_t w;
        std::memcpy(&w, data + i * 4, 4);
        return w;
    }

    const uint8_t* data;
    uint64_t count;
    bool wide;
};

// Transposes a 32 x 32 bit matrix in place: bit b of a[j] becomes bit j of
// a[b]. Turns the words of 32 frames into 32 rows of one bit each.
void Transpose32(std::array<uint32_t, 32>& a)
{
    uint32_t m = 0x0000'FFFFu;
    for (int j = 16; j != 0; j >>= 1, m ^= m << j)
    {
        for (int k = 0; k < 32; k = (k + j + 1) & ~j)
        {
            const uint32_t t = ((a[k] >> j) ^ a[k + j]) & m;
            a[k + j] ^= t;
            a[k] ^= t << j;
        }
    }
}

// Loads an optional 32-bit source, with its own copy of the data when asked
// (else an unpacked block reads the file's mapping); a missing block stays
// empty, one of another record size is dropped with a warning.
void LoadOptional(VDataBlock& block, VBaseDataFile& file, int32_t type, bool copy)
{
    if (!block.LoadNoThrow(file, type, copy, PerFrameBound(file, 4)))
    {
        block.Clear();
        return;
    }
    if (block.GetRecordSize() != 4)
    {
        VLogMessage(2) << L"Блок отбраковок [" << type << L"] с размером записи "
                       << block.GetRecordSize() << L" пропущен";
        block.Clear();
    }
}

bool HasData(const VDataBlock& b)
{
    return b.IsLoaded() && b.GetData() && b.GetDataLength() != 0;
}

} // namespace

VCorruptSet::VCorruptSet() : status(StatusText(STATUS_NOT_LOADED))
{
    for (auto& c : mainChannels)
        c = std::make_shared<VParameterCorrupt>();
    for (auto& c : extChannels)
        c = std::make_shared<VParameterCorrupt>();
}

void VCorruptSet::Clear()
{
    mainBlock.Clear();
    extBlock.Clear();
    for (auto& c : mainChannels)
        c->Clear();
    for (auto& c : extChannels)
        c->Clear();
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
    frameCount = 0;
}

void VCorruptSet::Resize(uint64_t n)
{
    for (auto& c : mainChannels)
        c->Reset(n);
    for (auto& c : extChannels)
        c->Reset(n);
}

VParameterCorruptPtr VCorruptSet::GetChannel(int32_t code) const
{
    for (size_t i = 0; i < MainCodes.size(); ++i)
        if (MainCodes[i] == code)
            return mainChannels[i];
    for (size_t i = 0; i < ExtCodes.size(); ++i)
        if (ExtCodes[i] == code)
            return extChannels[i];
    return std::make_shared<VParameterCorrupt>();
}

bool VCorruptSet::Load(VBaseDataFile& file)
{
    if (loaded)
        return true;
    Clear();
    // One word of at most 4 bytes per frame: a packed block that would
    // unpack to more than the file's frames is refused before unpacking.
    if (!mainBlock.LoadNoThrow(file, BLOCK_TYPE_CORRUPT, true, PerFrameBound(file, 4)))
    {
        status = mainBlock.GetStatus();
        mainBlock.Clear();
        return false;
    }
    LoadOptional(extBlock, file, BLOCK_TYPE_CORRUPT_EXT, true);
    // The hand blocks are read only here, while the file stays as it is: a
    // copy of each would add two words a frame to the peak of the load.
    VDataBlock handMain;
    VDataBlock handExt;
    LoadOptional(handMain, file, BLOCK_TYPE_HAND_CORRUPT, false);
    LoadOptional(handExt, file, BLOCK_TYPE_HAND_CORRUPT_EXT, false);
    // Done with, their pages go back to the system, whichever way Load ends.
    struct VHandRelease
    {
        VBaseDataFile& file;
        VDataBlock& main;
        VDataBlock& ext;
        ~VHandRelease()
        {
            main.Unload(file, BLOCK_TYPE_HAND_CORRUPT);
            ext.Unload(file, BLOCK_TYPE_HAND_CORRUPT_EXT);
        }
    } handRelease{file, handMain, handExt};

    const VDataBlock* first = &mainBlock;
    const VDataBlock* second = &mainBlock;
    if (HasData(handMain))
    {
        second = &handMain;
        if (handMain.GetChannel() != 0)
            first = &handMain;
    }
    const VDataBlock* ext = HasData(handExt) ? &handExt : (HasData(extBlock) ? &extBlock : nullptr);

    if (first->GetRecordSize() != 2 && first->GetRecordSize() != 4)
    {
        Clear();
        status = StatusText(STATUS_INVALID_BLOCK);
        return false;
    }
    // Bounded by the data the block really holds, not only by its header.
    frameCount = ReadableWords(*first);
    Resize(frameCount);
    SpreadWords(*first, *second, ext);
    loaded = true;
    status = StatusText(STATUS_OK);
    return true;
}

void VCorruptSet::SpreadWords(const VDataBlock& first, const VDataBlock& second,
                              const VDataBlock* ext)
{
    // 32 frames at a time: their words transposed give, for each bit, the
    // word of its channel. Groups without a bit cost no more than reading.
    const bool wide = first.GetRecordSize() == 4;
    const VWordSource w1(&first);
    const VWordSource w2(&second);
    const VWordSource we(ext);
    // Without extension blocks bits 15 and 22 of the second source stand
    // for the PPR groups; they name no main channel.
    const uint32_t oldPprBits = ext ? 0u : (OldPprBit | OldPprWearBit);
    std::array<uint32_t, 32> main{};
    std::array<uint32_t, 32> extension{};
    std::array<uint32_t, 32> hand{};
    for (uint64_t group = 0; group * 32 < frameCount; ++group)
    {
        // Bits of frames past the count are dropped by the channels.
        const uint64_t base = group * 32;
        w1.Read32(base, main);
        uint32_t anyMain = 0;
        uint32_t anyExt = 0;
        if (!wide)
        {
            for (uint64_t j = 0; j < 32; ++j)
                anyMain |= main[j] &= Word16Bits;
            extension.fill(0);
        }
        else
        {
            w2.Read32(base, hand);
            for (uint64_t j = 0; j < 32; ++j)
                anyMain |= main[j] =
                    (main[j] & FirstSourceBits) | (hand[j] & (SecondSourceBits | oldPprBits));
            if (ext)
            {
                we.Read32(base, extension);
                for (uint64_t j = 0; j < 32; ++j)
                    anyExt |= extension[j];
            }
        }
        if (anyMain)
        {
            Transpose32(main);
            for (int bit = 0; bit < 32; ++bit)
            {
                if (!main[bit])
                    continue;
                if (MainBitChannel[bit] >= 0)
                    mainChannels[MainBitChannel[bit]]->SetWordBits(group, main[bit]);
                else if (bit == 15 && oldPprBits)
                    for (int c = 0; c <= 6; ++c)
                        extChannels[c]->SetWordBits(group, main[bit]);
                else if (bit == 22 && oldPprBits)
                    for (int c = 7; c <= 10; ++c)
                        extChannels[c]->SetWordBits(group, main[bit]);
            }
        }
        if (anyExt)
        {
            Transpose32(extension);
            for (int bit = 0; bit < 32; ++bit)
            {
                const int channel = ExtBitChannel(bit);
                if (extension[bit] && channel >= 0)
                    extChannels[channel]->SetWordBits(group, extension[bit]);
            }
        }
    }
}

namespace
{
// Frame i of the channel; 0 past its size.
bool BitOf(const VParameterCorrupt& channel, uint64_t i)
{
    return i < channel.GetSize() && channel.Test(i);
}
} // namespace

bool VCorruptSet::Save(VBaseDataFile& file)
{
    bool result = true;
    if (HasData(mainBlock) && !mainBlock.Save(file))
        result = false;
    if (HasData(extBlock) && !extBlock.Save(file))
        result = false;

    if (!mainChannels[1]->IsEmpty()) // WIDTH
    {
        const uint64_t count = mainBlock.GetRecordCount();
        VDataBlock handMain;
        VDataBlock handExt;
        if (!handMain.Allocate(BLOCK_TYPE_HAND_CORRUPT, VALUE_ULONG, count * 4, count, 4, 1, false,
                               false) ||
            !handExt.Allocate(BLOCK_TYPE_HAND_CORRUPT_EXT, VALUE_ULONG, count * 4, count, 4, 1,
                              false, false))
        {
            VLogMessage(1) << L"Не удалось создать блоки ручных отбраковок: "
                           << handMain.GetStatus() << handExt.GetStatus();
            result = false;
        }
        else
        {
            uint8_t* mainData = handMain.GetWritableData();
            uint8_t* extData = handExt.GetWritableData();
            for (uint64_t i = 0; i < count; ++i)
            {
                uint32_t wm = 0;
                for (int bit = 0; bit < 32; ++bit)
                {
                    const int c = MainBitChannel[bit];
                    if (c >= 0 && BitOf(*mainChannels[c], i))
                        wm |= 1u << bit;
                }
                uint32_t we = 0;
                for (int bit = 0; bit < 32; ++bit)
                {
                    const int c = ExtBitChannel(bit);
                    if (c >= 0 && BitOf(*extChannels[c], i))
                        we |= 1u << bit;
                }
                std::memcpy(mainData + i * 4, &wm, 4);
                std::memcpy(extData + i * 4, &we, 4);
            }
            const bool savedMain = handMain.Save(file);
            const bool savedExt = handExt.Save(file);
            result = result && savedMain && savedExt;
        }
    }

    if (modified)
    {
        if (HasData(mainBlock) && mainBlock.Save(file))
            modified = false;
        else
            result = false;
    }
    return result;
}
