/*
 * Words the notice for a move between track and switch curve, with the place as a real coordinate,
 * and passes notices on only when a receiver is set.
 */
#include "calclib/live/sideway_handler.h"

#include "baselib/way_texts.h"
#include "calclib/situation/situation.h"

std::wstring MakeSidewayNoticeText(bool onCurve, double absCoord)
{
    const std::wstring place = WayCoordToString(CheckedSituation().GetRealCoord(absCoord));
    return (onCurve ? L"Съезд с пути на переводную кривую " : L"Съезд с переводной кривой на путь ") +
           place;
}

void VDefaultSidewayHandler::Notify(const std::wstring& text) const
{
    if (notices != nullptr)
        notices->Notify(VNoticeKind::Information, L"Съезд", text);
}

template class VSidewayHandler<VDefaultSidewayHandler>;
