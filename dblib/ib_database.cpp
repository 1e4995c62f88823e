/*
 * Runs SQL against a Firebird server through its C API: attaching and detaching, transactions,
 * single statements and script files. Attach picks the connection parameters by server kind.
 * Statements given a handler or values pass through RunQuery, and plain commands go straight to
 * execute_immediate in RunCommand; both need an active transaction and turn the wide text into
 * CP1251 first. Started transactions are kept in openTransactions until they end, so that
 * Disconnect can roll back what is left before detaching. API errors land in the shared status
 * array and must be read from it before the next API call overwrites it.
 */
#include "dblib/ib_database.h"

#include "baselib/exception.h"
#include "dblib/ib_error.h"
#include "dblib/ib_log.h"
#include "dblib/ib_query_statistics.h"
#include "dblib/ib_service.h"
#include "dblib/ib_text.h"

#include <boost/format.hpp>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// An XSQLDA area for n entries, freed with the object.
class Area
{
public:
    explicit Area(short n) { Resize(n); }
    ~Area() { std::free(area); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    // Throws away the old contents, so the caller must describe the statement again afterwards. A
    // count below 1 becomes 1.
    void Resize(short n)
    {
        std::free(area);
        size_t count = n < 1 ? 1 : static_cast<size_t>(n);
        // Zeroed memory leaves the data and indicator pointers of all entries null until somebody
        // binds buffers to them.
        area = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(count)));
        if (!area)
            throw std::bad_alloc();
        area->version = SQLDA_VERSION1;
        // sqln tells the API how many entries fit; the API answers in sqld how many it needs,
        // which may be more.
        area->sqln = static_cast<short>(count);
    }
    XSQLDA* get() { return area; }
    XSQLDA* operator->() { return area; }

private:
    XSQLDA* area = nullptr;
};

// Frees a statement handle on every path.
class Statement
{
public:
    Statement() = default;
    ~Statement()
    {
        // Zero means nothing was allocated or RunQuery has already taken the handle over. The
        // local status array keeps the connection's own status, with the error being reported,
        // from being overwritten during unwinding.
        if (handle)
        {
            ISC_STATUS_ARRAY st{};
            isc_dsql_free_statement(st, &handle, DSQL_drop);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    isc_stmt_handle handle = 0;
};

size_t Align8(size_t n)
{
    // Rounds up to a multiple of 8: 8 stays 8, 12 becomes 16.
    return (n + 7) & ~size_t(7);
}

std::wstring Widen(const std::string& utf8)
{
    return dbtext::Utf8ToWide(utf8);
}

void AddDpbItem(std::string& dpb, char code, const std::string& value)
{
    // The length of an item is stored in a single byte, between the code and the value, so 255
    // bytes is the most that can be described.
    if (value.size() > 255)
        V_THROW_SIMPLE(L"Не удалось соединиться с базой.", L"Слишком длинный параметр соединения.");
    dpb.push_back(code);
    dpb.push_back(static_cast<char>(value.size()));
    dpb += value;
}

// Input values bound to the statement's described parameters.
class InputValues
{
public:
    // The area must have at least as many entries as there are values; RunQuery compares the
    // counts first. The entries end up pointing into this object's buffers and indicators, so it
    // must outlive the execute call.
    InputValues(const VIBValues& values, XSQLDA* area, isc_db_handle* attachment,
                isc_tr_handle* transaction, ISC_STATUS* status)
        : attachment(attachment), transaction(transaction), status(status)
    {
        // Both vectors get their final size before the first Bind, because growing them later
        // would move the memory the area points to.
        buffers.resize(values.size());
        indicators.assign(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i)
            Bind(values[i], area->sqlvar[i], buffers[i], indicators[i]);
    }

private:
    // A text for a BLOB parameter goes into a new BLOB; its id is sent.
    void BindBlob(const std::string& bytes, XSQLVAR& var, std::string& buffer)
    {
        // The BLOB is created in the query's own transaction, before the statement is executed. An
        // empty text makes a BLOB without segments.
        ISC_QUAD id{};
        isc_blob_handle blob = 0;
        if (isc_create_blob2(status, attachment, transaction, &blob, &id, 0, nullptr))
            V_THROW_SIMPLE(L"Не удалось выполнить запрос.", Widen(IBErrorText(status)));
        for (size_t at = 0; at < bytes.size();)
        {
            // A segment length is an unsigned short, so long texts go in pieces: 70000 bytes are
            // written as 32768, 32768 and 4464.
            unsigned short n =
                static_cast<unsigned short>(std::min<size_t>(bytes.size() - at, 32768));
            if (isc_put_segment(status, &blob, n, bytes.data() + at))
            {
                // Cancelling uses its own status array, so that the message thrown next still
                // describes the failed write.
                ISC_STATUS_ARRAY st{};
                isc_cancel_blob(st, &blob);
                V_THROW_SIMPLE(L"Не удалось выполнить запрос.", Widen(IBErrorText(status)));
            }
            at += n;
        }
        if (isc_close_blob(status, &blob))
            V_THROW_SIMPLE(L"Не удалось выполнить запрос.", Widen(IBErrorText(status)));
        buffer.assign(reinterpret_cast<const char*>(&id), sizeof(id));
        var.sqltype = SQL_BLOB | 1;
        var.sqllen = sizeof(id);
    }

    void Bind(const VIBValue& value, XSQLVAR& var, std::string& buffer, short& indicator)
    {
        var.sqlind = &indicator;
        if (std::holds_alternative<std::monostate>(value))
        {
            // A null keeps the described type and only gains the nullable bit. The buffer is still
            // given a real size: a 4-byte parameter gets max(4, 8) + 2 = 10 zero bytes.
            buffer.assign(std::max<size_t>(static_cast<size_t>(var.sqllen), 8) + 2, '\0');
            var.sqltype |= 1;
            indicator = -1;
        }
        else if (auto* i = std::get_if<int64_t>(&value))
        {
            buffer.assign(reinterpret_cast<const char*>(i), sizeof(*i));
            // The described type is replaced by the type of the value, and the server converts it
            // to the parameter's type.
            var.sqltype = SQL_INT64 | 1;
            // A leftover scale would shift the number: with the -2 of a NUMERIC(9,2) parameter, an
            // integer 5 would be taken as 0.05.
            var.sqlscale = 0;
            var.sqllen = sizeof(int64_t);
        }
        else if (auto* d = std::get_if<double>(&value))
        {
            buffer.assign(reinterpret_cast<const char*>(d), sizeof(*d));
            var.sqltype = SQL_DOUBLE | 1;
            var.sqlscale = 0;
            var.sqllen = sizeof(double);
        }
        else if (auto* s = std::get_if<std::wstring>(&value))
        {
            buffer = dbtext::WideToCp1251(*s);
            // The described type has to be looked at here, before the text branch below overwrites
            // it.
            if ((var.sqltype & ~1) == SQL_BLOB)
            {
                // The text is moved out first because the same buffer then receives the BLOB id.
                std::string bytes = std::move(buffer);
                BindBlob(bytes, var, buffer);
                var.sqldata = buffer.data();
                return;
            }
            // sqllen is a signed short, so 32767 bytes of CP1251 is the longest text that can be
            // sent this way. BLOB parameters have left already and are not limited by it.
            if (buffer.size() > 0x7FFF)
                V_THROW_SIMPLE(L"Значение параметра слишком длинное.",
                               std::to_wstring(buffer.size()));
            var.sqltype = SQL_TEXT | 1;
            var.sqlsubtype = 52; // WIN1251
            var.sqlscale = 0;
            var.sqllen = static_cast<short>(buffer.size());
            if (buffer.empty())
                buffer.reserve(1);
        }
        else
        {
            std::tm tm = std::get<std::tm>(value);
            ISC_TIMESTAMP ts{};
            isc_encode_timestamp(&tm, &ts);
            buffer.assign(reinterpret_cast<const char*>(&ts), sizeof(ts));
            var.sqltype = SQL_TIMESTAMP | 1;
            var.sqlscale = 0;
            var.sqllen = sizeof(ts);
        }
        // Taken only after the buffer has its final contents, since assigning to a string may move
        // its characters.
        var.sqldata = buffer.data();
    }

    isc_db_handle* attachment;
    isc_tr_handle* transaction;
    ISC_STATUS* status;
    std::vector<std::string> buffers;
    std::vector<short> indicators;
};
} // namespace

VIBDatabase::VIBDatabase() = default;

VIBDatabase::~VIBDatabase()
{
    // Disconnect throws when a rollback or the detach fails, and an exception leaving a destructor
    // would end the program.
    try
    {
        Disconnect();
    }
    catch (...)
    {
    }
}

void VIBDatabase::Connect(const char* srv, const char* dbPath, const char* usr, const char* pwd,
                          bool silent)
{
    // The negative kind makes Attach find out the server kind by itself and insist on a server
    // name.
    Attach(srv, dbPath, usr, pwd, -1, silent);
}

// Checks and stores the settings, closes an existing connection, then attaches in the way the
// server kind calls for. A kind of 0 or more is taken as given, without asking the server.
void VIBDatabase::Attach(const char* srv, const char* dbPath, const char* usr, const char* pwd,
                         int kind, bool silent)
{
    if (!srv || !dbPath || !usr || !pwd)
        ThrowNullPointer(__FILE__, __LINE__);
    // The limits for name and password count wide characters, not UTF-8 bytes, so a Cyrillic
    // letter of two bytes counts once.
    std::wstring wideUser = Widen(usr);
    if (wideUser.size() > 128)
        V_THROW_SIMPLE(L"Длина имени пользователя превышает 128 символов.", wideUser);
    size_t passwordLength = Widen(pwd).size();
    if (passwordLength > 32)
        V_THROW_SIMPLE(L"Длина пароля превышает 32 символов.",
                       (boost::wformat(L"Длина пароля: %1%") % passwordLength).str());
    server = srv;
    path = dbPath;
    user = usr;
    password = pwd;
    // Connect needs a server; the attach step alone may go to the embedded
    // engine with a path only.
    if ((kind < 0 && server.empty()) || path.empty() || user.empty() || password.empty())
    {
        if (!silent)
            IBLog(1, std::wstring(L"Отсутствует конфигурационный файл с описаниями баз данных"));
        // Missing settings end the call without an exception and before an existing connection is
        // closed.
        return;
    }
    if (IsConnected())
        Disconnect();

    if (kind < 0)
        kind = ::GetServerVersionKind(server);
    serverKind = kind;
    switch (kind)
    {
    case SV_NONE:
        V_THROW_SIMPLE(L"Сервер Firebird не найден.", L"\nПодключение к БД невозможно.");
    case SV_21:
    case SV_3:
        AttachWith(kind, silent);
        break;
    case SV_UNKNOWN:
    {
        std::wstring version = GetServerVersion(server);
        IBLog(4, L"Connect - SV_UNKNOWN: " + version);
        AttachWith(SV_21, silent);
        // The number is the three characters after "-V": a version text containing "-V3.0.4" gives
        // "3.0". Without "-V" the message carries no number.
        size_t at = version.find(L"-V");
        std::wstring number = at == std::wstring::npos ? std::wstring() : version.substr(at + 2, 3);
        V_THROW_SIMPLE(L"Firebird " + number + L" не поддерживается. Требуется версия 2.1", L"");
    }
    default:
        V_THROW_SIMPLE(L"Неизвестная ошибка.", L"\nПодключение к БД невозможно.");
    }
}

// Builds the parameter block from the stored settings, attaches, and unless silent logs what it is
// connected to. The version byte must come first in the block; the items follow as code, length
// and value.
void VIBDatabase::AttachWith(int kind, bool silent)
{
    std::string dpb;
    dpb.push_back(isc_dpb_version1);
    AddDpbItem(dpb, isc_dpb_user_name, user);
    AddDpbItem(dpb, isc_dpb_password, password);
    // For SV_21 the connection character set is NONE and no role is sent; the other kind sends the
    // stored role and character set.
    if (kind == SV_21)
        AddDpbItem(dpb, isc_dpb_lc_ctype, "NONE");
    else
    {
        AddDpbItem(dpb, isc_dpb_sql_role_name, role);
        AddDpbItem(dpb, isc_dpb_lc_ctype, charset);
    }
    std::string connect = GetConnectString();
    if (isc_attach_database(status, static_cast<short>(connect.size()), connect.c_str(),
                            &attachment, static_cast<short>(dpb.size()), dpb.data()))
    {
        attachment = 0;
        V_THROW_SIMPLE(L"Не удалось соединиться с базой.", GetErrorMessage());
    }
    if (!silent)
    {
        // GetCharset and GetDatabaseVersion each run a query in a transaction of their own, so
        // they can only come after the attach. A silent attach skips these queries.
        std::wstring charsetName = GetCharset();
        std::wstring version = GetServerVersion(server);
        uint32_t schema = GetDatabaseVersion(*this);
        IBLog(3, (boost::wformat(L"Соединение с БД: %1%(%2%) Версия сервера: %3% Версия БД: %4%") %
                  Widen(connect) % charsetName % version % schema)
                     .str());
    }
}

// Does nothing without a connection. Transactions are rolled back first because the server refuses
// to detach while any are active.
void VIBDatabase::Disconnect()
{
    if (!IsConnected())
        return;
    for (isc_tr_handle handle : openTransactions)
    {
        IBLog(4, L"Откат транзакции: " + std::to_wstring(handle));
        // The API clears the handle it is given, and elements of the set cannot be changed, hence
        // the copy.
        isc_tr_handle copy = handle;
        if (isc_rollback_transaction(status, &copy))
            V_THROW_SIMPLE(L"Не удалось отключиться от базы.", GetErrorMessage());
    }
    openTransactions.clear();
    if (isc_detach_database(status, &attachment))
        V_THROW_SIMPLE(L"Не удалось отключиться от базы.", GetErrorMessage());
    attachment = 0;
    serverKind = SV_NONE;
    VIBQueryStatistics::Instance().Report();
    IBLog(4, L"Максимальное число открытых транзакций: " + std::to_wstring(maxOpenTransactions));
}

std::string VIBDatabase::GetConnectString() const
{
    // Without a server the path alone is used, which addresses the embedded engine. Otherwise
    // server "db1" and path "/data/a.fdb" give "db1:/data/a.fdb".
    if (server.empty())
        return path;
    return GetServerAddress() + ":" + path;
}

std::string VIBDatabase::GetServerAddress() const
{
    // The comparison is exact, so "LOCALHOST" is passed on unchanged.
    return server == "localhost" ? loopback : server;
}

// Returns a readable text instead of throwing when there is no connection, and an empty string
// unless exactly one row comes back.
std::wstring VIBDatabase::GetCharset()
{
    if (!IsConnected())
        return L"нет соединения с базой";
    VIBTransaction t;
    StartTransaction(t);
    VIBDataHandlerParameter h;
    ExecuteQuery(t, "SELECT r.RDB$CHARACTER_SET_NAME FROM RDB$DATABASE r;", h);
    std::wstring result;
    if (h.GetRowCount() == 1)
        result = GetFieldWString(h.GetField(0, 0), std::locale::classic());
    CommitTransaction(t);
    return result;
}

std::string VIBDatabase::GetErrorText() const
{
    return IBErrorText(status);
}

std::wstring VIBDatabase::GetErrorMessage() const
{
    return Widen(GetErrorText());
}

// Overwrites t, so a transaction it held before is no longer reachable through it. The empty
// parameter block asks for the server's default transaction.
VIBTransaction& VIBDatabase::StartTransaction(VIBTransaction& t)
{
    if (!IsConnected())
        V_THROW_SIMPLE(L"Нет соединения с базой данных.", L"");
    t = VIBTransaction{};
    if (isc_start_transaction(status, &t.handle, 1, &attachment, 0, nullptr))
        V_THROW_SIMPLE(L"Не удалось начать транзакцию.", GetErrorMessage());
    // Registered before the id is asked for: should that request throw, Disconnect still knows the
    // transaction.
    openTransactions.insert(t.handle);
    IBLog(4, "Старт транзакции: " + GetTransactionId(t) +
                 ". Текущих транзакций: " + std::to_string(openTransactions.size()));
    // Keeps the highest number of transactions open at once. Starting two, ending one and starting
    // another gives counts 1, 2, 2 and a peak of 2. Disconnect logs it.
    if (!maxRecorded)
    {
        maxOpenTransactions = openTransactions.size();
        maxRecorded = true;
    }
    else
        maxOpenTransactions = std::max<uint64_t>(maxOpenTransactions, openTransactions.size());
    return t;
}

void VIBDatabase::CommitTransaction(VIBTransaction& t)
{
    if (!IsConnected())
        ThrowFault("Нет соединения с базой данных.", __FILE__, __LINE__);
    if (t.handle == 0)
        ThrowFault("Неверный дескриптор транзакции.", __FILE__, __LINE__);
    // The id has to be fetched while the transaction is alive. A successful commit clears
    // t.handle, so the copy is what finds the entry in the open set.
    std::string number = GetTransactionId(t);
    isc_tr_handle handle = t.handle;
    // The handle leaves the open set only when the commit succeeded, so that a
    // refused commit is still rolled back at disconnect.
    if (isc_commit_transaction(status, &t.handle))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);
    openTransactions.erase(handle);
    IBLog(4, "Подтверждение транзакции: " + number +
                 ". Текущих транзакций: " + std::to_string(openTransactions.size()));
    t = VIBTransaction{};
}

// On success t is reset, its changed flag included. As with a commit, the id for the log is read
// before the transaction ends.
void VIBDatabase::RollbackTransaction(VIBTransaction& t)
{
    if (!IsConnected())
        V_THROW_SIMPLE(L"Нет соединения с базой данных.", L"");
    if (t.handle == 0)
        V_THROW_SIMPLE(L"Неверный дескриптор транзакции.", L"");
    std::string number = GetTransactionId(t);
    // Unlike in CommitTransaction, the handle leaves the open set before the call, so Disconnect
    // will not try a failed rollback again.
    openTransactions.erase(t.handle);
    if (isc_rollback_transaction(status, &t.handle))
        V_THROW_SIMPLE(L"Не удалось откатить транзакцию.", GetErrorMessage());
    IBLog(4, "Откат транзакции: " + number +
                 ". Текущих транзакций: " + std::to_string(openTransactions.size()));
    t = VIBTransaction{};
}

// A failed commit is logged and followed by a rollback, and the method then returns normally. An
// exception from that rollback does reach the caller.
void VIBDatabase::CommitTransactionSafe(VIBTransaction& t)
{
    try
    {
        CommitTransaction(t);
        return;
    }
    catch (const VException& e)
    {
        IBLog(1, e.GetMessage());
    }
    catch (const std::exception& e)
    {
        IBLog(1, std::string(e.what()));
    }
    RollbackTransaction(t);
}

// Asks the server for the transaction's number, which is for the logs and differs from the handle.
std::string VIBDatabase::GetTransactionId(const VIBTransaction& t)
{
    if (!IsConnected())
        V_THROW_SIMPLE(L"Нет соединения с базой данных.", L"");
    if (t.handle == 0)
        V_THROW_SIMPLE(L"Неверный дескриптор транзакции.", L"");
    char item = isc_info_tra_id;
    char buffer[32]{};
    isc_tr_handle handle = t.handle;
    if (isc_transaction_info(status, &handle, 1, &item, sizeof(buffer), buffer))
        V_THROW_SIMPLE(L"Не удалось получить информацию о транзакции.", GetErrorMessage());
    if (buffer[0] != isc_info_tra_id)
        V_THROW_SIMPLE(L"Не удалось получить информацию о транзакции.", L"");
    // The reply is the item code, a two-byte length with the low byte first, then the value in the
    // same order. Length 4 and bytes 2A 01 00 00 give 42 + 256 = 298.
    short length = static_cast<short>(isc_vax_integer(buffer + 1, 2));
    // At most 8 bytes fit the 64-bit result, and the value must end within the buffer, so the
    // length is checked before it is used.
    if (length < 0 || length > 8 || 3 + length > static_cast<int>(sizeof(buffer)))
        V_THROW_SIMPLE(L"Не удалось получить информацию о транзакции.", L"");
    return std::to_string(static_cast<uint64_t>(
        isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(buffer + 3), length)));
}

void VIBDatabase::ExecuteQuery(VIBTransaction& t, const char* statement, VIBDataHandler& handler)
{
    if (!statement)
        ThrowNullPointer(__FILE__, __LINE__);
    // The narrow overloads take UTF-8, which RunQuery turns into CP1251 by way of wide text.
    RunQuery(t, Widen(statement), nullptr, &handler);
}

void VIBDatabase::ExecuteQuery(VIBTransaction& t, const std::wstring& statement,
                               VIBDataHandler& handler)
{
    RunQuery(t, statement, nullptr, &handler);
}

void VIBDatabase::ExecuteQuery(VIBTransaction& t, const std::wstring& statement,
                               const VIBValues& values, VIBDataHandler& handler)
{
    RunQuery(t, statement, &values, &handler);
}

void VIBDatabase::ExecuteCommand(VIBTransaction& t, const char* statement)
{
    if (!statement)
        ThrowNullPointer(__FILE__, __LINE__);
    RunCommand(t, Widen(statement));
}

void VIBDatabase::ExecuteCommand(VIBTransaction& t, const std::wstring& statement)
{
    RunCommand(t, statement);
}

void VIBDatabase::ExecuteCommand(VIBTransaction& t, const std::wstring& statement,
                                 const VIBValues& values)
{
    // Values need a prepared statement, so this overload uses RunQuery; without a handler no rows
    // are fetched.
    RunQuery(t, statement, &values, nullptr);
}

// The size limit applies to the CP1251 bytes that are sent. The statement text goes into the
// exception only after its passwords are masked.
void VIBDatabase::CheckStatement(const std::string& bytes, const VIBTransaction& t,
                                 const std::wstring& text)
{
    if (bytes.size() > MaxStatementBytes)
        ThrowStatementTooLong(__FILE__, __LINE__);
    if (t.handle == 0)
        V_THROW_SIMPLE(L"Нет активной транзакции.", IBMaskPasswords(text));
}

void VIBDatabase::RunCommand(VIBTransaction& t, const std::wstring& text)
{
    VIBQueryTimer timer(text, t.handle);
    std::string bytes = dbtext::WideToCp1251(text);
    CheckStatement(bytes, t, text);
    // The length 0 tells the API that the statement ends at its null character.
    if (isc_dsql_execute_immediate(status, &attachment, &t.handle, 0, bytes.c_str(), SQL_DIALECT_V6,
                                   nullptr))
        V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
    t.changed = true;
}

// Prepares the statement, binds the values, executes it and passes rows to the handler. Null
// values skip the parameter check, and a null handler leaves the rows unfetched. The statement
// handle is dropped on every way out.
void VIBDatabase::RunQuery(VIBTransaction& t, const std::wstring& text, const VIBValues* values,
                           VIBDataHandler* handler)
{
    VIBQueryTimer timer(text, t.handle);
    std::string bytes = dbtext::WideToCp1251(text);
    CheckStatement(bytes, t, text);

    Area out(1);
    Statement stmt;
    if (isc_dsql_allocate_statement(status, &attachment, &stmt.handle))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);
    if (isc_dsql_prepare(status, &t.handle, &stmt.handle, 0, bytes.c_str(), SQL_DIALECT_V6,
                         out.get()))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);
    char item = isc_info_sql_stmt_type;
    char info[8]{};
    if (isc_dsql_sql_info(status, &stmt.handle, 1, &item, sizeof(info), info))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);

    // Parameters: the number of values must match before anything runs.
    Area in(1);
    // Kept at function level because the input area points into it until the statement has been
    // executed.
    std::unique_ptr<InputValues> input;
    XSQLDA* inArea = nullptr;
    if (values)
    {
        if (isc_dsql_describe_bind(status, &stmt.handle, SQLDA_VERSION1, in.get()))
            V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
        // The area starts with room for one entry. With three parameters the first call reports
        // sqld 3 against sqln 1, so the area is enlarged and described again. The output columns
        // below are handled the same way.
        if (in->sqld > in->sqln)
        {
            in.Resize(in->sqld);
            if (isc_dsql_describe_bind(status, &stmt.handle, SQLDA_VERSION1, in.get()))
                V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
        }
        size_t expected = static_cast<size_t>(in->sqld);
        if (expected != values->size())
            V_THROW_SIMPLE(
                L"Число значений не совпадает с числом параметров запроса.",
                (boost::wformat(L"Параметров: %1%, значений: %2%") % expected % values->size())
                    .str());
        if (expected > 0)
        {
            input =
                std::make_unique<InputValues>(*values, in.get(), &attachment, &t.handle, status);
            inArea = in.get();
        }
    }

    long type = 0;
    // The reply is laid out like the one in GetTransactionId: code, two-byte length, value.
    bool typeKnown = info[0] == isc_info_sql_stmt_type;
    if (typeKnown)
        type = isc_vax_integer(info + 3, static_cast<short>(isc_vax_integer(info + 1, 2)));
    // An unknown kind is treated as a query, and the describe call then shows whether there are
    // columns. Other statements, EXECUTE PROCEDURE among them, take the second branch, where the
    // handler is not called.
    bool isQuery =
        !typeKnown || type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;

    if (isQuery)
    {
        if (isc_dsql_describe(status, &stmt.handle, SQLDA_VERSION1, out.get()))
            V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
        if (out->sqld > out->sqln)
        {
            out.Resize(out->sqld);
            if (isc_dsql_describe(status, &stmt.handle, SQLDA_VERSION1, out.get()))
                V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
        }
        if (isc_dsql_execute(status, &t.handle, &stmt.handle, SQLDA_VERSION1, inArea))
            V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());

        // Output buffers: varying texts become blank-padded fixed texts.
        size_t columns = static_cast<size_t>(out->sqld);
        // Lays all columns out in one block, each value followed by its indicator. A 10-byte text
        // takes 12 bytes, rounded to 16, plus 8, so its indicator is at 16 and the next column at
        // 24. An integer of 4 bytes there takes 8 + 8, for a total of 40.
        std::vector<size_t> offsets(columns);
        size_t total = 0;
        for (size_t i = 0; i < columns; ++i)
        {
            XSQLVAR& v = out->sqlvar[i];
            if ((v.sqltype & ~1) == SQL_VARYING)
                v.sqltype = SQL_TEXT;
            size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_TEXT ? 2 : 0);
            offsets[i] = total;
            total += Align8(size) + 8; // room for the indicator
        }
        // Elements of 8 bytes keep the values aligned; the extra one keeps the block from being
        // empty when there are no columns.
        std::vector<int64_t> storage((total + 7) / 8 + 1, 0);
        char* base = reinterpret_cast<char*>(storage.data());
        // Pointers are set in a second pass, once the block has its full size and will not move.
        // Columns without the nullable bit get no indicator.
        for (size_t i = 0; i < columns; ++i)
        {
            XSQLVAR& v = out->sqlvar[i];
            size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_TEXT ? 2 : 0);
            v.sqldata = base + offsets[i];
            v.sqlind = (v.sqltype & 1) ? reinterpret_cast<short*>(base + offsets[i] + Align8(size))
                                       : nullptr;
        }

        if (columns > 0 && handler)
        {
            // The handler relies on this order: context, description, rows. Every fetch writes
            // into the same buffers, so a handler must copy what it wants to keep.
            handler->SetContext(this, &t);
            handler->OnDescribe(out.get());
            ISC_STATUS rc;
            while ((rc = isc_dsql_fetch(status, &stmt.handle, SQLDA_VERSION1, out.get())) == 0)
                handler->OnFetch(out.get(), &attachment, t);
            // Fetch returns 0 for a row and 100 after the last one; other codes are errors.
            if (rc != 100)
                V_THROW_SIMPLE(L"Не удалось получить результаты запроса.", GetErrorMessage());
        }
    }
    else
    {
        if (isc_dsql_execute(status, &t.handle, &stmt.handle, SQLDA_VERSION1, inArea))
            V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
        t.changed = true;
    }

    // Taking the handle out of stmt prevents a second release in its destructor and lets a failure
    // to free it be reported here.
    isc_stmt_handle handle = stmt.handle;
    stmt.handle = 0;
    if (isc_dsql_free_statement(status, &handle, DSQL_drop))
        V_THROW_SIMPLE(L"Не удалось выполнить запрос.", GetErrorMessage());
}

void VIBDatabase::ExecuteScript(VIBTransaction& t, const char* scriptPath, bool stopOnError)
{
    if (!scriptPath)
        ThrowNullPointer(__FILE__, __LINE__);
    // Binary mode keeps the bytes and line ends as they are in the file.
    std::ifstream file(scriptPath, std::ios::binary);
    if (!file)
        ThrowFault((boost::format("Не удалось открыть файл (%1%)") % scriptPath).str(), __FILE__,
                   __LINE__);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!dbtext::IsUtf8(bytes))
        ThrowFault((boost::format("Требуется файл SQL в UTF-8 (%1%)") % scriptPath).str(), __FILE__,
                   __LINE__);
    // A byte order mark left in place would become part of the first statement.
    dbtext::StripUtf8Bom(bytes);
    ExecuteScriptText(t, dbtext::DecodeText(bytes), stopOnError);
}

namespace
{
bool IsLineEnd(wchar_t c)
{
    return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029;
}

bool IsBlank(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

// Removes comments: "--" to the end of its line (with the line end) and
// "/*" to the last "*/" of the same line. Block comments spanning lines
// stay.
std::wstring RemoveComments(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (text.compare(i, 2, L"--") == 0)
        {
            size_t j = i + 2;
            while (j < text.size() && !IsLineEnd(text[j]))
                ++j;
            if (j == text.size())
                break; // to the end of the text
            if (text[j] == L'\n' || text[j] == L'\r')
            {
                // Of a CR LF pair only the CR goes with the comment; the LF stays in the text.
                i = j + 1;
                continue;
            }
        }
        else if (text.compare(i, 2, L"/*") == 0)
        {
            size_t lineEnd = i + 2;
            while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
                ++lineEnd;
            size_t close = std::wstring::npos;
            for (size_t k = i + 2; k + 1 < lineEnd; ++k)
                if (text[k] == L'*' && text[k + 1] == L'/')
                    close = k;
            if (close != std::wstring::npos)
            {
                i = close + 2;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Only the text is lowercased, so word must be given in lower case. A text that ends too early
// does not match.
bool MatchWordAt(const std::wstring& text, size_t at, const wchar_t* word)
{
    for (size_t k = 0; word[k]; ++k)
        if (at + k >= text.size() ||
            std::towlower(static_cast<wint_t>(text[at + k])) != static_cast<wint_t>(word[k]))
            return false;
    return true;
}

// When the statement holds "SET TERM" (words separated and followed by
// white space), the text after it, trimmed, in next.
bool FindSetTerm(const std::wstring& statement, std::wstring& next)
{
    // Searches the whole statement, since one cut from a script usually begins with the line end
    // left after the previous terminator. "\nSET TERM ^ " gives "^"; with nothing but blanks after
    // TERM the result is true and next is empty.
    for (size_t i = 0; i < statement.size(); ++i)
    {
        if (!MatchWordAt(statement, i, L"set"))
            continue;
        size_t j = i + 3;
        if (j >= statement.size() || !IsBlank(statement[j]))
            continue;
        while (j < statement.size() && IsBlank(statement[j]))
            ++j;
        if (!MatchWordAt(statement, j, L"term"))
            continue;
        j += 4;
        if (j >= statement.size() || !IsBlank(statement[j]))
            continue;
        size_t a = j;
        while (a < statement.size() && IsBlank(statement[a]))
            ++a;
        size_t b = statement.size();
        while (b > a && IsBlank(statement[b - 1]))
            --b;
        next = statement.substr(a, b - a);
        return true;
    }
    return false;
}
} // namespace

// Splits the script at the current terminator and runs the pieces in the caller's transaction,
// which the caller has to commit. With "SET TERM ^ ; A; B; ^ SET TERM ; ^" the terminator becomes
// "^", "A; B;" runs as one statement, and the last piece restores ";".
void VIBDatabase::ExecuteScriptText(VIBTransaction& t, const std::wstring& script, bool stopOnError)
{
    std::wstring text = RemoveComments(script);
    std::wstring terminator = L";";
    size_t pos = 0;
    for (;;)
    {
        size_t end = text.find(terminator, pos);
        // Text after the last terminator is not executed.
        if (end == std::wstring::npos)
            break;
        std::wstring statement = text.substr(pos, end - pos);
        // Moves on by the length of the terminator just found, before SET TERM can replace it by
        // one of another length.
        pos = end + terminator.size();
        std::wstring next;
        if (FindSetTerm(statement, next))
        {
            // An empty terminator would never move on; the old one stays.
            if (!next.empty())
                terminator = next;
            continue;
        }
        try
        {
            ExecuteCommand(t, statement);
        }
        catch (const VSimpleException& e)
        {
            // Only VSimpleException can be logged and passed over; other exceptions end the script
            // whatever stopOnError says.
            if (stopOnError)
                throw;
            IBLog(1, e.GetText());
        }
    }
}

// Reads the schema version in a transaction of its own. UINT32_MAX stands for no connection, and 0
// is returned unless exactly one row arrives.
uint32_t GetDatabaseVersion(VIBDatabase& db)
{
    if (!db.IsConnected())
        return UINT32_MAX;
    VIBTransaction t;
    db.StartTransaction(t);
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, "select max(version) from srv_version;", h);
    uint32_t version = 0;
    if (h.GetRowCount() == 1)
        version = static_cast<uint32_t>(GetFieldInt(h.GetField(0, 0)));
    db.CommitTransaction(t);
    return version;
}
