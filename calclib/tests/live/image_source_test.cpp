#include "baselib/tests/refusing_port.h"
#include "calclib/tests/live/fake_ppr_server.h"

#include "baselib/date_time.h"
#include "baselib/way_texts.h"
#include "calclib/dataset/data_set.h"
#include "calclib/live/image_source_ppr.h"
#include "calclib/live/image_source_zazor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using pprfake::Server;

namespace
{
// The time limit where the limit itself is not under test: a loaded machine
// may hold the fake server back for a while.
constexpr std::chrono::milliseconds IMG_LOADED_LIMIT{20000};

// 5 March 2024, 14:07 as a PPR file code.
constexpr uint32_t IMG_FILE_CODE = (2024u << 20) | (3u << 16) | (5u << 11) | (14u << 6) | 7u;

std::string ImgSequence(const std::vector<std::string>& answers)
{
    std::string s = "{\"sequence\": [";
    for (size_t i = 0; i < answers.size(); ++i)
        s += (i ? ", " : "") + answers[i];
    return s + "]}";
}

std::string FileAnswer(const std::string& path)
{
    return "{\"file\": \"" + path + "\"}";
}

// A picture file of the fixture folder and its bytes.
struct ImgFixture
{
    optest::TempDir dir;
    std::string First(size_t n = 3000)
    {
        std::string bytes;
        for (size_t i = 0; i < n; ++i)
            bytes += static_cast<char>(i * 7 + 1);
        return Write("first.bin", bytes);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        optest::WriteAll(dir.File(name), bytes);
        return dir.File(name);
    }
};

std::string ReadWhole(VImageSource& source)
{
    std::string bytes(source.GetSize(), '\0');
    source.Read(bytes.data(), bytes.size());
    return bytes;
}

// An overstep record with the values the image source reads.
class ImgOverstep : public VBasicOverstep
{
public:
    int32_t GetDpp() const override { return 123456; }
    int32_t GetIntAttr1() const override { return 70000; }
    int32_t GetIntAttr2() const override { return static_cast<int32_t>(IMG_FILE_CODE); }
    const VWayCoord& GetWayCoord() const override { return coord; }
    std::wstring GetDescription() const override { return L"Шаблон 1544"; }
    std::wstring GetAprinfoText1() const override { return L"12001"; }
    std::wstring GetAprinfoText3() const override { return L"1"; }

private:
    VWayCoord coord{712, 345.6f};
};

size_t CountErrorsWith(const optest::LogMark& mark, const std::wstring& text)
{
    size_t n = 0;
    for (const auto& r : mark.Since())
    {
        if (r.GetLevel() == 1 && r.GetText().find(text) != std::wstring::npos)
            ++n;
    }
    return n;
}
} // namespace

TEST(ImageTimestamp, RendersTheFileCode)
{
    EXPECT_EQ(FormatImageTimestamp(IMG_FILE_CODE), L"2024_03_05_14_07");
    EXPECT_EQ(FormatImageTimestamp(0), L"   0_00_00_00_00");
    EXPECT_EQ(FormatImageTimestamp(0xFFFFFFFFu), L"4095_15_31_31_63");
}

TEST(CameraRequest, FieldsAtTheirOffsetsAndTheRestZero)
{
    const auto empty = MakeCameraRequest(L"", L"", -2);
    for (size_t i = 0; i < empty.size(); ++i)
    {
        if (i < 36 || i >= 40)
        {
            ASSERT_EQ(empty[i], 0) << i;
        }
    }
    EXPECT_EQ(empty[36], 0xFE);
    EXPECT_EQ(empty[39], 0xFF);

    const auto r = MakeCameraRequest(L"abc", L"Путь", 1003);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 4), std::string("abc\0", 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 20), 9),
              std::string("Путь\0", 9));
    EXPECT_EQ(r[36] | r[37] << 8 | r[38] << 16 | r[39] << 24, 1003);
}

TEST(CameraRequest, LongTextsAreCutAtACharacterBoundaryInsideTheirField)
{
    // 'a' and 15 two-byte letters: 31 bytes; a cut at 20 bytes would split a
    // letter, so 19 bytes stay. The second field holds 16 bytes.
    const std::wstring text = L"aабвгдежзийклмно";
    const auto r = MakeCameraRequest(text, L"абвгдежзий", 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 20),
              std::string("aабвгдежзи") + std::string(1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 20), 16), "абвгдежз");
    EXPECT_EQ(r[36], 7);
}

TEST(CameraSides, OneTableOverDirectionOrientationAndRail)
{
    struct Case
    {
        int direction, orientation, rail, camera;
        const wchar_t* host;
        const wchar_t* shift;
    };
    const Case cases[] = {
        {1, 1, -1, -1, L"LEFT_CAMERA_SERVER_ADDRESS", L"LEFT_CAMERA_SHIFT_POSITIVE"},
        {1, -1, -1, 1, L"RIGHT_CAMERA_SERVER_ADDRESS", L"RIGHT_CAMERA_SHIFT_NEGATIVE"},
        {-1, 1, -1, 1, L"RIGHT_CAMERA_SERVER_ADDRESS", L"RIGHT_CAMERA_SHIFT_POSITIVE"},
        {-1, -1, 1, 1, L"RIGHT_CAMERA_SERVER_ADDRESS", L"RIGHT_CAMERA_SHIFT_NEGATIVE"},
        {0, -1, -1, -1, L"LEFT_CAMERA_SERVER_ADDRESS", L"LEFT_CAMERA_SHIFT_NEGATIVE"},
        {-1, 0, 1, 1, L"RIGHT_CAMERA_SERVER_ADDRESS", L"RIGHT_CAMERA_SHIFT_NEGATIVE"},
        {1, 0, -1, -1, L"LEFT_CAMERA_SERVER_ADDRESS", L"LEFT_CAMERA_SHIFT_NEGATIVE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.orientation << " " << c.rail);
        const int camera = CameraSide(c.direction, c.orientation, c.rail);
        EXPECT_EQ(camera, c.camera);
        const VCameraOptionNames names = CameraOptionNames(camera, c.orientation);
        EXPECT_EQ(names.host, c.host);
        EXPECT_EQ(names.shift, c.shift);
        const std::wstring prefix = camera == -1 ? L"LEFT_" : L"RIGHT_";
        EXPECT_EQ(names.port, prefix + L"CAMERA_SERVER_PORT");
        EXPECT_EQ(names.scale, prefix + L"CAMERA_SCALE");
        EXPECT_EQ(names.orientation, prefix + L"CAMERA_ORIENTATION");
        // Every name is an option of the calculation group.
        rtkit::Calc();
        for (const std::wstring& n :
             {names.host, names.port, names.shift, names.scale, names.orientation})
            EXPECT_NO_THROW(VSingleton<VCalcOptions>::Instance().GetOption(n)) << ToNarrow(n);
    }
}

TEST(ImageSourcePPR, RecordBindingFetchesOnceAndAnswersFromTheRecord)
{
    ImgFixture fx;
    const std::string path = fx.First();
    Server server(ImgSequence({FileAnswer(path)}));
    server.Use();
    VImageSourcePPR source(std::make_shared<ImgOverstep>(), 0, IMG_LOADED_LIMIT);

    const std::string expected = optest::ReadAll(path);
    ASSERT_EQ(source.GetSize(), expected.size());
    EXPECT_EQ(ReadWhole(source), expected);
    EXPECT_EQ(ReadWhole(source), expected);
    std::string viaStream((std::istreambuf_iterator<char>(source.GetStream())),
                          std::istreambuf_iterator<char>());
    EXPECT_EQ(viaStream, expected);

    EXPECT_EQ(source.GetName(), L"PPR_2024_03_05_14_07[70000]");
    EXPECT_EQ(source.GetCoordText(), L"712 км 346 м");
    EXPECT_EQ(source.GetDppText(), L"123456");
    EXPECT_EQ(source.GetWayText(), L"12001-1");
    EXPECT_EQ(source.GetCaption(), L"12001-1 Шаблон 1544 [123456]");
    // The current time, "dd.mm.yyyy hh:mm:ss".
    const std::wstring date = source.GetDateText();
    ASSERT_EQ(date.size(), 19u) << ToNarrow(date);
    for (size_t i : {2u, 5u})
        EXPECT_EQ(date[i], L'.');
    EXPECT_EQ(date.substr(10, 1), L" ");
    VDateTime now;
    now.SetCurrentTime();
    EXPECT_EQ(date.substr(6, 4), now.RuDateTimeW(2).substr(6, 4));
    EXPECT_FALSE(source.HasScale());
    EXPECT_EQ(source.GetScale(), 1.0);

    // Stepping changes nothing and sends nothing.
    source.Previous();
    source.Next();
    source.SetIndex(3);
    EXPECT_EQ(source.GetIndex(), -1);
    EXPECT_EQ(ReadWhole(source), expected);
    EXPECT_EQ(source.GetName(), L"PPR_2024_03_05_14_07[70000]");

    // Frame 70000 goes out in its low 16 bits.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileCode, IMG_FILE_CODE);
    EXPECT_EQ(requests[0].frame, 4464u);
    EXPECT_EQ(requests[0].kind, 0u);
}

TEST(ImageSourcePPR, RecordBindingFailuresAreLoggedAndThePictureStaysEmpty)
{
    struct Case
    {
        const char* answer;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"{\"count0\": true}", L"Запрошенный код кадра не обнаружен (2024_03_05_14_07.lsf[70000])"},
        // Announces 100 bytes, sends 10 and closes.
        {"{\"short\": [100, 10]}", L"read: "},
        // 4 GiB announced: refused before allocating, without waiting.
        {"{\"announce\": 4294967295}", L"read: the server announced 4294967295 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        Server server(ImgSequence({c.answer}));
        server.Use();
        optest::LogMark mark;
        const auto start = std::chrono::steady_clock::now();
        VImageSourcePPR source(std::make_shared<ImgOverstep>(), 0, IMG_LOADED_LIMIT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, IMG_LOADED_LIMIT / 2);
        EXPECT_EQ(source.GetSize(), 0u);
        EXPECT_EQ(CountErrorsWith(mark, c.logged), 1u);
        EXPECT_EQ(mark.Since().size(), 1u);
    }
}

TEST(ImageSourcePPR, SilentServerEndsTheFetchAfterTheTimeLimit)
{
    Server server(ImgSequence({"{\"silent\": true}"}));
    server.Use();
    optest::LogMark mark;
    const auto start = std::chrono::steady_clock::now();
    VImageSourcePPR source(std::make_shared<ImgOverstep>(), 0, std::chrono::milliseconds(300));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(290));
    EXPECT_LT(spent, std::chrono::seconds(5));
    EXPECT_EQ(source.GetSize(), 0u);
    EXPECT_EQ(CountErrorsWith(mark, L"read: "), 1u);
}

TEST(ImageSourcePPR, MissingOptionsLogOneLineAndConnectNowhere)
{
    Server server("{\"default\": {\"raw\": 10}}");
    struct Case
    {
        const wchar_t* address;
        bool emptyPort;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {L"", false, L"Необходимо указать в настройках адрес сервера изображений ППР"},
        {L"127.0.0.1", true, L"Необходимо указать в настройках порт сервера изображений ППР"},
    };
    for (const Case& c : cases)
    {
        server.Use();
        VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
        options.SetValue(L"PPR_SERVER_ADDRESS", c.address);
        if (c.emptyPort)
            options.SetValue(L"PPR_SERVER_PORT", L"");
        optest::LogMark mark;
        VImageSourcePPR source(std::make_shared<ImgOverstep>(), 0, IMG_LOADED_LIMIT);
        const auto lines = mark.Since();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].GetText(), c.logged);
        EXPECT_EQ(source.GetSize(), 0u);
        EXPECT_EQ(source.GetName(), L"PPR_2024_03_05_14_07[70000]");
        EXPECT_EQ(source.GetCaption(), L"12001-1 Шаблон 1544 [123456]");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(ImageSourcePPR, UnreachableServerThrowsNamingTheStep)
{
    // A port held here: nothing listens there, nobody else can take it.
    const VRefusingPort refusing;
    const std::string port = refusing.Text();
    struct Case
    {
        const wchar_t* address;
        std::wstring port;
        const char* step;
    };
    const Case cases[] = {
        {L"127.0.0.1", ToWide(port), "connect: "},
        {L"127.0.0.1", L"no-such-service-here", "resolve: "},
    };
    for (const Case& c : cases)
    {
        rtkit::Calc();
        VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_ADDRESS", c.address);
        VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_PORT", c.port);
        try
        {
            VImageSourcePPR source(std::make_shared<ImgOverstep>(), 0, IMG_LOADED_LIMIT);
            ADD_FAILURE() << "no exception for " << c.step;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind(c.step, 0), 0u) << e.what();
        }
    }
}

namespace
{
// A data set of ten frames with the PPR values of each: file code 1000 + i,
// frame number 2 i, DPP 500 + i, PPR DPP 900 + i.
std::shared_ptr<VDataSet> TenFrames(size_t pprValues = 10)
{
    auto ds = std::make_shared<VDataSet>();
    for (int i = 0; i < 10; ++i)
    {
        ds->absCoord.GetValues().push_back(2000.0 + 10 * i);
        ds->GetUlongParameter(10).GetValues().push_back(500 + i);
        ds->GetUlongParameter(169).GetValues().push_back(900 + i);
    }
    for (size_t i = 0; i < pprValues; ++i)
    {
        ds->GetUlongParameter(167).GetValues().push_back(1000 + i);
        ds->GetUlongParameter(168).GetValues().push_back(2 * i);
    }
    ds->MarkChanged(4);
    ds->aprinfo.dirCode = L"12001";
    ds->aprinfo.wayName = L"1";
    ds->aprinfo.dirName = L"Москва - Петушки";
    return ds;
}

std::vector<uint32_t> FileCodes(const Server& server)
{
    std::vector<uint32_t> codes;
    for (const auto& r : server.Requests())
        codes.push_back(r.fileCode);
    return codes;
}
} // namespace

TEST(ImageSourcePPR, FrameBindingStepsInsideTheRide)
{
    ImgFixture fx;
    const std::string first = fx.First();
    const std::string second = fx.Write("second.bin", "second picture");
    Server server("{\"sequence\": [" + FileAnswer(first) + ", " + FileAnswer(second) +
                  ", {\"short\": [50, 3]}], \"default\": " + FileAnswer(second) + "}");
    server.Use();
    auto ds = TenFrames();
    VImageSourcePPR source(ds, 0, 0, IMG_LOADED_LIMIT);
    EXPECT_EQ(ReadWhole(source), optest::ReadAll(first));
    EXPECT_EQ(source.GetIndex(), 0);
    EXPECT_EQ(source.GetName(), L"PPR_   0_00_00_15_40[0]");
    EXPECT_EQ(source.GetDppText(), L"500/900");
    EXPECT_EQ(source.GetWayText(), L"12001-1 (Москва - Петушки)");
    EXPECT_EQ(source.GetCoordText(), WayCoordToString(ds->aprinfo.GetRealCoord(2000.0)));
    EXPECT_EQ(source.GetCaption(), source.GetWayText() + L" " + source.GetCoordText() + L" " +
                                       source.GetDateText() + L" [500/900]");

    source.Previous(); // stays at 0, fetches frame 0 again
    EXPECT_EQ(source.GetIndex(), 0);
    EXPECT_EQ(ReadWhole(source), "second picture");
    // A short answer then close: the picture stays, the error is logged.
    {
        optest::LogMark mark;
        source.Next();
        EXPECT_EQ(source.GetIndex(), 1);
        EXPECT_EQ(ReadWhole(source), "second picture");
        EXPECT_EQ(CountErrorsWith(mark, L"read: "), 1u);
    }
    // The connection is gone now.
    {
        optest::LogMark mark;
        source.Next();
        EXPECT_EQ(CountErrorsWith(mark, L"Нет соединения с сервером ППР"), 1u);
    }
    EXPECT_EQ(FileCodes(server), (std::vector<uint32_t>{1000, 1000, 1001}));
}

TEST(ImageSourcePPR, FrameBindingAtTheEndsAndOutside)
{
    ImgFixture fx;
    Server server("{\"default\": " + FileAnswer(fx.First(100)) + "}");
    server.Use();
    auto ds = TenFrames();
    VImageSourcePPR last(ds, 9, 0, IMG_LOADED_LIMIT);
    last.Next();
    EXPECT_EQ(last.GetIndex(), 9);
    EXPECT_EQ(FileCodes(server), (std::vector<uint32_t>{1009, 1009}));
    {
        // Beyond the ride: logged, the picture kept, the index moved.
        optest::LogMark mark;
        last.SetIndex(10);
        EXPECT_EQ(last.GetIndex(), 10);
        EXPECT_EQ(CountErrorsWith(mark, L"Выход за пределы проезда"), 1u);
        EXPECT_EQ(last.GetSize(), 100u);
        EXPECT_EQ(last.GetName(), L"Выход за пределы проезда");
    }

    VImageSourcePPR outside(ds, -1, 0, IMG_LOADED_LIMIT);
    EXPECT_EQ(outside.GetSize(), 0u);
    EXPECT_EQ(outside.GetName(), L"Выход за пределы проезда");
    EXPECT_EQ(outside.GetCoordText(), L"Выход за пределы проезда");
    EXPECT_EQ(outside.GetDppText(), L"");
    optest::LogMark mark;
    outside.Previous();
    outside.Next();
    outside.SetIndex(3);
    EXPECT_EQ(outside.GetIndex(), -1);
    EXPECT_EQ(CountErrorsWith(mark, L"Выход за пределы проезда"), 3u);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(ImageSourcePPR, FewerPerFrameValuesThanFramesLogTheRangeErrorInsideTheFetch)
{
    Server server("{\"default\": {\"raw\": 10}}");
    server.Use();
    auto ds = TenFrames(5);
    optest::LogMark mark;
    VImageSourcePPR source(ds, 7, 0, IMG_LOADED_LIMIT);
    EXPECT_EQ(CountErrorsWith(mark, L"invalid vector subscript"), 1u);
    EXPECT_EQ(source.GetSize(), 0u);
    EXPECT_THROW(source.GetName(), std::out_of_range);
    EXPECT_TRUE(server.Requests().empty());
}

namespace
{
void UseLeftCamera(const Server& left, const rtkit::Settings& more = {})
{
    rtkit::Settings settings = {{L"LEFT_CAMERA_SERVER_ADDRESS", L"127.0.0.1"},
                                {L"LEFT_CAMERA_SERVER_PORT", ToWide(left.Port())}};
    settings.insert(settings.end(), more.begin(), more.end());
    rtkit::Calc(settings);
}

std::vector<int32_t> Values(const Server& server)
{
    std::vector<int32_t> values;
    for (const auto& r : server.CameraRequests())
        values.push_back(r.value);
    return values;
}
} // namespace

TEST(ImageSourceZazor, ShiftStepsAndTexts)
{
    ImgFixture fx;
    const std::string first = fx.First();
    Server left("{\"sequence\": [" + FileAnswer(first) +
                    ", {\"count0\": true}], \"default\": {\"raw\": 20}}",
                true);
    UseLeftCamera(left, {{L"LEFT_CAMERA_SHIFT_POSITIVE", L"3"},
                         {L"LEFT_CAMERA_SHIFT_NEGATIVE", L"-40"},
                         {L"LEFT_CAMERA_SCALE", L"1.25"},
                         {L"LEFT_CAMERA_ORIENTATION", L"Горизонтальная"}});
    VImageSourceZazorRT source(1, 1, -1, 1000, IMG_LOADED_LIMIT);
    EXPECT_EQ(source.GetCameraSide(), -1);
    EXPECT_EQ(ReadWhole(source), optest::ReadAll(first));
    EXPECT_TRUE(source.HasScale());
    EXPECT_EQ(source.GetScale(), 1.25);
    EXPECT_TRUE(source.IsHorizontal());
    {
        // Nothing at 1008: logged, the picture stays.
        optest::LogMark mark;
        source.Next();
        EXPECT_EQ(CountErrorsWith(mark, L"Запрошенный кадр не обнаружен (1008)"), 1u);
        EXPECT_EQ(ReadWhole(source), optest::ReadAll(first));
    }
    source.Previous();
    source.Previous();
    EXPECT_EQ(source.GetSize(), 20u);
    EXPECT_EQ(Values(left), (std::vector<int32_t>{1003, 1008, 1003, 998}));
    EXPECT_EQ(source.GetDppText(), L"1000");
    EXPECT_EQ(source.GetName(), L"zazor_1000_left");
    for (const std::wstring& text :
         {source.GetCoordText(), source.GetWayText(), source.GetCaption()})
        EXPECT_EQ(text, L"Недоступно");
    EXPECT_EQ(source.GetIndex(), -1);

    source.SetTexts(L"ab", L"Z1");
    EXPECT_EQ(source.GetName(), L"zazor_Z1_1000_left");
    source.Next();
    const auto requests = left.CameraRequests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].first, "-");
    EXPECT_EQ(requests[0].second, "-");
    EXPECT_EQ(requests[4].value, 1003);
    EXPECT_EQ(requests[4].first, "6162");
    EXPECT_EQ(requests[4].second, "5a31");
    for (const auto& r : requests)
        EXPECT_EQ(r.restZero, 1);
}

TEST(ImageSourceZazor, SwappedSidesTakeTheOtherCameraAndTheNegativeShift)
{
    Server right("{\"default\": {\"raw\": 5}}", true);
    // The left camera's port is refused: only the right one can answer.
    rtkit::Calc({{L"LEFT_CAMERA_SERVER_ADDRESS", L"127.0.0.1"},
                 {L"LEFT_CAMERA_SERVER_PORT", L"1"},
                 {L"RIGHT_CAMERA_SERVER_ADDRESS", L"127.0.0.1"},
                 {L"RIGHT_CAMERA_SERVER_PORT", ToWide(right.Port())},
                 {L"RIGHT_CAMERA_SHIFT_NEGATIVE", L"-7"}});
    VImageSourceZazorRT source(1, -1, -1, 1000, IMG_LOADED_LIMIT);
    EXPECT_EQ(source.GetCameraSide(), 1);
    EXPECT_EQ(source.GetName(), L"zazor_1000_left");
    EXPECT_EQ(Values(right), (std::vector<int32_t>{993}));
    EXPECT_EQ(source.GetScale(), 0.8);
    EXPECT_FALSE(source.IsHorizontal());
}

TEST(ImageSourceZazor, ConstructionFailuresThrow)
{
    Server left("{\"default\": {\"announce\": 4294967295}}", true);
    struct Case
    {
        rtkit::Settings settings;
        const char* text;
    };
    const Case cases[] = {
        {{{L"LEFT_CAMERA_SHIFT_NEGATIVE", L"abc"}},
         "Некорректное значение abc параметра Смещение ДПП для левого борта (-)"},
        {{{L"LEFT_CAMERA_SCALE", L"0,8"}}, "Некорректное значение 0,8 параметра"},
        // The system resolver would take an empty host for this machine.
        {{{L"LEFT_CAMERA_SERVER_ADDRESS", L""}}, "resolve: no host name given"},
        {{{L"LEFT_CAMERA_SERVER_PORT", L""}}, "resolve: no port given"},
        {{{L"LEFT_CAMERA_SERVER_PORT", L"1"}}, "connect: "},
        // A 4 GiB count: the exception of a failed read, nothing allocated.
        {{}, "read: the server announced 4294967295 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        UseLeftCamera(left, c.settings);
        // An empty value in an option file keeps the default: set it here.
        for (const auto& [key, value] : c.settings)
            VSingleton<VCalcOptions>::Instance().SetValue(key, value);
        try
        {
            VImageSourceZazorRT source(0, -1, -1, 1000, IMG_LOADED_LIMIT);
            ADD_FAILURE() << "no exception: " << c.text;
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}
