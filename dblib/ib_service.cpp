/*
 * Runs backup, validation and property changes through the Firebird service manager and works out
 * version kinds of servers and backup files. An action is a parameter block built by the Add
 * helpers and sent by Start; ReadOutput then fetches its output until the server reports the end,
 * which is also how the callers wait for the action to finish. The calls share one handle and one
 * status vector, so Attach comes first and actions run one after another. Client library failures
 * are thrown with the text of that vector.
 */
#include "dblib/ib_service.h"

#include "baselib/exception.h"
#include "dblib/ib_error.h"
#include "dblib/ib_log.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The status code of "Summary of validation errors" (gfix message 24).
constexpr ISC_STATUS kValidationSummary = 335740952;

// The reply buffer for the output of an action: a couple of hundred lines
// of the verbose backup per query keeps the progress moving.
constexpr size_t kOutputBlock = 8192;

// Serves as a marker as well as a message: GetServerVersion returns it on failure and
// ServerVersionKindOf compares with it.
const wchar_t* const kNoConnection = L"не удалось соединиться";

// Writes the item, a one-byte length and the text, hence the limit of 255 bytes.
void AddShort(std::string& spb, char item, const std::string& value)
{
    if (value.size() > 255)
        ThrowFault("Service parameter too long", __FILE__, __LINE__);
    spb.push_back(item);
    spb.push_back(static_cast<char>(value.size()));
    spb += value;
}

// Like AddShort but with a two-byte length, low byte first: 300 bytes (0x012C) are announced as 2C
// 01.
void AddLong(std::string& spb, char item, const std::string& value)
{
    if (value.size() > 0xFFFF)
        ThrowFault("Service parameter too long", __FILE__, __LINE__);
    spb.push_back(item);
    spb.push_back(static_cast<char>(value.size() & 0xFF));
    spb.push_back(static_cast<char>(value.size() >> 8));
    spb += value;
}

void AddInt(std::string& spb, char item, uint32_t value)
{
    spb.push_back(item);
    for (int i = 0; i < 4; ++i)
        spb.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

std::string IBServiceName(const std::string& host)
{
    // Without a host the bare service name is used, with no host prefix.
    if (host.empty())
        return "service_mgr";
    return (host == "localhost" ? std::string("127.0.0.1") : host) + ":service_mgr";
}

VIBService::~VIBService()
{
    try
    {
        Detach();
    }
    catch (const std::exception& e)
    {
        IBLog(1, std::string(e.what()));
    }
    catch (...)
    {
    }
}

// Overwrites the handle, so an object that is still attached must be detached first. Host, user
// and password are kept because Validate may need them to open a second attachment.
void VIBService::Attach(const std::string& h, const std::string& u, const std::string& p)
{
    handle = 0;
    host = h;
    user = u;
    password = p;
    std::string spb;
    spb.push_back(isc_spb_version);
    spb.push_back(isc_spb_current_version);
    AddShort(spb, isc_spb_user_name, user);
    AddShort(spb, isc_spb_password, password);
    if (user == GetIBSettings().stationLogin)
        AddShort(spb, isc_spb_sql_role_name, "RDB$ADMIN");
    std::string name = IBServiceName(host);
    if (isc_service_attach(status, 0, name.c_str(), &handle,
                           static_cast<unsigned short>(spb.size()), spb.data()))
    {
        handle = 0;
        ThrowFault(IBErrorText(status), __FILE__, __LINE__);
    }
}

void VIBService::Detach()
{
    // Makes a repeated call harmless: after an explicit Detach the destructor has nothing left to
    // do.
    if (handle == 0)
        return;
    if (isc_service_detach(status, &handle))
        ThrowFault(IBErrorText(status), __FILE__, __LINE__);
    handle = 0;
}

// On failure the status vector stays filled after the throw; Validate reads it to tell a
// validation result from a real error.
void VIBService::Start(const std::string& block)
{
    if (isc_service_start(status, &handle, &reserved, static_cast<unsigned short>(block.size()),
                          block.data()))
        ThrowFault(IBErrorText(status), __FILE__, __LINE__);
}

void VIBService::Query(std::wstring& result, char item)
{
    Start(std::string(1, static_cast<char>(isc_action_svc_display_user)));
    char reply[1024]{};
    if (isc_service_query(status, &handle, &reserved, 0, nullptr, 1, &item, sizeof(reply), reply))
        ThrowFault(IBErrorText(status), __FILE__, __LINE__);
    // The text starts behind the item byte and two length bytes and runs to the end marker, or to
    // the end of the buffer if there is none.
    const char* begin = reply + 3;
    const char* end = static_cast<const char*>(std::memchr(begin, isc_info_end, sizeof(reply) - 3));
    if (!end)
        end = reply + sizeof(reply);
    result = dbtext::DecodeText(std::string_view(begin, static_cast<size_t>(end - begin)));
}

// Splits the output into lines and gives each non-empty one to the log and then to onLine. An
// exception from onLine leaves the loop with the rest of the output unread.
template <class F> void VIBService::ReadOutput(F onLine)
{
    // The output is asked for in blocks of many lines: one query per line
    // costs a round trip each, and the server's action waits for the reader
    // while its own small output buffer is full. A line cut at the end of a
    // block is finished by the next one.
    char item = isc_info_svc_to_eof;
    std::vector<char> reply(kOutputBlock);
    std::string pending;
    auto emit = [&](std::string line)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            return;
        IBLog(4, dbtext::DecodeText(line));
        onLine(line);
    };
    for (;;)
    {
        if (isc_service_query(status, &handle, &reserved, 0, nullptr, 1, &item,
                              static_cast<unsigned short>(reply.size()), reply.data()))
            ThrowFault(IBErrorText(status), __FILE__, __LINE__);
        if (reply[0] != isc_info_svc_to_eof)
        {
            emit(std::exchange(pending, std::string()));
            return;
        }
        // A reply is the item byte, a two-byte length n, n bytes of text and a closing marker.
        // Those four extra bytes limit n to 8188 in a block of 8192; the marker is then the last
        // byte, at 3 + n = 8191.
        size_t n = static_cast<unsigned short>(isc_vax_integer(reply.data() + 1, 2));
        if (n > reply.size() - 4)
        {
            emit(std::exchange(pending, std::string()));
            IBLog(4, std::string("Ошибка ... <длина строки вне ответа>"));
            return;
        }
        unsigned char next = static_cast<unsigned char>(reply[3 + n]);
        const char* from = reply.data() + 3;
        const char* stop = from + n;
        while (from < stop)
        {
            const char* eol = static_cast<const char*>(
                std::memchr(from, '\n', static_cast<size_t>(stop - from)));
            // With "ab\ncd" in the block, "ab" is emitted and "cd" waits in pending for the text
            // of the next block.
            pending.append(from, eol ? eol : stop);
            if (!eol)
                break;
            emit(std::exchange(pending, std::string()));
            from = eol + 1;
        }
        // Text with an end or truncation marker means that more may follow; only an empty reply
        // with the end marker is the normal finish. Other markers are logged as an error, without
        // a throw.
        if (n > 0 && (next == isc_info_end || next == isc_info_truncated))
            continue;
        emit(std::exchange(pending, std::string()));
        if (n == 0 && next == isc_info_end)
            IBLog(4, std::string("Завершение операции"));
        else
            IBLog(4, "Ошибка ... <" + std::to_string(next) + ">");
        return;
    }
}

// Returns when the output has ended. The progress is told of every non-empty line, not of a share
// of the work done.
void VIBService::Backup(const std::string& database, const std::string& backupFile,
                        VProgressInterface* progress)
{
    std::string spb(1, static_cast<char>(isc_action_svc_backup));
    AddLong(spb, isc_spb_dbname, database);
    AddLong(spb, isc_spb_bkp_file, backupFile);
    spb.push_back(isc_spb_verbose);
    Start(spb);
    ReadOutput(
        [&](const std::string&)
        {
            if (progress)
                progress->SetPosition(0, 1);
        });
}

// Reads the output to its end although nobody needs the lines, so that the action is over before
// the next one starts.
void VIBService::Properties(const std::string& database, char item, uint32_t value)
{
    std::string spb(1, static_cast<char>(isc_action_svc_properties));
    AddLong(spb, isc_spb_dbname, database);
    AddInt(spb, item, value);
    Start(spb);
    ReadOutput([](const std::string&) {});
}

// Takes the database offline, validates it, brings it back online and only then rethrows the first
// failure. With alreadyOffline both switches are left to the caller. If the shutdown itself
// throws, nothing else is tried.
void VIBService::Validate(const std::string& database, std::string& report, bool alreadyOffline,
                          VProgressInterface* progress)
{
    if (!alreadyOffline)
        Properties(database, isc_spb_prp_shutdown_db, 0);
    std::exception_ptr failure;
    try
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string spb(1, static_cast<char>(isc_action_svc_repair));
        AddLong(spb, isc_spb_dbname, database);
        AddInt(spb, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_check_db);
        auto onLine = [&](const std::string& line)
        {
            report += ValidationReportLine(line);
            // After the progress failed the output is still read to its end,
            // so that the service is free for bringing the database back.
            if (progress && !failure)
            {
                try
                {
                    progress->SetPosition(1, 1);
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
            }
        };
        bool summary = false;
        try
        {
            Start(spb);
        }
        catch (const std::runtime_error&)
        {
            // A version 3 server answers a validation that found errors with
            // their summary in place of output lines; it is the result, not
            // a failure of the request. The server fills that status a line
            // at a time, so the start may see only its first lines: the
            // queries that follow answer with it again, until it stops
            // growing.
            if (status[1] != kValidationSummary)
                throw;
            // From here the lines come from the status vector, and ReadOutput is skipped below.
            summary = true;
            std::vector<std::string> lines = IBStatusLines(status);
            // Ends after two queries in a row without growth, or after 40 in all, about one second
            // of pauses. If the start gave 3 lines and the queries give 5, 5 and 5, the first
            // resets the count and the next two end the loop.
            for (int attempt = 0, stable = 0; attempt < 40 && stable < 2; ++attempt)
            {
                char item = isc_info_svc_line;
                char reply[512]{};
                // A query that succeeds, or fails with another status, no longer carries the
                // summary, so the lines gathered so far stand.
                if (!isc_service_query(status, &handle, &reserved, 0, nullptr, 1, &item,
                                       sizeof(reply), reply) ||
                    status[1] != kValidationSummary)
                    break;
                std::vector<std::string> again = IBStatusLines(status);
                if (again.size() > lines.size())
                {
                    lines = std::move(again);
                    stable = 0;
                }
                else
                    ++stable;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            for (const std::string& line : lines)
            {
                IBLog(4, dbtext::Utf8ToWide(line));
                onLine(line);
            }
        }
        if (!summary)
            ReadOutput(onLine);
    }
    catch (...)
    {
        // An earlier exception from the progress is kept in preference to a later one from
        // reading.
        if (!failure)
            failure = std::current_exception();
    }
    if (!alreadyOffline)
    {
        // Runs after a failed validation too, otherwise the database would stay offline. If the
        // fresh attachment fails as well, its exception leaves here in place of the stored one.
        try
        {
            Properties(database, isc_spb_options, isc_spb_prp_db_online);
        }
        catch (...)
        {
            // The service attachment may be unusable after a failure: try a
            // fresh one before giving up.
            VIBService fresh;
            fresh.Attach(host, user, password);
            fresh.Properties(database, isc_spb_options, isc_spb_prp_db_online);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Lines without the marker give an empty string and so add nothing to the report. "Number of
// record level errors : 3" keeps "record level " and ": 3" behind the translated beginning; a line
// lacking "errors" or a colon is passed on untranslated.
std::string ValidationReportLine(const std::string& line)
{
    static const std::string marker = "Number of ";
    size_t at = line.find(marker);
    if (at == std::string::npos)
        return std::string();
    size_t from = at + marker.size();
    size_t errors = line.find("errors", from);
    size_t colon = line.find(':', from);
    if (errors == std::string::npos || colon == std::string::npos)
        return line + "\n";
    return "Количество ошибок " + line.substr(from, errors - from) + line.substr(colon) + "\n";
}

// Does not throw on a failed connection or query; the caller gets the kNoConnection text instead.
std::wstring GetServerVersion(const std::string& host)
{
    try
    {
        const VIBSettings& settings = GetIBSettings();
        VIBService service;
        service.Attach(host == "localhost" ? "127.0.0.1" : host, settings.serviceUser,
                       settings.servicePassword);
        std::wstring version;
        service.Query(version, isc_info_svc_server_version);
        service.Detach();
        return version;
    }
    catch (...)
    {
        return kNoConnection;
    }
}

// Takes the three characters after "-V": "WI-V2.1.7" gives "2.1" and kind 2, "LI-V3.0.5" gives
// "3.0" and kind 3. Other numbers, or a text without "-V", give 1. The results match the SV_
// values of VIBDatabase.
int ServerVersionKindOf(const std::wstring& version)
{
    if (version == kNoConnection)
        return 0;
    size_t at = version.find(L"-V");
    std::wstring number = at == std::wstring::npos ? std::wstring() : version.substr(at + 2, 3);
    if (number.compare(0, 2, L"3.") == 0)
        return 3;
    if (number == L"2.1")
        return 2;
    return 1;
}

int GetServerVersionKind(const std::string& host)
{
    return ServerVersionKindOf(GetServerVersion(host));
}

std::wstring GetClientVersion()
{
    char buffer[256]{};
    isc_get_client_version(buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    return dbtext::DecodeText(buffer);
}

// Walks the attributes at the head of the file, each a type byte, a length byte and its data, up
// to type 2. The bytes 0, 5, 2, x, x, 2, 4, 10 skip attribute 5 with its two data bytes and give
// 3. A file that cannot be read, does not start with 0 or ends too early gives 0.
int GetBackupFileKind(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return 0;
    auto next = [&](int& value)
    {
        char c;
        if (!file.get(c))
            return false;
        value = static_cast<unsigned char>(c);
        return true;
    };
    int byte;
    if (!next(byte) || byte != 0)
        return 0;
    for (;;)
    {
        int type, length;
        if (!next(type) || type == 0 || !next(length))
            return 0;
        if (type == 2)
        {
            int format;
            if (length < 1 || !next(format))
                return 0;
            return format == 8 ? 2 : format == 10 ? 3 : 1;
        }
        // Reaching the end of the file inside ignore does not make the stream test false, so the
        // count is what reveals a cut attribute.
        if (!file.ignore(length) || file.gcount() != length)
            return 0;
    }
}
