/*
 * Checks the table that gives each data type code its key, block type, name and unit, both through
 * the lookup functions and by walking the table itself. Selected rows are compared exactly, units
 * are checked in both directions, and whole-table rules cover the code range and which keys and
 * block types may repeat. The remaining cases cover unknown codes, the reverse lookup from block
 * type, and building over a table that already has entries. Expected values are written out here,
 * so a deliberate change to a covered entry has to be made in both places.
 */
#include "calclib/dataset/data_type_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{

// U+0063 (Latin c) and U+0441 (Cyrillic с) look alike; files and reports
// carry whichever the entry names, so both are spelled out by code point.
const std::wstring kAccelLatinC = L"\u043c/\u0063"
                                  L"2";
// Among the units checked below, only USK_LINEAR uses this spelling; the other accelerations use
// the Latin one. The two print alike but compare unequal.
const std::wstring kAccelCyrillicEs = L"\u043c/\u0441"
                                      L"2";
// The degree sign followed by a Latin capital C.
const std::wstring kDegreesLatinC = L"\u00b0\u0043";

// Walks the table in code order and returns the first match, so a key shared by two entries would
// give the lower code. Returns -1 when nothing matches, which cannot be mistaken for an entry
// because codes start at 0.
int CodeOfKey(const std::wstring& key)
{
    for (const auto& [code, info] : GetDataTypeRegistry())
        if (info.key == key)
            return code;
    return -1;
}

struct TellingRow
{
    int code;
    const wchar_t* key;
    // Zero is shared by many entries and identifies none of them; a non-zero value normally
    // belongs to a single code.
    int blockType;
    std::wstring name;
    std::wstring unit;
};

TEST(DataTypeRegistry, TellingRowsAreByteExact)
{
    // The rows include the entries that break the usual pattern: 16 and 17 share block type 20,
    // 157 and 158 share a key but not a block type, and 49 and 51 have units that look the same
    // but differ in one letter. Names are compared character for character, so any rewording in
    // the table shows up here.
    const std::vector<TellingRow> rows = {
        {0, L"", 0, L"Неизвестный параметр", L""},
        {1, L"APRINFO", 10, L"Априорная информация", L""},
        {2, L"APRINFO_2", 229, L"Априорная информация - новый формат", L""},
        {3, L"SITUATION", 0, L"Ситуация", L""},
        {4, L"ABS_COORD", 11, L"Абсолютная координата", L"м"},
        {5, L"WAY_COORD", 12, L"Путевая координата", L"км+м"},
        {6, L"CORRUPT", 0, L"Сбои измерений", L""},
        {7, L"SPEED", 100, L"Скорость вагона", L"км/ч"},
        {8, L"COMMENT", 133, L"Комментарии", L""},
        {9, L"OPTIONS", 221, L"Настройки", L""},
        {10, L"DPP", 211, L"Счетчик импульсов ДПП", L""},
        {11, L"KADR_COUNT", 209, L"Счетчик кадров", L""},
        {12, L"OVRS2", 16, L"Отступления (v.2)", L""},
        {13, L"OVRS3", 210, L"Отступления", L""},
        {14, L"OP_MARKS", 21, L"Метки оператора", L""},
        {15, L"MAG_ZAZOR", 130, L"Магнитные зазоры", L""},
        {16, L"UGON_LEFT", 20, L"Угон левого рельса", L"мм"},
        {17, L"UGON_RIGHT", 20, L"Угон правого рельса", L"мм"},
        {21, L"HISTORY", 132, L"История операций", L""},
        {22, L"CURVE_MARKS", 15, L"Кривые", L""},
        {23, L"MODEL_CURVES", 154, L"Модельные кривые", L""},
        {26, L"KURS", 101, L"Курсовой угол", L"рад"},
        {28, L"GRADIENT", 102, L"Уклон", L"‰"},
        {29, L"LEVEL", 103, L"Возвышение", L"мм"},
        {31, L"WIDTH", 104, L"ШК (стандарт)", L"мм"},
        {40, L"TEMP_LEFT", 112, L"Температура левого рельса", kDegreesLatinC},
        {49, L"USK_VERT", 129, L"Ускорение вертикальное", kAccelLatinC},
        {51, L"USK_LINEAR", 220, L"Ускорение продольное", kAccelCyrillicEs},
        // The sides of these two names are swapped against their keys.
        {55, L"KN_LEFT", 115, L"Короткие неровности правые", L""},
        {56, L"KN_RIGHT", 119, L"Короткие неровности левые", L""},
        {66, L"PPR_NAK_LEFT", 162, L"ППР: Наклон левый", L"рад*100"},
        {83, L"PROFILE", 0, L"Профиль", L"см"},
        {148, L"WAY_MARKERS_DEVIATION", 0, L"Оклонения метки от априорного положения", L""},
        {155, L"CORRUPT_BLOCK", 13, L"Основной блок отбраковок", L""},
        {156, L"HAND_CORRUPT_BLOCK", 158, L"Основной блок ручных отбраковок", L""},
        {157, L"CORRUPT_EXT_BLOCK", 216, L"Дополнительный блок отбраковок", L""},
        {158, L"CORRUPT_EXT_BLOCK", 217, L"Дополнительный блок ручных отбраковок", L""},
        {165, L"PICTURES", 228, L"Изображения подвагонных камер", L""},
        {170, L"RAIL_SWITCHES", 0, L"Стрелки (износ рамного рельса)", L""},
        {175, L"COMPLEX_JOINTS", 237, L"Комплексная оценка стыка", L""},
        {178, L"TIMESTAMP", 0, L"Отметки времени", L"с"},
        {190, L"HEADER_ADDON", 239, L"Дополнительный блок строковых параметров", L""},
        {240, L"ZV_SYSCOORD", 278, L"Системная координата ЛУРС", L""},
        {246, L"TIVERON_AX", 286, L"Тиверон (AX)", L""},
        {256, L"ZV_ZAZOR_LEFT", 295, L"Зазор Зивертон, левая нить", L"мм"},
        {260, L"ZV_PICTURES", 299, L"Изображения подвагонных камер (Зивертон)", L""},
        {263, L"ZV_RAILGAP", 300, L"Стыки (Зивертон)", L""},
    };
    for (const TellingRow& row : rows)
    {
        // The expectations do not print the code themselves, so the trace adds it to each failure.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(GetDataTypeKey(row.code), row.key);
        EXPECT_EQ(GetDataTypeBlockType(row.code), row.blockType);
        EXPECT_EQ(GetDataTypeName(row.code), row.name);
        EXPECT_EQ(GetDataTypeUnit(row.code), row.unit);
    }
}

TEST(DataTypeRegistry, EveryUnitAndNoOther)
{
    // Lists each unit with all the keys that carry it. An entry that gains, loses or changes a
    // unit needs the same change here. Looking codes up by key is unambiguous for this list, since
    // the one repeated key, CORRUPT_EXT_BLOCK, has no unit and does not appear.
    const std::map<std::wstring, std::vector<std::wstring>> units = {
        {L"м", {L"ABS_COORD", L"RAIL_LEN_LEFT", L"RAIL_LEN_RIGHT"}},
        {L"км+м", {L"WAY_COORD"}},
        {L"км/ч", {L"SPEED"}},
        {L"мм",
         {L"UGON_LEFT",
          L"UGON_RIGHT",
          L"LEVEL",
          L"CURV",
          L"WIDTH",
          L"WIDTH_FRONT",
          L"WIDTH_BACK",
          L"PIT_LEFT",
          L"PIT_RIGHT",
          L"DIST_SHORT",
          L"DIST_LONG",
          L"RICH_LEFT",
          L"RICH_RIGHT",
          L"ZAZOR_LEFT",
          L"ZAZOR_RIGHT",
          L"MAG_ZAZOR_LEFT",
          L"MAG_ZAZOR_RIGHT",
          L"WEAR_LEFT",
          L"WEAR_RIGHT",
          L"UNI_WEAR_SENSOR",
          L"PPR_WIDTH",
          L"PPR_IZN_LEFT",
          L"PPR_IZN_RIGHT",
          L"PPR_IZN_EXT_LEFT",
          L"PPR_IZN_EXT_RIGHT",
          L"PPR_IZN_INT_LEFT",
          L"PPR_IZN_INT_RIGHT",
          L"PPR_IZN_VERT_LEFT",
          L"PPR_IZN_VERT_RIGHT",
          L"MID_LEVEL",
          L"MID_CURV",
          L"MID_WIDTH",
          L"MID_RICH_LEFT",
          L"MID_RICH_RIGHT",
          L"UNI_WEAR",
          L"UNI_WEAR_UNLOADED",
          L"SUM_WEAR",
          L"WIDTH_CORRECTION_WEAR",
          L"REDUCED_WEAR_LEFT",
          L"REDUCED_WEAR_RIGHT",
          L"JAGGY_PLAN",
          L"SHNL02",
          L"SHNR02",
          L"SHNL07",
          L"SHNR07",
          L"SHNL15",
          L"SHNR15",
          L"MID_LEVEL_HS",
          L"MID_CURV_HS",
          L"IMPULSE_LEFT_OVERSTEP02",
          L"IMPULSE_RIGHT_OVERSTEP02",
          L"IMPULSE_LEFT_OVERSTEP07",
          L"IMPULSE_RIGHT_OVERSTEP07",
          L"IMPULSE_LEFT_OVERSTEP10",
          L"IMPULSE_RIGHT_OVERSTEP10",
          L"IMPULSE_LEFT_OVERSTEP15",
          L"IMPULSE_RIGHT_OVERSTEP15",
          L"STEP_VERTICAL_LEFT",
          L"STEP_VERTICAL_RIGHT",
          L"STEP_HORIZONTAL_LEFT",
          L"STEP_HORIZONTAL_RIGHT",
          L"NER_SHORT_LEFT",
          L"NER_SHORT_RIGHT",
          L"NER_MID_LEFT",
          L"NER_MID_RIGHT",
          L"NER_LONG_LEFT",
          L"NER_LONG_RIGHT",
          L"ACTIVE_WIDTH",
          L"PPR_ZAZOR_LEFT",
          L"PPR_ZAZOR_RIGHT",
          L"ZV_ZAZOR_LEFT",
          L"ZV_ZAZOR_RIGHT",
          L"JOINTS_LEFT",
          L"JOINTS_RIGHT",
          L"ZAZOR_LEFT_FROM_CONFIG",
          L"ZAZOR_RIGHT_FROM_CONFIG"}},
        {L"рад", {L"KURS", L"KURS_BACKUP", L"KREN", L"TANGAGE"}},
        {L"‰", {L"GRADIENT"}},
        {kDegreesLatinC,
         {L"TEMP_LEFT", L"TEMP_RIGHT", L"PPR_TEMP_LEFT", L"PPR_TEMP_RIGHT", L"ZV_TEMP_LEFT",
          L"ZV_TEMP_RIGHT"}},
        {kAccelLatinC,
         {L"USK_VERT", L"USK_HOR", L"USK_SUMMARY", L"USK_INTEGRAL", L"USK_BUKS_X_LEFT",
          L"USK_BUKS_Y_LEFT", L"USK_BUKS_Z_LEFT", L"USK_BUKS_X_RIGHT", L"USK_BUKS_Y_RIGHT",
          L"USK_BUKS_Z_RIGHT", L"USK_BUKS_SUM_LEFT", L"USK_BUKS_SUM_RIGHT"}},
        {kAccelCyrillicEs, {L"USK_LINEAR"}},
        {L"рад*100", {L"PPR_NAK_LEFT", L"PPR_NAK_RIGHT", L"PPR_POD_LEFT", L"PPR_POD_RIGHT"}},
        {L"см",
         {L"PROFILE", L"DIFF_PROFILE", L"PLAN_OFFSET", L"JAGGY_PROFILE", L"MODEL_PLAN_OFFSET"}},
        {L"с", {L"TIMESTAMP"}},
    };
    // Collects the codes confirmed by the first loop, so that the second can require an empty unit
    // from all the rest. Together the two loops settle the unit of every entry.
    std::set<int> withUnit;
    for (const auto& [unit, keys] : units)
        for (const std::wstring& key : keys)
        {
            int code = CodeOfKey(key);
            // Stops the test on a misspelled key. Going on with -1 would query the entry for
            // unknown codes and report a misleading unit mismatch.
            ASSERT_GE(code, 0) << "no entry for key";
            EXPECT_EQ(GetDataTypeUnit(code), unit) << code;
            withUnit.insert(code);
        }
    for (const auto& [code, info] : GetDataTypeRegistry())
    {
        if (!withUnit.count(code))
        {
            EXPECT_EQ(info.unit, L"") << code;
        }
    }
}

TEST(DataTypeRegistry, Shape)
{
    const VDataTypeRegistry& registry = GetDataTypeRegistry();
    // Stops the test on a wrong size, because begin() and rbegin() below may not be dereferenced
    // on an empty table.
    ASSERT_EQ(registry.size(), 266u);
    EXPECT_EQ(registry.begin()->first, 0);
    // With 266 distinct integer codes, the lowest 0 and the highest 265, there can be no gap in
    // the range.
    EXPECT_EQ(registry.rbegin()->first, 265);

    // Both maps group codes by a shared value. Codes are appended in table order, so each group is
    // ascending and can be compared with a literal vector.
    std::map<int32_t, std::vector<int>> byBlockType;
    std::map<std::wstring, std::vector<int>> byKey;
    for (const auto& [code, info] : registry)
    {
        byBlockType[info.blockType].push_back(code);
        byKey[info.key].push_back(code);
        EXPECT_FALSE(info.name.empty()) << code;
        // Holds in both directions: code 0 must have an empty key, and no other code may have one.
        EXPECT_EQ(info.key.empty(), code == 0) << code;
    }
    // This count includes code 0. The other 156 entries have a real block type; two of them share
    // 20, which leaves 154 that must each be unique.
    EXPECT_EQ(byBlockType[0].size(), 110u);
    EXPECT_EQ(byBlockType[20], (std::vector<int>{16, 17}));
    for (const auto& [blockType, codes] : byBlockType)
    {
        // Uniqueness matters because the lookup by block type can return only one code. A new
        // entry that reuses a block type fails here unless it is exempted like these two.
        if (blockType != 0 && blockType != 20)
        {
            EXPECT_EQ(codes.size(), 1u) << "block type " << blockType;
        }
    }
    EXPECT_EQ(byKey[L"CORRUPT_EXT_BLOCK"], (std::vector<int>{157, 158}));
    for (const auto& [key, codes] : byKey)
    {
        // The same rule for keys, with a single permitted repetition.
        if (key != L"CORRUPT_EXT_BLOCK")
        {
            EXPECT_EQ(codes.size(), 1u) << codes.front();
        }
    }
}

TEST(DataTypeRegistry, UnknownCodesAnswerTheEntryOfCodeZero)
{
    // The values just outside the range on either side, and one far beyond it. Unknown codes raise
    // nothing, so a caller can recognise them only by the empty key.
    for (int code : {-1, 266, 100000})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetDataTypeKey(code), L"");
        EXPECT_EQ(GetDataTypeName(code), L"Неизвестный параметр");
        EXPECT_EQ(GetDataTypeUnit(code), L"");
        EXPECT_EQ(GetDataTypeBlockType(code), 0);
    }
}

TEST(DataTypeRegistry, LookupByBlockType)
{
    // Block type 20 belongs to 16 and 17, and the lower code is returned. Type 0 and the unused
    // 999 both give 0, so a result of 0 means that no particular type was found. Type 217 gives
    // 158 although that entry shares its key with 157.
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {239, 190}, {13, 155}, {20, 16}, {0, 0}, {999, 0}, {10, 1}, {229, 2}, {217, 158}};
    for (const auto& [blockType, code] : cases)
        EXPECT_EQ(GetDataTypeByBlockType(blockType), code) << blockType;
    EXPECT_EQ(GetDataTypeKey(9), L"OPTIONS");
}

TEST(DataTypeRegistry, BuildKeepsEntriesAlreadyPresent)
{
    VDataTypeRegistry registry;
    // Takes code 4 before the build, with values that differ from the regular ABS_COORD entry and
    // its block type 11. The table is a local one, so the registry used by the other tests is not
    // affected.
    registry[4] = VDataTypeInfo{77, L"MINE", L"своё", L""};
    BuildDataTypeRegistry(registry);
    // The build adds the 265 missing codes around the existing one, which keeps its own key and
    // block type.
    EXPECT_EQ(registry.size(), 266u);
    EXPECT_EQ(registry[4].key, L"MINE");
    EXPECT_EQ(registry[4].blockType, 77);
    // A neighbouring code that was absent gets its regular entry.
    EXPECT_EQ(registry[5].key, L"WAY_COORD");
}

} // namespace
