/*
 * Feeds control texts to ParseControlMessage and checks its verdict, the flag it sets and the
 * error lines it gives, either through the log at level 1 or through a callback. Fixed texts cover
 * required keys and unknown forms, broken documents must give the parser's own message, and a DTD
 * with entities must not leak file content. The last test changes one value at a time in a
 * complete message and also passes the text to ReadControlMessage, since both functions have to
 * agree on what is acceptable.
 */
#include "rt/net/control_message.h"
#include "rt/net/control_message_record.h"
#include "rt/tests/rt_test_util.h"

#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"
#include "rt/rt_config.h"

#include <gtest/gtest.h>

#include <map>

using namespace rttest;

namespace
{
// The key path follows directly. XML keys stand without the root name, as in startCOORD_M, and
// JSON keys with their full path, as in common/route/upnom.
const std::wstring MISSING = L"В управляющей посылке отсутствует необходимый параметр: ";

std::wstring MessageXml(const std::wstring& children)
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><registrationStart>" + children +
           L"</registrationStart>";
}

// These seven keys are enough for a valid XML message. RegStart, the session ids and the database
// id are absent, and their absence is no error for ParseControlMessage.
const std::wstring XML_KEYS = L"<direction>12010</direction><putNumber>1</putNumber>"
                              L"<startCOORD_KM>12</startCOORD_KM><startCOORD_M>300</startCOORD_M>"
                              L"<startType>1</startType><kmChange>1</kmChange>"
                              L"<rideType>0</rideType>";

// Written without braces, so that a case can use it as a single route object or as an element of a
// route array.
const std::wstring SECTION =
    L"\"upnom\": \"12010\", \"putnom\": \"1\", \"start_km\": 12, \"start_m\": 0, "
    L"\"end_km\": 20, \"end_m\": 0";
const std::wstring STRIKON = L"\"strikon\": {\"start\": \"1\", \"ride\": \"0\"}";
} // namespace

TEST(ParseControlMessage, Fixtures)
{
    // A stop, given as "0" or as the number 0, needs no other key. The text "00" is not taken as
    // one and lists seven missing keys. A missing end_m is reported under end_km, and with two
    // sections the path carries the index, as in common/route#0/putnom.
    const struct
    {
        const char* name;
        std::wstring text;
        bool valid;
        // Compared as a whole, so the order of the lines matters as well as their text.
        std::vector<std::wstring> errors;
    } cases[] = {
        {"xml complete", MessageXml(XML_KEYS), true, {}},
        {"xml without startCOORD_M and rideType",
         MessageXml(
             L"<direction>1</direction><putNumber>1</putNumber><startCOORD_KM>1</startCOORD_KM>"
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
        // Starts at 7 so that the later check proves the call wrote 0, which it must do for valid
        // and refused texts alike.
        int32_t flag = 7;
        EXPECT_EQ(ParseControlMessage(c.text, flag), c.valid) << c.name;
        EXPECT_EQ(flag, 0) << c.name;
        // No callback is passed here, so the errors arrive in the log at level 1.
        EXPECT_EQ(log.At(1), c.errors) << c.name;
    }
}

// Malformed documents are refused with the parser's own text.
TEST(ParseControlMessage, ParserErrors)
{
    // Seventy opening tags and not one closing tag. The deep JSON case does the same with seventy
    // opening brackets.
    std::wstring deepXml;
    for (int i = 0; i < 70; ++i)
        deepXml += L"<a>";
    const struct
    {
        const char* name;
        std::wstring text;
        // Chooses which VMultiData parser supplies the expected text below.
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
        // The expected line comes from parsing the same text directly, since a failed parse leaves
        // its message in the tree under this key. The test thus holds even if the parser's wording
        // changes.
        const std::wstring expected = tree.GetString(MULTIDATA_ERROR_MESSAGE, L"");
        // An empty message would make the comparison below meaningless, so the test stops here
        // instead.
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
    // A real file with a marker text, so that an external entity, if it were loaded, would show up
    // in the searches below.
    WriteAll(dir.File("secret"), "SECRET-CONTENT");
    // Declares two entities: xxe points to the file and word is defined in the document itself.
    // Each is used inside an element that the message reader knows.
    const std::wstring text = L"<?xml version=\"1.0\"?><!DOCTYPE registrationStart [<!ENTITY xxe "
                              L"SYSTEM \"file://" +
                              dir.WFile("secret") +
                              L"\"><!ENTITY word \"inner\">]><registrationStart><direction>&xxe;"
                              L"</direction><putNumber>&word;</putNumber></registrationStart>";
    VMultiData tree;
    // The parser may refuse the document or accept it. If it accepts, no value may contain the
    // text of either entity.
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
    // The message also lacks startCOORD_KM and other required keys, so a refusal by itself says
    // little about entities. The search through the log lines after it shows that no file content
    // got out.
    EXPECT_FALSE(ParseControlMessage(text, flag));
    for (const auto& [level, line] : log.Since())
        EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos);
}

namespace
{
// A complete start message of either form with one value replaced; a JSON
// value goes in as a string.
std::wstring XmlWith(const std::wstring& key, const std::wstring& value)
{
    // The map sorts its keys, so the elements are written in that order and not as listed here.
    // Valid cases pass this way, so the reader must not depend on element order.
    std::map<std::wstring, std::wstring> values = {
        {L"direction", L"12010"},  {L"putNumber", L"2"},      {L"startCOORD_KM", L"12"},
        {L"startCOORD_M", L"300"}, {L"startType", L"1"},      {L"kmChange", L"1"},
        {L"rideType", L"2"},       {L"Inst_num", L"2"},       {L"RegStart", L"1"},
        {L"roadBaseID", L"77"},    {L"seansID", L"G-1"},      {L"seansFragID", L"F-9"},
        {L"dfxPath", L"dfx/out"},  {L"dfxFilename", L"r.dfx"}};
    // A key that is not in the map becomes an extra element. The value goes in unescaped, so
    // characters such as < or & would change the markup.
    values[key] = value;
    std::wstring children;
    for (const auto& [k, v] : values)
        children += L"<" + k + L">" + v + L"</" + k + L">";
    return MessageXml(children);
}

std::wstring JsonWith(const std::wstring& key, const std::wstring& value)
{
    std::map<std::wstring, std::wstring> values = {
        {L"regStatus", L"1"}, {L"siteid", L"17"},   {L"upnom", L"12010"},
        {L"putnom", L"1"},    {L"start_km", L"12"}, {L"start_m", L"0"},
        {L"end_km", L"20"},   {L"end_m", L"0"},     {L"repway", L"0"}};
    values[key] = value;
    // Each member ends with a comma, so a fixed member has to follow the last call: end_type
    // closes the section and Instr closes strikon.
    auto member = [&](const wchar_t* k)
    { return L"\"" + std::wstring(k) + L"\": \"" + values[k] + L"\", "; };
    std::wstring section = L"{";
    for (const wchar_t* k :
         {L"siteid", L"upnom", L"putnom", L"start_km", L"start_m", L"end_km", L"end_m"})
        section += member(k);
    section += L"\"start_type\": \"1\", \"end_type\": \"0\"}";
    // The value under test is in the second of two sections: every section
    // is tested, not only the first that the presence check looks at.
    const std::wstring first = L"{\"siteid\": \"17\", \"upnom\": \"12010\", \"putnom\": \"1\", "
                               L"\"start_km\": 10, \"start_m\": 0, \"end_km\": 12, \"end_m\": 0, "
                               L"\"start_type\": \"1\", \"end_type\": \"0\"}";
    // The first section is fixed and valid, so any refusal comes from the changed value. regStatus
    // and repway lie outside the section and are placed separately.
    return L"{\"common\": {\"guid\": \"g\", " + member(L"regStatus") + L"\"route\": [" + first +
           L", " + section + L"]}, \"strikon\": {\"ride\": \"1\", \"start\": \"1\", " +
           member(L"repway") + L"\"Instr\": \"1\"}}";
}

// The key path, a colon and the quoted value follow. The tests compare up to the opening quote and
// leave the rest open.
const std::wstring BAD = L"В управляющей посылке недопустимое значение параметра ";
} // namespace

// Every number and code a message carries is tested against what it can be,
// by the receiver's check and again when the message is read into a
// ride-start record (an empty JSON value is an absent key, which the
// fixtures above cover). Before, a start km of 2147483647 passed both and the
// section's end (one km further) overflowed.
TEST(ParseControlMessage, ValueRanges)
{
    // Exactly at the limit of 20 characters; the cases add one more to go past it.
    const std::wstring way20(20, L'7');
    const std::wstring name255(255, L'a');
    // The limit counts bytes, not characters: 128 letters make 256 bytes and are refused, while
    // dropping one leaves 127 letters, 254 bytes, which pass.
    const std::wstring cyrillic128(128, L'ж'); // 256 bytes in UTF-8
    // Limits are tried at the last good value and the first bad one, such as 30000 and 30001. A
    // plus sign is accepted for a kilometre but not for a code, which takes digits only. The DFX
    // path is measured per part, split at either slash, so a/ + 255 letters + /b passes although
    // the whole is longer.
    const struct
    {
        bool xml;
        const wchar_t* key;
        std::wstring value;
        bool valid;
    } cases[] = {
        // km: from -500 to 30000
        {true, L"startCOORD_KM", L"-500", true},
        {true, L"startCOORD_KM", L"30000", true},
        {true, L"startCOORD_KM", L"30001", false},
        {true, L"startCOORD_KM", L"-501", false},
        {true, L"startCOORD_KM", L"2147483647", false},
        {true, L"startCOORD_KM", L"-2147483648", false},
        {true, L"startCOORD_KM", L"99999999999999999999999", false},
        {true, L"startCOORD_KM", L"12abc", false},
        {true, L"startCOORD_KM", L"abc", false},
        {true, L"startCOORD_KM", L"", false},
        {true, L"startCOORD_KM", L"1.5", false},
        {true, L"startCOORD_KM", L"+12", true},
        {true, L"startCOORD_KM", L"--12", false},
        {false, L"start_km", L"-500", true},
        {false, L"start_km", L"30000", true},
        {false, L"start_km", L"30001", false},
        {false, L"end_km", L"-501", false},
        {false, L"end_km", L"2147483647", false},
        {false, L"end_km", L"-1", true},
        {false, L"start_km", L" 12 ", true},
        {false, L"start_km", L"1 2", false},
        {false, L"start_km", L"-", false},
        // metre: from 0 to 5000
        {true, L"startCOORD_M", L"0", true},
        {true, L"startCOORD_M", L"5000", true},
        {true, L"startCOORD_M", L"5001", false},
        {true, L"startCOORD_M", L"-1", false},
        {true, L"startCOORD_M", L"2147483647", false},
        {false, L"start_m", L"5000", true},
        {false, L"start_m", L"5001", false},
        {false, L"end_m", L"-1", false},
        {false, L"end_m", L"0.125", false},
        // direction and road codes: digits, from 0 to 2147483647
        {true, L"direction", L"0", true},
        {true, L"direction", L"2147483647", true},
        {true, L"direction", L"2147483648", false},
        {true, L"direction", L"-1", false},
        {true, L"direction", L"", false},
        {true, L"direction", L"12 010", false},
        {true, L"direction", L"+12010", false},
        {false, L"upnom", L"2147483647", true},
        {false, L"upnom", L"x12010", false},
        {false, L"siteid", L"2147483648", false},
        {false, L"siteid", L"-17", false},
        // way number: 1 to 20 characters, no control characters
        {true, L"putNumber", way20, true},
        {true, L"putNumber", way20 + L"7", false},
        {true, L"putNumber", L"1П", true},
        {true, L"putNumber", L"", false},
        {false, L"putnom", way20 + L"7", false},
        {false, L"putnom", L"1\\u0001", false},
        // command: any 32-bit integer
        {true, L"RegStart", L"2147483647", true},
        {true, L"RegStart", L"-2147483648", true},
        {true, L"RegStart", L"2147483648", false},
        {true, L"RegStart", L"start", false},
        {false, L"regStatus", L"2147483647", true},
        {false, L"regStatus", L"-2147483649", false},
        {false, L"regStatus", L"1x", false},
        // switch-over button: any 32-bit integer, above 4 or negative means none
        {false, L"repway", L"-1", true},
        {false, L"repway", L"2147483647", true},
        {false, L"repway", L"2147483648", false},
        {false, L"repway", L"two", false},
        // DFX names: at most 255 bytes each
        {true, L"dfxFilename", name255, true},
        {true, L"dfxFilename", name255 + L"a", false},
        {true, L"dfxFilename", cyrillic128, false},
        {true, L"dfxFilename", cyrillic128.substr(1), true},
        {true, L"dfxPath", L"a/" + name255 + L"/b", true},
        {true, L"dfxPath", L"a\\" + name255 + L"a\\b", false},
    };
    const VRtConfig live;
    // Shared by all rows, which is harmless because the checks look only at completeness and log
    // lines, not at option values.
    VDetectOptions options;
    for (const auto& c : cases)
    {
        const std::wstring text = c.xml ? XmlWith(c.key, c.value) : JsonWith(c.key, c.value);
        SCOPED_TRACE(ToNarrow(text));
        std::vector<std::wstring> lines;
        int32_t flag = 0;
        // With a callback given, the error lines are collected in the vector instead of being read
        // from the log.
        EXPECT_EQ(
            ParseControlMessage(text, flag, [&](const std::wstring& l) { lines.push_back(l); }),
            c.valid);
        // A refusal names the key: as out of range, or as missing when the
        // value is empty.
        const std::wstring key =
            c.xml ? std::wstring(c.key)
                  : (std::wstring(c.key) == L"regStatus" ? L"common/regStatus"
                     : std::wstring(c.key) == L"repway"  ? L"strikon/repway"
                                                        : L"common/route#1/" + std::wstring(c.key));
        // The index in the expected JSON path is 1 because JsonWith puts the tested value in the
        // second section: start_km gives common/route#1/start_km.
        if (c.valid)
            EXPECT_TRUE(lines.empty());
        else if (c.value.empty()) // an empty element is no element
            EXPECT_EQ(lines, std::vector<std::wstring>{MISSING + key});
        else
        {
            // Exactly one line is expected, since one value was changed. The ASSERT also protects
            // the access to element 0.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind(BAD + key + L": \"", 0), 0u) << ToNarrow(lines[0]);
        }

        // Read into a ride-start record: the same value makes the message
        // incomplete, so the handler refuses it too.
        int32_t lastJsonCommand = -1;
        // Made after the first call, so that only lines from ReadControlMessage are counted below.
        LogMark log;
        const VControlMessageData data = ReadControlMessage(text, live, options, lastJsonCommand);
        EXPECT_EQ(data.complete, c.valid);
        // Empty values are left out because they count as missing keys, whose lines are worded
        // differently.
        if (!c.valid && !c.value.empty())
        {
            const std::vector<std::wstring> errors = log.At(1);
            ASSERT_EQ(errors.size(), 1u);
            // ReadControlMessage puts the root name before an XML key, giving
            // registrationStart/startCOORD_KM where ParseControlMessage says startCOORD_KM. JSON
            // paths are the same in both.
            const std::wstring path = c.xml ? L"registrationStart/" + key : key;
            EXPECT_EQ(errors[0].rfind(BAD + path + L": \"", 0), 0u) << ToNarrow(errors[0]);
        }
    }
}
