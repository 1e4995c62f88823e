// Section records of the a-priori track information: coded sections, speeds,
// administrative divisions, stations, check and control areas, repairs, test
// runs, long welded rails, zero lines, gauge norms, traffic and line classes.
// Kilometres and pickets, switches and curves have files of their own.
//
// The binary forms have no place for value_original of a sleeper section,
// forsatVer and distType of a distance, distType of a division and the two
// times of a temporary speed restriction.
#pragma once

#include "baselib/date_time.h"
#include "calclib/aprinfo/labels.h"
#include "calclib/aprinfo/record_basis.h"
#include "calclib/aprinfo/speeds.h"

#include <string>
#include <vector>

// A section with a code; a code of 1 means the object is present.
class VAprinfoIndexRecord : public VAprinfoBasicRecord
{
public:
    int32_t value = 0;

    V_APRINFO_SIGNATURE(0xABECBD03)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoIndexRecord&) const = default;
    bool IsThere() const override { return value == 1; }
};

// Sleeper section; value_original is the code before conversion.
class VAprinfoSpalaRecord : public VAprinfoIndexRecord
{
public:
    int32_t value_original = 0;

    V_APRINFO_SIGNATURE(0xABECBD03)
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoSpalaRecord&) const = default;
    bool IsThere() const override { return true; }
};

// Rail-joint section; value is the joint kind.
class VAprinfoChamJointRecord : public VAprinfoIndexRecord
{
public:
    V_APRINFO_SIGNATURE(0xABECBD03)
    // "Уравн.стык", "Уравн.прибор", "Не указано"; empty for other codes.
    std::wstring GetKindText() const;
};

class VAprinfoIndexDescrRecord : public VAprinfoIndexRecord
{
public:
    std::wstring descr;

    V_APRINFO_SIGNATURE(0xABECBD04)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoIndexDescrRecord&) const = default;
};

// Rail type code (value), its description and the head code.
class VAprinfoRailRecord : public VAprinfoIndexDescrRecord
{
public:
    int32_t head = 0;

    V_APRINFO_SIGNATURE(0xABECBD06)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoRailRecord&) const = default;
};

class VAprinfoObjectDescrRecord : public VAprinfoObjectRecord
{
public:
    std::wstring descr;

    V_APRINFO_SIGNATURE(0xABECBD05)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoObjectDescrRecord&) const = default;
};

// Permitted speeds.
class VAprinfoSpeedRecord : public VAprinfoBasicRecord
{
public:
    VSpeeds spd;

    V_APRINFO_SIGNATURE(0xABECBD08)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoSpeedRecord&) const = default;
};

// Temporary speed restriction with its reason and period.
class VAprinfoTempSpeedRecord : public VAprinfoSpeedRecord
{
public:
    int32_t reason_id = 0;
    std::wstring reason_full = L"Не определён";
    std::wstring reason_short = L"НО";
    VDateTime time_start;
    VDateTime time_end;

    V_APRINFO_SIGNATURE(0xABECBD17)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoTempSpeedRecord&) const = default;
};

// Track distance with its operating division and railway.
class VAprinfoDistRecord : public VAprinfoBasicRecord
{
public:
    std::wstring pchCode;
    int32_t nodCode = 0;
    int32_t roadCode = 0;
    std::wstring pchName;
    std::wstring nodName;
    std::wstring roadName;
    std::wstring forsatVer;
    std::wstring distType = L"ПЧ";

    V_APRINFO_SIGNATURE(0xABECBD09)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoDistRecord&) const = default;
    // distType, "-", pchCode: "ПЧ-12".
    std::wstring GetPchNum() const;
};

// Maintenance division: distance, its section, track master and brigade
// (codes and the full names of their heads).
class VAprinfoDivisionRecord : public VAprinfoObjectRecord
{
public:
    std::wstring distType;
    std::wstring pchCode;
    std::wstring pchName;
    std::wstring pchFio;
    std::wstring pchuCode;
    std::wstring pchuFio;
    std::wstring pdCode;
    std::wstring pdFio;
    std::wstring pdbCode;
    std::wstring pdbFio;

    V_APRINFO_SIGNATURE(0xABECBD0A)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoDivisionRecord&) const = default;
    std::wstring GetPchNum() const;
    // "ПЧ-12/ПЧУ-3/ПД-1/ПДБ-2" with the given separator.
    std::wstring GetAdminSectionText(const std::wstring& separator) const;
    // No distance, section, master or brigade code.
    bool IsEmpty() const;
};

// Station.
class VAprinfoPntRecord : public VAprinfoObjectRecord
{
public:
    std::wstring name;
    std::wstring nameReverse;
    double axis = 0.0;
    int32_t code = 0;

    V_APRINFO_SIGNATURE(0xABECBD0C)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoPntRecord&) const = default;
};

class VAprinfoCheckSectionRecord : public VAprinfoObjectRecord
{
public:
    float mo_width = 0.0f;
    float sko_width = 0.0f;
    float mo_level = 0.0f;
    float sko_level = 0.0f;

    V_APRINFO_SIGNATURE(0xABECBD13)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoCheckSectionRecord&) const = default;
};

class VAprinfoControlAreaRecord : public VAprinfoObjectRecord
{
public:
    float mo = 0.0f;
    float sko = 0.0f;

    V_APRINFO_SIGNATURE(0xABECBD22)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoControlAreaRecord&) const = default;
};

class VAprinfoRepairRecord : public VAprinfoObjectRecord
{
public:
    VDateTime start_date;
    VDateTime end_date;
    int32_t type_id = 0;
    std::wstring type_descr;

    V_APRINFO_SIGNATURE(0xABECBD14)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoRepairRecord&) const = default;
};

// "ВПО", "ВПО или ВПР", "ВПО + ВПР", "ВПО + ВПР + ДСП"; empty otherwise.
std::wstring GetTestrunMachineText(int32_t machine);

class VAprinfoTestrunRecord : public VAprinfoObjectRecord
{
public:
    int32_t machine = 0;
    VDateTime date_start;
    VDateTime date_end;
    VSpeeds spd;

    V_APRINFO_SIGNATURE(0xABECBD15)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoTestrunRecord&) const = default;
    std::wstring GetMachineText() const { return GetTestrunMachineText(machine); }
};

// Long welded rail with its temperature labels.
class VAprinfoWobRecord : public VAprinfoObjectRecord
{
public:
    std::wstring num;
    std::vector<VAprinfoWobLabel> labels;

    V_APRINFO_SIGNATURE(0xABECBD0B)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoWobRecord&) const = default;
};

// Zero-line section: its kind and the values at base and at end.
class VAprinfoZLRecord : public VAprinfoBasicRecord
{
public:
    int32_t zlType = 0;
    double value_base = 0.0;
    double value_end = 0.0;

    V_APRINFO_SIGNATURE(0xABECBD11)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoZLRecord&) const = default;
    // 1 both ends near zero, 2 one of them, 3 a constant offset, 4 a ramp;
    // "near" is below 5 when narrow, below 10 otherwise.
    void UpdateType(bool narrow);
    // The change of the value from base to x (fromBase), or from x to end.
    double GetDelta(double x, bool fromBase) const;
};

// Gauge-norm section (mm) with the signed radius of its circular part.
class VAprinfoWidthRecord : public VAprinfoBasicRecord
{
public:
    int32_t zlType = 0;
    float Radius = 0.0f;
    float width_begin = 0.0f;
    float width_end = 0.0f;
    float wear_begin = 0.0f;
    float wear_end = 0.0f;

    V_APRINFO_SIGNATURE(0xABECBD12)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoWidthRecord&) const = default;
};

class VAprinfoTrafficRecord : public VAprinfoBasicRecord
{
public:
    double traffic = 0.0;

    V_APRINFO_SIGNATURE(0xABECBD16)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoTrafficRecord&) const = default;
};

class VAprinfoLineClassRecord : public VAprinfoBasicRecord
{
public:
    int32_t value_line_class = 0;
    int32_t value_line_spec = 0;
    std::wstring descr_line_class;
    std::wstring descr_line_spec;
    std::wstring descr_line_spec_short;

    V_APRINFO_SIGNATURE(0xABECBD21)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoLineClassRecord&) const = default;
};
