/*
 * Maps a sleeper type code to fixed operator text, unknown codes included.
 */
#include "rt/net/sleeper_type.h"

std::wstring SleeperTypeToString(int32_t code)
{
    switch (code)
    {
    case 0:
        return L"ж/б";
    case 1:
        return L"ж/б до 96 г.";
    case 2:
        return L"дерево";
    default:
        return L"не указано";
    }
}
