#include "rt/net/control_message.h"
#include "rt/tests/rt_test_util.h"

#include "calclib/options/multi_data.h"

#include <gtest/gtest.h>

using namespace rttest;

namespace
{
const std::wstring MISSING = L"В управляющей посылке отсутствует необходимый параметр: ";

std::wstring MessageXml(const std::wstring& children)
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><registrationStart>" + children +
           L"</registrationStart>";
}

const std::wstring XML_KEYS = L"<direction>12010</direction><putNumber>1</putNumber>"
                              L"<startCOORD_KM>12</startCOORD_KM><startCOORD_M>300</startCOORD_M>"
                              L"<startType>1</startType><kmChange>1</kmChange>"
                              L"<rideType>0</rideType>";

const std::wstring SECTION =
    L"\"upnom\": \"12010\", \"putnom\": \"1\", \"start_km\": 12, \"start_m\": 0, "
    L"\"end_km\": 20, \"end_m\": 0";
const std::wstring STRIKON = L"\"strikon\": {\"start\": \"1\", \"ride\": \"0\"}";
} // namespace

TEST(ParseControlMessage, Fixtures)
{
    const struct
    {
        const char* name;
        std::wstring text;
        bool valid;
        std::vector<std::wstring> errors;
    } cases[] = {
        {"xml complete", MessageXml(XML_KEYS), true, {}},
        {"xml without startCOORD_M and rideType",
         MessageXml(L"<direction>1</direction><putNumber>1</putNumber><startCOORD_KM>1</startCOORD_KM>"
             L"<startType>1</startType><kmChange>1</kmChange>"),
         false,
         {MISSING + L"startCOORD_M", MISSING + L"rideType"}},
        {"json stop alone", L"{\"common\": {\"regStatus\": \"0\"}}", true, {}},
        {"json number 0 is a stop too", L"{\"common\": {\"regStatus\": 0}}", true, {}},
        {"json 00 takes the full test",
         L"{\"common\": {\"regStatus\": \"00\"}}",
         false,
         {MISSING + L"common/route/upnom", MISSING + L"common/route/putnom",
          MISSING + L"common/route/start_km", MISSING + L"common/route/start_m",
          MISSING + L"strikon/start", MISSING + L"common/route/end_km", MISSING + L"strikon/ride"}},
        {"json one section object",
         L"{\"common\": {\"regStatus\": 1, \"route\": {" + SECTION + L"}}, " + STRIKON + L"}",
         true,
         {}},
        {"json array of one section",
         L"{\"common\": {\"regStatus\": 1, \"route\": [{" + SECTION + L"}]}, " + STRIKON + L"}",
         true,
         {}},
        {"json two sections: only the first is tested",
         L"{\"common\": {\"regStatus\": 1, \"route\": [{\"upnom\": \"1\"}, {" + SECTION +
             L"}]}, \"strikon\": {}}",
         false,
         {MISSING + L"common/route#0/putnom", MISSING + L"common/route#0/start_km",
          MISSING + L"common/route#0/start_m", MISSING + L"strikon/start",
          MISSING + L"common/route#0/end_km", MISSING + L"strikon/ride"}},
        {"json end_m missing names end_km",
         L"{\"common\": {\"regStatus\": 1, \"route\": {\"upnom\": \"1\", \"putnom\": \"1\", "
         L"\"start_km\": 1, \"start_m\": 0, \"end_km\": 2}}, " +
             STRIKON + L"}",
         false,
         {MISSING + L"common/route/end_km"}},
        {"empty", L"", false, {L"Пустая управляющая посылка"}},
        {"leading blank",
         L" {\"common\": {\"regStatus\": \"0\"}}",
         false,
         {L"Неопознанный формат управляющей посылки"}},
        {"neither form", L"regStatus=0", false, {L"Неопознанный формат управляющей посылки"}},
        {"invalid utf-8 decoded",
         L"\uFFFD\uFFFD",
         false,
         {L"Неопознанный формат управляющей посылки"}},
    };
    for (const auto& c : cases)
    {
        LogMark log;
        int32_t flag = 7;
        EXPECT_EQ(ParseControlMessage(c.text, flag), c.valid) << c.name;
        EXPECT_EQ(flag, 0) << c.name;
        EXPECT_EQ(log.At(1), c.errors) << c.name;
    }
}

// Malformed documents are refused with the parser's own text.
TEST(ParseControlMessage, ParserErrors)
{
    std::wstring deepXml;
    for (int i = 0; i < 70; ++i)
        deepXml += L"<a>";
    const struct
    {
        const char* name;
        std::wstring text;
        bool xml;
    } cases[] = {
        {"broken xml", L"<registrationStart><direction>1</registrationStart>", true},
        {"broken json", L"{\"common\": {\"regStatus\": }", false},
        {"deep json", L"{\"a\": " + std::wstring(70, L'['), false},
        {"deep xml", deepXml, true},
    };
    for (const auto& c : cases)
    {
        VMultiData tree;
        ASSERT_FALSE(c.xml ? tree.FromXml(c.text) : tree.FromJson(c.text)) << c.name;
        const std::wstring expected = tree.GetString(MULTIDATA_ERROR_MESSAGE, L"");
        ASSERT_FALSE(expected.empty()) << c.name;
        LogMark log;
        int32_t flag = 0;
        EXPECT_FALSE(ParseControlMessage(c.text, flag)) << c.name;
        EXPECT_EQ(log.At(1), std::vector<std::wstring>{expected}) << c.name;
    }
}

// An XML message from the network never loads a DTD, expands an entity of
// its own or fetches anything.
TEST(ParseControlMessage, NoEntityExpansion)
{
    TempDir dir;
    WriteAll(dir.File("secret"), "SECRET-CONTENT");
    const std::wstring text = L"<?xml version=\"1.0\"?><!DOCTYPE registrationStart [<!ENTITY xxe "
                              L"SYSTEM \"file://" +
                              dir.WFile("secret") +
                              L"\"><!ENTITY word \"inner\">]><registrationStart><direction>&xxe;"
                              L"</direction><putNumber>&word;</putNumber></registrationStart>";
    VMultiData tree;
    if (tree.FromXml(text))
    {
        for (const auto& [key, value] : tree.GetEntries())
        {
            EXPECT_EQ(value.text.find(L"SECRET"), std::wstring::npos) << ToNarrow(key);
            EXPECT_EQ(value.text.find(L"inner"), std::wstring::npos) << ToNarrow(key);
        }
    }
    LogMark log;
    int32_t flag = 0;
    EXPECT_FALSE(ParseControlMessage(text, flag));
    for (const auto& [level, line] : log.Since())
        EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos);
}
