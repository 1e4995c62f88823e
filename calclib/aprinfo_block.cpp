// The stored forms of the a-priori information in a measurement file.
#include "calclib/aprinfo.h"
#include "o5flib/status_texts.h"

bool VAprinfo::ReadBlock(const VDataBlock&, const VDateTime&)
{
    message = StatusText(STATUS_NOT_LOADED);
    return false;
}

bool VAprinfo::SaveBlock(VDataSet&, int32_t)
{
    return false;
}
