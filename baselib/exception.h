// Error families of the system.
//
// VException / VSimpleException: errors of the database, the a-priori model,
// the measurement file, the calculations and the shell; they carry a message,
// details and a location "file:line".
// VUserException: the operator cancelled a long operation; not an error.
// std::runtime_error with a positional text ("%1% %2%:%3%" and kin) is thrown
// for internal faults, built by the helpers below.
//
// Handlers catch VUserException first, then VException, then std::exception.
//
// VException derives from std::exception so that a handler written for the
// standard errors alone (a reader that answers false on any failure, a loop
// that logs and goes on) also stops ours: what() is the full text, "message
// details location", in the narrow encoding of the system interfaces, built
// when the exception is made. A handler that wants the wide texts catches
// VException before std::exception. VUserException stays apart: a cancel is
// not an error and passes through every std::exception handler.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

class VException : public std::exception
{
public:
    VException(const std::wstring& message, const std::wstring& details,
               const std::wstring& location = std::wstring());
    VException(const VException&) = default;
    VException& operator=(const VException&) = default;
    virtual ~VException() = default;

    virtual const std::wstring& GetMessage() const { return message; }
    virtual const std::wstring& GetDetails() const { return details; }
    virtual const std::wstring& GetLocation() const { return location; }
    // "message details" (a trailing blank when details are empty).
    virtual std::wstring GetText() const;
    // "message details location" (two adjacent blanks when details are empty).
    virtual std::wstring GetFullText() const;
    // The full text of the three fields as made, narrow.
    const char* what() const noexcept override { return narrow.c_str(); }

protected:
    std::wstring message;
    std::wstring details;
    std::wstring location;

private:
    std::string narrow;
};

class VSimpleException : public VException
{
public:
    // The location becomes "<last path component>:<line>".
    VSimpleException(const std::wstring& message, const std::wstring& details,
                     const std::wstring& file, int line);
    // No location.
    VSimpleException(const std::wstring& message, const std::wstring& details);
    VSimpleException(const VSimpleException&) = default;
};

// The operator cancelled; logged at the information level, never shown.
class VUserException
{
public:
    explicit VUserException(const std::wstring& reason) : reason(reason) {}
    const std::wstring& GetReason() const { return reason; }

private:
    std::wstring reason;
};

// The text after the last '\' or '/'; unchanged when there is none.
std::string ShortFileName(const std::string& path);
std::wstring ShortFileName(const std::wstring& path);

// Positional texts of the internal faults. "file" is the short name.
std::string FormatFault(const std::string& message, const char* file, int line);
[[noreturn]] void ThrowFault(const std::string& message, const char* file, int line);
[[noreturn]] void ThrowNullPointer(const char* file, int line);
[[noreturn]] void ThrowOutOfBounds(const char* file, int line);
[[noreturn]] void ThrowItemNotFound(const char* file, int line);
[[noreturn]] void ThrowBadAllocation(const char* file, int line);
[[noreturn]] void ThrowStatementTooLong(const char* file, int line);
[[noreturn]] void ThrowGeometryFault(const char* file, int line);

// Wide form of __FILE__ for the VSimpleException constructor.
#define V_WIDEN2(x) L##x
#define V_WIDEN(x) V_WIDEN2(x)
#define __WFILE__ V_WIDEN(__FILE__)

// throw VSimpleException(msg, details, __WFILE__, __LINE__) in short.
#define V_THROW_SIMPLE(msg, details) throw VSimpleException((msg), (details), __WFILE__, __LINE__)
// Internal fault with the "%1% %2%:%3%" text.
#define V_FAULT(msg) ThrowFault((msg), __FILE__, __LINE__)
