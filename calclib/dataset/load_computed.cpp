// The computed rows of the data-set load: each names the types it needs
// (a failure ends the load with that type's message) and those it only uses
// (their result is ignored), then runs its calculation.
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/calc/control_sections.h"
#include "calclib/calc/param_processing.h"
#include "calclib/calc/plan_irregularities.h"
#include "calclib/calc/profile_irregularities.h"
#include "calclib/options/calc_options.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/debug_values.h"

#include <cmath>

namespace
{
// Computes the data types that are derived from others. LoadComputed is the dispatcher: for each
// type it loads the inputs through Needs or Uses and then runs the calculation, which works on
// members of the same data set. Since inputs are requested through Load, rows chain: type 94 asks
// for 112, which asks for 83, 24 and 104. Larger rows have methods of their own for moving means,
// vector sums and statistics. Apart from a few rows that check loadedTypes or a loaded flag here,
// a repeated request calls the calculation again.
const VDetectOptions& DetectOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

// Gives each category its own object, created on first use and kept in the map, so results of
// different categories do not overwrite each other. The returned reference points into an object
// the map owns.
template <class T> T& Entry(std::map<uint16_t, std::shared_ptr<T>>& map, uint16_t category)
{
    std::shared_ptr<T>& entry = map[category];
    if (!entry)
        entry = std::make_shared<T>();
    return *entry;
}
} // namespace

// Handles 78 to 82 and 118 to 122. A type sent here by the switch must also be in the table, since
// at() throws for a missing key.
bool VDataSet::LoadMovingMean(int32_t type)
{
    // Target and source of the moving means and the AWMA smoothing.
    static const std::map<int32_t, int32_t> sources = {{78, 29},  {79, 30},   {80, 31},  {81, 38},
                                                       {82, 39},  {118, 117}, {119, 30}, {120, 29},
                                                       {121, 30}, {122, 29}};
    const int32_t source = sources.at(type);
    // Types 119 to 122 are the AWMA ones; 118 and below are plain means. For example, 120 takes
    // source 29 and also needs type 1, while 78 takes the same source without it.
    const bool awma = type >= 119;
    if (!Needs({4, source}))
        return false;
    if (awma && !Needs({1}))
        return false;
    VParameter& target = GetParameter(type);
    // A mean already in memory is what the request asks for.
    if (target.IsLoaded())
        return true;
    // One zero for each frame, so the calculation can write by index. This must come after the
    // loaded test, or a finished mean would be wiped.
    target.Create(absCoord.GetCount(), 0, 0.0f);
    bool computed;
    // When the instruction is not in force, the AWMA types get the plain moving mean too. The last
    // argument is all that separates 119 from 121 and 120 from 122, which share their sources, so
    // without AWMA each pair is computed alike.
    if (awma && DetectOptions().IsInstruction436p())
        computed =
            CalcAwma(GetParameter(source), target, absCoord, aprinfo, type == 119 || type == 120);
    else
        computed = CalcMovingMean(GetParameter(source), target, absCoord,
                                  MEAN_PARAMETER_BASE::Instance().value);
    if (computed)
        return true;
    // No value is kept that the calculation did not produce.
    target.Unload();
    target.SetStatus(STATUS_NOT_LOADED);
    return Fail(type, target.GetStatus());
}

// Combines three channels into the length of their vector, frame by frame. Type 197 reads 191 to
// 193 and the other caller, 198, reads 194 to 196.
bool VDataSet::LoadBuksSum(int32_t type)
{
    const int32_t x = type == 197 ? 191 : 194;
    if (!Needs({x, x + 1, x + 2}))
        return false;
    // Load enters the type only after success, so an entry means the sums were already computed.
    if (loadedTypes.contains(type))
        return true;
    const VParameter& px = GetParameter(x);
    const VParameter& py = GetParameter(x + 1);
    const VParameter& pz = GetParameter(x + 2);
    const uint64_t n = absCoord.GetCount();
    VParameter& target = GetParameter(type);
    target.Create(n, 0, 0.0f);
    std::vector<float>& values = target.GetValues();
    for (uint64_t i = 0; i < n; ++i)
    {
        // A channel shorter than the ride contributes 0 past its end.
        const double a = i < px.GetCount() ? px.GetValues()[i] : 0.0;
        const double b = i < py.GetCount() ? py.GetValues()[i] : 0.0;
        const double c = i < pz.GetCount() ? pz.GetValues()[i] : 0.0;
        // Squares and sum are taken in double and narrowed once at the end: 3, 4 and 12 give the
        // root of 169, which is 13.
        values[i] = static_cast<float>(std::sqrt(a * a + b * b + c * c));
    }
    return true;
}

// Loads the inputs in stages, with a log line before each so that the log shows how far a failed
// load got. Types 1, 4, 93, 29, 103, 34 and 35 are required, and some width channel must load; the
// others may be missing.
bool VDataSet::LoadStatistics()
{
    auto step = [](const wchar_t* text) { VLog::Instance().Write(VLogRecord(text, 4)); };
    step(L"DataSet: BASE");
    if (!Needs({1, 4, 93}))
        return false;
    step(L"DataSet: LEVEL");
    if (!Needs({29}))
        return false;
    step(L"DataSet: ZLINE");
    if (!Needs({103}))
        return false;
    step(L"DataSet: PIT");
    if (!Needs({34, 35}))
        return false;
    step(L"DataSet: RICH");
    // Each failure is logged at once, because the next Load may replace message.
    for (int32_t t : {38, 39})
        if (!Load(t))
            VLog::Instance().Write(VLogRecord(message, 2));
    int32_t width = GetWidthType();
    VLog::Instance().Write(VLogRecord(L"DataSet: WIDTH(" + GetDataTypeName(width), 4));
    // A failure of the preferred width is logged and replaced by an available one. The choice is
    // kept in width, so the calculation below receives the channel that was really loaded.
    if (!Load(width))
    {
        VLog::Instance().Write(VLogRecord(message, 2));
        width = GetAvailableWidthType();
        if (!Load(width))
            return false;
        VLog::Instance().Write(
            VLogRecord(L"Для оценки ШК использован параметр " + GetDataTypeName(width), 2));
    }
    step(L"DataSet: PPR");
    Uses({68, 69, 66, 67});
    step(L"DataSet: BALLAST");
    Uses({228, 229});
    step(L"DataSet: SIDEWAYS");
    Uses({20});
    step(L"DataSet: STATISTICS");
    // Optional channels are passed whether or not they loaded, so the calculation must check them
    // itself.
    return statistics.Load(aprinfo, absCoord, GetParameter(29), levelZLine, GetParameter(34),
                           GetParameter(35), GetParameter(width), GetParameter(38),
                           GetParameter(39), GetParameter(68), GetParameter(69),
                           GetParameter(66), GetParameter(67), GetParameter(228),
                           GetParameter(229), planElemList, sideways) ||
           Fail(90, statistics.message);
}

bool VDataSet::LoadComputed(int32_t type, uint16_t category, bool& handled)
{
    // Assumed true and cleared only in the default branch, so a new case need not touch it.
    handled = true;
    // A derived parameter computed by its own class.
    auto derived = [&](auto& p) { return p.Load(*this) || Fail(type, p.GetStatus()); };
    // Sets the text as given and returns false, so that it can end an || chain the way Fail does.
    auto Say = [&](const wchar_t* text)
    {
        message = text;
        return false;
    };

    switch (type)
    {
    case 3:
        // Type 1 is checked but not loaded by this row, so a row that needs both should name 1
        // before 3, as the one for 144 does.
        if (loadedTypes.contains(3))
            return true;
        if (!aprinfo.isLoaded)
            return Fail(type, L"Не загружена априорная информация");
        situation.Load(aprinfo);
        return true;
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 118:
    case 119:
    case 120:
    case 121:
    case 122:
        return LoadMovingMean(type);
    // Every input is optional here; the failure of one does not end the request, only that of the
    // profile itself does.
    case 83:
        Uses({1, 4, 60, 28, 186, 29, 7});
        return derived(profile);
    case 84:
        return derived(uniWear);
    case 85:
        return derived(uniWearUnloaded);
    case 86:
        return derived(sumWear);
    case 87:
        return derived(widthCorrectionWear);
    case 88:
        return derived(reducedWearLeft);
    case 89:
        return derived(reducedWearRight);
    case 90:
        return LoadStatistics();
    case 91:
        if (!Needs({4, 113}))
            return false;
        Uses({58, 59});
        return derived(plan);
    case 92:
        return Needs({113, 4, 93, 91}) && derived(idealPlan);
    // The two lists differ in the marks they use, 22 for 93 and 23 for 97, and in the flag given
    // to Build.
    case 93:
    case 97:
    {
        if (!Needs({4}))
            return false;
        Uses({20, type == 93 ? 22 : 23});
        VPlanElemList& elements = GetPlanElemList(type);
        return elements.Build(*this, type == 97, 0, true) || Fail(type, elements.GetStatus());
    }
    case 94:
        return Needs({112}) && derived(diffProfile);
    case 95:
        return Needs({113, 4, 97, 23, 91}) && derived(modelIdealPlan);
    case 96:
        return Needs({4, 91, 92}) && derived(planOffset);
    case 109:
        return Needs({4, 91, 95}) && derived(modelPlanOffset);
    // The inputs are shared by all categories; only the result is kept apart for each one.
    case 98:
    {
        if (!Needs({4, 117, 93, 29}))
            return false;
        VAnpReal& anp = Entry(anpReal, category);
        return anp.Load(*this, category) || Fail(type, anp.GetStatus());
    }
    case 99:
    {
        if (!Needs({4}))
            return false;
        VAnpModel& model = Entry(anpModelPsp, category);
        return model.Load(*this, category) || Fail(type, model.GetStatus());
    }
    // Load is called directly because Needs has no way to pass a category. With it, 98 would be
    // computed for the default category and the entry wanted here could be absent.
    case 146:
    {
        if (!Load(98, category))
            return false;
        VPsiReal& psi = Entry(psiReal, category);
        return psi.Load(*this, category) || Fail(type, psi.GetStatus());
    }
    case 100:
        return Needs({4, 96, 111}) && derived(jaggyAccelerationHorizontal);
    case 101:
        return Needs({4, 102}) && derived(jaggyAccelerationVertical);
    case 102:
        return Needs({4}) && derived(jaggyProfile);
    case 103:
        if (!Needs({4, 1}))
            return false;
        // Missing curve marks are only a warning in the log; the calculation still runs.
        if (!Load(22))
            VLog::Instance().Write(VLogRecord(L"В файле отсутствует разметка кривых", 2));
        return derived(levelZLine);
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    {
        if (!Needs({4, 83, 1}))
            return false;
        // Only 104 depends on the profile marks of type 24; the other four do without them.
        if (type == 104 && !Needs({24}))
            return false;
        // Indexed by type - 104, so the order must follow the codes: 106 gives index 2,
        // profileSlopePk.
        static VSlopeList VDataSet::*const slopes[] = {
            &VDataSet::profileSlopeElement, &VDataSet::profileSlopeKm, &VDataSet::profileSlopePk,
            &VDataSet::profileSlopeHpk, &VDataSet::profileSlopeFiction};
        VSlopeList& s = this->*slopes[type - 104];
        return s.Load(*this) || Fail(type, s.GetStatus());
    }
    case 110:
        if (!Needs({4}))
            return false;
        Uses({23, 19, 20, 91});
        return lines.Load(*this) || Fail(type, lines.GetStatus());
    case 111:
        // Rows 111 and 100 build on each other: 100 asks for 111, and both ask for 96, which in
        // turn brings in 91 and 92.
        return Needs({96, 4}) && derived(jaggyPlan);
    case 112:
        return Needs({4, 83, 24, 104}) && derived(aproxProfile);
    // The course rows report a text of their own, without the type's name.
    case 113:
        return course.Load(*this) || Say(L"Не удалось загрузить скорректированный курс");
    case 114:
        return courseLeft.Load(*this) || Say(L"Не удалось загрузить курс по левой рихтовке");
    case 115:
        return courseRight.Load(*this) || Say(L"Не удалось загрузить курс по  правой рихтовке");
    case 116:
        return Needs({4, 113}) &&
               (idealCourse.Load(*this) || Say(L"Не удалось загрузить скорректированный курс"));
    case 117:
        return Needs({4, 113}) && derived(curvFromKurs);
    // The pair differs only in curve marks and target: 123 takes 22 and 124 takes 23, with the
    // same level channel 29.
    case 123:
    case 124:
        return Needs({4, 29, type == 123 ? 22 : 23}) &&
               derived(type == 123 ? diffLevel : diffLevelModel);
    case 130:
    case 131:
        if (!Needs({4}))
            return false;
        Uses({31, 33, 32, 65});
        return type == 130 ? derived(diffWidth) : derived(nshabSdmi);
    case 132:
        Uses({234, 235, 232, 233, 38, 39, 34, 35});
        return derived(zshpSdmi);
    case 133:
    case 134:
        return Needs({type == 133 ? 38 : 39}) && derived(type == 133 ? krivLSdmi : krivRSdmi);
    // A second step on top of the previous pair: 135 loads 133, which itself loads 38; 136 goes
    // through 134 to 39.
    case 135:
    case 136:
        return Needs({type == 135 ? 133 : 134}) && derived(type == 135 ? krivLFSdmi : krivRFSdmi);
    case 137:
        Uses({4});
        // Either of the two is enough. The row ends here only when both fail, and message then
        // speaks of 231.
        if (!Load(230) && !Load(231))
            return false;
        return derived(ballastDepthPercent);
    case 138:
        Uses({4, 117});
        return derived(curveSections);
    case 139:
        Uses({4, 79});
        return derived(levelWeight);
    case 140:
        Uses({29, 139});
        return derived(weightedLevel);
    case 144:
        // Type 1 stands before 3 because the row for 3 fails unless aprinfo is already loaded.
        if (!Needs({4, 1, 68, 69, 66, 67, 3}))
            return false;
        Uses({20});
        return prNgrAreas.Load(*this) || Fail(type, prNgrAreas.GetStatus());
    case 145:
        return Needs({4, 29}) && derived(climbingSpeed);
    case 147:
        if (!Needs({4}))
            return false;
        // These only help to find markers, so a file that lacks some of them can still be
        // corrected from the rest.
        Uses({7, 30, 26, 14, 58, 59, 52, 53, 18});
        return coordCorrection.Init(wayMarkers.markers, *this) ||
               Fail(type, coordCorrection.GetReason());
    case 148:
        if (!Needs({1, 147}))
            return false;
        // Reset, one Bind per marker and Finish must run in this order. The row has no loaded
        // check, so the correction is rebuilt on each request, and it needs 147 first because Init
        // there is handed the marker list walked here.
        coordCorrection.Reset(aprinfo);
        for (const VCoordMarker& marker : wayMarkers.markers.markers)
            coordCorrection.Bind(marker);
        coordCorrection.Finish();
        return true;
    case 170:
        return Needs({4, 14, 74, 75}) &&
               (railSwitches.Load(*this) ||
                Fail(type, L"Ошибка при загрузке износа рамного рельса"));
    case 173:
    case 174:
    {
        const bool left = type == 173;
        // Left and right use the same steps on mirrored inputs: 42, 171 and 40 for 173, against
        // 43, 172 and 41 for 174.
        Uses({10, left ? 42 : 43, left ? 171 : 172, left ? 40 : 41, 4, 1, 84});
        VRailList& rails = left ? railsLeft : railsRight;
        return rails.Load(*this) || Fail(type, rails.GetStatus());
    }
    case 175:
        // 264 and 265 stand for the gap channels chosen by the options, so Load turns them into
        // the actual codes.
        Uses({10, 4, 1, 13, 14, 165, 264, 40, 34, 46, 209, 211, 265, 41, 35, 47, 210, 212, 189});
        // Calculate runs only after Prepare succeeded. A status left empty is replaced by a
        // general text, so that the message always gives a reason.
        if (!complexJoints.Prepare(*this) || !complexJoints.Calculate(*this))
            return Fail(type, complexJoints.GetStatus().empty()
                                  ? L"Ошибка при загрузке комплексной оценки стыка"
                                  : complexJoints.GetStatus());
        // Defects are optional; they are merged after the calculation, into joints that already
        // exist.
        if (loadedTypes.contains(189))
            complexJoints.MergeDefects(jointDefects);
        return true;
    case 176:
        Uses({10, 4, 1, 238, 228, 229, 230, 231, 137, 132});
        return sleeperList.Load(*this) || Fail(type, sleeperList.GetStatus());
    case 178:
        Uses({4, 7});
        return timestamp.Calculate(speed, absCoord) || Fail(type, timestamp.GetStatus());
    case 179:
        Uses({29, 31});
        return derived(tilt);
    case 180:
        Uses({49, 50});
        return derived(uskSummary);
    case 181:
        Uses({1, 180});
        // The result is returned without Fail, so this row adds no text of its own when it fails.
        return summaryAccelerationOversteps.Load(*this);
    case 182:
        Uses({49, 50, 51});
        return derived(uskIntegral);
    case 183:
        Uses({4, 7, 182, 178});
        return derived(comfortIndicatorDiscrete);
    case 184:
        Uses({1, 183});
        return comfortIndicatorDiscreteOversteps.Load(*this);
    case 197:
    case 198:
        return LoadBuksSum(type);
    case 199:
    case 200:
    case 201:
    case 202:
    case 203:
    case 204:
    case 205:
    case 206:
    {
        // Indexed by type - 199, left and right alternating within each base: 204 gives index 5,
        // impulseRightOversteps10. A list added out of order would shift the codes.
        static VImpulseOverstepList VDataSet::*const impulseLists[] = {
            &VDataSet::impulseLeftOversteps02, &VDataSet::impulseRightOversteps02,
            &VDataSet::impulseLeftOversteps07, &VDataSet::impulseRightOversteps07,
            &VDataSet::impulseLeftOversteps10, &VDataSet::impulseRightOversteps10,
            &VDataSet::impulseLeftOversteps15, &VDataSet::impulseRightOversteps15};
        VImpulseOverstepList& impulses = this->*impulseLists[type - 199];
        // The list's own source, the one its search reads.
        if (!Load(ImpulseSourceType(impulses.GetSide(), impulses.GetBase())))
            return false;
        return impulses.Load(*this) || Fail(type, impulses.GetStatus());
    }
    case 125:
        return Needs({102}) && CalculateJaggyProfileOversteps(jaggyProfileOversteps, *this);
    case 126:
        // 111 is required, while 113 is only used, so a missing course does not stop the search.
        if (!Needs({111}))
            return false;
        Uses({113});
        return CalculateJaggyPlanOversteps(jaggyPlanOversteps, *this);
    case 127:
        return Needs({100}) &&
               CalculateHorizontalAccelerationOversteps(accelerationHorizontalOversteps, *this);
    case 128:
        return Needs({101, 97}) &&
               CalculateVerticalAccelerationOversteps(accelerationVerticalOversteps, *this);
    case 129:
        return Needs({130, 22, 3}) && diffWidthOversteps.Load(*this);
    case 141:
    case 142:
        if (!Needs({type == 141 ? 68 : 69, 3}))
            return false;
        // The side tracks keep their frames out of the runs.
        Uses({14, 20});
        return (type == 141 ? cantingLeftOversteps : cantingRightOversteps).Load(*this);
    case 143:
        return Needs({243, 3}) && equivalentConicityOversteps.Load(*this);
    case 149:
    case 150:
        return Needs({type == 149 ? 72 : 73}) &&
               (type == 149 ? extWearLeftOversteps : extWearRightOversteps).Load(*this);
    case 151:
    case 152:
        return Needs({type == 151 ? 228 : 229}) &&
               (type == 151 ? ballastArmLeftOversteps : ballastArmRightOversteps).Load(*this);
    case 153:
        return Needs({137}) && ballastDepthOversteps.Load(*this);
    case 207:
        return railJaggyKmList.Load(*this) || Fail(type, railJaggyKmList.GetStatus());
    case 154:
        // With no required input, sections are built from whichever channels the file can supply.
        Uses({31, 65, 32, 33, 29, 68, 69, 70, 71, 72, 73, 46, 47, 228, 229, 137});
        return BuildControlSectionOversteps(*this);
    case 239:
        return derived(activeWidth);
    case 255:
        Uses({4, 1, 236, 237});
        return railMovement.Load(*this) || Fail(type, railMovement.GetStatus());
    default:
        // message is not set here; the caller sees handled false and reports the unknown parameter
        // itself.
        handled = false;
        return false;
    }
}
