/*
 * Composes the tape header line from public fields that other code fills in, keeping the result in
 * a mutable string that the next GetText overwrites.
 */
#include "rt/tapes/header_provider.h"

#include "baselib/text.h"
#include "baselib/version.h"

#include <boost/format.hpp>

VRTHeaderProvider::VRTHeaderProvider()
{
    m_kmTime.SetCurrentTime();
}

const std::wstring& VRTHeaderProvider::GetText(uint64_t) const
{
    // Arguments fill the placeholders by position, and boost::wformat throws when their counts
    // differ, so change both together. Any sign but 1, the initial 0 included, prints "Обр" or
    // "Назад".
    m_text = (boost::wformat(L"%s: ПО %s (%s) %s: %s (%s) (БПД от %s) <%s><%s><%s><%s><%s %s>"
                             L"<Проезд:%s %s>") %
              m_vpsVendor % GetVersionDateString() % m_instruction % m_vpsModel % m_vps % m_chief %
              m_aprinfoDate % m_kmSubtitle % ToWide(m_kmTime.RuDateTimeA(1)) %
              (m_countDirection == 1 ? L"Прям" : L"Обр") %
              (m_travelSign == 1 ? L"Вперед" : L"Назад") % ToWide(m_rideStart.MonthYearA()) %
              m_rideKind % ToWide(m_rideStart.RuDateTimeA(1)) % (m_duplicate ? L"Дубликат" : L""))
                 .str();
    return m_text;
}
