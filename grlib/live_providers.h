// The providers of the km strips of the live tapes: the events of a km with
// the seven texts of the event strip (VRTEventInfoData), the oversteps drawn
// as degree bars (VRTOverstepData) and the switches and switch sections of
// the ride's situation (VSwitchData, VSwitchSectionsData). The pages fill
// them for each km, the strip elements draw them and the pages empty them
// before the next km.
#pragma once

#include "calclib/situation/switch.h"
#include "grlib/data_provider.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VBasicOverstep;

// One event of the event strip.
struct VRTEventInfo
{
    static constexpr uint64_t END = 0;   // the end of an extended event
    static constexpr uint64_t POINT = 1; // a point event (every overstep)
    static constexpr uint64_t BEGIN = 2; // the beginning of an extended event

    double x = 0.0; // absolute coordinate, metres
    // The columns of the event strip.
    std::wstring metre_text;
    std::wstring name_text;
    std::wstring degree_text;
    std::wstring value_text;
    std::wstring length_text;
    std::wstring amount_text;
    std::wstring restriction_text;
    bool restricted = false; // the overstep imposes a speed restriction
    uint64_t kind = POINT;
    bool drawn = false;      // set by the strip when it places the event
    bool service = false;    // not a track-geometry deviation
    bool highlighted = false;
    bool muted = false;      // drawn faintly
};

// The overstep base types whose events are service events (the control and
// fault kinds, not deviations of the track geometry): 43 codes, built once.
const std::set<uint32_t>& GetServiceEventTypes();

class VRTEventInfoData : public VDataProvider
{
public:
    // Appends a service event: metre_text = first, name_text = second, the
    // other texts empty, every flag but service false.
    VRTEventInfo& AddEvent(double x, const std::wstring& first, const std::wstring& second,
                           uint64_t kind);
    // Appends the point event of the overstep. The texts of the amount
    // column and the marks follow the detection option INSTRUCTION, which
    // must be loaded. A null pointer raises "Null pointer %1%:%2%".
    void AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep);
    // Stable: by X, events of one X by kind (an end before a point event
    // before a beginning).
    void Sort();
    // Removes the events the strip marked drawn; the others keep their order
    // and stay for the next page.
    void RemoveDrawn();
    void Clear() { events.clear(); }

    const VRTEventInfo& GetEvent(uint64_t index) const { return At(index); }
    std::wstring GetMetreText(uint64_t index) const { return At(index).metre_text; }
    std::wstring GetNameText(uint64_t index) const { return At(index).name_text; }
    std::wstring GetDegreeText(uint64_t index) const { return At(index).degree_text; }
    std::wstring GetValueText(uint64_t index) const { return At(index).value_text; }
    std::wstring GetLengthText(uint64_t index) const { return At(index).length_text; }
    std::wstring GetAmountText(uint64_t index) const { return At(index).amount_text; }
    std::wstring GetRestrictionText(uint64_t index) const { return At(index).restriction_text; }
    bool IsService(uint64_t index) const { return At(index).service; }
    bool IsHighlighted(uint64_t index) const { return At(index).highlighted; }
    bool IsMuted(uint64_t index) const { return At(index).muted; }
    void MarkDrawn(uint64_t index);

    uint64_t GetCount() const override { return events.size(); }
    // 0.0 for any index when empty.
    double GetX(uint64_t index) const override;
    uint64_t GetFlags(uint64_t index) const override { return At(index).kind; }
    // The metre and the name text joined by one blank.
    std::wstring GetLabel(uint64_t index) const override;
    // The first (last) event's X; 0.0 when empty.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    const VRTEventInfo& At(uint64_t index) const;

    std::deque<VRTEventInfo> events;
};

// The oversteps of a km as degree bars.
class VRTOverstepData : public VDataProvider
{
public:
    // A null pointer raises "Null pointer %1%:%2%".
    void AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep);
    void Clear() { oversteps.clear(); }

    uint64_t GetCount() const override { return oversteps.size(); }
    // The smaller of the start and the end.
    double GetX(uint64_t index) const override;
    // The distance of the start and the end.
    double GetSizeX(uint64_t index) const override;
    // The degree; 4 for a restricting overstep of degree 0.
    double GetSizeY(uint64_t index) const override;
    // 1 for an excluded overstep, else 0.
    uint64_t GetFlags(uint64_t index) const override;
    // The overstep's description.
    std::wstring GetLabel(uint64_t index) const override;
    // GetX of the first (last) overstep; 0.0 when empty.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    const VBasicOverstep& At(uint64_t index) const;

    std::deque<std::shared_ptr<VBasicOverstep>> oversteps;
};

// The switch kind word: low 32 bits 1 (side -1, direction -1), 2 (side -1,
// direction 1), 3 (side 1, direction -1), 4 (side 1, direction 1), else 0;
// high 32 bits 1 for the short-frog cross marks "1/11п", "1/18п", "1/22п".
uint64_t GetSwitchKindWord(const VSituationSwitch& s);

// The switches of the situation, held ascending by the corrected centre
// whether they come ascending or descending: AddSwitch puts a switch that is
// not beyond the last one held at the front. Y is 0; the label is the
// switch's number. The base of the two switch providers.
class VSwitchListData : public VXOrderedDataProvider
{
public:
    void AddSwitch(const VSituationSwitch& s);
    void Clear() { switches.clear(); }

    uint64_t GetCount() const override { return switches.size(); }
    double GetY(uint64_t index) const override;
    uint64_t GetFlags(uint64_t index) const override;
    std::wstring GetLabel(uint64_t index) const override;

protected:
    explicit VSwitchListData(const char* className) : className(className) {}
    const VSituationSwitch& At(uint64_t index) const;

    std::deque<VSituationSwitch> switches;

private:
    const char* className;
};

// The switches as marks at their corrected frog.
class VSwitchData : public VSwitchListData
{
public:
    VSwitchData() : VSwitchListData("VSwitchData") {}
    double GetX(uint64_t index) const override;
};

// The switches as sections over their interval.
class VSwitchSectionsData : public VSwitchListData
{
public:
    VSwitchSectionsData() : VSwitchListData("VSwitchSectionsData") {}
    // The begin of the switch's interval.
    double GetX(uint64_t index) const override;
    // The length of the interval.
    double GetSizeX(uint64_t index) const override;
};
