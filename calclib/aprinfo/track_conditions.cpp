/*
 * Builds the lists that pair condition codes with their texts for joints, fastenings, sleepers and
 * ballast. Each goes through MakeCodeNameList and is constant once static initialisation is over.
 * A static object of another translation unit must not read them in its own initialiser, because
 * the order between units is not fixed.
 */
#include "calclib/aprinfo/track_conditions.h"

// The elements of an initializer list are const, so the strings are copied; order and duplicate
// codes are kept.
VCodeNameList MakeCodeNameList(std::initializer_list<VCodeName> pairs)
{
    return VCodeNameList(pairs);
}

// Defined in one translation unit, so they are built in this order during static
// initialisation and never change afterwards.

const VCodeNameList MudPumpingDictionary = MakeCodeNameList({
    {0, L"Отсутствие выплеска"},
    {1, L"Длина выплеска менее 10 м"},
    {-1, L"Длина выплеска равна или более 10 м"},
});

const VCodeNameList FasteningTypeDictionary = MakeCodeNameList({
    {1, L"K2"},
    {2, L"БП"},
    {3, L"ЖБ"},
    {4, L"ЖБР"},
    {5, L"ЖБР-65"},
    {6, L"ЖБР-65Ш"},
    {7, L"АРС"},
    {8, L"Тип П-350"},
    {9, L"Д2"},
    {10, L"Д4"},
    {11, L"КД"},
    {12, L"КПП"},
    {13, L"Тип Ф"},
    {14, L"ДО"},
    {15, L"КБ"},
    {16, L"ЖБРшд"},
    {17, L"СМ-1"},
    {18, L"ЖБР-65ПШМ"},
    {19, L"ЖБР-65ПШ"},
    {20, L"КБ краб"},
    {21, L"СБ-3"},
});

const VCodeNameList JointBarDefectDictionary = MakeCodeNameList({
    {0, L"Дефект отсутствует"},
    {1, L"Надрыв или трещина одной накладки"},
    {2, L"Надрыв или трещина 2-х накладок"},
    {3, L"Излом хотя бы одной накладки"},
});

const VCodeNameList SleeperTypeDictionary = MakeCodeNameList({
    {1, L"ЖБ (до 96)"},
    {2, L"ЖБ"},
    {3, L"Дерев."},
    {4, L"Дерев. сост."},
    {5, L"Метал."},
    {6, L"Брусья м/д"},
    {7, L"Брусья м/жб"},
    {8, L"Метал. поперечины"},
    {9, L"Брусья п. дерев."},
    {10, L"Брусья п. дерев. клееные"},
    {11, L"Плиты и блоки жб для пути"},
    {12, L"Плиты безбал. мост. полотна"},
    {13, L"Плиты жб стрел."},
    {14, L"Брусья п. жб"},
    {15, L"Шпалы жб пж."},
    {16, L"Комб. решётка"},
    {17, L"ЖБ (до 2005)"},
});

// Same codes and texts as lists B and C, but a separate object: a change here does not reach them.
const VCodeNameList DefectDictionaryA = MakeCodeNameList({
    {0, L"Дефект отсутствует"},
    {1, L"Дефект присутствует"},
});

const VCodeNameList DefectDictionaryB = MakeCodeNameList({
    {0, L"Дефект отсутствует"},
    {1, L"Дефект присутствует"},
});

// A code is not a position: code 0 stands at index 2, while index 0 holds code -1.
const VCodeNameList JointTypeDictionary = MakeCodeNameList({
    {-1, L"Не определено"},
    {1, L"Изолирующий"},
    {0, L"Болтовой"},
    {2, L"Сварной"},
});

const VCodeNameList BallastDictionary = MakeCodeNameList({
    {1, L"В нормативных параметрах"},
    {2, L"Недостаточное количество балласта"},
    {3, L"Избыточное количество балласта"},
});

// Codes do not rise with the number of missing bolts: 2 and 5 are one and two missing on four-hole
// bars, 3 and 4 are two and three missing on six-hole bars.
const VCodeNameList BoltDictionary = MakeCodeNameList({
    {1, L"Наличие всех болтов"},
    {2, L"Отсутствие 1 болта на конце рельса при 4-х дырных накладках"},
    {3, L"Отсутствие 2-х болтов на конце рельса при 6 дырных накладках"},
    {4, L"6–дырные накладки: Отсутствие 3-х болтов на конце рельса"},
    {5, L"4-х дырные накладки: Отсутствие 2-х болтов на конце рельса"},
});

// The code is not the hole count: 1 means six holes, 2 means four.
const VCodeNameList JointBarHolesDictionary = MakeCodeNameList({
    {-1, L"Не определено"},
    {1, L"Шестидырная"},
    {2, L"Четырехдырная"},
});

const VCodeNameList TurnedSleeperDictionary = MakeCodeNameList({
    {0, L"Отсутствие развернутых шпал"},
    {1, L"Наличие развернутых шпал"},
});

const VCodeNameList DefectDictionaryC = MakeCodeNameList({
    {0, L"Дефект отсутствует"},
    {1, L"Дефект присутствует"},
});
