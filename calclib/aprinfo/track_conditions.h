// Coded condition attributes of a rail joint and the track around it: fixed lists of
// (code, text) pairs, in the order they are offered to the user.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using VCodeName = std::pair<int, std::wstring>;
using VCodeNameList = std::vector<VCodeName>;

// The ordered list of the given pairs; every dictionary below is built with it.
VCodeNameList MakeCodeNameList(std::initializer_list<VCodeName> pairs);

// Codes are neither sorted nor always contiguous: keep the list order when showing
// them. -1 means "not determined" in the joint-type and hole-count lists but the
// longest mud pumping in the mud-pumping list.
extern const VCodeNameList MudPumpingDictionary;
extern const VCodeNameList FasteningTypeDictionary;
extern const VCodeNameList JointBarDefectDictionary;
extern const VCodeNameList SleeperTypeDictionary;
extern const VCodeNameList DefectDictionaryA;
extern const VCodeNameList DefectDictionaryB;
extern const VCodeNameList JointTypeDictionary;
extern const VCodeNameList BallastDictionary;
extern const VCodeNameList BoltDictionary;
extern const VCodeNameList JointBarHolesDictionary;
extern const VCodeNameList TurnedSleeperDictionary;
extern const VCodeNameList DefectDictionaryC;
