/*
 * Each insertion formats into the inherited wide stream, then Flush moves the result to the
 * collected bytes, the only thing the save, append and write methods read. Text written through a
 * base-class reference therefore stays in the stream until the next Flush.
 */
#include "baselib/utf8_writer.h"

#include "baselib/text.h"
#include "baselib/way_texts.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <locale>
#include <unistd.h>
#include <utility>

VUtf8Writer::VUtf8Writer()
{
    // Keeps numbers independent of the global locale: 12345 gets no digit grouping.
    imbue(std::locale::classic());
}

VUtf8Writer::VUtf8Writer(VUtf8Writer&& other) noexcept
    : std::wstringstream(std::move(other)), collected(std::move(other.collected))
{
}

VUtf8Writer& VUtf8Writer::operator=(VUtf8Writer&& other) noexcept
{
    std::wstringstream::operator=(std::move(other));
    collected = std::move(other.collected);
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(const wchar_t* text)
{
    // The cast selects the standard stream's operator; without it this overload would call itself
    // endlessly.
    static_cast<std::wostream&>(*this) << text;
    Flush();
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(const std::wstring& text)
{
    static_cast<std::wostream&>(*this) << text;
    Flush();
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(int value)
{
    static_cast<std::wostream&>(*this) << value;
    Flush();
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(unsigned int value)
{
    static_cast<std::wostream&>(*this) << value;
    Flush();
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(long value)
{
    static_cast<std::wostream&>(*this) << value;
    Flush();
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(float value)
{
    static_cast<std::wostream&>(*this) << value;
    Flush();
    return *this;
}

VUtf8Writer& VUtf8Writer::operator<<(const VWayCoord& coord)
{
    return *this << WayCoordToString(coord);
}

VUtf8Writer& VUtf8Writer::operator<<(const VNewLines& lines)
{
    static_cast<std::wostream&>(*this) << std::wstring(lines.count, L'\n');
    Flush();
    return *this;
}

void VUtf8Writer::Flush()
{
    // The text is taken before the buffer is emptied. clear() drops error bits, which would make
    // later insertions write nothing.
    collected += ToUtf8(str());
    str(std::wstring());
    clear();
}

bool VUtf8Writer::SaveToFile(const std::wstring& path)
{
    // Process id and counter keep concurrent saves apart: the first save of "a.txt" in process
    // 4711 writes "a.txt.tmp4711_0".
    static std::atomic<unsigned> counter{0};
    const std::string target = ToNarrow(path);
    const std::string temp =
        target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        WriteUtf8Bom(file);
        const std::string bytes = ToCrLf(collected);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed explicitly because buffered bytes may reach the disk only now, and the destructor
        // would hide a failure.
        file.close();
        if (file.fail())
        {
            std::remove(temp.c_str());
            return false;
        }
    }
    // Both names share a directory, so the rename stays within one file system and replaces the
    // target in one step.
    if (std::rename(temp.c_str(), target.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool VUtf8Writer::AppendToFile(const std::wstring& path)
{
    // Append mode writes straight into the target, so a failed write can leave part of the text
    // there.
    std::ofstream file(ToNarrow(path), std::ios::binary | std::ios::app);
    if (!file)
        return false;
    const std::string bytes = ToCrLf(collected);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

void VUtf8Writer::WriteTo(std::ostream& stream) const
{
    stream.write(collected.data(), static_cast<std::streamsize>(collected.size()));
}

void VUtf8Writer::Clear()
{
    // Text not yet flushed stays in the stream.
    collected.clear();
}
