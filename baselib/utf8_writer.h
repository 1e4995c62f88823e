// VUtf8Writer: a wide string stream in which reports, notifications and
// dumps are composed; every insertion is moved at once, as UTF-8, to the
// collected bytes, which can then be saved, appended or written out (and
// stay, so one text can go to several files).
//
// Files get CR LF line ends. SaveToFile replaces the file whole: it writes a
// temporary file beside it and renames it over the target only when every
// byte was written, so a failed save leaves the old file as it was.
#pragma once

#include "baselib/way_coord.h"

#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>

// Inserting it writes 'count' line feeds.
struct VNewLines
{
    explicit VNewLines(uint64_t count = 1) : count(count) {}
    uint64_t count;
};

class VUtf8Writer : public std::wstringstream
{
public:
    VUtf8Writer();
    // A writer is handed over whole (a report returns the one it filled).
    VUtf8Writer(VUtf8Writer&& other) noexcept;
    VUtf8Writer& operator=(VUtf8Writer&& other) noexcept;

    VUtf8Writer& operator<<(const wchar_t* text);
    VUtf8Writer& operator<<(const std::wstring& text);
    VUtf8Writer& operator<<(int value);
    VUtf8Writer& operator<<(unsigned int value);
    VUtf8Writer& operator<<(long value);
    VUtf8Writer& operator<<(float value);
    VUtf8Writer& operator<<(const VWayCoord& coord);
    VUtf8Writer& operator<<(const VNewLines& lines);

    // Moves the stream's text, as UTF-8, to the end of the collected bytes.
    void Flush();
    // Byte-order mark and the collected text; false when any step failed
    // (the target is then untouched).
    bool SaveToFile(const std::wstring& path);
    // The collected text without a byte-order mark, appended (the file is
    // created when missing); false when opening, writing or closing failed.
    bool AppendToFile(const std::wstring& path);
    // The collected bytes as they are.
    void WriteTo(std::ostream& stream) const;
    void Clear();

    const std::string& GetBytes() const { return collected; }

private:
    std::string collected;
};
