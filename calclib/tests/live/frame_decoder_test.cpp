/*
 * Checks how raw 512-byte frames become VRtImportedParameter records. A Python generator writes
 * one frame and one list of expected fields per version from 3 to 9; tests compare these directly,
 * or load a frame, overwrite single fields with Put and run it through Decode. The coordinate
 * offsets come from the process-wide options, so the test that changes them has to set them back.
 * The reduced decoding depends on a setting read once per process, and its test through the normal
 * entry therefore starts a child process.
 */
#include "calclib/options/calc_options.h"
#include "calclib/live/frame_decoder.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/test_profile.h"

#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>

namespace
{
// Initialised with the other globals, so the profile call has been made before the first test body
// runs.
const std::filesystem::path& profile = testprofile::Profile();

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The generator's frames, written once per process into a folder of its own.
const std::filesystem::path& GeneratedFrames()
{
    // A function-local static runs its initialiser once, so the Python script is started by the
    // first caller and later calls only return the folder.
    static const std::filesystem::path folder = []
    {
        const auto dir = testprofile::MakeTempFolder("rtframes");
        const std::string command =
            std::string("python3 ") + TEST_DATA_DIR + "/make_rt_frames.py '" + dir.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::atexit([] { std::filesystem::remove_all(GeneratedFrames()); });
        return dir;
    }();
    return folder;
}

VRtRawFrame LoadFrame(int version)
{
    const auto path = GeneratedFrames() / ("v" + std::to_string(version) + ".frame");
    const std::string bytes = optest::ReadAll(path.string());
    VRtRawFrame frame;
    EXPECT_EQ(bytes.size(), VRtRawFrame::SIZE) << path;
    // A file of the wrong size has already failed the check above, but that check does not stop
    // the test; the minimum keeps the copy inside both buffers.
    std::memcpy(frame.bytes.data(), bytes.data(), std::min(bytes.size(), VRtRawFrame::SIZE));
    return frame;
}

// Writes exactly sizeof(T) bytes, so the argument type must match the field. Mask and version
// words need an explicit uint16_t, as a plain integer literal would also overwrite the two bytes
// after them. The copy goes through memcpy because an offset need not be aligned for T.
template <class T> void Put(VRtRawFrame& frame, size_t offset, T value)
{
    ASSERT_LE(offset + sizeof(T), VRtRawFrame::SIZE);
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

VRtImportedParameter Decode(const VRtRawFrame& frame)
{
    std::optional<VRtImportedParameter> record;
    EXPECT_EQ(DecodeRtFrame(frame.bytes.data(), frame.bytes.size(), record),
              VRtFrameStatus::DECODED);
    // A failed decoding has been reported by now; the default record lets the test go on without
    // reading an empty optional.
    return record.value_or(VRtImportedParameter());
}

// The plain fields of a record as numbers, by the generator's names.
std::map<std::string, double> Plain(const VRtImportedParameter& p)
{
    // A double holds every 32-bit integer exactly, so one map can carry counters, masks and
    // coordinates without rounding.
    return {{"rawAbsCoord", p.rawAbsCoord},
            {"wayPassed", p.wayPassed},
            {"stepCount", p.stepCount},
            {"speed", p.speed},
            {"dpp", p.dpp},
            {"corrupt", p.corrupt},
            {"buttons", p.buttons},
            {"gpsStatus", p.gpsStatus},
            {"rfid", p.rfid},
            {"ortex5Time", p.ortex5Time},
            {"rideTime", p.rideTime},
            {"version", p.version},
            {"hadrware", p.hadrware ? 1 : 0},
            {"zvSysCoord", p.zvSysCoord}};
}

void SetOffsets(const std::wstring& positive, const std::wstring& negative)
{
    // The options are shared by the whole process, and values set here stay until the next call.
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    options.SetValue(L"ZV_COORD_OFFSET_POSITIVE_SPEED", positive);
    options.SetValue(L"ZV_COORD_OFFSET_NEGATIVE_SPEED", negative);
}
} // namespace

TEST(RtFrameDecoder, GeneratedFramesDecodeFieldByField)
{
    for (int version = 3; version <= 9; ++version)
    {
        SCOPED_TRACE("version " + std::to_string(version));
        const VRtImportedParameter p = Decode(LoadFrame(version));
        EXPECT_TRUE(p.valid);
        EXPECT_EQ(p.frameNumber, 0u);
        EXPECT_FALSE(p.sideway);
        EXPECT_GT(p.localTime, 1700000000u);

        std::ifstream in(GeneratedFrames() / ("v" + std::to_string(version) + ".expected"));
        std::map<std::string, std::pair<double, std::string>> expected;
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string name, value, mark;
            fields >> name >> value >> mark;
            expected[name] = {std::strtod(value.c_str(), nullptr), mark};
        }
        // Stops at a missing or cut-off list, before anything is compared with it.
        ASSERT_GE(expected.size(), 79u);

        const auto plain = Plain(p);
        const VRtImportedParameter initial;
        std::map<std::string, int> seen;
        for (const auto& [name, value] : plain)
        {
            ASSERT_TRUE(expected.count(name)) << name;
            EXPECT_EQ(value, expected[name].first) << name;
            seen[name] = 1;
        }
        std::vector<double> initialValues;
        // The walk over the default record and the later one over the decoded record visit the
        // channels in the same order, so the values are paired by position.
        initial.ForEachChannel([&](const char*, const auto& ch)
                               { initialValues.push_back(double(ch.value)); });
        size_t k = 0;
        p.ForEachChannel(
            [&](const char* name, const auto& ch)
            {
                // The index must advance before the early return below, or every later channel
                // would be compared with the wrong initial value.
                const double init = initialValues[k++];
                const auto it = expected.find(name);
                if (it == expected.end())
                {
                    // Not carried by any frame: the initial state.
                    EXPECT_EQ(double(ch.value), init) << name;
                    EXPECT_TRUE(ch.corrupt && ch.handCorrupt) << name;
                    return;
                }
                seen[name] = 1;
                EXPECT_EQ(double(ch.value), it->second.first) << name;
                const bool mark = it->second.second == "1";
                EXPECT_EQ(ch.corrupt, mark) << name;
                EXPECT_EQ(ch.handCorrupt, mark) << name;
            });
        // Only names found in the list enter seen, so equal sizes prove that no expected line was
        // left without a field.
        EXPECT_EQ(seen.size(), expected.size());
    }
}

TEST(RtFrameDecoder, RangeChecksWindowsAndMaskBits)
{
    using Pick = std::function<const VRtFloatChannel&(const VRtImportedParameter&)>;
    // The explicit reference return type matters: by default a lambda returns a copy, and the
    // reference that Pick hands out would then refer to a dead temporary.
    const Pick width = [](const VRtImportedParameter& p) -> auto&
    {
        return p.width;
    };
    const Pick wear = [](const VRtImportedParameter& p) -> auto&
    {
        return p.wear;
    };
    const Pick gap = [](const VRtImportedParameter& p) -> auto&
    {
        return p.zazorLeft;
    };
    const Pick magGap = [](const VRtImportedParameter& p) -> auto&
    {
        return p.magZazorRight;
    };
    const Pick pit = [](const VRtImportedParameter& p) -> auto&
    {
        return p.pitLeft;
    };
    const Pick nak = [](const VRtImportedParameter& p) -> auto&
    {
        return p.ppr.pprNakLeft;
    };
    const Pick kurs = [](const VRtImportedParameter& p) -> auto&
    {
        return p.kurs;
    };
    struct Case
    {
        const char* what;
        size_t offset;
        // The value as it stands in the frame, which may use another unit than the channel: the
        // nak fields are multiplied by 100, so 0.05 becomes 5, and 0.6 becomes 60 and is cut to
        // 50.
        float raw;
        uint16_t maskLow, maskHigh;
        Pick channel;
        // The value kept after rounding and clamping. A gap is rounded to whole numbers, 12.4 to
        // 12 and 12.5 to 13, but the negative -0.3 stays as it is.
        float value;
        bool corrupt;
    };
    // Two windows apply to a channel. For the width, 1505 to 1555 is good; 1500 and 1556 are
    // marked but keep their value; beyond the wider window the value is clamped too, 1600 to 1580
    // and minus infinity to 1450. NaN has no nearest bound and becomes a fixed value per channel,
    // 1520 here and -1 for a gap. A mask bit marks a channel without changing its value.
    const Case cases[] = {
        {"width 1500", rtframe::WIDTH, 1500, 0, 0, width, 1500, true},
        {"width 1505", rtframe::WIDTH, 1505, 0, 0, width, 1505, false},
        {"width 1555", rtframe::WIDTH, 1555, 0, 0, width, 1555, false},
        {"width 1556", rtframe::WIDTH, 1556, 0, 0, width, 1556, true},
        {"width 1600", rtframe::WIDTH, 1600, 0, 0, width, 1580, true},
        {"width NaN", rtframe::WIDTH, NaN, 0, 0, width, 1520, true},
        {"width +inf", rtframe::WIDTH, Inf, 0, 0, width, 1580, true},
        {"width -inf", rtframe::WIDTH, -Inf, 0, 0, width, 1450, true},
        {"width bit", rtframe::WIDTH, 1520, 0x2, 0, width, 1520, true},
        {"wear -7", rtframe::WEAR, -7, 0, 0, wear, -7, true},
        {"wear -120", rtframe::WEAR, -120, 0, 0, wear, -100, true},
        {"wear bit", rtframe::WEAR, 10, 0, 0x1, wear, 10, true},
        {"gap 12.4", rtframe::ZAZOR_LEFT, 12.4f, 0, 0, gap, 12, false},
        {"gap 12.5", rtframe::ZAZOR_LEFT, 12.5f, 0, 0, gap, 13, false},
        {"gap -0.3", rtframe::ZAZOR_LEFT, -0.3f, 0, 0, gap, -0.3f, false},
        {"gap NaN", rtframe::ZAZOR_LEFT, NaN, 0, 0, gap, -1, true},
        {"gap bit", rtframe::ZAZOR_LEFT, 12.4f, 0, 0x10, gap, 12, true},
        {"magnetic gap bit", rtframe::MAG_ZAZOR_RIGHT, 3, 0, 0x8000, magGap, 3, true},
        {"pit 10 with bit", rtframe::PIT_LEFT, 10, 0x40, 0, pit, 10, true},
        {"pit 10 without bit", rtframe::PIT_LEFT, 10, 0, 0, pit, 10, false},
        {"pit 600", rtframe::PIT_LEFT, 600, 0, 0, pit, 500, true},
        {"pit 600 with bit", rtframe::PIT_LEFT, 600, 0x40, 0, pit, 500, true},
        {"pit -inf", rtframe::PIT_LEFT, -Inf, 0, 0, pit, -500, true},
        {"pit denormal", rtframe::PIT_LEFT, 1e-45f, 0, 0, pit, 1e-45f, false},
        {"kurs bound", rtframe::KURS, -15000, 0, 0, kurs, -15000, false},
        {"nak 0.05", rtframe::PPR_NAK_LEFT, 0.05f, 0, 0, nak, 5.0f, false},
        {"nak 0.6", rtframe::PPR_NAK_LEFT, 0.6f, 0, 0, nak, 50, true},
        {"nak 3e38", rtframe::PPR_NAK_LEFT, 3e38f, 0, 0, nak, 50, true},
    };
    for (const Case& c : cases)
    {
        VRtRawFrame frame = LoadFrame(9);
        // Each case starts from a fresh frame, and both mask words are overwritten, so the
        // generator's own marks cannot decide the result.
        Put(frame, c.offset, c.raw);
        Put<uint16_t>(frame, rtframe::CORRUPT, c.maskLow);
        Put<uint16_t>(frame, rtframe::CORRUPT2, c.maskHigh);
        const VRtImportedParameter p = Decode(frame);
        const VRtFloatChannel& ch = c.channel(p);
        EXPECT_EQ(ch.value, c.value) << c.what;
        EXPECT_EQ(ch.corrupt, c.corrupt) << c.what;
        EXPECT_EQ(ch.handCorrupt, c.corrupt) << c.what;
    }
}

TEST(RtFrameDecoder, MeasuringChannelsWithoutABitIgnoreTheMask)
{
    VRtRawFrame frame = LoadFrame(9);
    Put<uint16_t>(frame, rtframe::CORRUPT, 0xFFFF);
    Put<uint16_t>(frame, rtframe::CORRUPT2, 0xFFFF);
    const VRtImportedParameter p = Decode(frame);
    EXPECT_TRUE(p.width.corrupt);
    EXPECT_TRUE(p.zazorRight.corrupt);
    for (const auto* ch : {&p.tempLeft, &p.tempRight, &p.uskVert, &p.usrHor, &p.uskLinear,
                           &p.gyroLat, &p.gyroLong, &p.kren, &p.tangage})
        EXPECT_FALSE(ch->corrupt || ch->handCorrupt);
    for (const auto* ch : {&p.gpsTime, &p.gpsLat, &p.gpsLong, &p.gpsAlt})
        EXPECT_FALSE(ch->corrupt || ch->handCorrupt);
    // Only by range.
    Put(frame, rtframe::TEMP_LEFT, 150.0f);
    // GPS fields are doubles, unlike the temperature above, so the double limits are needed for
    // Put to fill all eight bytes. Infinity is clamped to 1e9, while NaN becomes 0.
    Put(frame, rtframe::GPS_TIME, std::numeric_limits<double>::infinity());
    Put(frame, rtframe::GPS_LAT, std::numeric_limits<double>::quiet_NaN());
    const VRtImportedParameter q = Decode(frame);
    EXPECT_EQ(q.tempLeft.value, 100);
    EXPECT_TRUE(q.tempLeft.corrupt);
    EXPECT_EQ(q.gpsTime.value, 1e9);
    EXPECT_TRUE(q.gpsTime.corrupt);
    EXPECT_EQ(q.gpsLat.value, 0);
    EXPECT_TRUE(q.gpsLat.corrupt);
}

TEST(RtFrameDecoder, VersionsChooseTheFieldsAndThePprMarks)
{
    // One body: bit 0x8000 of the mask set, the PPR word marking the width.
    VRtRawFrame body = LoadFrame(9);
    // Version 3 reads this bit as one mark for all its PPR channels and ignores the PPR word.
    // Version 7 does the opposite, so the same bytes leave only the PPR width marked.
    Put<uint16_t>(body, rtframe::CORRUPT, 0x8000);
    Put<uint16_t>(body, rtframe::CORRUPT2, 0);
    Put<uint16_t>(body, rtframe::CORR_PPR, 0x0001);
    const VRtImportedParameter initial;

    // The top bit is the hardware flag and the other 15 hold the version number. Version 3 does
    // not report the flag even when it is set.
    Put<uint16_t>(body, rtframe::VERSION, 0x8003);
    const VRtImportedParameter v3 = Decode(body);
    EXPECT_EQ(v3.rideTime, 0u);
    EXPECT_FALSE(v3.hadrware);
    EXPECT_EQ(v3.version, 3u);
    for (const auto* ch : {&v3.ppr.pprWearIntLeft, &v3.ppr.pprWearIntRight, &v3.ppr.pprWearExtLeft,
                           &v3.ppr.pprWearExtRight, &v3.pprWearVertLeft, &v3.pprWearVertRight})
    {
        EXPECT_EQ(ch->value, 0);
        EXPECT_TRUE(ch->corrupt && ch->handCorrupt);
        EXPECT_EQ(ch->repeatCount, 0u);
    }
    EXPECT_EQ(v3.pprDPP.value, initial.pprDPP.value);
    EXPECT_EQ(v3.pprFileCode.value, initial.pprFileCode.value);
    EXPECT_EQ(v3.pprKadrCode.value, -1);
    for (const auto* ch :
         {&v3.ppr.pprWidth, &v3.ppr.pprNakLeft, &v3.ppr.pprNakRight, &v3.ppr.pprPodLeft,
          &v3.ppr.pprPodRight, &v3.ppr.pprWearLeft, &v3.ppr.pprWearRight})
        EXPECT_TRUE(ch->corrupt);
    EXPECT_FALSE(v3.width.corrupt);

    Put<uint16_t>(body, rtframe::VERSION, 7);
    const VRtImportedParameter v7 = Decode(body);
    EXPECT_TRUE(v7.ppr.pprWidth.corrupt);
    for (const auto* ch :
         {&v7.ppr.pprNakLeft, &v7.ppr.pprNakRight, &v7.ppr.pprPodLeft, &v7.ppr.pprPodRight,
          &v7.ppr.pprWearLeft, &v7.ppr.pprWearRight, &v7.ppr.pprWearIntLeft,
          &v7.ppr.pprWearExtRight, &v7.pprWearVertLeft, &v7.pprWearVertRight})
        EXPECT_FALSE(ch->corrupt);
    EXPECT_FALSE(v7.hadrware);
    EXPECT_EQ(v7.rideTime, 0x00123344u);
    // Rail lengths come with version 8: -1 and good before it.
    EXPECT_EQ(v7.railLenLeft.value, -1);
    EXPECT_EQ(v7.railLenRight.value, -1);
    EXPECT_FALSE(v7.railLenLeft.corrupt || v7.railLenRight.corrupt);
    EXPECT_EQ(v7.zvSysCoord, 0u);
    EXPECT_EQ(v7.uskBuksXLeft.value, 0);
    EXPECT_TRUE(v7.uskBuksXLeft.corrupt);

    // The reduced decoding takes the system coordinate from version 7.
    VRtImportedParameter reduced;
    reduced.DecodeReduced(body);
    EXPECT_EQ(reduced.zvSysCoord, 0x12345678u);
    EXPECT_EQ(reduced.version, 0u);

    // The vertical wear's own PPR bits.
    Put<uint16_t>(body, rtframe::CORR_PPR, 0x000C);
    // Bits 4 and 8 of the PPR word mark the two vertical wear channels; bit 1 is now clear, so the
    // PPR width is good again.
    const VRtImportedParameter v7b = Decode(body);
    EXPECT_TRUE(v7b.pprWearVertLeft.corrupt && v7b.pprWearVertRight.corrupt);
    EXPECT_FALSE(v7b.ppr.pprWidth.corrupt);
}

TEST(RtFrameDecoder, StrangeVersionWordsAndUnreadableValues)
{
    for (const uint16_t word : {0x0000, 0x000A, 0x7FFF, 0xFFFF})
    {
        VRtRawFrame frame = LoadFrame(9);
        // Numbers above 9 are decoded like version 9, as the system coordinate shows, while
        // version 0 gets none. 0x7FFF and 0xFFFF give the same number and differ only in the
        // hardware flag.
        Put<uint16_t>(frame, rtframe::VERSION, word);
        const VRtImportedParameter p = Decode(frame);
        EXPECT_EQ(p.version, word & 0x7FFFu) << word;
        EXPECT_EQ(p.hadrware, word == 0xFFFF) << word;
        EXPECT_EQ(p.zvSysCoord, word >= 9 && word != 0 ? 0x12345678u : 0u) << word;
    }
    // Every byte 0xFF: every float and double is a NaN, the version 0x7FFF.
    VRtRawFrame frame;
    frame.bytes.fill(0xFF);
    const VRtImportedParameter p = Decode(frame);
    EXPECT_EQ(p.width.value, 1520);
    EXPECT_TRUE(p.width.corrupt);
    EXPECT_EQ(p.zazorLeft.value, -1);
    EXPECT_EQ(p.ppr.pprNakLeft.value, 5);
    EXPECT_EQ(p.gpsAlt.value, 0);
    // This channel has no range check, so the NaN passes through unmarked; code that reads it
    // cannot rely on the mark alone.
    EXPECT_TRUE(std::isnan(p.shnLeft02.value));
    EXPECT_FALSE(p.shnLeft02.corrupt);
    EXPECT_EQ(p.stepCount, 0);
    // The two 16-bit mask words are joined into one 32-bit field.
    EXPECT_EQ(p.corrupt, 0xFFFFFFFFu);
    EXPECT_EQ(p.buttons, 0xFFFF);
}

TEST(RtFrameDecoder, StepCount)
{
    struct Case
    {
        double wayPassed;
        float wayStep;
        int32_t expected;
    };
    // The count is the way divided by the step, cut toward zero: -10.1 / 0.25 is -40.4 and gives
    // -40. A step of either zero gives 0, and so does a quotient outside the int32_t range, such
    // as 5 over the smallest denormal. The largest int32_t value itself is still accepted.
    const Case cases[] = {
        {100.0, 0.0f, 0},
        {-100.0, -0.0f, 0},
        {10.0, 0.25f, 40},
        {-10.1, 0.25f, -40},
        {1e300, 0.25f, 0},
        {5.0, 1e-45f, 0},
        {2147483647.0, 1.0f, 2147483647},
        {7.99, 1.0f, 7},
    };
    for (const Case& c : cases)
    {
        VRtRawFrame frame = LoadFrame(9);
        Put(frame, rtframe::WAY_PASSED, c.wayPassed);
        Put(frame, rtframe::WAY_STEP, c.wayStep);
        EXPECT_EQ(Decode(frame).stepCount, c.expected) << c.wayPassed << " / " << c.wayStep;
    }
}

TEST(RtFrameDecoder, SystemCoordinateOffsets)
{
    SetOffsets(L"1,5", L"2");
    struct Case
    {
        uint32_t raw;
        float speed;
        uint32_t expected;
    };
    // Zero speed takes the positive offset, and NaN falls to the negative one. The positive offset
    // is added and the negative one subtracted: 1000 + 1.5 is cut to 1001, 1000 - 2 is 998. The
    // sum wraps as a 32-bit unsigned number, so 1 - 2 becomes 0xFFFFFFFF.
    const Case cases[] = {
        {1000, 1.0f, 1001}, {1000, 0.0f, 1001},      {1000, -1.0f, 998},
        {1000, NaN, 998},   {1, -1.0f, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        VRtRawFrame frame = LoadFrame(9);
        Put(frame, rtframe::ZV_SYS_COORD, c.raw);
        Put(frame, rtframe::SPEED, c.speed);
        EXPECT_EQ(Decode(frame).zvSysCoord, c.expected) << c.raw << " " << c.speed;
    }

    // A text that is no number: one error line naming the option, offset 0,
    // and the frames are still decoded.
    const optest::LogMark mark;
    SetOffsets(L"abc", L"1e400");
    VRtRawFrame frame = LoadFrame(9);
    Put(frame, rtframe::ZV_SYS_COORD, uint32_t{1000});
    // Six decodings, three per direction, must leave just two log lines: a bad text is reported
    // once, not for each frame. The positive speed comes first, which fixes the order of the
    // lines.
    for (int i = 0; i < 3; ++i)
    {
        Put(frame, rtframe::SPEED, 1.0f);
        EXPECT_EQ(Decode(frame).zvSysCoord, 1000u);
        Put(frame, rtframe::SPEED, -1.0f);
        EXPECT_EQ(Decode(frame).zvSysCoord, 1000u);
    }
    const auto lines = mark.Since();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].GetLevel(), 1);
    EXPECT_NE(lines[0].GetText().find(L"ZV_COORD_OFFSET_POSITIVE_SPEED"), std::wstring::npos);
    EXPECT_NE(lines[1].GetText().find(L"ZV_COORD_OFFSET_NEGATIVE_SPEED"), std::wstring::npos);
    // Later tests expect the system coordinate unshifted.
    SetOffsets(L"0", L"0");
}

TEST(RtFrameDecoder, CoordinateOffsetTexts)
{
    struct Case
    {
        const wchar_t* text;
        std::optional<double> value;
    };
    // An empty optional means the text is refused. Comma and point both serve as the decimal sign,
    // and spaces around the number are allowed, but the rest must be one finite number: a unit
    // after it, "nan", "inf" or an overflowing "1e400" is refused.
    const Case cases[] = {
        {L"0", 0.0},  {L"1,5", 1.5}, {L"-2.25", -2.25}, {L" 3 ", 3.0},  {L"+4", 4.0},
        {L"", {}},    {L"abc", {}},  {L"1,5,0", {}},    {L"1e400", {}}, {L"nan", {}},
        {L"inf", {}}, {L"5 м", {}},  {L"++1", {}},      {L"-", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCoordOffset(c.text), c.value) << ToNarrow(c.text);
    // The fraction is dropped toward zero, so 10 - 10.9 gives 0 and does not wrap. The huge
    // offsets fit the same wrapping rule: -1e300 as a double is a multiple of 2^32 and leaves 0,
    // and three times 2^32 leaves 5 unchanged.
    EXPECT_EQ(AddCoordOffset(10, -10.9), 0u);
    EXPECT_EQ(AddCoordOffset(0, -1e300), 0u);
    EXPECT_EQ(AddCoordOffset(5, 4294967296.0 * 3), 5u);
}

TEST(RtFrameDecoder, OnlyWholeFramesAreDecoded)
{
    const std::string bytes(1024, '\0');
    for (const size_t size : {size_t{0}, size_t{1}, size_t{511}, size_t{513}, size_t{1024}})
    {
        // Starts out filled, so the test proves that a refused frame clears the record and no
        // earlier result remains in it.
        std::optional<VRtImportedParameter> record = VRtImportedParameter();
        EXPECT_EQ(DecodeRtFrame(bytes.data(), size, record), VRtFrameStatus::WRONG_SIZE) << size;
        EXPECT_FALSE(record.has_value()) << size;
    }
    std::optional<VRtImportedParameter> record;
    EXPECT_EQ(DecodeRtFrame(nullptr, 512, record), VRtFrameStatus::WRONG_SIZE);
    EXPECT_EQ(DecodeRtFrame(bytes.data(), 512, record), VRtFrameStatus::DECODED);
    EXPECT_TRUE(record.has_value() && record->valid);
}

// PPR_ONLY is read once per process: the reduced decoding through the
// entry runs in a child process of its own.
TEST(RtFrameDecoderReduced, PprOnly)
{
    const auto root = testprofile::MakeTempFolder("profile");
    // Must be written before the child starts, since the child reads the setting only once.
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".rtdebug", "PPR_ONLY = 1\r\n");
    GeneratedFrames();
    EXPECT_EQ(testprofile::RunChildTest("RtFrameDecoderReducedChild.DISABLED_PprOnly", root), 0);
    std::filesystem::remove_all(root);
}

// The DISABLED_ prefix keeps this body out of an ordinary run, where the full decoding would be
// active and these expectations would fail. The test above starts it by name.
TEST(RtFrameDecoderReducedChild, DISABLED_PprOnly)
{
    const VRtImportedParameter initial;
    for (int version = 3; version <= 9; ++version)
    {
        SCOPED_TRACE("version " + std::to_string(version));
        const VRtImportedParameter p = Decode(LoadFrame(version));
        // Good geometry in the frame, yet untouched and marked.
        EXPECT_EQ(p.width.value, 0);
        EXPECT_TRUE(p.width.corrupt && p.width.handCorrupt);
        EXPECT_EQ(p.width.repeatCount, 0u);
        EXPECT_EQ(p.corrupt & 0xC0377FE6u, 0xC0377FE6u);
        // The frame's own mask with a fixed set of bits forced on, together 0xEAB77FFF, so
        // channels that are not decoded also appear as marked in the mask.
        EXPECT_EQ(p.corrupt, 0x2A800219u | 0xC0377FE6u);
        // Only some button bits are let through: 0x9C5A becomes 0x9C40.
        EXPECT_EQ(p.buttons, 0x9C5A & 0x9F40);
        EXPECT_EQ(p.version, 0u);
        EXPECT_TRUE(p.valid);
        EXPECT_EQ(p.stepCount, 4939);
        EXPECT_EQ(p.gpsStatus, 3);
        EXPECT_EQ(p.gpsAlt.value, 150.25);
        EXPECT_FALSE(p.gpsAlt.corrupt);
        EXPECT_EQ(p.ppr.pprWidth.value, 1519.5f);
        EXPECT_FALSE(p.ppr.pprWidth.corrupt);
        EXPECT_EQ(p.ppr.pprNakLeft.value, 12.5f);
        EXPECT_EQ(p.rideTime, version >= 4 ? 0x00123344u : 0u);
        EXPECT_EQ(p.hadrware, version >= 4);
        // Taken from version 7 on, whereas the full decoding starts at version 9.
        EXPECT_EQ(p.zvSysCoord, version >= 7 ? 0x12345678u : 0u);
        EXPECT_EQ(p.pprKadrCode.value, version >= 5 ? 777 : -1);
        EXPECT_EQ(p.shnLeft02.value, version >= 6 ? 0.5f : 0.0f);
        EXPECT_EQ(p.ortex5Time, 1700000000u);
        // Never decoded here.
        EXPECT_EQ(p.rfid, 0u);
        for (const auto* ch : {&p.railLenLeft, &p.uskBuksXLeft, &p.rkvLeft, &p.bkLeft, &p.level,
                               &p.tempLeft, &p.zazorLeft})
        {
            EXPECT_EQ(ch->value, 0);
            EXPECT_TRUE(ch->corrupt && ch->handCorrupt);
        }
    }
    // Reached even after a failed EXPECT, as those do not leave the body, so it records that the
    // test ran and not that it passed.
    testprofile::MarkChildRan();
}
