// The a-priori objects the car passes and the operator's marks, each with its
// km and metre, in two live lists side by side. User-interface thread only.
#pragma once

#include "baselib/way_coord.h"

#include <wx/panel.h>

#include <string>

class VMultiData;
class VRtListCtrl;
class wxConfigBase;

class VRtAprInfoPanel : public wxPanel
{
public:
    // equalSplit: both frames share the width evenly (the expanded layout),
    // else the objects take three fifths.
    VRtAprInfoPanel(wxWindow* parent, bool equalSplit);

    void AddObject(const std::wstring& text, const VWayCoord& coord);
    void AddMark(const std::wstring& text, const VWayCoord& coord);
    // Removes every row of both lists.
    void Clear();
    // A separator row in both lists.
    void AddSeparators();
    // Column widths under "AprObjs" and "OpMarks".
    void LoadLayout(const VMultiData& layout);
    void SaveLayout(wxConfigBase& config) const;

    VRtListCtrl* GetObjectList() const { return objects; }
    VRtListCtrl* GetMarkList() const { return marks; }

private:
    VRtListCtrl* objects;
    VRtListCtrl* marks;
};
