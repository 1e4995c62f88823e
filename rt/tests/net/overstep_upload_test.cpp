#include "rt/net/overstep_upload.h"
#include "rt/tests/net/upload_servers.h"
#include "rt/tests/rt_test_util.h"

#include "calclib/options/export_options.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/socket.h>

#include <fstream>
#include <sstream>

using namespace rttest;

namespace
{
class TestRecord : public VRtUploadRecord
{
public:
    explicit TestRecord(std::wstring name) : name(std::move(name)) {}
    std::wstring GetDescription() const override { return L"отступление " + name; }
    // The Cyrillic word makes the UTF-8 bytes differ from the wide text, so a wrong conversion
    // shows in the stored file or the request body.
    std::wstring GetXml() const override { return L"<incident>Ширина " + name + L"</incident>"; }
    std::wstring GetFileName() const override { return name + L".xml"; }
    // The states are appended, not overwritten, so a test can tell a failed web step followed by
    // FTP from a direct FTP success.
    void SetState(int32_t s) override { states.push_back(s); }

    std::wstring name;
    std::vector<int32_t> states;
};

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned bytes keep the index within 0 to 15: 0xD0 gives 13 and 0, hence d0, while a
    // negative char would index before the digits.
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool Holds(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OverstepUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no upload is tried
        // without the servers.
        ASSERT_TRUE(servers.Ready());
        Set(L"LAVESTA_FTP_ADDRESS", L"127.0.0.1:" + std::to_wstring(servers.ftp));
        Set(L"LAVESTA_FTP_DIRECTORY", L"in");
        Set(L"LAVESTA_FTP_USER", ToWide(FTP_USER));
        Set(L"LAVESTA_FTP_PASSWORD", ToWide(FTP_PASSWORD));
    }
    void Set(const wchar_t* key, const std::wstring& value) { options.SetValue(key, value); }
    void Web(const std::wstring& path) { Set(L"LAVESTA_HTTP_ADDRESS", Address(path)); }
    std::wstring Address(const std::wstring& path) const
    {
        return L"127.0.0.1:" + std::to_wstring(servers.http) + path;
    }
    std::string ExportLog() const
    {
        // Binary mode keeps the CR LF line ends that one test looks for. The file is read anew on
        // each call, and a file that cannot be opened gives an empty text.
        std::ifstream in(exportDir.File("export.log"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are built in this order and destroyed in reverse: wx comes first and goes last, and
    // the uploader follows the options and the folder it is built from.
    wxInitializer wx;
    Servers servers;
    TempDir exportDir;
    VExportOptions options;
    VRtOverstepUploader uploader{options, exportDir.Wide()};
};
} // namespace

TEST_F(OverstepUpload, AcceptedByTheWebService)
{
    Web(L"/ok?query=1#part");
    TestRecord record(L"a1");
    LogMark log;
    uploader.StartRun();
    uploader.UploadOverstep(record);
    EXPECT_EQ(record.states, std::vector<int32_t>{EXPORT_WEB});
    EXPECT_TRUE(Holds(log.At(3), L"Отступление экспортировано через web-службу"));
    EXPECT_TRUE(log.At(1).empty());
    const auto requests = servers.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\"path\": \"/ok\""), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\"type\": \"text/xml;charset=utf-8\""), std::string::npos);
    EXPECT_NE(requests[0].find("\"body\": \"" + Hex(ToUtf8(record.GetXml())) + "\""),
              std::string::npos);
    // An accepted record ends the upload, so nothing may reach the FTP server.
    EXPECT_EQ(servers.Stored("a1.xml"), "");
    // The completed address in the export log.
    EXPECT_NE(ExportLog().find(ToUtf8(L"Загрузка отступления на web-службу http://" +
                                      Address(L"/ok?query=1#part"))),
              std::string::npos);
}

TEST_F(OverstepUpload, WebErrorsFallBackToFtp)
{
    // Answers that arrive but report an error or cannot be understood give EXPORT_FAILED before
    // EXPORT_FTP. Where no usable answer arrives, as with status 500, a closed connection, an
    // oversized body or a refused port, the web step sets no state and only EXPORT_FTP is seen.
    const struct
    {
        const char* name;
        std::wstring path;
        std::vector<int32_t> states; // of the first record
        std::wstring error;          // the level-1 line of the web step
    } cases[] = {
        {"code 7",
         L"/code7",
         {EXPORT_FAILED, EXPORT_FTP},
         L"Отступление не экспортировано через web-службу: код 7 (Ошибка данных)"},
        {"no code",
         L"/nocode",
         {EXPORT_FAILED, EXPORT_FTP},
         L"Отступление не экспортировано через web-службу: код 1 (Не удалось получить "
         L"корректный ответ web-службы)"},
        {"not xml",
         L"/notxml",
         {EXPORT_FAILED, EXPORT_FTP},
         L"Не удалось получить ответ web-службы (некорректный ответ): " + Address(L"/notxml")},
        {"status 500",
         L"/e500",
         {EXPORT_FTP},
         L"Не удалось получить ответ web-службы: http://" + Address(L"/e500")},
        {"closed",
         L"/close",
         {EXPORT_FTP},
         L"Не удалось получить ответ web-службы: http://" + Address(L"/close")},
        {"over 1 MiB",
         L"/big",
         {EXPORT_FTP},
         L"Не удалось получить ответ web-службы: http://" + Address(L"/big")},
        {"refused port",
         L"",
         {EXPORT_FTP},
         L"Не удалось получить ответ web-службы: http://127.0.0.1:1/x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty path marks the case that must not reach the test server; port 1 is expected to
        // have no listener.
        if (c.path.empty())
            Set(L"LAVESTA_HTTP_ADDRESS", L"127.0.0.1:1/x");
        else
            Web(c.path);
        TestRecord first(L"f1"), second(L"f2");
        LogMark log;
        // Lifts the web skip left by the previous case; without it the first record would go
        // straight to FTP and the expected error line would not appear.
        uploader.StartRun();
        uploader.UploadOverstep(first);
        uploader.UploadOverstep(second);
        EXPECT_EQ(first.states, c.states);
        EXPECT_EQ(second.states, std::vector<int32_t>{EXPORT_FTP});
        // One error for two records: the second is not offered to the web service again, which is
        // also why its only state is EXPORT_FTP.
        EXPECT_EQ(log.At(1), std::vector<std::wstring>{c.error});
        EXPECT_TRUE(uploader.IsWebSkipped());
        EXPECT_FALSE(uploader.IsFtpSkipped());
        EXPECT_EQ(servers.Stored("f1.xml"), ToUtf8(first.GetXml()));
        EXPECT_EQ(servers.Stored("f2.xml"), ToUtf8(second.GetXml()));
        EXPECT_NE(ExportLog().find(ToUtf8(L"Загрузка отступления на web-службу пропущена по "
                                          L"результатам предыдущих операций")),
                  std::string::npos);
    }
}

TEST_F(OverstepUpload, FtpProblems)
{
    // This web failure sets no state of its own, so the states below come from the FTP step alone.
    Web(L"/e500");
    // A missing folder fails the record but not the server.
    Set(L"LAVESTA_FTP_DIRECTORY", L"absent");
    TestRecord a(L"m1"), b(L"m2");
    LogMark log;
    uploader.StartRun();
    uploader.UploadOverstep(a);
    uploader.UploadOverstep(b);
    EXPECT_EQ(a.states, std::vector<int32_t>{EXPORT_FAILED});
    EXPECT_EQ(b.states, std::vector<int32_t>{EXPORT_FAILED});
    const auto errors = log.At(1);
    const auto progress = log.At(3);
    // Two errors and two connections show that the second record was tried again in full, since a
    // missing folder says nothing against the server itself.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), L"Не найден каталог на сервере"), 2);
    EXPECT_EQ(std::count(progress.begin(), progress.end(),
                         L"Установлено соединение с ftp-сервером 127.0.0.1"),
              2);
    EXPECT_FALSE(uploader.IsFtpSkipped());

    // A wrong login: no connection, and FTP is skipped for the rest of the run.
    Set(L"LAVESTA_FTP_DIRECTORY", L"in");
    Set(L"LAVESTA_FTP_PASSWORD", L"wrong");
    TestRecord c(L"w1"), d(L"w2");
    LogMark log2;
    uploader.StartRun();
    uploader.UploadOverstep(c);
    uploader.UploadOverstep(d);
    EXPECT_EQ(c.states, std::vector<int32_t>{EXPORT_FAILED});
    EXPECT_EQ(d.states, std::vector<int32_t>{EXPORT_FAILED});
    EXPECT_TRUE(Holds(log2.At(1), L"Не удалось соединиться с ftp-сервером 127.0.0.1"));
    EXPECT_TRUE(uploader.IsFtpSkipped());
    EXPECT_NE(ExportLog().find(ToUtf8(L"Загрузка отступления на ftp-сервер пропущена по "
                                      L"результатам предыдущих операций")),
              std::string::npos);
    // No log holds the password.
    EXPECT_EQ(ExportLog().find(FTP_PASSWORD), std::string::npos);
    EXPECT_EQ(ExportLog().find("wrong"), std::string::npos);
    // The first mark was taken before both runs, so this covers the program log of the whole test.
    for (const auto& [level, line] : log.Since())
        EXPECT_EQ(line.find(L"wrong"), std::wstring::npos);
}

TEST_F(OverstepUpload, EmptySettingsDisableTheUpload)
{
    // No web address: state 5, then FTP stores the file.
    Set(L"LAVESTA_HTTP_ADDRESS", L"");
    TestRecord a(L"e1");
    LogMark log;
    uploader.StartRun();
    uploader.UploadOverstep(a);
    // A missing address sets EXPORT_DISABLED but does not end the upload; the FTP result then
    // becomes the final state.
    EXPECT_EQ(a.states, (std::vector<int32_t>{EXPORT_DISABLED, EXPORT_FTP}));
    EXPECT_EQ(log.At(1),
              std::vector<std::wstring>{L"Загрузка на веб-службу не возможна - не указан адрес"});

    // No FTP password while the web service fails: every record ends in 5.
    Web(L"/code7");
    Set(L"LAVESTA_FTP_PASSWORD", L"");
    TestRecord b(L"e2"), c(L"e3");
    LogMark log2;
    uploader.StartRun();
    uploader.UploadOverstep(b);
    uploader.UploadOverstep(c);
    // Only the last state is compared, because the first record also passes through the failed web
    // step. The second finds the web service skipped and gets EXPORT_DISABLED alone.
    EXPECT_EQ(b.states.back(), EXPORT_DISABLED);
    EXPECT_EQ(c.states, std::vector<int32_t>{EXPORT_DISABLED});
    const auto errors = log2.At(1);
    // Counted twice because a missing password, unlike a failed login, does not put FTP on the
    // skip list, so each record reports it.
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         L"Загрузка на ftp-сервер не возможна - не указан пароль"),
              2);
    EXPECT_EQ(servers.Stored("e2.xml"), "");
}

// An answer declaring an external entity is read without fetching it.
TEST_F(OverstepUpload, AnswerEntitiesAreNotExpanded)
{
    // The marker lies in the servers' own folder; had the entity been expanded into the answer's
    // text, it could show up in a log line, which the searches below rule out.
    WriteAll(servers.dir.File("secret"), "SECRET-TEXT");
    Web(L"/dtd");
    TestRecord a(L"d1");
    LogMark log;
    uploader.StartRun();
    uploader.UploadOverstep(a);
    // Makes sure the upload took place, as the searches would also succeed if nothing had been
    // logged.
    ASSERT_FALSE(a.states.empty());
    for (const auto& [level, line] : log.Since())
        EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos) << ToNarrow(line);
    EXPECT_EQ(ExportLog().find("SECRET"), std::string::npos);
}

TEST_F(OverstepUpload, ExportLogLinesAreAppended)
{
    Web(L"/ok");
    TestRecord a(L"l1"), b(L"l2");
    uploader.StartRun();
    uploader.UploadOverstep(a);
    uploader.UploadOverstep(b);
    const std::string text = ExportLog();
    const std::string separator(58, '-');
    size_t count = 0;
    // Steps past each match by its full length, so one line of 58 dashes counts once and two
    // uploads give two.
    for (size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    EXPECT_EQ(count, 2u);
    // The level number is padded to three characters and its name to five, hence the blanks before
    // 3 and before info.
    EXPECT_NE(text.find(ToUtf8(L"[  3| info]  Экспорт отступления отступление l1")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[  4|debug]  " + separator + "\r\n"), std::string::npos) << text;

    // A missing export folder: the upload runs and the program log has it.
    VRtOverstepUploader elsewhere(options, exportDir.Wide() + L"/missing");
    TestRecord c(L"l3");
    LogMark log;
    elsewhere.UploadOverstep(c);
    EXPECT_EQ(c.states, std::vector<int32_t>{EXPORT_WEB});
    EXPECT_TRUE(Holds(log.At(3), L"Отступление экспортировано через web-службу"));
}
