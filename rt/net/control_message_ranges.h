// What each number and code of a control message can be. A control message
// comes from any sender on the network while the control port is open, so
// its values are tested here before they become a railway coordinate, a
// command or a setting: the receiver's check refuses a message with a value
// outside these ranges, and the reading of a message into a ride-start
// record refuses the value again (the message is then incomplete), so that
// no arithmetic ever meets a value such as km 2147483647.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class VMultiData;

struct VControlRange
{
    int64_t min;
    int64_t max;
};

namespace control_ranges
{
// The km number of a railway coordinate: a measurement's absolute
// coordinates are plausible from -500 km to 30000 km, and a way's km numbers
// lie within them.
inline constexpr VControlRange KM{-500, 30000};
// The metre within a km: from 0 up to the longest km a way can have (5 km).
inline constexpr VControlRange METRE{0, 5000};
// Direction and road codes: the non-negative integers the track database
// keeps them as (32-bit columns).
inline constexpr VControlRange CODE{0, std::numeric_limits<int32_t>::max()};
// The command: 0 stops the ride, any other 32-bit value starts it.
inline constexpr VControlRange COMMAND{std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()};
// The switch-over button: 0 to 4 name a button, any other 32-bit value
// (negative too) means a switch-over without one.
inline constexpr VControlRange BUTTON = COMMAND;
// A way number: a text of 1 to 20 characters (the database's column), none
// of them a control character.
inline constexpr size_t WAY_CODE_LENGTH = 20;
// A file or folder name of the DFX file: at most 255 bytes in UTF-8, the
// longest name a file system takes.
inline constexpr size_t FILE_NAME_BYTES = 255;
} // namespace control_ranges

// Reads text as a decimal integer within range: blanks around it, an
// optional sign and at least one digit, nothing else. Returns the empty
// text and sets value, or leaves value and returns the reason (in Russian,
// naming key) why the text is refused.
std::wstring ReadControlNumber(const std::wstring& key, const std::wstring& text,
                               const VControlRange& range, int32_t& value);
// A direction or road code: digits only (it is kept as text and matched
// against the database as it is), within control_ranges::CODE.
std::wstring CheckControlCode(const std::wstring& key, const std::wstring& text);
// A way number (control_ranges::WAY_CODE_LENGTH).
std::wstring CheckControlWayCode(const std::wstring& key, const std::wstring& text);
// A DFX folder or file name: every part between separators within
// control_ranges::FILE_NAME_BYTES.
std::wstring CheckControlFileName(const std::wstring& key, const std::wstring& text);

// Every value present in a parsed message (XML root "registrationStart", or
// JSON "common" and "strikon" with every route section) tested against its
// range: the reasons of the refused ones, in the order of the keys.
std::vector<std::wstring> CheckControlMessageRanges(const VMultiData& tree);
