/*
 * Supplies the repeat limit and the warning for stuck channels; the limit is cached, so later
 * option changes have no effect.
 */
#include "calclib/live/channel.h"

#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/rt_debug_values.h"

#include "baselib/log.h"

int64_t GetConstParamLimit()
{
    static const int64_t limit = CONST_PARAM_ERROR::Instance().value;
    return limit;
}

void LogStuckChannel(int32_t type)
{
    VLogMessage(2) << L"Параметр " << GetDataTypeName(type) << L" помечен как сбойный: константа";
}
