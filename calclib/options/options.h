// VOptions: one option group, its option text and its option file.
//
// Option text (option files and the options block of a measurement file):
// two lines per option, in registration order,
//   "// " group title " : " description [" [" allowed;values "]"]
//   name "=" value
// UTF-8 without byte-order mark; CR LF in files, LF in blocks; nothing is
// escaped and values keep their blanks. The reader pairs a comment line with
// the value line after it; empty lines are skipped wherever they stand, so
// the pairing goes on after them. Names and values are decoded as UTF-8 when
// valid, else as code page 1251 (a byte that page leaves undefined reads as
// "?"). Unknown names and names with blanks around "=" change nothing; a
// repeated name keeps its last value.
//
// Sharing. The ride threads look options up per frame while the interface
// thread reloads or edits the group. The registry (options, name index,
// group titles) is an immutable state behind a shared pointer: every change
// builds a whole new state and publishes it at once, so a reader sees the
// old or the new state, never a mix. GetOption hands out a shared pointer
// into the state it found, which keeps that state alive while the reader
// uses it:  GetOption(L"USE_WIDTH")->IsYes().
// The changes themselves (assignment, Open, Load, SetDefaults, SetValue,
// SetValueIndex) are serialised by the group's change lock.
//
// Lookups are cheap while another thread reloads: every published state
// carries a stamp unique in the process, and each reading thread keeps the
// states it last saw in a small cache of its own, each behind a reference
// count that only that thread touches. A lookup reads the group's stamp
// and, when its cache holds that stamp, uses the cached state without
// taking a lock or touching a count that another thread writes; only the
// first lookup after a change takes the pointer under the lock. The pointer
// handed out keeps its state alive through the thread's count, so it stays
// valid after the cache moves on, and may be passed to another thread.
//
// Files are replaced whole: written to a temporary file beside the target,
// checked after closing, then renamed over it; a failure throws and leaves
// the old file as it was.
#pragma once

#include "calclib/options/option.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class VBaseDataFile;

// Block type of the options text stored in a measurement file.
constexpr int32_t BLOCK_TYPE_OPTIONS = 221;

// What a group holds; never changed once published.
struct VOptionsState
{
    std::vector<VOption> options;
    std::unordered_map<uint64_t, uint64_t> index;
    std::vector<std::wstring> titles;
};

using VOptionPtr = std::shared_ptr<const VOption>;

class VOptions
{
public:
    VOptions();
    // Copies the file name, the registry and the status; not the
    // initialised flag.
    VOptions(const VOptions& other);
    VOptions& operator=(const VOptions& other);
    // Saves to the group's file when it has one; a failure is logged at
    // level 1 and never leaves the destructor.
    ~VOptions();

    // Registration, used by the groups' constructors.
    void AddGroupTitle(const std::wstring& title);
    void AddOption(const VOption& option);
    // Titles and options of a whole table in one change.
    void AddOptions(const std::vector<std::wstring>& titles, const std::vector<VOption>& options);
    // Drops every option and title.
    void Release();

    // Throw std::runtime_error "Переменная <name> отсутствует в списке." (by
    // hash: "Переменная отсутствует в списке.") for a name not registered.
    VOptionPtr GetOption(const std::wstring& name) const;
    VOptionPtr GetOption(const wchar_t* name) const;
    VOptionPtr GetOption(uint64_t nameHash) const;
    uint64_t GetCount() const;
    // Throws std::out_of_range at or past GetCount().
    VOptionPtr GetOptionAt(uint64_t position) const;
    std::vector<std::wstring> GetGroupTitles() const;
    // The whole current registry, for walking it consistently.
    std::shared_ptr<const VOptionsState> GetState() const;

    // Changes of one option, published as a new state; the lookup errors
    // as GetOption, std::out_of_range for a bad index.
    void SetValue(const std::wstring& name, const std::wstring& value);
    void SetValueIndex(const std::wstring& name, uint64_t index);
    // Applies (name, value) pairs of stored option text in order
    // (VOption::SetStoredValue); unknown names are skipped.
    void SetValues(const std::vector<std::pair<std::wstring, std::wstring>>& values);
    void SetDefaults();

    // Reads an option file; a file that cannot be opened is logged at
    // level 4 and changes nothing. The file name stays.
    void Load(const std::wstring& path);
    // Binds the group to the file, then Load.
    void Open(const std::wstring& path);
    // Throw std::runtime_error "Не удалось записать файл конфигурации
    // <path>" when the file cannot be written; the old file stays.
    void Save(const std::wstring& path) const;
    // To the group's own file; nothing when it has none.
    void Save() const;
    void Export(const std::wstring& path) const;

    // Reads the option text of the first block of the type. False, with the
    // block reader's message as status and the values kept, when the file is
    // not open or the block is missing or unreadable.
    bool LoadFromBlock(VBaseDataFile& file, int32_t blockType);
    void ResetStatus();
    std::wstring GetStatus() const;

    std::wstring GetFileName() const;
    bool IsInitialized() const { return initialized.load(std::memory_order_acquire); }
    // The stamp of the published state: unique in the process, it changes
    // with every change of the group. A reader that keeps values it looked
    // up may use them for as long as the stamp it read before the lookup
    // stays the same.
    uint64_t GetStamp() const { return stamp.load(std::memory_order_acquire); }
    void SetInitialized(bool value) { initialized.store(value, std::memory_order_release); }

    // The option text, lines ending in LF.
    std::string GetText() const;

protected:
    // Mode of the files that Save writes (before the umask); groups that
    // hold secrets use 0600.
    void SetFileMode(mode_t mode) { fileMode = mode; }

private:
    std::shared_ptr<const VOptionsState> Current() const;
    // Calls f with the current state, taken through the calling thread's
    // cache; the reference f gets is valid until f returns.
    template <class F> decltype(auto) WithState(F&& f) const;
    void Publish(std::shared_ptr<const VOptionsState> next);
    void WriteFile(const std::wstring& path) const;

    // Guards only the pointer to the published registry: readers on any
    // thread copy it, the changing thread swaps it; held for that alone.
    mutable std::mutex stateLock;
    std::shared_ptr<const VOptionsState> state;
    // Stamp of the published state: written under stateLock with the
    // pointer, read without it by the lookups.
    std::atomic<uint64_t> stamp;
    // Guards fileName and status, and serialises the changes of state
    // (read, modify, publish). Taken by the interface thread that changes
    // the group and briefly by readers of the file name or status.
    mutable std::mutex changeLock;
    std::wstring fileName;
    std::wstring status;
    // States replaced while a reader's cache still held them; freed by a
    // later change once no reader does. Guarded by changeLock.
    std::vector<std::shared_ptr<const VOptionsState>> retired;
    std::atomic<bool> initialized{false};
    mode_t fileMode = 0666;
};

// Reads option text from the stream into the group (one published change).
void ReadOptions(std::istream& stream, VOptions& group);
// The two lines of one option, LF ends, UTF-8; nothing for an option that
// is unset (VOption::SetDefaultUnknown).
void WriteOption(std::ostream& stream, const VOption& option);
// Every option in registration order.
void WriteOptions(std::ostream& stream, const VOptions& group);

// Parses option text into (name, value) pairs; exposed for the tests and
// the importers of option files.
std::vector<std::pair<std::wstring, std::wstring>> ParseOptionText(const std::string& text);
