/*
 * Exercises VMultiData, a store of typed values under text keys, from single setters up to whole
 * documents. Direct tests set values and read them back through getters that answer only for the
 * stored kind and through readers that parse text. Successful imports are table-driven: an
 * ImportCase row is read into one tree, an expected tree is built by hand, and the two are
 * compared by keys and then as wholes. Failed imports are checked for what they leave behind and
 * for the nesting limit. The tests share no trees, so they run in any order; the HTML test also
 * needs a writable /tmp and the xmllint program.
 */
#include "calclib/options/multi_data.h"

#include "baselib/text.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "calclib/dataset/data_type_registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The keys come back in the tree's own order, so comparing two results checks the order as well as
// the membership.
std::vector<std::wstring> Keys(const VMultiData& tree)
{
    const auto keys = tree.GetKeys();
    return {keys.begin(), keys.end()};
}
} // namespace

// The fallback argument shows whether a getter found a value of its own kind. A text "1" under "k"
// gives 7 from GetInt and both false and true from GetBool, each time the fallback, so no parsing
// takes place.
TEST(MultiData, SettersReplaceTheWholeValueAndGettersNeverConvert)
{
    VMultiData tree;
    tree.SetString(L"k", L"1");
    EXPECT_TRUE(tree.IsString(L"k"));
    EXPECT_EQ(tree.GetInt(L"k", 7), 7);
    EXPECT_FALSE(tree.GetBool(L"k", false)) << "a text 1 is no flag";
    EXPECT_TRUE(tree.GetBool(L"k", true));
    EXPECT_EQ(tree.GetDouble(L"k", 2.5), 2.5);

    // The same key now changes its kind. Flags and integers share one kind, so GetBool answers
    // true for 5 although its fallback is false, while GetString no longer finds a text and
    // returns its fallback.
    tree.SetInt(L"k", 5);
    EXPECT_FALSE(tree.IsString(L"k"));
    EXPECT_EQ(tree.Find(L"k").text, L"") << "the old text slot is reset";
    EXPECT_TRUE(tree.GetBool(L"k", false));
    EXPECT_EQ(tree.GetString(L"k", L"def"), L"def");
    EXPECT_EQ(tree.GetString(L"k"), L"");

    tree.SetBool(L"b", true);
    EXPECT_EQ(tree.Find(L"b").kind, VMultiData::INTEGER);
    EXPECT_EQ(tree.GetInt(L"b", 0), 1);

    EXPECT_FALSE(tree.Contains(L"absent"));
    EXPECT_EQ(tree.Find(L"absent").kind, VMultiData::UNDEFINED);
    EXPECT_TRUE(tree.GetSpeeds(L"absent").IsEmpty());
    EXPECT_TRUE(tree.GetTime(L"absent").IsEmpty());
    // "k" exists but holds an integer, so this asks for the wrong kind rather than for an absent
    // key. The answer is a default-constructed coordinate in place of an error.
    EXPECT_EQ(tree.GetWayCoord(L"k"), VWayCoord());
    // Only "k" and "b" were set. Lookups of "absent" above must not insert an entry the way
    // operator[] of a std::map would.
    EXPECT_EQ(tree.GetCount(), 2u) << "getters create nothing";

    // A missing record count reads as zero. The text "3" under recCount also reads as zero, in
    // line with getters that never convert; only SetRecordCount makes it 3.
    EXPECT_EQ(tree.GetRecordCount(), 0u);
    tree.SetString(L"recCount", L"3");
    EXPECT_EQ(tree.GetRecordCount(), 0u);
    tree.SetRecordCount(3);
    EXPECT_EQ(tree.GetRecordCount(), 3u);
}

TEST(MultiData, KeysAreOrderedByUtf16CodeUnits)
{
    VMultiData tree;
    // U+1F600 is D83D DE00 in UTF-16 and so sorts before U+FF01.
    for (const wchar_t* key : {L"b", L"\uFF01", L"\U0001F600", L"a", L"ab", L"Я", L"B"})
        tree.SetInt(key, 1);
    // Where wchar_t holds a whole code point, as on Linux, comparing the strings directly would
    // put U+1F600 last, since 0x1F600 is greater than 0xFF01. The expected order therefore fails
    // if the tree falls back to the plain wstring comparison.
    const std::vector<std::wstring> expected = {L"B", L"a",          L"ab",    L"b",
                                                L"Я", L"\U0001F600", L"\uFF01"};
    EXPECT_EQ(Keys(tree), expected);
}

// The Read methods are the counterpart of the getters: they parse texts and refuse other kinds.
// The result tells whether a text was found, not whether it was a valid number, and the default is
// used only when it was not found.
TEST(MultiData, ReadersOfTextValues)
{
    VMultiData tree;
    tree.SetString(L"n", L"12abc");
    tree.SetString(L"letters", L"abc");
    tree.SetString(L"one", L"1");
    tree.SetString(L"two", L"2");
    tree.SetInt(L"int", 5);

    // The start value -1 differs from every expected result, so each check shows that the output
    // was written. "12abc" gives its leading digits, 12; "abc" gives 0 and not the default 99; the
    // integer 5 gives 99 because it is not a text.
    int32_t i = -1;
    EXPECT_TRUE(tree.ReadInt(L"n", &i, 99));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(tree.ReadInt(L"letters", &i, 99)) << "a text that is no number still answers true";
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(tree.ReadInt(L"int", &i, 99));
    EXPECT_EQ(i, 99);
    EXPECT_FALSE(tree.ReadInt(L"absent", &i, 42));
    EXPECT_EQ(i, 42);
    // The output pointer may be null; the call then only tells whether the key holds a text.
    EXPECT_TRUE(tree.ReadInt(L"n", nullptr, 0));
    EXPECT_FALSE(tree.ReadInt(L"int", nullptr, 0));

    bool b = false;
    EXPECT_TRUE(tree.ReadBool(L"one", &b, false));
    EXPECT_TRUE(b);
    // Both the variable and the default are true here, so the false below can only come from the
    // text "2". A text other than "1" is a found flag that is off.
    b = true;
    EXPECT_TRUE(tree.ReadBool(L"two", &b, true));
    EXPECT_FALSE(b);
    EXPECT_FALSE(tree.ReadBool(L"int", &b, true));
    EXPECT_TRUE(b);

    std::wstring s;
    EXPECT_TRUE(tree.ReadString(L"n", &s, L"d"));
    EXPECT_EQ(s, L"12abc");
    EXPECT_FALSE(tree.ReadString(L"int", &s, L"d"));
    EXPECT_EQ(s, L"d");
}

TEST(MultiData, RecordKeysAndRecords)
{
    // The parts are joined by dots, and an empty prefix or suffix takes its dot with it: "" with 0
    // and "index" is "0.index", not ".0.index".
    EXPECT_EQ(MakeRecordKey(L"kmList", 3, L"len"), L"kmList.3.len");
    EXPECT_EQ(MakeRecordKey(L"", 0, L"index"), L"0.index");
    EXPECT_EQ(MakeRecordKey(L"pk", 2, L""), L"pk.2");
    // This number does not fit in 32 bits, and UINT64_MAX below is the largest possible one with
    // its 20 digits, so the record number must stay 64 bits wide all the way into the key.
    EXPECT_EQ(MakeRecordKey(L"", 12345678901ull, L""), L"12345678901");
    EXPECT_EQ(MakeRecordKey(L"a", 10, L"b"), L"a.10.b");
    EXPECT_EQ(MakeRecordKey(L"", UINT64_MAX, L"x"), L"18446744073709551615.x");

    // These keys all begin with "1", but only two belong to record 1, whose prefix is "1." with
    // the dot. "10.len", "1len" and the bare "1" must stay out. The prefix is cut off once, so
    // "1.a.b" becomes "a.b".
    VMultiData tree;
    tree.SetDouble(L"1.len", 1.5);
    tree.SetDouble(L"1.a.b", 2.5);
    tree.SetDouble(L"10.len", 10.5);
    tree.SetDouble(L"1len", 0.5);
    tree.SetDouble(L"1", 0.25);
    const VMultiData one = tree.ExtractRecord(1);
    EXPECT_EQ(Keys(one), (std::vector<std::wstring>{L"a.b", L"len"}));
    EXPECT_EQ(one.GetDouble(L"len", 0), 1.5);
    EXPECT_EQ(tree.ExtractRecord(10).GetDouble(L"len", 0), 10.5);
    // A record that does not exist is an empty tree, not an error.
    EXPECT_EQ(tree.ExtractRecord(2).GetCount(), 0u);

    // AddRecord is the way back: the record's keys get the prefix for 2. The empty key has no
    // suffix to append and so lands on "2" itself, while "len" meets the existing "2.len", which
    // stays 9.0 and does not become 4.0.
    VMultiData record;
    record.SetDouble(L"len", 4.0);
    record.SetString(L"", L"whole");
    VMultiData target;
    target.SetDouble(L"2.len", 9.0);
    target.AddRecord(2, record);
    EXPECT_EQ(Keys(target), (std::vector<std::wstring>{L"2", L"2.len"}));
    EXPECT_EQ(target.GetString(L"2"), L"whole");
    EXPECT_EQ(target.GetDouble(L"2.len", 0), 9.0) << "a key already present keeps its value";
}

TEST(MultiData, CopiesAreDeep)
{
    VMultiData tree;
    tree.SetString(L"t", L"text");
    VSpeeds speeds;
    speeds[0] = 120;
    tree.SetSpeeds(L"s", speeds);
    // The source is changed after the copy was made. If the two trees shared storage for the text
    // or the speeds, the new values would show through the copy.
    VMultiData copy(tree);
    tree.SetString(L"t", L"changed");
    tree.SetSpeeds(L"s", VSpeeds(40));
    EXPECT_EQ(copy.GetString(L"t"), L"text");
    EXPECT_EQ(copy.GetSpeeds(L"s"), speeds);
}

// One document and the full set of entries its import must give. Values read from the document are
// listed in texts as strings, even numbers and true or null; counts holds the integers that the
// import adds for repeated elements.
struct ImportCase
{
    // This becomes the suffix of the test name, so it must be unique within the suite and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // The switch in the test sends any letter other than 'i' and 'j' to the XML reader.
    char format; // 'i', 'j', 'x'
    const wchar_t* text;
    std::vector<std::pair<std::wstring, std::wstring>> texts;
    std::vector<std::pair<std::wstring, int64_t>> counts;
};

class MultiDataImport : public testing::TestWithParam<ImportCase>
{
};

TEST_P(MultiDataImport, GivesExactlyTheseEntries)
{
    const ImportCase& c = GetParam();
    VMultiData tree;
    // An entry from before the import. The expected tree does not have it, so the comparison fails
    // if an import merges into the old content instead of replacing it.
    tree.SetString(L"old", L"gone");
    bool ok = false;
    const wchar_t* format = L"";
    switch (c.format)
    {
    case 'i':
        ok = tree.FromIni(c.text);
        format = L"ini";
        break;
    case 'j':
        ok = tree.FromJson(c.text);
        format = L"json";
        break;
    default:
        ok = tree.FromXml(c.text);
        format = L"xml";
        break;
    }
    // On failure the tree itself holds the reason, which is printed here. The assertion stops the
    // case, as the comparisons below would only repeat the failure.
    ASSERT_TRUE(ok) << ToUtf8(tree.GetString(L"<errorMessage>"));
    VMultiData expected;
    expected.SetString(L"<formatImported>", format);
    for (const auto& [k, v] : c.texts)
        expected.SetString(k, v);
    for (const auto& [k, n] : c.counts)
        expected.SetInt(k, n);
    // The key lists are compared first because a mismatch shows up there as two lists, while the
    // comparison of whole trees can only report false.
    EXPECT_EQ(Keys(tree), Keys(expected));
    EXPECT_TRUE(tree == expected);
}

// The rows spell out the key rules. In JSON, {"a": [5, 6]} gives a#0 = 5, a#1 = 6 and the count 2
// under a/<recCount>, while [5] gives plain a = 5 without a count. In XML an attribute follows a
// dot, a child follows a slash, and the count of repeated elements is r/p<recCount>, with no slash
// before the bracket. Texts are trimmed, and blank ones produce no entry, though their siblings
// and children do. An INI section is a prefix, s/k, and a byte order mark before JSON is skipped.
INSTANTIATE_TEST_SUITE_P(
    Documents, MultiDataImport,
    testing::Values(
        ImportCase{"JsonArray",
                   'j',
                   L"{\"a\": [5, 6]}",
                   {{L"a#0", L"5"}, {L"a#1", L"6"}},
                   {{L"a/<recCount>", 2}}},
        ImportCase{"JsonOneElementArray", 'j', L"{\"a\": [5]}", {{L"a", L"5"}}, {}},
        ImportCase{"JsonScalarsAndBom",
                   'j',
                   L"\uFEFF{\"t\": true, \"n\": null, \"x\": 1.5, \"s\": \" Путь \", \"e\": \"\", "
                   L"\"b\": \"   \"}",
                   {{L"t", L"true"}, {L"n", L"null"}, {L"x", L"1.5"}, {L"s", L"Путь"}},
                   {}},
        ImportCase{"JsonRoutes",
                   'j',
                   L"{\"common\": {\"route\": [{\"upnom\": \"1\"}, {\"upnom\": \"2\"}]}, "
                   L"\"strikon\": {\"route\": [{\"upnom\": \"3\"}]}}",
                   {{L"common/route#0/upnom", L"1"},
                    {L"common/route#1/upnom", L"2"},
                    {L"strikon/route/upnom", L"3"}},
                   {{L"common/route/<recCount>", 2}}},
        ImportCase{"XmlAttributesAndRepeats",
                   'x',
                   L"<?xml version=\"1.0\"?><r x=\"1\"><p>a</p><p> b </p></r>",
                   {{L"r.x", L"1"}, {L"r/p#0", L"a"}, {L"r/p#1", L"b"}},
                   {{L"r/p<recCount>", 2}}},
        ImportCase{"XmlEmptyValueKeepsChildren",
                   'x',
                   L"<registrationStart>\n  <direction>\t12 </direction><e>  </e>\n"
                   L"<s><w>Путь</w></s></registrationStart>",
                   {{L"registrationStart/direction", L"12"}, {L"registrationStart/s/w", L"Путь"}},
                   {}},
        ImportCase{"XmlRoutes",
                   'x',
                   L"<common><route><upnom>7</upnom></route></common>",
                   {{L"common/route/upnom", L"7"}},
                   {}},
        ImportCase{"IniSection",
                   'i',
                   L"top=1\n[s]\nk = v\nempty=\n",
                   {{L"top", L"1"}, {L"s/k", L"v"}},
                   {}}),
    [](const testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

// Every row must fail and leave only two keys, whatever stage the reader reached. The INI row
// fails because k occurs twice in one section.
TEST(MultiData, FailedImportLeavesFormatAndErrorOnly)
{
    struct Case
    {
        char format;
        std::wstring text;
    };
    // One level more than the 64 that are allowed, in otherwise well-formed text, so nothing but
    // the depth can be the reason for the refusal.
    const std::wstring deepJson = std::wstring(65, L'[') + std::wstring(65, L']');
    // Each level carries a ">" inside a quoted attribute value, which does not end the tag.
    std::wstring deepXml;
    for (int i = 0; i < 65; ++i)
        deepXml += L"<e a=\"x>\">";
    for (int i = 0; i < 65; ++i)
        deepXml += L"</e>";
    // A depth that a recursive reader would not survive.
    const std::wstring hugeJson = L"{\"a\":" + std::wstring(200000, L'[');
    const Case cases[] = {
        {'j', L"{\"a\": [1, }"}, {'j', deepJson}, {'j', hugeJson},
        {'x', L"<r><p></r>"},    {'x', deepXml},  {'i', L"[s]\nk=1\nk=2\n"},
    };
    for (const Case& c : cases)
    {
        VMultiData tree;
        tree.SetString(L"old", L"gone");
        const bool ok = c.format == 'j'   ? tree.FromJson(c.text)
                        : c.format == 'x' ? tree.FromXml(c.text)
                                          : tree.FromIni(c.text);
        SCOPED_TRACE(ToUtf8(c.text.substr(0, 40)));
        EXPECT_FALSE(ok);
        EXPECT_EQ(Keys(tree), (std::vector<std::wstring>{L"<errorMessage>", L"<formatImported>"}));
        // rfind with position 0 looks only at the start, so this is a test for a prefix. It is
        // what Boost's parser errors begin with when there is no file name.
        EXPECT_EQ(tree.GetString(L"<errorMessage>").rfind(L"<unspecified file>", 0), 0u)
            << ToUtf8(tree.GetString(L"<errorMessage>"));
    }

    // 64 levels are still accepted.
    VMultiData tree;
    // 63 arrays around one object make exactly 64 levels.
    EXPECT_TRUE(tree.FromJson(std::wstring(63, L'[') + L"{\"a\":1}" + std::wstring(63, L']')));

    // An XML error says what the property tree's own reader says, the line
    // where it stopped included.
    for (const std::string text : {"<r>\n<!-- c -->\n<p a='1'>\n</r>\n", "<r/>\n\n  x", "\n\n<r>"})
    {
        // The expected text is taken from Boost while the test runs, so it follows the wording of
        // the library that is linked in.
        std::string expected;
        try
        {
            std::istringstream stream(text);
            boost::property_tree::ptree root;
            boost::property_tree::read_xml(stream, root);
        }
        catch (const boost::property_tree::xml_parser_error& e)
        {
            expected = e.what();
        }
        // Boost must refuse the text too, or there would be no message to compare with.
        ASSERT_FALSE(expected.empty()) << text;
        VMultiData xml;
        EXPECT_FALSE(xml.FromXml(Utf8ToWide(text)));
        EXPECT_EQ(ToUtf8(xml.GetString(L"<errorMessage>")), expected);
    }
}

// The nesting limit holds however the reader takes a text apart. Before,
// the count ended a document type at its first ">" while the reader skips
// its bracketed subset, so a comment opener inside the subset hid every
// element after it: 370 levels passed, and 20,000 overflowed the stack.
TEST(MultiData, XmlNestingLimitHoldsBehindADocumentType)
{
    // Returns the opening and closing tags apart, so that a row can put text such as "-->" between
    // them.
    auto nest = [](int levels)
    {
        std::wstring open, close;
        for (int i = 0; i < levels; ++i)
        {
            open += L"<e>";
            close += L"</e>";
        }
        return std::make_pair(open, close);
    };
    const auto [open370, close370] = nest(370);
    const auto [openDeep, closeDeep] = nest(20000);
    const auto [open64, close64] = nest(64);
    const auto [open65, close65] = nest(65);
    // The two flags are independent: a text may fail for a reason other than its depth, and then
    // both are false.
    struct Case
    {
        const char* name;
        std::wstring text;
        bool nestingError;
        bool read;
    };
    // Each row places elements where a depth count could part ways with the reader. In the first,
    // the subset ends at its "]", so the "<!--" inside opens no comment and all 370 levels count.
    // In the quotes row the reader ends the subset at the "]" within the quotes and stops at the
    // leftover characters, before it reaches the 65 levels. Elements in a comment, in character
    // data or behind a zero byte do not count, so 65 of them are accepted.
    const Case cases[] = {
        {"subset hides a comment opener",
         L"<!DOCTYPE r [<!ENTITY a \"x\"> <!-- ]>" + open370 + L"-->" + close370, true, false},
        {"deep behind the subset",
         L"<!DOCTYPE r [ > <!-- ]>" + openDeep + L"-->" + closeDeep, true, false},
        {"nested brackets", L"<!DOCTYPE r [ [ > ] <!-- ]>" + open370 + L"-->" + close370, true,
         false},
        {"no brackets, ended by the first >",
         L"<!DOCTYPE r SYSTEM \"a\"><!-- x -->" + open65 + close65, true, false},
        {"quotes do not end the subset for the reader",
         L"<!DOCTYPE r [<!ENTITY a \"]>\">]>" + open65 + close65, false, false},
        {"64 levels behind a subset with > and quotes",
         L"<!DOCTYPE r [<!ENTITY a \"x>y\"> <!-- [] -->]>" + open64 + close64, false, true},
        {"a comment opened as <!--> runs to the next -->",
         L"<r><!-->" + open65 + L"-->" + L"</r>", false, true},
        {"elements inside character data are text", L"<r><![CDATA[" + open65 + L"]]></r>",
         false, true},
        {"a zero byte ends the text", L"<r/>" + std::wstring(1, L'\0') + open65, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VMultiData tree;
        EXPECT_EQ(tree.FromXml(c.text), c.read);
        const std::wstring error = tree.GetString(L"<errorMessage>");
        // After a successful import there is no message, GetString gives an empty text and the
        // search finds nothing, so the same check serves rows that are read.
        EXPECT_EQ(error.find(L"nested deeper than 64 levels") != std::wstring::npos, c.nestingError)
            << ToUtf8(error);
    }
}

TEST(MultiData, HtmlTableEscapesAndPassesAnHtmlChecker)
{
    VMultiData tree;
    VSpeeds speeds;
    speeds[0] = 120;
    speeds[1] = 80;
    tree.SetSpeeds(L"speeds", speeds);
    VDateTime time;
    time.year = 2026;
    time.month = 3;
    time.day = 4;
    time.hour = 5;
    time.minute = 6;
    time.second = 7;
    // The milliseconds do not reach the table: the cell checked below ends at 05:06:07. Likewise
    // 45.5 metres appear rounded, as 46 м.
    time.millisecond = 800;
    tree.SetTime(L"time", time);
    tree.SetWayCoord(L"coord", VWayCoord(712, 45.5f));
    tree.SetInt(L"int", -42);
    tree.SetString(L"a<b", L"x > y <p>");
    // A bare "&" passes unchanged: an HTML reader takes it as text but warns,
    // so the page checked below holds every other entry.
    VMultiData withAmpersand = tree;
    withAmpersand.SetDouble(L"a&b", 1.0 / 3);

    // Without the page flag the result is the bare table. Rows follow key order, and "&" sorts
    // before "<", so a&b and a<b are the first two rows and can be checked together with the
    // header as one prefix.
    const std::string table = withAmpersand.ToHtml(L"", 0, false);
    EXPECT_EQ(table.rfind("<table><thead><tr><th>Тэг</th><th>Тип<br>данных</th><th>Значение</th>"
                          "</tr></thead>\n\n<tr><th class=left>a&b</th>\n<td class=\"left\">double"
                          "</td><td>0.333333</td></tr>\n<tr><th class=left>a&lt;b</th>\n"
                          "<td class=\"left\">std::wstring</td><td>x &gt; y &lt;p&gt;</td></tr>\n",
                          0),
              0u)
        << table;
    for (const char* cell : {"<td>-42</td>", "<td>2026-03-04 05:06:07</td>",
                             "VWayCoord</td><td>712 км 46 м</td>", "VSpeeds</td><td>"})
        EXPECT_NE(table.find(cell), std::string::npos) << cell;
    EXPECT_EQ(table.substr(table.size() - 9), "</table>\n");

    // With the flag set, the same table sits in a full page, with the title and a heading naming
    // data type 14.
    const std::string page = tree.ToHtml(L"Проверка", 14, true);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<title>Проверка</title>"), std::string::npos);
    EXPECT_NE(page.find("<h3>" + ToUtf8(GetDataTypeName(14)) + "</h3>\n<table>"),
              std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 25), "</table>\n</body>\n</html>\n");

    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/multidata_html_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, page.data(), page.size()), static_cast<ssize_t>(page.size()));
    close(fd);
    // popen captures standard output only, and xmllint reports problems on standard error, so the
    // two are joined.
    const std::string command = std::string("xmllint --html --noout ") + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    // pclose waits for xmllint to end, so the file may be removed only after it. The output is
    // checked besides the status because a warning can leave the status at zero.
    const int status = pclose(pipe);
    std::remove(path);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
}
