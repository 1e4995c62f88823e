/*
 * Sends one record at a time, trying the web service first and turning to the FTP server when that
 * does not end in EXPORT_WEB. UploadOverstep opens the export log, hands it to PostOverstepsHttp
 * and UploadOverstepsFtp, and turns their results into the record's state. The skip flags carry
 * failures from one record to the next, so StartRun has to come before the first record of a run.
 * HTTP answers pass through ParseAnswer, while the FTP session runs under the thread locale set by
 * VUtf8Commands.
 */
#include "rt/net/overstep_upload.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/options/options.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/protocol/ftp.h>
#include <wx/protocol/http.h>
#include <wx/uri.h>

#include <chrono>
#include <locale.h>
#include <cstring>
#include <cwchar>
#include <memory>
#include <thread>

namespace
{
const std::wstring EXPORT_LOG_NAME = L"export.log";

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The level is set on the file log before the message, because AddMessage takes none.
void Both(VFileLog& log, int level, const std::wstring& text)
{
    VLog::Instance().Write(VLogRecord(text, level));
    log.SetLevel(level);
    log.AddMessage(text);
}

void ExportOnly(VFileLog& log, int level, const std::wstring& text)
{
    log.SetLevel(level);
    log.AddMessage(text);
}

std::wstring Wide(const wxString& text)
{
    return text.ToStdWstring();
}

// The text content of a node as UTF-8.
std::string Content(xmlNode* node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

// The defaults describe a failure: a well-formed answer without a code element keeps "1" and is
// treated as a refusal.
struct VAnswer
{
    bool wellFormed = false;
    std::string code = "1";
    std::string description = "Не удалось получить корректный ответ web-службы";
};

// Parsed without loading a DTD, expanding entities or using the network.
VAnswer ParseAnswer(const std::string& body)
{
    VAnswer answer;
    const int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Malformed or empty input gives a null document, which leaves wellFormed false.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, flags),
        &xmlFreeDoc);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return answer;
    answer.wellFormed = true;
    // Only direct children of the root count, and a repeated element overwrites the earlier one:
    // code 0 followed by code 5 yields "5".
    for (xmlNode* child = root->children; child; child = child->next)
    {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        if (std::strcmp(name, "code") == 0)
            answer.code = Content(child);
        else if (std::strcmp(name, "description") == 0)
            answer.description = Content(child);
    }
    return answer;
}
// wxFTP turns its commands (the login, the folder, the file name) into bytes
// with the C library's conversion, that is by the locale of the thread. FTP
// names travel as UTF-8; in the "C" locale a file name with Cyrillic letters
// cannot be converted at all, wxFTP then sends an empty command and waits for
// an answer until its time-out, and the export is lost. For the session the
// calling thread converts as UTF-8; the process and its other threads keep
// their locale.
class VUtf8Commands
{
public:
    VUtf8Commands()
    {
        // uselocale(0) only queries the current locale. The copy is needed because newlocale may
        // modify or free the base it is given.
        locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
        if (!base)
            return;
        // Only character conversion changes; the other categories come from base. On success base
        // is absorbed by the new locale and must not be freed separately.
        utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
        if (!utf8)
        {
            // A failed newlocale leaves base untouched, so it still has to be freed here.
            freelocale(base);
            return;
        }
        previous = uselocale(utf8);
    }
    ~VUtf8Commands()
    {
        if (!utf8)
            return;
        // The old locale is put back first, since a locale in use must not be freed. uselocale
        // acts on the calling thread, so the object has to be destroyed on the thread that created
        // it.
        uselocale(previous);
        freelocale(utf8);
    }
    VUtf8Commands(const VUtf8Commands&) = delete;
    VUtf8Commands& operator=(const VUtf8Commands&) = delete;

private:
    locale_t utf8 = static_cast<locale_t>(0);
    locale_t previous = static_cast<locale_t>(0);
};
} // namespace

// The options are held by reference and must outlive the uploader.
VRtOverstepUploader::VRtOverstepUploader(const VOptions& options, std::wstring exportFolder)
    : options(options), exportFolder(std::move(exportFolder))
{
}

void VRtOverstepUploader::StartRun()
{
    // Without this reset a server that failed in the last run would stay skipped in the new one.
    skipWeb = false;
    skipFtp = false;
}

std::wstring VRtOverstepUploader::Option(const wchar_t* name) const
{
    return options.GetOption(name)->GetValue();
}

// A state set in the web half is provisional unless the service accepted the record, because the
// FTP half sets it again. With no web address and a working FTP server it goes from
// EXPORT_DISABLED to EXPORT_FTP.
void VRtOverstepUploader::UploadOverstep(VRtUploadRecord& record)
{
    VFileLog log(exportFolder + L"/" + EXPORT_LOG_NAME);
    Pause();
    ExportOnly(log, 3, L"Экспорт отступления " + record.GetDescription());

    bool done = false;
    if (Option(L"LAVESTA_HTTP_ADDRESS").empty())
    {
        record.SetState(EXPORT_DISABLED);
        skipWeb = true;
        Both(log, 1, L"Загрузка на веб-службу не возможна - не указан адрес");
    }
    else
    {
        std::string answer;
        if (PostOverstepsHttp(ToUtf8(record.GetXml()), answer, log))
        {
            // A received body is not yet a success; the service's own code decides. With code "7"
            // the record counts as refused, skipWeb is set and the same XML goes on to the FTP
            // half.
            const VAnswer parsed = ParseAnswer(answer);
            if (!parsed.wellFormed)
            {
                record.SetState(EXPORT_FAILED);
                skipWeb = true;
                Both(log, 1,
                     L"Не удалось получить ответ web-службы (некорректный ответ): " +
                         Option(L"LAVESTA_HTTP_ADDRESS"));
            }
            else if (std::wcstol(Utf8ToWide(parsed.code).c_str(), nullptr, 10) != 0)
            {
                record.SetState(EXPORT_FAILED);
                skipWeb = true;
                Both(log, 1,
                     L"Отступление не экспортировано через web-службу: код " +
                         Utf8ToWide(parsed.code) + L" (" + Utf8ToWide(parsed.description) + L")");
            }
            else
            {
                record.SetState(EXPORT_WEB);
                Both(log, 3, L"Отступление экспортировано через web-службу");
                done = true;
            }
        }
    }

    if (!done)
    {
        // The order of the table decides which message appears: with user and password both empty,
        // only the user name is reported.
        const struct
        {
            const wchar_t* key;
            const wchar_t* message;
        } needed[] = {
            {L"LAVESTA_FTP_ADDRESS", L"Загрузка на ftp-сервер не возможна - не указан адрес"},
            {L"LAVESTA_FTP_DIRECTORY",
             L"Загрузка на ftp-сервер не возможна - не указана папка назначения"},
            {L"LAVESTA_FTP_USER",
             L"Загрузка на ftp-сервер не возможна - не указано имя пользователя"},
            {L"LAVESTA_FTP_PASSWORD", L"Загрузка на ftp-сервер не возможна - не указан пароль"},
        };
        const wchar_t* missing = nullptr;
        for (const auto& n : needed)
            if (!missing && Option(n.key).empty())
                missing = n.message;
        if (missing)
        {
            record.SetState(EXPORT_DISABLED);
            skipWeb = true;
            skipFtp = true;
            Both(log, 1, missing);
        }
        else if (UploadOverstepsFtp(ToUtf8(record.GetXml()), record.GetFileName(), log))
        {
            record.SetState(EXPORT_FTP);
            Both(log, 3, L"Отступление загружено на ftp-сервер");
        }
        else
        {
            record.SetState(EXPORT_FAILED);
            Both(log, 1, L"Не удалось загрузить отступление на ftp-сервер");
        }
    }
    ExportOnly(log, 4, std::wstring(58, L'-'));
    Pause();
}

// The answer may be used only after a true result: early failures leave it untouched, and an
// oversized body leaves a part in it. Each failure past the skip check sets skipWeb.
bool VRtOverstepUploader::PostOverstepsHttp(const std::string& xml, std::string& answer,
                                            VFileLog& log)
{
    if (skipWeb)
    {
        ExportOnly(log, 3,
                   L"Загрузка отступления на web-службу пропущена по результатам предыдущих "
                   L"операций");
        return false;
    }
    // Failures are reported by the lines below, never by the toolkit's log.
    wxLogNull quiet;
    std::wstring address = Option(L"LAVESTA_HTTP_ADDRESS");
    if (address.empty())
    {
        skipWeb = true;
        Both(log, 1, L"Не указан адрес web-службы");
        return false;
    }
    if (address.compare(0, 7, L"http://") != 0)
        address = L"http://" + address;
    const wxURI uri{wxString(address)};
    ExportOnly(log, 3, L"Загрузка отступления на web-службу " + address);

    wxHTTP http;
    http.SetTimeout(TIMEOUT_SECONDS);
    http.SetMethod(wxT("POST"));
    wxMemoryBuffer body;
    body.AppendData(xml.data(), xml.size());
    http.SetPostBuffer(wxT("text/xml;charset=utf-8"), body);
    // Port 0 marks unreadable text. The range is checked before the cast, since 65616 would wrap
    // to port 80.
    unsigned long port = 80;
    if (uri.HasPort() && !uri.GetPort().ToULong(&port))
        port = 0;
    if (uri.GetServer().empty() || port == 0 || port > 65535 ||
        !http.Connect(uri.GetServer(), static_cast<unsigned short>(port)))
    {
        skipWeb = true;
        Both(log, 1, L"Не удалось соединиться с web-службой: " + address);
        return false;
    }
    const wxString path = uri.GetPath().empty() ? wxString(wxT("/")) : uri.GetPath();
    // The request runs here, so status and error are asked for afterwards. The stream is owned
    // here and, being declared after http, is destroyed before it.
    std::unique_ptr<wxInputStream> stream(http.GetInputStream(path));
    const int status = http.GetResponse();
    bool ok = stream && http.GetError() == wxPROTO_NOERR && status >= 200 && status < 300;
    answer.clear();
    if (ok)
    {
        char piece[8192];
        while (!stream->Eof())
        {
            stream->Read(piece, sizeof piece);
            const size_t n = stream->LastRead();
            // An empty read ends the loop even when the end is not flagged, which keeps it from
            // spinning.
            if (n == 0)
                break;
            answer.append(piece, strnlen(piece, n));
            // Tested after each piece, so the buffer exceeds MAX_ANSWER by at most one piece. A
            // longer answer fails the post instead of being passed on shortened.
            if (answer.size() > MAX_ANSWER)
            {
                ok = false;
                break;
            }
        }
    }
    if (!ok)
    {
        skipWeb = true;
        Both(log, 1, L"Не удалось получить ответ web-службы: " + address);
        return false;
    }
    return true;
}

// Only a missing address or a failed connection sets skipFtp. After a missing folder, a refused
// file or a short write the next record tries the server again.
bool VRtOverstepUploader::UploadOverstepsFtp(const std::string& content,
                                             const std::wstring& fileName, VFileLog& log)
{
    if (skipFtp)
    {
        ExportOnly(log, 3,
                   L"Загрузка отступления на ftp-сервер пропущена по результатам предыдущих "
                   L"операций");
        return false;
    }
    const std::wstring address = Option(L"LAVESTA_FTP_ADDRESS");
    if (address.empty())
    {
        skipFtp = true;
        Both(log, 1, L"Не указан адрес ftp-сервера");
        return false;
    }
    const std::wstring folder = Option(L"LAVESTA_FTP_DIRECTORY");
    const std::wstring user = Option(L"LAVESTA_FTP_USER");
    // Only host and folder form the address; the login goes to the client
    // as it is, so that no character of the password changes its meaning.
    const wxURI uri{wxString(L"ftp://" + address + L"/" + folder)};
    // With address "srv:2121" and folder "in/day" the host is srv, the port 2121 and the path for
    // ChDir "/in/day".
    const std::wstring host = Wide(uri.GetServer());
    ExportOnly(log, 3,
               L"Загрузка отступления на ftp-сервер " + host + L": имя пользователя " + user +
                   L"; пароль ***; папка " + folder);

    wxLogNull quiet;
    // Created before the client and so destroyed after it, which keeps the whole life of the FTP
    // session under UTF-8.
    const VUtf8Commands utf8;
    wxFTP ftp;
    ftp.SetTimeout(TIMEOUT_SECONDS);
    ftp.SetUser(wxString(user));
    ftp.SetPassword(wxString(Option(L"LAVESTA_FTP_PASSWORD")));
    ftp.SetPassive(true);
    unsigned long port = 21;
    if (uri.HasPort() && !uri.GetPort().ToULong(&port))
        port = 0;
    if (host.empty() || port == 0 || port > 65535 ||
        !ftp.Connect(wxString(host), static_cast<unsigned short>(port)))
    {
        skipFtp = true;
        Both(log, 1, L"Не удалось соединиться с ftp-сервером " + host);
        return false;
    }
    Both(log, 3, L"Установлено соединение с ftp-сервером " + host);

    bool result = false;
    if (!ftp.ChDir(uri.GetPath()))
        Both(log, 1, L"Не найден каталог на сервере");
    else
    {
        // An empty file name is not sent to the server; it ends in the same branch as a stream
        // that could not be opened.
        std::unique_ptr<wxOutputStream> out(
            fileName.empty() ? nullptr : ftp.GetOutputStream(wxString(fileName)));
        if (!out)
            Both(log, 1, L"Не удалось открыть выходной поток");
        else
        {
            out->Write(content.data(), content.size());
            if (out->IsOk() && out->LastWrite() == content.size())
            {
                result = true;
                Both(log, 3, L"Файл успешно загружен");
            }
            else
                Both(log, 1, L"Не удалось загрузить файл");
            // Destroying the stream ends the data transfer, which needs the session that Close
            // shuts down.
            out.reset();
        }
    }
    ftp.Close();
    return result;
}
