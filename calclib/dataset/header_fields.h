// File offsets of the measurement file's header fields that the data set
// keeps in its header copy (the copy starts at file offset 68), and the
// typed access to them. Shared by the setters and the save, which refreshes
// a few of them, so that both read one table.
#pragma once

#include "calclib/dataset/data_set.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace header_field
{
constexpr size_t FRAME_COUNT = 68;
constexpr size_t RIDE_DATE = 72;
constexpr size_t ROAD_NUMBER = 88;
constexpr size_t DIRECTION_NUMBER = 92;
constexpr size_t SHORT_WAY_NAME = 96;
constexpr size_t MOVE_DIRECTION = 100;
constexpr size_t VPS_TEXT = 101;
constexpr size_t SOURCE_TEXT = 125;
constexpr size_t STRETCH_TEXT = 385;
constexpr size_t DIRECTION_NAME = 641;
constexpr size_t CREATION_TIME = 897;
constexpr size_t SAVE_TIME = 913;
constexpr size_t WAY_RANGE = 929;
constexpr size_t SECOND_ID = 949;
constexpr size_t WAY_NAME = 953;
constexpr size_t START_LATITUDE_FLOAT = 985;
constexpr size_t START_LONGITUDE_FLOAT = 989;
constexpr size_t START_LATITUDE = 993;
// The start position is the first value that is not 0 among this many
// frames at the ride's start (the first frames of the file, or its last ones
// for a ride towards decreasing coordinates), of the GNSS or else of the
// gyroscope.
constexpr size_t START_POSITION_FRAMES = 1000;
constexpr size_t START_LONGITUDE = 1001;
constexpr size_t DIRECTION_CODE = 1009;
constexpr size_t SECOND_ID_TEXT = 1025;
constexpr size_t ROAD_CODE = 1041;
constexpr size_t DIR_TYPE_SET = 1057;
constexpr size_t DIR_TYPE = 1058;
constexpr size_t TRAIL_TYPE = 1059;
static_assert(FRAME_COUNT == O5F_HEADER_RECORD_OFFSET);

using Header = std::array<uint8_t, DATA_SET_HEADER_SIZE>;

inline uint8_t* Field(Header& header, size_t offset)
{
    return header.data() + (offset - O5F_HEADER_RECORD_OFFSET);
}
inline const uint8_t* Field(const Header& header, size_t offset)
{
    return header.data() + (offset - O5F_HEADER_RECORD_OFFSET);
}
template <class T> void Put(Header& header, size_t offset, T v)
{
    std::memcpy(Field(header, offset), &v, sizeof(T));
}
template <class T> T Get(const Header& header, size_t offset)
{
    T v;
    std::memcpy(&v, Field(header, offset), sizeof(T));
    return v;
}
} // namespace header_field
