// The small way of a-priori information that the coordinate-server tests
// publish, without test framework, so that the fuzz targets publish it too.
#pragma once

#include "calclib/aprinfo/aprinfo.h"

namespace coordtest
{
// Way "12001-1" over the kms 12 and 13 (absolute 11000..13000), one track
// distance "ПЧ-12" of road 17, one station, a forsat code for road 17.
inline VAprinfo MakeAprinfo()
{
    VAprinfo info;
    info.isLoaded = true;
    info.dirCode = L"12001";
    info.dirName = L"Москва - Петушки";
    info.wayName = L"1";
    info.dirType = 2;
    info.absCoordBase = 11000;
    info.absCoordEnd = 13000;
    for (int32_t km : {12, 13})
    {
        VAprinfoKmRecord k;
        k.km = km;
        k.base = 11000 + (km - 12) * 1000.0;
        k.end = k.base + 1000.0;
        k.len = 1000.0f;
        k.start_m = 0.0f;
        k.FillPickets();
        info.kmList.Add(k);
    }
    VAprinfoDistRecord pch;
    pch.base = 11000;
    pch.end = 13000;
    pch.pchCode = L"12";
    pch.pchName = L"Дистанция пути";
    pch.roadCode = 17;
    pch.roadName = L"Московская";
    info.pchList.Add(pch);
    VAprinfoPntRecord st;
    st.base = 11000;
    st.end = 13000;
    st.isThere = true;
    st.name = L"Купавна";
    st.code = 555;
    info.pntList.Add(st);
    info.forsatWayCode[L"17"] = L"F17";
    return info;
}
} // namespace coordtest
