/*
 * Builds the ride situation from the passport information and selects which situation the running
 * thread sees. Load derives lists, reference lines and caches from one private copy of the
 * information; the part that does not change afterwards goes into a shared block, which copies of
 * a situation hold in common. The zero lines, switches and joints are held outside that block.
 * CheckedSituation prefers the situation set for the thread by a live VThreadSituation and falls
 * back to the singleton.
 */
#include "calclib/situation/situation.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/utf8_writer.h"
#include "calclib/options/detect_options.h"

#include <cstdio>

namespace
{
template <class T> std::vector<T> ToVector(const VAprinfoParameter<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

// Both norms come from the same width records but start from different bases, 1520 for the width
// and 0 for the wear.
VZeroLine WidthNorm(const VAprinfoParameter<VAprinfoWidthRecord>& records)
{
    return VZeroLine(records, 1520, &VAprinfoWidthRecord::width_begin,
                     &VAprinfoWidthRecord::width_end);
}

VZeroLine WearNorm(const VAprinfoParameter<VAprinfoWidthRecord>& records)
{
    return VZeroLine(records, 0, &VAprinfoWidthRecord::wear_begin, &VAprinfoWidthRecord::wear_end);
}
} // namespace

// Builds the postfix from the outer level inwards and stops at the first missing one. Km 12 gives
// "Км-0012"; without a pchCode nothing follows, and the deeper codes are added only when isThere
// is set.
std::wstring MakeAdminSectionPostfix(const VAprinfoKmRecord& km,
                                     const VAprinfoDivisionRecord& division)
{
    wchar_t number[24];
    std::swprintf(number, sizeof(number) / sizeof(number[0]), L"%04d", km.km);
    std::wstring text = L"Км-" + std::wstring(number);
    if (division.pchCode.empty())
        return text;
    text += L"_" + division.distType + L"-" + division.pchCode;
    if (division.isThere)
    {
        text += L"_ПЧУ-" + division.pchuCode + L"_ПД-" + division.pdCode;
        if (!division.pdbCode.empty())
            text += L"_ПДБ-" + division.pdbCode;
    }
    return text;
}

// Gives an unloaded situation a block of its own, so that loaded is never null and the lookups can
// read the norm lines before any Load.
VSituation::VSituation()
{
    auto empty = std::make_shared<VLoaded>();
    empty->widthNorm = WidthNorm(VAprinfoParameter<VAprinfoWidthRecord>());
    empty->wearNorm = WearNorm(VAprinfoParameter<VAprinfoWidthRecord>());
    loaded = std::move(empty);
}

VSituation::VSituation(const VAprinfo& information) : VSituation()
{
    Load(information);
}

VSituation::VSituation(const VSituation&) = default;
VSituation& VSituation::operator=(const VSituation&) = default;
VSituation::~VSituation() = default;

void VSituation::Load(const VAprinfo& information)
{
    // A new block: copies taken before keep answering the information they
    // were taken with.
    auto block = std::make_shared<VLoaded>();
    VLoaded& next = *block;
    next.aprinfo = information;
    // Everything below reads the block's own copy, not the argument. The reference stays valid
    // after the block is moved into loaded, because only the pointer moves.
    const VAprinfo& aprinfo = next.aprinfo;
    next.highSpeedTrains = aprinfo.HasHighSpeedTrains();
    next.sectionKms = ToVector(aprinfo.GetSectionKms());
    next.markerLists.push_back(aprinfo.markers_passport);
    next.markerLists.push_back(aprinfo.markers);
    next.chamJoints = ToVector(aprinfo.GetChamJoints());
    next.gnssLabels = ToVector(aprinfo.GetSectionGnssLabels());

    VAprinfoParameter<VAprinfoPlanCurve> planCurves = aprinfo.GetSectionPassportPlanCurves();
    VAprinfoParameter<VAprinfoLevelCurve> levelCurves = aprinfo.GetSectionPassportLevelCurves();
    next.passportPlan = VZeroLine(planCurves, true);
    next.passportLevel = VZeroLine(levelCurves, true);
    VAprinfoParameter<VAprinfoWidthRecord> widths = aprinfo.GetSectionPassportWidths();
    next.widthNorm = WidthNorm(widths);
    next.wearNorm = WearNorm(widths);
    VLogMessage(4) << L"Источник кривых: " << information.crvPassport.dataSource;

    const VDetectOptions& options = CheckedDetectOptions();
    VZeroLine plan;
    VZeroLine level;
    // The passport lines above are built alike under every instruction; only the zero lines depend
    // on it. Under 436p the level line also needs the plan curves.
    if (options.IsInstruction436p())
    {
        plan = VZeroLine(planCurves, std::make_shared<VZeroLineTraitsPlan>(true));
        level = VZeroLine(levelCurves, planCurves, std::make_shared<VZeroLineTraitsLevel>());
    }
    else
    {
        plan = VZeroLine(planCurves, false);
        level = VZeroLine(levelCurves, false);
    }

    // Replaced only after all the lines are built, so an exception before this point leaves the
    // situation with its earlier information. The caches are filled from the new block and must
    // follow.
    loaded = std::move(block);
    kmCache = VRecordCache<VAprinfoKmRecord>(loaded->sectionKms);
    divisionCache = VRecordCache<VAprinfoDivisionRecord>(ToVector(aprinfo.GetSectionDivisions()));
    speedCache = VRecordCache<VAprinfoSpeedRecord>(ToVector(aprinfo.GetSectionSpeedRecords()));
    // The picket speeds belong to the information they were derived from:
    // kept, they would answer another way's speeds for the same picket.
    pkSpeeds.speeds.clear();

    VSwitchState switchState;
    for (const VAprinfoSwitchRecord& record : aprinfo.GetSectionSwitches())
        switchState.list.items.emplace_back(record);
    // Runs over the complete list, so it comes after the last switch is added and before the state
    // is handed over.
    UpdateSwitchFloors(switchState, switchState.list.items.size());
    switches.Set(std::move(switchState));
    joints.Write().labels = ToVector(aprinfo.GetSectionInsulatedJoints());
    zeroLinePlan.Set(std::move(plan));
    zeroLineLevel.Set(std::move(level));
}

// Writes one marker per line and an empty line after each list, the passport markers first, as
// Load stored them. The result is that of the save.
bool VSituation::WriteMarkers(const std::wstring& path) const
{
    VUtf8Writer writer;
    for (const VMarkerList& list : loaded->markerLists)
    {
        for (const VCoordMarker& marker : list.markers)
            writer << marker.GetText() << L" " << marker.timestamp.RuDateTimeW(2) << VNewLines();
        writer << VNewLines();
    }
    writer.Flush();
    return writer.SaveToFile(path);
}

void VSituation::SaveZeroLineLevel(const std::wstring& path) const
{
    zeroLineLevel->Dump(path);
}

void VSituation::SaveZeroLinePlan(const std::wstring& path) const
{
    zeroLinePlan->Dump(path);
}

namespace
{
thread_local const VSituation* threadSituation = nullptr;
} // namespace

// Remembers the thread's earlier situation, so that scopes can nest. Only the address is kept: the
// situation must outlive this object, and scopes must end in reverse order on the thread that
// opened them.
VThreadSituation::VThreadSituation(const VSituation& situation) : previous(threadSituation)
{
    threadSituation = &situation;
}

VThreadSituation::~VThreadSituation()
{
    threadSituation = previous;
}

const VSituation* VThreadSituation::Get()
{
    return threadSituation;
}

const VSituation& CheckedSituation()
{
    // Both ways go through the same initialization check. The cast only satisfies its non-const
    // parameter; the caller gets a const reference again.
    if (const VSituation* own = threadSituation)
        return VSingleton<VSituation>::CheckInitialized(const_cast<VSituation&>(*own));
    return VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
}
