/*
 * Composes the texts of the exceptions and throws the internal faults. A VException builds its
 * narrow text once, at construction, while GetText and GetFullText compose theirs at each call.
 * The fault helpers shorten the file path through LastComponent, fill a boost::format pattern and
 * throw std::runtime_error.
 */
#include "baselib/exception.h"

#include "baselib/text.h"

#include <boost/format.hpp>

// The narrow text is made here so that what() can hand out a pointer without allocating; a derived
// class that changes the protected fields later does not change what().
VException::VException(const std::wstring& message, const std::wstring& details,
                       const std::wstring& location)
    : message(message), details(details), location(location),
      narrow(ToNarrow(message + L" " + details + L" " + location))
{
}

std::wstring VException::GetText() const
{
    // Reads through the virtual getters, so an override of one of them shows up in this text,
    // though not in what().
    return GetMessage() + L" " + GetDetails();
}

std::wstring VException::GetFullText() const
{
    return GetMessage() + L" " + GetDetails() + L" " + GetLocation();
}

VSimpleException::VSimpleException(const std::wstring& message, const std::wstring& details,
                                   const std::wstring& file, int line)
    : VException(message, details, ShortFileName(file) + L":" + std::to_wstring(line))
{
}

VSimpleException::VSimpleException(const std::wstring& message, const std::wstring& details)
    : VException(message, details)
{
}

namespace
{
template <class S> S LastComponent(const S& path)
{
    // Here i is one past the character tested, so substr(i) starts just after the separator:
    // "a/b.cpp" stops at i = 2 and gives "b.cpp". A path ending in a separator gives an empty
    // text.
    for (size_t i = path.size(); i > 0; --i)
    {
        auto c = path[i - 1];
        if (c == '\\' || c == '/')
            return path.substr(i);
    }
    return path;
}
} // namespace

std::string ShortFileName(const std::string& path)
{
    return LastComponent(path);
}

std::wstring ShortFileName(const std::wstring& path)
{
    return LastComponent(path);
}

std::string FormatFault(const std::string& message, const char* file, int line)
{
    // The message goes in as an argument, not as part of the pattern, so percent signs in it are
    // printed as they are.
    return (boost::format("%1% %2%:%3%") % message % ShortFileName(std::string(file)) % line).str();
}

void ThrowFault(const std::string& message, const char* file, int line)
{
    throw std::runtime_error(FormatFault(message, file, line));
}

namespace
{
// The pattern must use exactly two arguments, file and line; with another number boost::format by
// default throws its own error instead.
[[noreturn]] void ThrowPattern(const char* pattern, const char* file, int line)
{
    throw std::runtime_error(
        (boost::format(pattern) % ShortFileName(std::string(file)) % line).str());
}
} // namespace

void ThrowNullPointer(const char* file, int line)
{
    ThrowPattern("Null pointer %1%:%2%", file, line);
}
void ThrowOutOfBounds(const char* file, int line)
{
    ThrowPattern("Out of bounds %1%:%2%", file, line);
}
void ThrowItemNotFound(const char* file, int line)
{
    ThrowPattern("Item not found %1%:%2%", file, line);
}
void ThrowBadAllocation(const char* file, int line)
{
    ThrowPattern("Bad allocation %1%:%2%", file, line);
}
void ThrowStatementTooLong(const char* file, int line)
{
    ThrowPattern("Statement too long %1%:%2%", file, line);
}
void ThrowGeometryFault(const char* file, int line)
{
    ThrowPattern("Exception raised at %1%:%2%", file, line);
}
