// The markers of measured rides, read from the track database.
#include "calclib/live/coord_marker.h"

#include "calclib/trackdb/load.h"

#include "dblib/ib_database.h"

namespace
{
// The codes are bound as parameters: they can come from a route that a
// control message names.
const wchar_t* const MarkerQuery =
    L"SELECT a.ABSCOORD, a.IDENT_OBJECT, m.WAY_MARKER_TYPE, a.LATITUDE, a.LONGITUDE, "
    L"t.DATE_TRAIL FROM MSR_WAY_MARKER a "
    L"inner join ENU_MARKER_TYPE m on m.ID=a.ENU_MARKER_TYPE_ID "
    L"inner join msr_trail t on t.id=a.MSR_TRAIL_ID "
    L"inner join adm_way w on w.id=t.ADM_WAY_ID "
    L"inner join ADM_DIRECTION d on d.ID=w.ADM_DIRECTION_ID "
    L"where t.reference_file=1 and d.CODE=? and w.CODE=? "
    L"order by t.DATE_TRAIL descending, abscoord";

} // namespace

void VMarkerList::LoadDbMarkers(VIBDatabase& database, const std::wstring& directionCode,
                                const std::wstring& wayCode)
{
    VIBDataHandlerParameter handler;
    VIBTransaction transaction;
    database.StartTransaction(transaction);
    try
    {
        database.ExecuteQuery(transaction, MarkerQuery, {directionCode, wayCode}, handler);
        database.CommitTransaction(transaction);
    }
    catch (...)
    {
        // The query's own error is what the caller needs to see.
        if (transaction.handle != 0)
        {
            try
            {
                database.RollbackTransaction(transaction);
            }
            catch (...)
            {
            }
        }
        throw;
    }
    const std::wstring source = L"факт";
    for (size_t row = 0; row < handler.GetRowCount(); ++row)
    {
        // Newest rides come first: Add keeps their marker of each identity.
        Add(VCoordMarker(
            -1, GetFieldDouble(handler.GetField(row, 0)), GetFieldInt(handler.GetField(row, 1)),
            static_cast<int32_t>(GetFieldInt(handler.GetField(row, 2))),
            GetFieldDouble(handler.GetField(row, 3)), GetFieldDouble(handler.GetField(row, 4)),
            ReadDateTime(handler.GetField(row, 5)), source));
    }
    Sort();
    loaded = true;
}
