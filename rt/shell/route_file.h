// Route files (".MCH"): the sections of a route by way codes, point keys and
// coordinates, so that a route built once can be loaded again over the way
// list of the current database. The files are code page 1251 with CR LF
// line ends whatever the locale, so that files made on the car's older
// machines keep their Cyrillic keys.
#pragma once

#include "rt/ride/start_ride_data.h"
#include "rt/shell/way_list.h"

#include <string>
#include <vector>

// The bytes of a route file for the route. Throws std::runtime_error when a
// text holds a character code page 1251 cannot carry (such a key could not
// be found again on loading).
std::string FormatRouteFile(const std::vector<VRtRouteSection>& route);

// Reads the bytes of a route file and appends the sections it finds in the
// way list to the route. Every problem is one message for the operator, in
// the order met; the sections appended before a failing line stay. A
// section that ends at a user point gets a copy of the way's user point
// with the file's coordinate, so two sections of one way keep their own.
void ParseRouteFile(const std::string& bytes, const VRtWayList& ways,
                    std::vector<VRtRouteSection>& route, std::vector<std::wstring>& messages);

// Writes the route to the path; nothing is written when the route cannot be
// encoded or the file cannot be opened. Returns the message for the
// operator, empty on success.
std::wstring SaveRouteFile(const std::wstring& path, const std::vector<VRtRouteSection>& route);

// Reads the file at the path into the route (see ParseRouteFile). A file
// that cannot be read gives "Не удалось прочитать выбранный файл".
void LoadRouteFile(const std::wstring& path, const VRtWayList& ways,
                   std::vector<VRtRouteSection>& route, std::vector<std::wstring>& messages);
