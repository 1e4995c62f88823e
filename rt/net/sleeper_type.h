// The operator text of a sleeper type code.
#pragma once

#include <cstdint>
#include <string>

// "ж/б" 0, "ж/б до 96 г." 1, "дерево" 2, "не указано" for any other code.
std::wstring SleeperTypeToString(int32_t code);
