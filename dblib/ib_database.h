// The connection to a Firebird database, its transactions and statements.
//
// One VIBDatabase is shared (std::shared_ptr) by every reader of a database
// and used by one thread at a time. It checks which server answers before it
// attaches, owns the status vector that every client call on it fills, keeps
// the handles of its open transactions and rolls them back when it
// disconnects.
//
// Statements are sent in CP1251, the connection's character set; narrow
// statements given to us are UTF-8. Constant statements go as text; values
// from outside go through the parameterised forms (VIBValue), never pasted
// into the text.
#pragma once

#include "dblib/ib_data_handler.h"

#include <ibase.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct VIBTransaction
{
    isc_tr_handle handle = 0;
    // A statement other than a query ran in it.
    bool changed = false;
};

// A statement parameter: NULL, an integer, a real, a text or a date-time.
using VIBValue = std::variant<std::monostate, int64_t, double, std::wstring, std::tm>;
using VIBValues = std::vector<VIBValue>;

class VIBBlob;

class VIBDatabase
{
public:
    // Server version kinds (GetServerVersionKind).
    enum
    {
        SV_NONE = 0,
        SV_UNKNOWN = 1,
        SV_21 = 2,
        SV_3 = 3
    };
    static constexpr size_t MaxStatementBytes = 0x10000;

    VIBDatabase();
    ~VIBDatabase();
    VIBDatabase(const VIBDatabase&) = delete;
    VIBDatabase& operator=(const VIBDatabase&) = delete;

    // Probes the server, then attaches in the form that suits it.
    void Connect(const char* server, const char* path, const char* user, const char* password,
                 bool silent = false);
    // The attach step of Connect for a known server kind (SV_21 or SV_3),
    // without the probe; a path without a server uses the embedded engine.
    void Attach(const char* server, const char* path, const char* user, const char* password,
                int kind, bool silent = false);
    void Disconnect();
    bool IsConnected() const { return attachment != 0; }

    std::string GetConnectString() const;
    // The database file as given to Connect or Attach.
    const std::string& GetPath() const { return path; }
    // The server name; exactly "localhost" gives the loopback address instead.
    std::string GetServerAddress() const;
    std::wstring GetCharset();
    int GetServerVersionKind() const { return serverKind; }

    std::string GetErrorText() const;
    std::wstring GetErrorMessage() const;
    ISC_STATUS* GetStatus() { return status; }
    isc_db_handle* GetHandle() { return &attachment; }

    VIBTransaction& StartTransaction(VIBTransaction& transaction);
    void CommitTransaction(VIBTransaction& transaction);
    void RollbackTransaction(VIBTransaction& transaction);
    void CommitTransactionSafe(VIBTransaction& transaction);
    std::string GetTransactionId(const VIBTransaction& transaction);
    size_t GetOpenTransactionCount() const { return openTransactions.size(); }
    uint64_t GetMaxOpenTransactions() const { return maxOpenTransactions; }

    void ExecuteQuery(VIBTransaction& transaction, const char* statement, VIBDataHandler& handler);
    void ExecuteQuery(VIBTransaction& transaction, const std::wstring& statement,
                      VIBDataHandler& handler);
    void ExecuteQuery(VIBTransaction& transaction, const std::wstring& statement,
                      const VIBValues& values, VIBDataHandler& handler);
    void ExecuteCommand(VIBTransaction& transaction, const char* statement);
    void ExecuteCommand(VIBTransaction& transaction, const std::wstring& statement);
    void ExecuteCommand(VIBTransaction& transaction, const std::wstring& statement,
                        const VIBValues& values);
    void ExecuteScript(VIBTransaction& transaction, const char* path, bool stopOnError);
    void ExecuteScriptText(VIBTransaction& transaction, const std::wstring& text, bool stopOnError);

    void ReadBlob(VIBTransaction& transaction, const ISC_QUAD& id, VIBBlob& blob);

private:
    void AttachWith(int kind, bool silent);
    // Checks shared by the statement forms; returns the CP1251 bytes.
    void CheckStatement(const std::string& bytes, const VIBTransaction& transaction,
                        const std::wstring& text);
    void RunQuery(VIBTransaction& transaction, const std::wstring& text, const VIBValues* values,
                  VIBDataHandler* handler);
    void RunCommand(VIBTransaction& transaction, const std::wstring& text);

    std::string server;
    std::string loopback = "127.0.0.1";
    std::string path;
    std::string user;
    std::string password;
    std::string role = "RDB$ADMIN";
    std::string charset = "WIN1251";
    isc_db_handle attachment = 0;
    ISC_STATUS_ARRAY status{};
    std::set<isc_tr_handle> openTransactions;
    bool maxRecorded = false;
    uint64_t maxOpenTransactions = 0;
    int serverKind = SV_NONE;
};

using VIBDatabasePtr = std::shared_ptr<VIBDatabase>;

// Schema version (max(version) of srv_version); UINT32_MAX when not attached.
uint32_t GetDatabaseVersion(VIBDatabase& database);
