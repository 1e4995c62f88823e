// VRtRawFrame: the 512-byte little-endian frame of the measuring computer,
// packed without alignment (several 4-byte fields begin at odd offsets).
// Fields are read by copying their bytes at a fixed offset, never by
// overlaying a structure; every offset is checked against the frame size
// when the program is compiled.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "frames are read by copying little-endian bytes");

struct VRtRawFrame
{
    static constexpr size_t SIZE = 512;

    std::array<uint8_t, SIZE> bytes{};

    template <class T, size_t Offset> T Get() const
    {
        static_assert(Offset + sizeof(T) <= SIZE, "field beyond the frame");
        T v;
        std::memcpy(&v, bytes.data() + Offset, sizeof(T));
        return v;
    }
};

// Offsets of the fields the decoder reads.
namespace rtframe
{
constexpr size_t ABS_COORD = 0;            // double
constexpr size_t WIDTH = 8;                // float
constexpr size_t LEVEL = 12;               // float
constexpr size_t GRAD = 24;                // float
constexpr size_t PIT_LEFT = 28;            // float
constexpr size_t PIT_RIGHT = 32;           // float
constexpr size_t CORRUPT = 36;             // uint16, mask bits 0-15
constexpr size_t CORR_PPR = 38;            // uint16
constexpr size_t WIDTH_BACK = 40;          // float
constexpr size_t RICH_LEFT = 48;           // float
constexpr size_t RICH_RIGHT = 52;          // float
constexpr size_t CURV = 56;                // float
constexpr size_t BUTTONS = 60;             // uint8, bits 0-7
constexpr size_t SPEED = 61;               // float
constexpr size_t KURS = 65;                // float
constexpr size_t WIDTH_FRONT = 69;         // float
constexpr size_t TEMP_LEFT = 73;           // float
constexpr size_t ZAZOR_LEFT = 77;          // float
constexpr size_t WEAR = 81;                // float
constexpr size_t WEAR_LEFT = 85;           // float
constexpr size_t TEMP_RIGHT = 93;          // float
constexpr size_t ZAZOR_RIGHT = 97;         // float
constexpr size_t WEAR_RIGHT = 105;         // float
constexpr size_t USK_VERT = 113;           // float
constexpr size_t USK_HOR = 117;            // float
constexpr size_t CORRUPT2 = 125;           // uint16, mask bits 16-31
constexpr size_t BUTTONS2 = 127;           // uint8, bits 8-15
constexpr size_t WAY_PASSED = 128;         // double
constexpr size_t WAY_STEP = 136;           // float
constexpr size_t BK_RIGHT = 140;           // float, negated
constexpr size_t BK_LEFT = 144;            // float, negated
constexpr size_t RKV_RIGHT = 220;          // float
constexpr size_t RKV_LEFT = 224;           // float
constexpr size_t KREN = 236;               // float
constexpr size_t TANGAGE = 240;            // float
constexpr size_t GYRO_LAT = 248;           // float
constexpr size_t GYRO_LONG = 252;          // float
constexpr size_t ACC_X_LEFT = 260;         // float
constexpr size_t ACC_Y_LEFT = 264;         // float
constexpr size_t WEAR_VERT_RIGHT = 272;    // float
constexpr size_t WEAR_VERT_LEFT = 276;     // float
constexpr size_t ACC_Z_LEFT = 280;         // float
constexpr size_t ACC_X_RIGHT = 284;        // float
constexpr size_t ACC_Y_RIGHT = 288;        // float
constexpr size_t PPR_DPP = 292;            // int32
constexpr size_t FILE_CODE = 296;          // int32
constexpr size_t KADR_CODE = 300;          // int32
constexpr size_t ACC_Z_RIGHT = 312;        // float
constexpr size_t USK_LINEAR = 316;         // float
constexpr size_t SHNL02 = 320;             // float
constexpr size_t SHNR02 = 324;             // float
constexpr size_t SHNL07 = 328;             // float
constexpr size_t SHNR07 = 332;             // float
constexpr size_t SHNL15 = 336;             // float
constexpr size_t SHNR15 = 340;             // float
constexpr size_t RAIL_LEN_RIGHT = 380;     // float
constexpr size_t RAIL_LEN_LEFT = 384;      // float
constexpr size_t GPS_STAT = 400;           // uint16
constexpr size_t GPS_LAT = 402;            // double
constexpr size_t GPS_LONG = 410;           // double
constexpr size_t GPS_ALT = 418;            // double
constexpr size_t GPS_TIME = 426;           // double
constexpr size_t MAG_ZAZOR_LEFT = 434;     // float
constexpr size_t MAG_ZAZOR_RIGHT = 438;    // float
constexpr size_t RFID = 442;               // uint32
constexpr size_t ORTEX5_TIME = 446;        // uint32
constexpr size_t PPR_WIDTH = 454;          // float
constexpr size_t PPR_NAK_RIGHT = 458;      // float, times 100
constexpr size_t PPR_NAK_LEFT = 462;       // float, times 100
constexpr size_t PPR_POD_RIGHT = 466;      // float, times 100
constexpr size_t PPR_POD_LEFT = 470;       // float, times 100
constexpr size_t PPR_WEAR_RIGHT = 474;     // float
constexpr size_t PPR_WEAR_LEFT = 478;      // float
constexpr size_t ZV_SYS_COORD = 482;       // uint32
constexpr size_t DPP = 486;                // int32
constexpr size_t PPR_WEAR_INT_LEFT = 490;  // float
constexpr size_t PPR_WEAR_INT_RIGHT = 494; // float
constexpr size_t PPR_WEAR_EXT_LEFT = 498;  // float
constexpr size_t TIME_LOW = 502;           // uint16
constexpr size_t VERSION = 504;            // uint16; bit 15 "hardware"
constexpr size_t PPR_WEAR_EXT_RIGHT = 506; // float
constexpr size_t TIME_HIGH = 510;          // uint16
} // namespace rtframe
