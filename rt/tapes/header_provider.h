// The one-line header of a tape page: the car and its software, the
// instruction in force, the shift chief, the date of the a-priori data, the
// km being drawn and the ride's start:
//   "<vendor>: ПО <version[date]> (<instruction>) <model>: <vps> (<chief>)
//    (БПД от <a-priori date>) <<km subtitle>><<km time>><Прям|Обр>
//    <Вперед|Назад><<MM-YYYY of the ride start> <ride kind>>
//    <Проезд:<ride start> <Дубликат or nothing>>"
// The ride fields are set once by the tape processor, the km fields by each
// page's km drawing, the duplicate flag for every copy of a page. The text is
// composed anew at every GetText. Ride thread only.
#pragma once

#include "baselib/date_time.h"
#include "grlib/data_provider.h"

#include <cstdint>
#include <string>

class VRTHeaderProvider : public VTextProvider
{
public:
    // Texts empty, numbers and flags 0, the ride start zero, the km time now.
    VRTHeaderProvider();

    uint64_t GetCount() const override { return 1; }
    // The index is not used.
    const std::wstring& GetText(uint64_t index) const override;

    mutable std::wstring m_text;
    std::wstring m_vps;
    std::wstring m_vpsVendor;
    std::wstring m_vpsModel;
    std::wstring m_instruction;
    std::wstring m_chief;
    VDateTime m_rideStart;
    int32_t m_travelSign = 0;
    std::wstring m_pageTitle;
    uint8_t m_firstFrameFlag = 0;
    int32_t m_countDirection = 0;
    bool m_duplicate = false;
    std::wstring m_aprinfoDate;
    std::wstring m_kmSubtitle;
    std::wstring m_rideKind;
    VDateTime m_kmTime;
};
