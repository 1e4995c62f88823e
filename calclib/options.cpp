/*
 * Keeps a group of named options in a shared state and moves it to and from text. An edit takes
 * changeLock, copies the current state, changes the copy and publishes it, so a state is not
 * altered once readers can see it. Text from a file or a data block goes through ParseOptionText
 * to SetValues, while saving renders the options through WriteOption and replaces the file by a
 * rename. Options have to be registered before values are loaded, because SetValues passes over
 * names it does not know.
 */
#include "calclib/options.h"

#include "baselib/exception.h"
#include "baselib/log.h"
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
    // Converting one byte at a time confines a failure to that byte.
    for (char c : bytes)
    {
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

[[noreturn]] void ThrowWriteError(const std::wstring& path)
{
    ThrowFault((boost::format("Не удалось записать файл конфигурации %1%") % ToNarrow(path)).str(),
               __FILE__, __LINE__);
}

// Writes the bytes to a fresh temporary file beside the target, checks the
// write and the close, and renames it over the target.
bool ReplaceFile(const std::string& target, const std::string& bytes, mode_t mode)
{
    // The process id and the counter give each call its own temporary name, across processes and
    // threads. O_EXCL makes the open fail rather than reuse a file left under that name.
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    // A write may take fewer bytes than asked: if 4 of 10 are taken, done becomes 4 and the next
    // pass offers the other 6. An interrupted call is repeated; any other result of zero or less
    // ends the loop as a failure.
    while (ok && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so that the target's name does not come to stand for
    // contents still on their way to the disk.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // The close runs after a failure too, or the descriptor would leak.
    if (::close(fd) != 0)
        ok = false;
    // The rename replaces the target in one step, so a reader finds either the old file or the new
    // one whole. After any earlier failure it is skipped and the old target stays.
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}
} // namespace

// Lines are told apart by their turn, not by the slashes: comment, value, comment, value. A value
// line without a comment line before it would itself be taken for the comment. The split falls on
// the first '=', so "A=b=c" gives the name "A" and the value "b=c".
std::vector<std::pair<std::wstring, std::wstring>> ParseOptionText(const std::string& text)
{
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    bool haveComment = false;
    size_t pos = 0;
    while (pos < text.size())
    {
        // The last line needs no newline: end becomes the text's size, and the step past it ends
        // the loop.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        size_t len = end - pos;
        // The CR of a CR LF ending would otherwise become the last character of the value.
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
        if (eq == std::string::npos)
            pairs.emplace_back(DecodeOptionText(line), DecodeOptionText(line));
        else
            pairs.emplace_back(DecodeOptionText(line.substr(0, eq)),
                               DecodeOptionText(line.substr(eq + 1)));
    }
    return pairs;
}

// Writes exactly the two lines that ParseOptionText expects, so descriptions, list items and
// values must hold no line break. Option X of group G, described as D, with the list A, B and the
// value A, comes out as "// G : D [A;B]" and then "X=A".
void WriteOption(std::ostream& stream, const VOption& option)
{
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

VOptions::VOptions() : state(std::make_shared<const VOptionsState>()) {}

// The copy shares the state instead of duplicating the options. A later edit of either object
// publishes a state of its own and leaves the other's alone.
VOptions::VOptions(const VOptions& other) : state(other.Current())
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
    // The other group's fields are copied out and its changeLock released before this one is
    // taken, so two threads assigning a = b and b = a cannot block each other.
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

// Saves the group to its bound file. An exception leaving a destructor would end the program, so a
// failed save is logged and a failure of the log itself is swallowed.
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

// The lock covers just the copying of the pointer, which then keeps its state alive whatever is
// published later.
std::shared_ptr<const VOptionsState> VOptions::Current() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return state;
}

// An edit must hold changeLock from its call of Current until this call returns; otherwise two
// edits could start from the same state and the later one would drop the earlier.
void VOptions::Publish(std::shared_ptr<const VOptionsState> next)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        state.swap(next);
    }
    // The old state, when no reader holds it any more, is freed here,
    // outside the lock.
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
    // The index takes the size before push_back, which is the position the option is about to get:
    // the third option goes in under 2. A repeated name points the index at the newer option,
    // while the older one stays in the list.
    next->index[option.GetNameHash()] = next->options.size();
    next->options.push_back(option);
    Publish(std::move(next));
}

// Copies and publishes once for the whole batch, where adding the options singly would copy the
// state for each of them. Readers see all of the batch or none.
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

void VOptions::Release()
{
    std::lock_guard<std::mutex> guard(changeLock);
    Publish(std::make_shared<const VOptionsState>());
}

VOptionPtr VOptions::GetOption(uint64_t nameHash) const
{
    auto current = Current();
    const auto found = current->index.find(nameHash);
    if (found == current->index.end())
        ThrowFault("Переменная отсутствует в списке.", __FILE__, __LINE__);
    const VOption& option = current->options.at(found->second);
    // The result points at one option but shares ownership of the whole state. It stays valid
    // after a later edit or Release and goes on showing the value of that moment, so fetch the
    // option again to see a change.
    return VOptionPtr(std::move(current), &option);
}

VOptionPtr VOptions::GetOption(const std::wstring& name) const
{
    return GetOption(name.c_str());
}

VOptionPtr VOptions::GetOption(const wchar_t* name) const
{
    auto current = Current();
    const auto found = current->index.find(Fnv1aHash(name));
    if (found == current->index.end())
        ThrowFault((boost::format("Переменная %1% отсутствует в списке.") % ToNarrow(name)).str(),
                   __FILE__, __LINE__);
    const VOption& option = current->options.at(found->second);
    return VOptionPtr(std::move(current), &option);
}

uint64_t VOptions::GetCount() const
{
    return Current()->options.size();
}

VOptionPtr VOptions::GetOptionAt(uint64_t position) const
{
    auto current = Current();
    // A position at or past the count makes at() throw std::out_of_range.
    const VOption& option = current->options.at(position);
    return VOptionPtr(std::move(current), &option);
}

std::vector<std::wstring> VOptions::GetGroupTitles() const
{
    return Current()->titles;
}

std::shared_ptr<const VOptionsState> VOptions::GetState() const
{
    return Current();
}

void VOptions::SetValue(const std::wstring& name, const std::wstring& value)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    const auto found = next->index.find(Fnv1aHash(name));
    if (found == next->index.end())
        ThrowFault((boost::format("Переменная %1% отсутствует в списке.") % ToNarrow(name)).str(),
                   __FILE__, __LINE__);
    // If this throws, the copy is dropped unpublished and the group keeps its former values.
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

// Applies the pairs in order and publishes them together. Unknown names are skipped without an
// error, so text holding options this group lacks still loads, and options the text does not
// mention keep their values.
void VOptions::SetValues(const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    std::lock_guard<std::mutex> guard(changeLock);
    auto next = std::make_shared<VOptionsState>(*Current());
    for (const auto& [name, value] : values)
    {
        const auto found = next->index.find(Fnv1aHash(name));
        if (found != next->index.end())
            next->options.at(found->second).SetValue(value);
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

// A file that cannot be opened is logged and leaves the values as they were; it is not an error
// for the caller.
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

// The name is stored in a block of its own because Load ends in SetValues, which takes changeLock
// again, and a std::mutex cannot be locked twice by one thread. The name stays bound even when the
// file does not open, so a later Save can create it.
void VOptions::Open(const std::wstring& path)
{
    {
        std::lock_guard<std::mutex> guard(changeLock);
        fileName = path;
    }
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
    // The mode is copied out so that the lock is not held during the disk work. It applies at
    // every save, since the file is created anew each time.
    mode_t mode;
    {
        std::lock_guard<std::mutex> guard(changeLock);
        mode = fileMode;
    }
    if (!ReplaceFile(ToNarrow(path), ToCrLf(GetText()), mode))
        ThrowWriteError(path);
}

void VOptions::Save(const std::wstring& path) const
{
    WriteFile(path);
}

void VOptions::Save() const
{
    // An empty name means that no file is bound, and nothing is written.
    const std::wstring path = GetFileName();
    if (!path.empty())
        WriteFile(path);
}

void VOptions::Export(const std::wstring& path) const
{
    WriteFile(path);
}

bool VOptions::LoadFromBlock(VBaseDataFile& file, int32_t blockType)
{
    VDataBlock block;
    if (!block.Load(file, blockType, false))
    {
        std::lock_guard<std::mutex> guard(changeLock);
        status = block.GetStatus();
        return false;
    }
    // The text is copied out before Unload and Clear, so nothing below reads the block's memory.
    // The failure path above leaves the options untouched.
    const std::string text(reinterpret_cast<const char*>(block.GetData()),
                           static_cast<size_t>(block.GetDataLength()));
    block.Unload(file, blockType);
    block.Clear();
    SetValues(ParseOptionText(text));
    // Taken only now, because SetValues locks changeLock itself. An exception there leaves the
    // former status in place.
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
