/*
 * Turns numeric data type codes into the typed members of a data set, and chooses between
 * alternative channels by program options, by the speed sign or by the blocks in the open file. An
 * accessor returns a reference to the member itself, so the caller reads and changes the data
 * set's own data. The codes chosen by GetWidthType, GetZazorType and GetPictureType can be passed
 * on to the matching accessor, which rejects 0. Changes are recorded in changedTypes and
 * loadedTypes, and the last functions build the name and path of a ride's file.
 */
#include "calclib/dataset/data_set.h"

#include "baselib/exception.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_type_registry.h"

#include <algorithm>

// Every code here has a nonzero block type in the registry and no case in the GetParameter switch.
// GetParameter searches the map first, so a code added to both places would return the map entry
// and hide the member. The vector is filled during static initialization: a VDataSet constructed
// by a static object of another source file could run earlier and find it empty.
const std::vector<int32_t> GenericFloatTypes = {
    26,  27,  28,  29,  185, 186, 31,  32,  33,  34,  35,  30,  36,  37,  38,  39,  40,
    41,  46,  47,  48,  49,  50,  51,  52,  53,  65,  66,  67,  68,  69,  70,  71,  74,
    75,  72,  73,  76,  77,  253, 254, 258, 259, 159, 160, 161, 162, 163, 164, 191, 192,
    193, 194, 195, 196, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 228, 229, 230,
    231, 232, 233, 234, 235, 243, 246, 247, 248, 249, 250, 251, 252, 61,  62,  63};

namespace
{
// Form (a): the accessor does not hand out this type as its class.
[[noreturn]] void ThrowWrongClass(int32_t code, const wchar_t* word)
{
    // GetDoubleParameter(7), for example, reports the key SPEED and the word VDoubleParameter. An
    // unregistered code has the empty key, so the message then shows no key. Because the function
    // is [[noreturn]], the default branches that call it need no return value.
    throw VSimpleException(
        L"Параметр " + GetDataTypeKey(code) + L" не может быть возвращен как " + word, L"");
}

// Form (b).
#define V_THROW_BAD_CODE(code)                                                                     \
    V_THROW_SIMPLE(L"Некорректный код параметра", L"(" + std::to_wstring(code) + L")")

template <class T>
T& CategoryEntry(std::map<uint16_t, std::shared_ptr<T>>& map, uint16_t category,
                 const wchar_t* details)
{
    // find is used instead of operator[], which would insert a null entry for every category
    // merely asked about. A null pointer counts as a missing entry. The returned reference holds
    // as long as the map or another owner keeps the object.
    auto it = map.find(category);
    if (it == map.end() || !it->second)
        throw VSimpleException(L"Некорректный код параметра",
                               details + TrainCategoryToString(category));
    return *it->second;
}

const VDetectOptions& ProgramDetectOptions()
{
    // These are the settings shared by the whole program, not the options member of a data set.
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}
} // namespace

VDataSet::VDataSet() : message(StatusText(STATUS_NOT_LOADED))
{
    // The leading size field of the way-coordinate range record.
    header[DATA_SET_HEADER_WAY_RANGE] = 20;
    // Each entry gets a real object here, which is why GetParameter can dereference a found entry
    // without a null check.
    for (int32_t code : GenericFloatTypes)
        parameters[code] = std::make_shared<VParameter>();
}

VDataSet::~VDataSet()
{
    if (file.IsOpen())
        file.Close();
}

VParameter& VDataSet::GetParameter(int32_t code, uint16_t category)
{
    // The generic channels are tried first and the computed or specialised ones after them. The
    // category matters just for codes 98 and 146; other codes ignore it.
    auto generic = parameters.find(code);
    if (generic != parameters.end())
        return *generic->second;
    switch (code)
    {
    case 7:
        return speed;
    case 78:
        return midLevel;
    case 79:
        return midCurv;
    case 80:
        return midWidth;
    case 81:
        return midRichLeft;
    case 82:
        return midRichRight;
    case 83:
        return profile;
    case 84:
        return uniWear;
    case 85:
        return uniWearUnloaded;
    case 86:
        return sumWear;
    case 87:
        return widthCorrectionWear;
    case 88:
        return reducedWearLeft;
    case 89:
        return reducedWearRight;
    case 94:
        return diffProfile;
    case 96:
        return planOffset;
    // The entry must exist for this very category: GetParameter(98) with the default category 0
    // raises unless an entry for 0 is in the map.
    case 98:
        return CategoryEntry(anpReal, category, L"Фактическое Анп для скорости ");
    case 100:
        return jaggyAccelerationHorizontal;
    case 101:
        return jaggyAccelerationVertical;
    case 102:
        return jaggyProfile;
    case 103:
        return levelZLine;
    case 109:
        return modelPlanOffset;
    case 111:
        return jaggyPlan;
    case 112:
        return aproxProfile;
    case 113:
        return course;
    case 114:
        return courseLeft;
    case 115:
        return courseRight;
    case 116:
        return idealCourse;
    case 117:
        return curvFromKurs;
    case 118:
        return midCurvFromKurs;
    case 119:
        return awmaCurv;
    case 120:
        return awmaLevel;
    case 121:
        return awmaCurvLow;
    case 122:
        return awmaLevelLow;
    case 123:
        return diffLevel;
    case 124:
        return diffLevelModel;
    case 130:
        return diffWidth;
    case 131:
        return nshabSdmi;
    case 132:
        return zshpSdmi;
    case 133:
        return krivLSdmi;
    case 134:
        return krivRSdmi;
    case 135:
        return krivLFSdmi;
    case 136:
        return krivRFSdmi;
    case 137:
        return ballastDepthPercent;
    case 138:
        return curveSections;
    case 139:
        return levelWeight;
    case 140:
        return weightedLevel;
    case 145:
        return climbingSpeed;
    case 146:
        return CategoryEntry(psiReal, category, L"Скорость нарастания Анп для скорости ");
    case 178:
        return timestamp;
    case 179:
        return tilt;
    case 180:
        return uskSummary;
    case 182:
        return uskIntegral;
    case 183:
        return comfortIndicatorDiscrete;
    case 197:
        return uskBuksSumLeft;
    case 198:
        return uskBuksSumRight;
    case 239:
        return activeWidth;
    default:
        ThrowWrongClass(code, L"VParameter");
    }
}

VTemplateParameter<double>& VDataSet::GetDoubleParameter(int32_t code)
{
    switch (code)
    {
    case 57:
        return gpsTime;
    case 58:
        return gpsLatitude;
    case 59:
        return gpsLongitude;
    case 60:
        return gpsAltitude;
    default:
        ThrowWrongClass(code, L"VDoubleParameter");
    }
}

VTemplateParameter<uint32_t>& VDataSet::GetUlongParameter(int32_t code)
{
    switch (code)
    {
    case 10:
        return dpp;
    case 167:
        return pprFileCode;
    case 168:
        return pprKadrCode;
    case 169:
        return pprDpp;
    case 219:
        return lsfNameLeft;
    case 220:
        return lsfIndexLeft;
    case 221:
        return lsfNameRight;
    case 222:
        return lsfIndexRight;
    case 240:
        return zvSystemCoord;
    case 244:
        return localTime;
    case 245:
        return rideTime;
    default:
        ThrowWrongClass(code, L"VUlongParameter");
    }
}

VZazorList& VDataSet::GetZazorList(int32_t code)
{
    switch (code)
    {
    case 42:
        return zazorLeft;
    case 43:
        return zazorRight;
    case 44:
        return magZazorLeft;
    case 45:
        return magZazorRight;
    case 171:
        return railLenLeft;
    case 172:
        return railLenRight;
    case 241:
        return pprZazorLeft;
    case 242:
        return pprZazorRight;
    case 256:
        return zvZazorLeft;
    case 257:
        return zvZazorRight;
    // Codes 261 and 262 stand for whichever gap source the options choose. The call comes back
    // here with a concrete code, so it nests one level: with the source L"ППР", 261 becomes 241
    // and returns pprZazorLeft.
    case 261:
        return GetZazorListLeft();
    case 262:
        return GetZazorListRight();
    default:
        ThrowWrongClass(code, L"VZazorList");
    }
}

VPictureList& VDataSet::GetPictureList(int32_t code)
{
    switch (code)
    {
    case 165:
        return pictures;
    case 166:
        return pprGraph;
    case 260:
        return zvPictures;
    default:
        ThrowWrongClass(code, L"VPictureList");
    }
}

VZeroLine& VDataSet::GetZeroLine(int32_t code)
{
    switch (code)
    {
    case 223:
        return zerolinePlan;
    case 224:
        return zerolineLevel;
    case 225:
        return zerolineRichLeft;
    case 226:
        return zerolineRichRight;
    default:
        ThrowWrongClass(code, L"VZeroLine");
    }
}

VCurveList& VDataSet::GetCurveList(int32_t code)
{
    if (code == 22)
        return curveMarks;
    if (code == 23)
        return modelCurves;
    V_THROW_BAD_CODE(code);
}

VPlanElemList& VDataSet::GetPlanElemList(int32_t code)
{
    if (code == 93)
        return planElemList;
    if (code == 97)
        return modelPlanElemList;
    V_THROW_BAD_CODE(code);
}

// Takes the same codes as GetPlanElemList but returns separate members, so the code alone does not
// tell which of the two lists is in use. GetIdealPlan and GetIdealPlanWhole are paired in the same
// way.
VPlanElemList& VDataSet::GetPlanElemListWhole(int32_t code)
{
    if (code == 93)
        return planElemListWhole;
    if (code == 97)
        return modelPlanElemListWhole;
    V_THROW_BAD_CODE(code);
}

VIdealPlan& VDataSet::GetIdealPlan(int32_t code)
{
    if (code == 92)
        return idealPlan;
    if (code == 95)
        return modelIdealPlan;
    V_THROW_BAD_CODE(code);
}

VIdealPlan& VDataSet::GetIdealPlanWhole(int32_t code)
{
    if (code == 92)
        return idealPlanWhole;
    if (code == 95)
        return modelIdealPlanWhole;
    V_THROW_BAD_CODE(code);
}

// Returns the same two objects as GetParameter does for 96 and 109, here with their more specific
// class.
VPlanOffset& VDataSet::GetPlanOffset(int32_t code)
{
    if (code == 96)
        return planOffset;
    if (code == 109)
        return modelPlanOffset;
    V_THROW_BAD_CODE(code);
}

bool VDataSet::HasBlock(int32_t code)
{
    if (!file.IsOpen())
        return false;
    // Block type 0 marks a type without a block and is also what an unregistered code yields, so
    // both answer false. Codes 16 and 17 share block type 20 and therefore get the same answer.
    const int32_t block = GetDataTypeBlockType(code);
    return block != 0 && file.FindBlock(block, 0) != -1;
}

std::wstring VDataSet::GetVps() const
{
    return fileInfo.Get(VHeaderAddon::KEY_VPS);
}

std::wstring VDataSet::GetVpsForsat() const
{
    return fileInfo.Get(VHeaderAddon::KEY_VPS_FORSAT);
}

std::wstring VDataSet::GetVpsVendor() const
{
    const std::wstring& stored = fileInfo.Get(VHeaderAddon::KEY_VPS_VENDOR);
    if (!stored.empty())
        return stored;
    return ProgramDetectOptions().GetOption(L"VPS_VENDOR")->GetValue();
}

// A recognised option value wins. Otherwise the sign decides: a speedSign of -1 gives 32, 1 gives
// 33 and 0 gives 31. The file is not consulted, so the chosen channel may be absent from it.
int32_t VDataSet::GetWidthType() const
{
    const VOptionPtr source = ProgramDetectOptions().GetOption(L"WIDTH_SOURCE");
    if (source->Is(L"ППР"))
        return 65;
    if (source->Is(L"спереди"))
        return 32;
    if (source->Is(L"сзади"))
        return 33;
    if (source->Is(L"стандарт"))
        return 31;
    if (speedSign > 0)
        return 33;
    if (speedSign < 0)
        return 32;
    return 31;
}

int32_t VDataSet::GetAvailableWidthType()
{
    // The order is the preference: a file with blocks for both 31 and 33 yields 33. The option and
    // the speed sign play no part, and 0 means that none was found or no file is open.
    for (int32_t code : {65, 32, 33, 31})
        if (HasBlock(code))
            return code;
    return 0;
}

int32_t GetZazorType(int side)
{
    const VOptionPtr source =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
            .GetOption(L"ZAZOR_SOURCE");
    const bool left = side == -1;
    if (source->Is(L"стандарт"))
        return left ? 42 : 43;
    if (source->Is(L"ППР"))
        return left ? 241 : 242;
    if (source->Is(L"Зивертон"))
        return left ? 256 : 257;
    return 0;
}

VZazorList& VDataSet::GetZazorListLeft()
{
    // An unrecognised source gives code 0, which GetZazorList rejects with an exception.
    return GetZazorList(GetZazorType(-1));
}

VZazorList& VDataSet::GetZazorListRight()
{
    return GetZazorList(GetZazorType(1));
}

int32_t VDataSet::GetPictureType() const
{
    const VOptionPtr source = ProgramDetectOptions().GetOption(L"PICTURE_SOURCE");
    if (source->Is(L"стандарт"))
        return 165;
    if (source->Is(L"Зивертон"))
        return 260;
    // GetPictureList has no case for 0, so test the result before passing it on.
    return 0;
}

std::wstring VDataSet::MakeNotLoadedMessage(int32_t code, const std::wstring& status)
{
    std::wstring text = L"Не загружен параметр: " + GetDataTypeName(code);
    if (!status.empty())
        text += L" (" + status + L")";
    return text;
}

void VDataSet::MarkChanged(int32_t code)
{
    changedTypes.insert(code);
    // emplace leaves an existing entry as it is. IsLoaded looks just for the key, so a type
    // produced in memory counts as loaded from here on.
    loadedTypes.emplace(code, true);
}

void VDataSet::AddHistory(int32_t code, const std::wstring& text)
{
    history.Add(code, text);
    // 21 is the history itself. The type named by code is not marked, so a caller that changed its
    // data must call MarkChanged for it too.
    MarkChanged(21);
}

std::wstring SafeFileName(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'/' || c == L'\\' || c == L'\0')
            c = L'_';
    return name;
}

std::wstring MakeDataFileName(const VAprinfo& aprinfo, time_t startTime)
{
    std::wstring name;
    const VDetectOptions& options = ProgramDetectOptions();
    const std::wstring& vps = options.GetOption(L"VPS")->GetValue();
    // The prefix needs both the option and a nonempty text, so a name does not start with a bare
    // underscore on its account.
    if (options.GetOption(L"APPEND_VPS_TO_FILENAME")->Is(L"Да") && !vps.empty())
        name += vps + L"_";
    name += aprinfo.dirCode + L"_" + aprinfo.wayName + L"_";
    static const wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring time;
    // The remainders come lowest digit first, hence the insertion at the front: 1296 gives 0, 0, 1
    // and so "100", while 1295 gives "zz". A start time of zero or less adds no digits, and the
    // name then ends with the underscore.
    for (long long t = startTime; t > 0; t /= 36)
        time.insert(time.begin(), digits[t % 36]);
    return name + time;
}

VFileName MakeDataFilePath(const std::wstring& folder, const VAprinfo& aprinfo, time_t startTime)
{
    VFileName path;
    path.SetFolder(folder);
    path.SetName(MakeDataFileName(aprinfo, startTime) + L".o5f");
    return path;
}
