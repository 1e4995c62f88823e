// The stored form of the curve lists: the key tree that every save writes,
// and the binary records of older files, which are only read.
#include "baselib/text.h"
#include "calclib/aprinfo/record_keys.h"
#include "calclib/calc/curves.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <cstring>
#include <stdexcept>

namespace
{
// These texts are part of the file format. A renamed key would not be found in files already
// saved, and the default would be read in its place without an error.
const std::wstring CURVE_KEY_STATUS = L"model.status";
const std::wstring CURVE_KEY_COMMENT = L"model.comment";
const std::wstring CURVE_KEY_SPEEDS = L"model.spd";
const std::wstring CURVE_KEY_IS_MODEL = L"isModel";
const std::wstring CURVE_KEY_INSTRUCTION = L"instruction";
const std::wstring CURVE_KEY_PLAN = L"planMark";
const std::wstring CURVE_KEY_LEVEL = L"levelMark";
const std::wstring CURVE_KEY_REC_COUNT = L"recCount";
const std::wstring CURVE_KEY_INDEX = L"index";
const std::wstring CURVE_KEY_VALUE = L"value";

constexpr int32_t CURVE_BLOCK_MARKS = 15;
constexpr int32_t CURVE_BLOCK_MODELS = 154;
// Sizes in bytes as the binary records have them. The parts follow one another without a length of
// their own, so a wrong size would shift everything read after it.
constexpr uint64_t CURVE_HEADER_SIZE = 32;
constexpr uint64_t CURVE_GROUP_HEADER_SIZE = 32;
constexpr uint64_t CURVE_MARK_SIZE = 28;
constexpr uint64_t CURVE_COMMENT_SIZE = 260;
constexpr uint64_t CURVE_PACKED_SPEEDS_SIZE = 36;

// The key of a mark list within curve n. It serves in turn as the prefix of the marks, which makes
// them numbered records nested in the curve's record.
std::wstring CurveMarksPrefix(const std::wstring& prefix, uint64_t n, const std::wstring& name)
{
    return MakeRecordKey(prefix, n, name);
}

// Writes the count and exactly two keys per mark. CurveMarkCount relies on this when it judges
// whether a stored count is possible.
void SaveCurveMarks(VMultiData& tree, const std::wstring& prefix, const VCurveMarks& marks)
{
    tree.SetInt(prefix + L"." + CURVE_KEY_REC_COUNT, static_cast<int64_t>(marks.size()));
    for (uint64_t j = 0; j < marks.size(); ++j)
    {
        tree.SetInt(MakeRecordKey(prefix, j, CURVE_KEY_INDEX), static_cast<int64_t>(marks[j].index));
        tree.SetDouble(MakeRecordKey(prefix, j, CURVE_KEY_VALUE), marks[j].value);
    }
}

// The stored count of marks under prefix, -1 when it promises more marks
// than keys stand under the prefix (each mark stores two).
int64_t CurveMarkCount(const VMultiData& tree, const std::wstring& prefix)
{
    // A missing, zero or negative count means no marks and is not an error; only a count too large
    // for the keys present is refused.
    const int64_t count = tree.GetInt(prefix + L"." + CURVE_KEY_REC_COUNT, 0);
    if (count <= 0)
        return 0;
    return aprkeys::CountFits(tree, prefix + L".", count) ? count : -1;
}

// The count must have passed CurveMarkCount, because memory is reserved for it at once. Existing
// marks are replaced, and a missing index or value is read as 0.
void LoadCurveMarks(const VMultiData& tree, const std::wstring& prefix, int64_t count,
                    VCurveMarks& marks)
{
    marks.clear();
    marks.reserve(static_cast<size_t>(count));
    for (int64_t j = 0; j < count; ++j)
    {
        VCurveMark mark;
        mark.index =
            static_cast<uint64_t>(tree.GetInt(MakeRecordKey(prefix, uint64_t(j), CURVE_KEY_INDEX), 0));
        mark.value = tree.GetDouble(MakeRecordKey(prefix, uint64_t(j), CURVE_KEY_VALUE), 0);
        marks.push_back(mark);
    }
}

// The 260-byte comment field: a zero-terminated text in code page 1251,
// read to the field's end when the zero is missing. A byte the code page
// leaves undefined becomes '?'.
std::wstring DecodeCurveComment(const char* field)
{
    std::string text(field, strnlen(field, CURVE_COMMENT_SIZE));
    try
    {
        return Cp1251ToWide(text);
    }
    catch (const std::exception&)
    {
        // 0x98 is the byte that code page 1251 leaves undefined. It is replaced only after the
        // first conversion failed, so other comments are converted unchanged.
        for (char& c : text)
            if (static_cast<unsigned char>(c) == 0x98)
                c = '?';
        try
        {
            return Cp1251ToWide(text);
        }
        catch (const std::exception&)
        {
            // The last resort when even the repaired text is refused, so that a bad comment need
            // not cost the curve its marks.
            return ToWide(text);
        }
    }
}

// Copies the bytes as they stand, so T has to be a plain type of the stored size. The callers
// never add to offset themselves and rely on ReadBytes to move it on.
template <class T> bool ReadCurveField(const VDataBlock& block, uint64_t& offset, T& out)
{
    return block.ReadBytes(&out, sizeof(T), offset);
}

// The speeds of a binary model curve; false when the data end first.
bool ReadCurveSpeeds(const VDataBlock& block, uint64_t& offset, int32_t version, VCurve& curve)
{
    // Starting from the curve's present speeds keeps the categories that the older layouts do not
    // store. A version outside 2 to 6 reads nothing and changes none.
    VSpeeds speeds = curve.GetSpeeds();
    if (version >= 2 && version <= 4)
    {
        // Four words are stored but three are used. The fourth has to be read all the same, or the
        // next field would start two bytes too early.
        uint16_t v[4];
        if (!block.ReadBytes(v, sizeof(v), offset))
            return false;
        speeds.SetSpeed(0, v[0]);
        speeds.SetSpeed(1, v[1]);
        speeds.SetSpeed(3, v[2]);
    }
    else if (version == 5)
    {
        int32_t v[6];
        if (!block.ReadBytes(v, sizeof(v), offset))
            return false;
        // The category for each stored position: the third number, for example, belongs to
        // category 0. Negative speeds become -1. The sixth number is read only to get past it.
        const VTrainCategory categories[] = {7, 4, 0, 1, 3};
        for (size_t i = 0; i < 5; ++i)
            speeds.SetSpeed(categories[i], v[i] < 0 ? -1 : v[i]);
    }
    else if (version == 6)
    {
        // 36 bytes are 18 words of 16 bits, whose distribution over the categories is left to
        // Unpack.
        uint16_t words[CURVE_PACKED_SPEEDS_SIZE / 2];
        if (!block.ReadBytes(words, sizeof(words), offset))
            return false;
        speeds.Unpack(words);
    }
    curve.SetSpeeds(speeds);
    return true;
}

// One binary curve record; false when the data end inside it.
bool ReadBinaryCurve(const VDataBlock& block, uint64_t& offset, const VAbsCoordData& coords,
                     bool model, int32_t version, VCurve& curve)
{
    // The fields must be read in their stored order: header, status from version 3 on, speeds,
    // mark groups, and the comment from version 4 on. Status, speeds and comment exist only for
    // model curves.
    uint8_t header[CURVE_HEADER_SIZE];
    if (!block.ReadBytes(header, sizeof(header), offset))
        return false;
    uint32_t groups = 0;
    // The group count stands at byte 8 of the header. It is copied out because a byte array need
    // not be aligned for a 32-bit read.
    std::memcpy(&groups, header + 8, 4);
    if (model)
    {
        curve.SetModel(true);
        if (version >= 3)
        {
            int32_t status = 0;
            if (!ReadCurveField(block, offset, status))
                return false;
            curve.SetStatus(status);
        }
        if (!ReadCurveSpeeds(block, offset, version, curve))
            return false;
    }
    // A count that cannot fit in the bytes left is a cut record.
    if (!block.HasRoom(offset, uint64_t(groups) * CURVE_GROUP_HEADER_SIZE))
        return false;
    for (uint32_t g = 0; g < groups; ++g)
    {
        uint8_t groupHeader[CURVE_GROUP_HEADER_SIZE];
        if (!block.ReadBytes(groupHeader, sizeof(groupHeader), offset))
            return false;
        uint32_t marks = 0;
        std::memcpy(&marks, groupHeader + 12, 4);
        // Checked before the loop, so a damaged count ends the record at once. The product is
        // formed in 64 bits: 200 million marks of 28 bytes are 5.6 billion bytes, which would wrap
        // around in 32 bits.
        if (!block.HasRoom(offset, uint64_t(marks) * CURVE_MARK_SIZE))
            return false;
        for (uint32_t m = 0; m < marks; ++m)
        {
            uint8_t bytes[CURVE_MARK_SIZE];
            if (!block.ReadBytes(bytes, sizeof(bytes), offset))
                return false;
            int32_t kind = 0;
            float value = 0;
            double x = 0;
            // Kind at byte 4, value at 16 and coordinate at 20. The 8-byte coordinate does not
            // start on a multiple of 8, so a plain structure with default padding would not match
            // the record.
            std::memcpy(&kind, bytes + 4, 4);
            std::memcpy(&value, bytes + 16, 4);
            std::memcpy(&x, bytes + 20, 8);
            // Marks of another kind are passed over only after their bytes were read, which leaves
            // the offset at the next mark.
            if (kind != 0 && kind != 1)
                continue;
            const int64_t frame = coords.FindIndex(x, true);
            // A coordinate without a frame loses its mark, not the curve. Whether the remaining
            // marks still form a curve is decided by the strict check in ReadBlock.
            if (frame < 0)
                continue;
            if (kind == 0)
                curve.AddPlanMark(static_cast<uint64_t>(frame), value);
            else
                curve.AddLevelMark(static_cast<uint64_t>(frame), value);
        }
    }
    // The comment stands behind the marks, so it can be reached only once all groups have been
    // read.
    if (model && version >= 4)
    {
        char comment[CURVE_COMMENT_SIZE];
        if (!block.ReadBytes(comment, sizeof(comment), offset))
            return false;
        curve.SetComment(DecodeCurveComment(comment));
    }
    return true;
}
} // namespace

// Writes every field, even one at its default, under the keys that Load reads. A field added here
// needs its counterpart there, with a default for files that lack it.
void VCurve::Save(VMultiData& tree, uint64_t n, const std::wstring& prefix) const
{
    tree.SetInt(MakeRecordKey(prefix, n, CURVE_KEY_STATUS), status);
    tree.SetString(MakeRecordKey(prefix, n, CURVE_KEY_COMMENT), comment);
    tree.SetSpeeds(MakeRecordKey(prefix, n, CURVE_KEY_SPEEDS), speeds);
    tree.SetInt(MakeRecordKey(prefix, n, CURVE_KEY_IS_MODEL), model ? 1 : 0);
    tree.SetInt(MakeRecordKey(prefix, n, CURVE_KEY_INSTRUCTION), instruction);
    SaveCurveMarks(tree, CurveMarksPrefix(prefix, n, CURVE_KEY_PLAN), planMarks);
    SaveCurveMarks(tree, CurveMarksPrefix(prefix, n, CURVE_KEY_LEVEL), levelMarks);
}

// Both counts are checked before the first member is assigned, so a refused record leaves the
// curve as it was.
bool VCurve::Load(const VMultiData& tree, uint64_t n, const std::wstring& prefix)
{
    const std::wstring planPrefix = CurveMarksPrefix(prefix, n, CURVE_KEY_PLAN);
    const std::wstring levelPrefix = CurveMarksPrefix(prefix, n, CURVE_KEY_LEVEL);
    const int64_t planCount = CurveMarkCount(tree, planPrefix);
    const int64_t levelCount = CurveMarkCount(tree, levelPrefix);
    if (planCount < 0 || levelCount < 0)
        return false;
    status = static_cast<int32_t>(tree.GetInt(MakeRecordKey(prefix, n, CURVE_KEY_STATUS), 0));
    comment = tree.GetString(MakeRecordKey(prefix, n, CURVE_KEY_COMMENT), std::wstring());
    speeds = tree.GetSpeeds(MakeRecordKey(prefix, n, CURVE_KEY_SPEEDS));
    model = tree.GetInt(MakeRecordKey(prefix, n, CURVE_KEY_IS_MODEL), 0) != 0;
    instruction =
        static_cast<int32_t>(tree.GetInt(MakeRecordKey(prefix, n, CURVE_KEY_INSTRUCTION), 0));
    LoadCurveMarks(tree, planPrefix, planCount, planMarks);
    LoadCurveMarks(tree, levelPrefix, levelCount, levelMarks);
    return true;
}

bool VCurveList::ReadBlock(const VDataBlock& block, const VAbsCoordData& absCoord)
{
    // The auxiliary value tells the two forms apart: a block with one holds the key tree, a block
    // without one holds binary records.
    if (block.HasAuxValue())
    {
        VMultiData tree;
        // A tree that cannot be loaded gives -1 and is refused, while one without the count key
        // gives 0 and is read as an empty list.
        const int64_t count = tree.Load(block) ? tree.GetInt(CURVE_KEY_REC_COUNT, 0) : -1;
        if (count < 0 || !aprkeys::CountFits(tree, L"", count))
        {
            SetStatus(STATUS_BAD_VERSION_OR_RECORD_SIZE);
            return false;
        }
        // Curves are collected apart and taken over only when all could be read. One bad record
        // refuses the block and leaves the former list in place.
        std::vector<VCurve> read;
        read.reserve(static_cast<size_t>(count));
        for (int64_t n = 0; n < count; ++n)
        {
            VCurve curve;
            if (!curve.Load(tree, static_cast<uint64_t>(n), L""))
            {
                SetStatus(STATUS_BAD_VERSION_OR_RECORD_SIZE);
                return false;
            }
            read.push_back(std::move(curve));
        }
        Clear();
        // Records held in a list are copies (flagged plan traits).
        for (const VCurve& curve : read)
            items.push_back(curve);
        loaded = true;
        SetStatus(STATUS_OK);
        return true;
    }

    // Unlike the key tree, the binary form empties the list first and keeps whatever curves can be
    // read, so a damaged block still gives a partial list.
    Clear();
    // A block without data leaves an empty list that counts as loaded; only the status tells of
    // the missing data.
    if (block.GetDataLength() == 0)
    {
        SetStatus(STATUS_UNEXPECTED_END);
        loaded = true;
        return true;
    }
    // The block type decides whether the records are model curves, and the channel number of the
    // block serves as the version of their layout.
    const bool model = block.GetType() == CURVE_BLOCK_MODELS;
    const int32_t version = block.GetChannel();
    std::wstring report;
    uint64_t offset = 0;
    // Counted from 1 because the number appears in the status text for the user.
    for (uint64_t n = 1; n <= block.GetRecordCount(); ++n)
    {
        VCurve curve;
        if (!ReadBinaryCurve(block, offset, absCoord, model, version, curve))
        {
            // Records carry no length: nothing after a cut one can be found.
            report += StatusText(STATUS_UNEXPECTED_END) + L"\n";
            break;
        }
        // A curve with invalid marks is left out and named in the report. Reading goes on, since
        // its bytes were read in full and the offset already stands at the next record.
        if (curve.IsValid(true))
            items.push_back(curve);
        else
            report += L"Кривая " + std::to_wstring(n) + L" пропущена: некорректная разметка\n";
    }
    // The status is the collected report, which stays empty when every record was taken. The
    // answer is true even after a cut record.
    SetStatus(report);
    loaded = true;
    return true;
}

bool VCurveList::SaveToFile(VDataSet& dataSet, int32_t blockType)
{
    if (blockType != CURVE_BLOCK_MARKS && blockType != CURVE_BLOCK_MODELS)
        return false;
    // A list that was never loaded is refused here. If empty, it would otherwise reach the
    // deletion below and remove the curves stored in the file.
    if (!loaded)
    {
        SetStatus(STATUS_NOT_LOADED);
        return false;
    }
    // Editing is ended before anything is written. This changes the list itself, and the change
    // stays even when the write fails later.
    if (currentIndex >= 0 && currentIndex < static_cast<int64_t>(items.size()))
    {
        // An unfinished curve is not stored; Erase leaves no current curve.
        if (items[static_cast<size_t>(currentIndex)].IsValid(true))
            currentIndex = -1;
        else
            Erase(static_cast<size_t>(currentIndex));
    }
    // Tested after the unfinished curve was removed, so a list that held nothing else counts as
    // empty. Its block is deleted, if there is one, so that old curves do not come back at the
    // next reading.
    if (items.empty())
    {
        const int64_t index = dataSet.file.FindBlock(blockType);
        if (index >= 0)
            dataSet.file.DeleteBlock(static_cast<uint64_t>(index));
        SetStatus(STATUS_OK);
        return true;
    }
    VMultiData tree;
    tree.SetRecordCount(items.size());
    for (uint64_t n = 0; n < items.size(); ++n)
        items[n].Save(tree, n, L"");
    if (!tree.SaveToFile(dataSet.file, blockType))
    {
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    SetStatus(STATUS_OK);
    return true;
}
