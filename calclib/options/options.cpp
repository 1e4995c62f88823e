/*
 * Keeps the options of a group in a state that is not changed once published. A setter takes
 * changeLock, copies the current state, changes the copy and passes it to Publish, which swaps the
 * pointer and sets a new stamp. Lookups go through WithState, which compares the stamp with a
 * cache of the calling thread and takes no lock on a match. Text from a file or data block goes
 * through ParseOptionText into SetValues, and GetText produces the same form for saving. Where
 * both locks are needed, changeLock is taken before stateLock.
 */
#include "calclib/options/options.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <boost/format.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace
{
// A name or value as read: UTF-8 when valid, else code page 1251, where a
// byte that the page leaves undefined reads as "?" and the rest is kept.
std::wstring DecodeOptionText(const std::string& bytes)
{
    try
    {
        return DecodeText(bytes);
    }
    catch (const std::exception&)
    {
    }
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes)
    {
        // One byte at a time, so that a failure costs only that character: 0x98 is undefined in
        // code page 1251, and the bytes 41 98 42 read as "A?B".
        try
        {
            const std::wstring w = Cp1251ToWide(std::string(1, c));
            out += w.empty() ? std::wstring(L"?") : w;
        }
        catch (const std::exception&)
        {
            out += L'?';
        }
    }
    return out;
}

// Stamps of published states, unique in the process, so that a cached
// stamp can never match a later group that happens to sit at the same
// address. 0 marks an empty cache slot.
std::atomic<uint64_t> lastStamp{0};

uint64_t NextStamp()
{
    // fetch_add returns the old number, so the first stamp is 1 and 0 stays free for empty slots.
    // Relaxed order is enough here, as only uniqueness matters.
    return lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// One state a thread has seen. `pin` has a control block of this thread's
// own, whose deleter holds the group's reference to the state: copies made
// by lookups count there, not in the block that the publishing thread and
// every other reader touch.
struct VPinnedState
{
    uint64_t stamp = 0;
    std::shared_ptr<const VOptionsState> pin;
};

// Enough for the four option groups and a few temporary ones; a miss only
// costs one locked copy of the pointer.
constexpr size_t PIN_SLOTS = 8;

// Set once the thread's cache is destroyed (thread exit, or the end of the
// process for the main thread): lookups from later destructors go through
// the lock. A plain flag, so reading it is defined at any time.
thread_local bool pinCacheGone = false;

struct VPinCache
{
    VPinnedState slots[PIN_SLOTS];
    size_t next = 0;

    // This body runs before the slots are destroyed, so a lookup made while they are being
    // released already takes the locked path.
    ~VPinCache() { pinCacheGone = true; }
};

thread_local VPinCache pinCache;

[[noreturn]] void ThrowWriteError(const std::wstring& path)
{
    ThrowFault((boost::format("Не удалось записать файл конфигурации %1%") % ToNarrow(path)).str(),
               __FILE__, __LINE__);
}

} // namespace

// Lines are taken in twos: the first is skipped as a comment whatever it holds, the second gives
// the pair. "// G : D" followed by "key=x=y" gives {"key", "x=y"}, since only the first "="
// separates. A comment at the end with no line after it gives nothing.
std::vector<std::pair<std::wstring, std::wstring>> ParseOptionText(const std::string& text)
{
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    bool haveComment = false;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        size_t len = end - pos;
        // Files are written with CR LF while WriteOption ends lines with LF alone; dropping one CR
        // lets both forms read alike.
        if (len > 0 && text[pos + len - 1] == '\r')
            --len;
        const std::string line = text.substr(pos, len);
        pos = end + 1;
        // An empty line pairs with nothing: skipping it keeps the comment and
        // value lines after it in step.
        if (line.empty())
            continue;
        if (!haveComment)
        {
            haveComment = true;
            continue;
        }
        haveComment = false;
        const size_t eq = line.find('=');
        // Without "=" the whole line serves as both name and value.
        if (eq == std::string::npos)
            pairs.emplace_back(DecodeOptionText(line), DecodeOptionText(line));
        else
            pairs.emplace_back(DecodeOptionText(line.substr(0, eq)),
                               DecodeOptionText(line.substr(eq + 1)));
    }
    return pairs;
}

// Writes the two lines that ParseOptionText expects, for example "// G : D [a;b]" and "key=a". An
// unset option writes neither, because a lone comment line would put every pair after it out of
// step.
void WriteOption(std::ostream& stream, const VOption& option)
{
    if (option.IsUnset())
        return;
    std::wstring comment = L"// " + option.GetGroup() + L" : " + option.GetDescription();
    if (option.GetListSize() > 0)
    {
        comment += L" [";
        for (uint64_t i = 0; i < option.GetListSize(); ++i)
        {
            if (i > 0)
                comment += L";";
            comment += option.GetListItem(i);
        }
        comment += L"]";
    }
    stream << ToUtf8(comment) << '\n'
           << ToUtf8(option.GetName()) << '=' << ToUtf8(option.GetValue()) << '\n';
}

void WriteOptions(std::ostream& stream, const VOptions& group)
{
    stream << group.GetText();
}

void ReadOptions(std::istream& stream, VOptions& group)
{
    const std::string text{std::istreambuf_iterator<char>(stream),
                           std::istreambuf_iterator<char>()};
    group.SetValues(ParseOptionText(text));
}

// Even an empty group has a state, so lookups never meet a null pointer.
VOptions::VOptions() : state(std::make_shared<const VOptionsState>()), stamp(NextStamp()) {}

// Shares the published state instead of copying the options, but gets a stamp of its own. The file
// name comes along, so the copy's destructor writes that file too.
VOptions::VOptions(const VOptions& other) : state(other.Current()), stamp(NextStamp())
{
    std::lock_guard<std::mutex> guard(other.changeLock);
    fileName = other.fileName;
    status = other.status;
    fileMode = other.fileMode;
}

VOptions& VOptions::operator=(const VOptions& other)
{
    if (this == &other)
        return *this;
    // The other group's fields go through locals so that the two changeLocks are never held
    // together; otherwise a = b and b = a on two threads could wait for each other forever.
    std::wstring otherFile, otherStatus;
    mode_t otherMode;
    {
        std::lock_guard<std::mutex> guard(other.changeLock);
        otherFile = other.fileName;
        otherStatus = other.status;
        otherMode = other.fileMode;
    }
    std::lock_guard<std::mutex> guard(changeLock);
    fileName = otherFile;
    status = otherStatus;
    fileMode = otherMode;
    Publish(other.Current());
    return *this;
}

// No exception may leave a destructor, and logging the failure can itself throw, hence the inner
// try. A group without a file name writes nothing.
VOptions::~VOptions()
{
    try
    {
        Save();
    }
    catch (const std::exception& e)
    {
        try
        {
            VLog::Instance().Write(VLogRecord(std::string(e.what()), 1));
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
    }
}

std::shared_ptr<const VOptionsState> VOptions::Current() const
{
    // Publish swaps this pointer, so even copying it needs the lock.
    std::lock_guard<std::mutex> guard(stateLock);
    return state;
}

// Calls f with the current state. The reference leads into the thread's cache, where a later
// lookup may replace the slot, so whatever f returns has to be a copy or hold its own pointer.
template <class F> decltype(auto) VOptions::WithState(F&& f) const
{
    // Pairs with the release store in Publish. A slot with an equal stamp holds exactly the state
    // published under it.
    const uint64_t wanted = stamp.load(std::memory_order_acquire);
    if (!pinCacheGone)
    {
        VPinCache& cache = pinCache;
        for (const VPinnedState& slot : cache.slots)
            if (slot.stamp == wanted)
                return f(slot.pin);
        // First lookup since a change (or since the slot was taken by
        // another group): take the pointer and its stamp together.
        std::shared_ptr<const VOptionsState> shared;
        uint64_t sharedStamp;
        {
            // Publish changes both under this lock. Read separately, an old state could be cached
            // under the new stamp, and the thread would go on seeing old values until the next
            // change.
            std::lock_guard<std::mutex> guard(stateLock);
            shared = state;
            sharedStamp = stamp.load(std::memory_order_relaxed);
        }
        VPinnedState& slot = cache.slots[cache.next];
        // Slots are reused in turn, 0 to 7 and then 0 again, so the ninth miss replaces the first
        // entry.
        cache.next = (cache.next + 1) % PIN_SLOTS;
        const VOptionsState* raw = shared.get();
        // The deleter frees nothing itself: it gives up the one reference in keep when the last
        // copy of the pin is gone.
        slot.pin = std::shared_ptr<const VOptionsState>(
            raw, [keep = std::move(shared)](const VOptionsState*) mutable { keep.reset(); });
        // Set after the pin, so that if allocating the pin throws, the slot keeps its old pin with
        // its old stamp.
        slot.stamp = sharedStamp;
        return f(slot.pin);
    }
    // The local copy keeps the state alive while f runs.
    const std::shared_ptr<const VOptionsState> current = Current();
    return f(current);
}

// The caller must hold changeLock, which is the only protection of the retired list.
void VOptions::Publish(std::shared_ptr<const VOptionsState> next)
{
    {
        // Only the swap and the stamp are under the lock; old states are released after it, so
        // readers do not wait for that.
        std::lock_guard<std::mutex> guard(stateLock);
        state.swap(next);
        stamp.store(NextStamp(), std::memory_order_release);
    }
    // `next` now holds the old state. Readers' caches may still hold it or
    // older ones: they stay here until no reader does, so that the last
    // reference, and freeing the whole registry, falls to this thread and
    // not to a ride thread's lookup. A state no longer published only ever
    // loses references, so a count of one is final.
    std::erase_if(retired, [](const auto& old) { return old.use_count() == 1; });
    // A state cached by two threads counts 3 here, `next` included, and is kept. With a count of 1
    // it is freed when this function returns.
    if (next.use_count() > 1)
        retired.push_back(std::move(next));
}

void VOptions::AddGroupTitle(const std::wstring& title)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    next->titles.push_back(title);
    Publish(std::move(next));
}

void VOptions::AddOption(const VOption& option)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    // A repeated name moves the index to the newest entry; the older one stays in the list,
    // reachable by position and still written by GetText.
    next->index[option.GetNameHash()] = next->options.size();
    next->options.push_back(option);
    Publish(std::move(next));
}

// One copy and one Publish for the whole table. Adding 100 options to an empty group through
// AddOption would copy 0 + 1 + ... + 99 = 4950 options on the way.
void VOptions::AddOptions(const std::vector<std::wstring>& titles,
                          const std::vector<VOption>& options)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    next->titles.insert(next->titles.end(), titles.begin(), titles.end());
    for (const VOption& option : options)
    {
        next->index[option.GetNameHash()] = next->options.size();
        next->options.push_back(option);
    }
    Publish(std::move(next));
}

// Option pointers handed out earlier stay valid, as they keep the old state alive.
void VOptions::Release()
{
    std::lock_guard<std::mutex> guard(changeLock);
    Publish(std::make_shared<const VOptionsState>());
}

VOptionPtr VOptions::GetOption(uint64_t nameHash) const
{
    return WithState(
        [&](const std::shared_ptr<const VOptionsState>& current)
        {
            const auto found = current->index.find(nameHash);
            if (found == current->index.end())
                ThrowFault("Переменная отсутствует в списке.", __FILE__, __LINE__);
            // The pointer shares ownership of the whole state, so the option neither disappears
            // nor changes while it is held. A later SetValue shows only in a new lookup.
            return VOptionPtr(current, &current->options[found->second]);
        });
}

VOptionPtr VOptions::GetOption(const std::wstring& name) const
{
    return GetOption(name.c_str());
}

VOptionPtr VOptions::GetOption(const wchar_t* name) const
{
    const uint64_t nameHash = Fnv1aHash(name);
    return WithState(
        [&](const std::shared_ptr<const VOptionsState>& current)
        {
            const auto found = current->index.find(nameHash);
            if (found == current->index.end())
                ThrowFault(
                    (boost::format("Переменная %1% отсутствует в списке.") % ToNarrow(name)).str(),
                    __FILE__, __LINE__);
            return VOptionPtr(current, &current->options[found->second]);
        });
}

uint64_t VOptions::GetCount() const
{
    return WithState([](const std::shared_ptr<const VOptionsState>& current)
                     { return static_cast<uint64_t>(current->options.size()); });
}

VOptionPtr VOptions::GetOptionAt(uint64_t position) const
{
    return WithState([&](const std::shared_ptr<const VOptionsState>& current)
                     { return VOptionPtr(current, &current->options.at(position)); });
}

std::vector<std::wstring> VOptions::GetGroupTitles() const
{
    return WithState([](const std::shared_ptr<const VOptionsState>& current)
                     { return current->titles; });
}

// Gives a reader several options from the same moment; separate GetOption calls may fall on either
// side of a change.
std::shared_ptr<const VOptionsState> VOptions::GetState() const
{
    return WithState([](const std::shared_ptr<const VOptionsState>& current) { return current; });
}

void VOptions::SetValue(const std::wstring& name, const std::wstring& value)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    const auto found = next->index.find(Fnv1aHash(name));
    if (found == next->index.end())
        ThrowFault((boost::format("Переменная %1% отсутствует в списке.") % ToNarrow(name)).str(),
                   __FILE__, __LINE__);
    // Works on the unpublished copy, and so does the failed lookup above: when either throws, the
    // group stays as it was.
    next->options.at(found->second).SetValue(value);
    Publish(std::move(next));
}

void VOptions::SetValueIndex(const std::wstring& name, uint64_t index)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    const auto found = next->index.find(Fnv1aHash(name));
    if (found == next->index.end())
        ThrowFault((boost::format("Переменная %1% отсутствует в списке.") % ToNarrow(name)).str(),
                   __FILE__, __LINE__);
    next->options.at(found->second).SetValueIndex(index);
    Publish(std::move(next));
}

// All pairs go into one copy, so readers see either none or all of them. Options not named keep
// their values, and of a repeated name the last pair wins.
void VOptions::SetValues(const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    for (const auto& [name, value] : values)
    {
        const auto found = next->index.find(Fnv1aHash(name));
        // Names the group does not know are passed over. A stored text outside the allowed list
        // gives the default, not the value held before.
        if (found != next->index.end())
            next->options.at(found->second).SetStoredValue(value);
    }
    Publish(std::move(next));
}

void VOptions::SetDefaults()
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    for (VOption& option : next->options)
        option.SetDefault();
    Publish(std::move(next));
}

// A file that cannot be opened is only logged and leaves the values alone. The group's own file
// name is not touched; Open is the call that sets it.
void VOptions::Load(const std::wstring& path)
{
    std::ifstream file(ToNarrow(path), std::ios::binary);
    if (!file)
    {
        VLog::Instance().Write(VLogRecord(
            (boost::format("Не удалось открыть файл конфигурации %1%.") % ToNarrow(path)).str(),
            4));
        return;
    }
    ReadOptions(file, *this);
}

void VOptions::Open(const std::wstring& path)
{
    {
        std::lock_guard<std::mutex> guard(changeLock);
        fileName = path;
    }
    // Outside the lock, because Load ends in SetValues, which takes changeLock itself, and a
    // std::mutex must not be locked twice by one thread. The name is already set, so a missing
    // file can still be created by Save.
    Load(path);
}

std::string VOptions::GetText() const
{
    std::ostringstream out;
    for (const VOption& option : Current()->options)
        WriteOption(out, option);
    return out.str();
}

void VOptions::WriteFile(const std::wstring& path) const
{
    mode_t mode;
    {
        // Held just long enough to copy the mode, so that a slow disk does not hold up changes to
        // the group.
        std::lock_guard<std::mutex> guard(changeLock);
        mode = fileMode;
    }
    if (!platform::ReplaceFile(platform::ToNativePath(path), {ToCrLf(GetText())}, mode))
        ThrowWriteError(path);
}

void VOptions::Save(const std::wstring& path) const
{
    WriteFile(path);
}

void VOptions::Save() const
{
    const std::wstring path = GetFileName();
    if (!path.empty())
        WriteFile(path);
}

void VOptions::Export(const std::wstring& path) const
{
    WriteFile(path);
}

// Reads the options from a data block in the same text form as the file. On failure the values
// stay as they are and the status tells why; after success the status is empty.
bool VOptions::LoadFromBlock(VBaseDataFile& file, int32_t blockType)
{
    VDataBlock block;
    if (!block.LoadNoThrow(file, blockType, false))
    {
        std::lock_guard<std::mutex> guard(changeLock);
        status = block.GetStatus();
        return false;
    }
    // Copied out before Unload and Clear, as the pointer leads into the block's own data.
    const std::string text(reinterpret_cast<const char*>(block.GetData()),
                           static_cast<size_t>(block.GetDataLength()));
    block.Unload(file, blockType);
    block.Clear();
    SetValues(ParseOptionText(text));
    // Taken only after SetValues, which locks the same mutex.
    std::lock_guard<std::mutex> guard(changeLock);
    status.clear();
    return true;
}

void VOptions::ResetStatus()
{
    std::lock_guard<std::mutex> guard(changeLock);
    status = L"Загрузка не производилась";
}

std::wstring VOptions::GetStatus() const
{
    std::lock_guard<std::mutex> guard(changeLock);
    return status;
}

std::wstring VOptions::GetFileName() const
{
    std::lock_guard<std::mutex> guard(changeLock);
    return fileName;
}
