/*
 * Keeps the chosen way sections in order by sorting the whole list after each addition.
 */
#include "uilib/database/section_selection.h"

#include <algorithm>

void VSectionSelection::Add(const VTreeItemRecord& record)
{
    sections.push_back(record);
    std::sort(sections.begin(), sections.end(),
              [](const VTreeItemRecord& a, const VTreeItemRecord& b)
              {
                  // Codes compare as text, so "10" comes before "2". Metres decide only within one
                  // kilometre: 5 km 900 m precedes 6 km 10 m.
                  if (a.directionCode != b.directionCode)
                      return a.directionCode < b.directionCode;
                  if (a.wayCode != b.wayCode)
                      return a.wayCode < b.wayCode;
                  if (a.bounds.startKm != b.bounds.startKm)
                      return a.bounds.startKm < b.bounds.startKm;
                  return a.bounds.startM < b.bounds.startM;
              });
}

void VSectionSelection::Clear()
{
    sections.clear();
    kind = KIND_NONE;
}
