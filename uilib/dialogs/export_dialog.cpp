/*
 * Lets the operator tick measurement files, then shows a modal grid with the vehicle data and data
 * sources of each ticked file. OK copies the ticked paths into files, and the confirmation dialog
 * builds its rows from that vector through a borrowed pointer, opening each file as its row is
 * filled. Values that a file does not record come from the shared detection options. The answer to
 * the confirmation sets the result: wxID_YES ends the export dialog with wxID_OK, another answer
 * with wxID_CANCEL. The creator then takes the paths from GetFiles.
 */
#include "uilib/dialogs/export_dialog.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/detect_options.h"
#include "uilib/common/functions.h"
#include "uilib/dialogs/end_dialog.h"
#include "uilib/dialogs/selection_dialogs.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include <algorithm>

namespace
{
// The block of string parameters that records the vehicle.
constexpr int32_t kExportHeaderAddonType = 190;

// What a file records of the vehicle, each empty value filled from the
// program's options.
struct VExportVehicle
{
    std::wstring vendor, vps, carId;
};

// The option texts come in the order vps, car id, vendor, which differs from the field order of
// the result. They are all plain strings, so a swapped pair would compile and silently show a
// value in the wrong column.
VExportVehicle ReadExportVehicle(const std::wstring& path, const std::wstring& optionVps,
                                 const std::wstring& optionCarId,
                                 const std::wstring& optionVendor)
{
    VExportVehicle v;
    VDataSet dataSet;
    // A file without a-priori information answers false but is open all
    // the same; a file that is no measurement file raises here.
    dataSet.OpenFile(VFileName(path), 1);
    // The block is used if it is already loaded or can be loaded now. Otherwise, and with open
    // mode 0, v stays empty here and all three values come from the options.
    if (dataSet.GetOpenMode() != 0 &&
        (dataSet.IsLoaded(kExportHeaderAddonType) || dataSet.Load(kExportHeaderAddonType)))
    {
        v.vps = dataSet.GetVps();
        v.carId = dataSet.GetVpsForsat();
        v.vendor = dataSet.GetVpsVendor();
    }
    // Each field falls back by itself: a file with a vps text but no vendor keeps its own vps and
    // takes the vendor from the options. If the option is empty too, the field stays empty.
    if (v.vps.empty())
        v.vps = optionVps;
    if (v.carId.empty())
        v.carId = optionCarId;
    if (v.vendor.empty())
        v.vendor = optionVendor;
    dataSet.file.Close();
    return v;
}
} // namespace

// The written-out ranges keep the test independent of the locale, where iswalnum could accept
// Cyrillic letters that look just like Latin ones. L"A12" passes; L"A-12" fails at the hyphen.
bool IsPlainCarId(const std::wstring& id)
{
    return std::all_of(id.begin(), id.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
    });
}

// --- VSDMI_ExportDialog::VSettingsConfirmationDialog

VSDMI_ExportDialog::VSettingsConfirmationDialog::VSettingsConfirmationDialog(
    wxWindow* parent, const std::vector<std::wstring>* files)
    : wxDialog(parent, wxID_ANY, L"Подтвердите настройки экспорта", wxDefaultPosition,
               wxSize(100, 100), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      files(files)
{
    // wxDialog does not end by itself on wxID_YES, so this button depends on the Bind at the end
    // of the constructor. It does handle wxID_CANCEL, so the other button needs no handler here.
    auto* confirm = new wxButton(this, wxID_YES, L"Подтвердить", wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_NONE);
    auto* cancel = new wxButton(this, wxID_CANCEL, L"Отмена", wxDefaultPosition, wxDefaultSize,
                                wxBORDER_NONE);

    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    const std::wstring widthSource = options.GetOption(L"WIDTH_SOURCE")->GetValue();
    const std::wstring optionVps = options.GetOption(L"VPS")->GetValue();
    const std::wstring optionCarId = options.GetOption(L"VPS_FORSAT")->GetValue();
    const std::wstring optionVendor = options.GetOption(L"VPS_VENDOR")->GetValue();
    const std::wstring zazorSource = options.GetOption(L"ZAZOR_SOURCE")->GetValue();
    const std::wstring temperatureSource = options.GetOption(L"TEMPERATURE_SOURCE")->GetValue();

    // A null files gives a grid without rows, and the filling loop then never dereferences the
    // pointer.
    const int rows = files ? static_cast<int>(files->size()) : 0;
    grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    // The column count, the labels array with its loop and the COL_ values in the header have to
    // change together. Labels are set by position: labels[3] heads COL_CAR_ID.
    grid->CreateGrid(rows, 7, wxGrid::wxGridSelectRows);
    grid->EnableEditing(false);
    grid->EnableDragCell(false);
    grid->EnableDragColMove(false);
    grid->EnableDragColSize(false);
    grid->EnableDragRowMove(false);
    grid->EnableDragRowSize(false);
    grid->EnableDragGridSize(false);
    grid->SetCellHighlightPenWidth(0);
    grid->SetCellHighlightROPenWidth(0);
    grid->SetSelectionBackground(*wxLIGHT_GREY);
    grid->SetSelectionForeground(*wxBLACK);
    grid->SetGridLineColour(*wxLIGHT_GREY);
    grid->SetLabelBackgroundColour(*wxWHITE);
    grid->SetLabelTextColour(*wxBLACK);
    const wchar_t* const labels[] = {L"Имя файла",      L"Производитель",    L"Название ВПС",
                                     L"ID вагона",      L"Источник ШК",      L"Источник зазоров",
                                     L"Источник температуры"};
    for (int col = 0; col < 7; ++col)
        grid->SetColLabelValue(col, labels[col]);

    // One redraw for the whole filling, not one per cell.
    grid->BeginBatch();
    for (int row = 0; row < rows; ++row)
    {
        const std::wstring& path = (*files)[static_cast<size_t>(row)];
        VFileName name;
        name.SetPath(path);
        grid->SetCellValue(row, COL_FILE, name.GetName());
        const VExportVehicle v = ReadExportVehicle(path, optionVps, optionCarId, optionVendor);
        grid->SetCellValue(row, COL_VENDOR, v.vendor);
        grid->SetCellValue(row, COL_VPS, v.vps);
        grid->SetCellValue(row, COL_CAR_ID, v.carId);
        grid->SetCellValue(row, COL_WIDTH_SOURCE, widthSource);
        grid->SetCellValue(row, COL_ZAZOR_SOURCE, zazorSource);
        grid->SetCellValue(row, COL_TEMPERATURE_SOURCE, temperatureSource);
        // An id taken from the options is tested just like one from the file.
        if (!IsPlainCarId(v.carId))
            grid->SetCellBackgroundColour(row, COL_CAR_ID, wxColour(255, 0, 0));
    }
    // The sizes are computed once the cells hold their texts, and GetBestSize below relies on them
    // for the button spacing.
    grid->AutoSizeColumns();
    grid->AutoSizeRows();
    grid->HideRowLabels();
    grid->EndBatch();

    const int gridWidth = grid->GetBestSize().x;
    buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    // The left spacer is a third of the grid width less 10, kept from going negative: a width of
    // 600 gives 190, while 24 would give -2 and becomes 0.
    buttonSizer->AddSpacer(std::max(0, gridWidth / 3 - 10));
    buttonSizer->Add(confirm, 1, wxEXPAND | wxTOP, 10);
    buttonSizer->AddSpacer(10);
    buttonSizer->Add(cancel, 1, wxEXPAND | wxTOP, 10);
    mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(grid, 1, wxEXPAND | wxALL, 10);
    mainSizer->Add(buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(mainSizer);
    Centre(wxBOTH);

    Bind(wxEVT_BUTTON, &VSettingsConfirmationDialog::OnConfirm, this, wxID_YES);
}

VSDMI_ExportDialog::VSettingsConfirmationDialog::~VSettingsConfirmationDialog() = default;

void VSDMI_ExportDialog::VSettingsConfirmationDialog::OnConfirm(wxCommandEvent&)
{
    EndDialogWithCode(*this, wxID_YES);
}

// --- VSDMI_ExportDialog

VSDMI_ExportDialog::VSDMI_ExportDialog(wxWindow* parent, std::vector<std::wstring> offered)
    : wxDialog(parent, wxID_ANY, L"Экспорт в СДМИ", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      offered(std::move(offered))
{
    wxArrayString names;
    // The plain name offered is the constructor parameter, already moved from, hence this->. The
    // list keeps the order of offered, and OnOk relies on that to get from an item index back to
    // the full path, even when two folders hold files of the same name.
    for (const std::wstring& path : this->offered)
    {
        VFileName name;
        name.SetPath(path);
        names.Add(name.GetName());
    }
    checkList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(400, 300), names);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_SELECTALL, L"Выделить все"), 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, L"Экспорт"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, 5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(checkList, 1, wxEXPAND | wxALL, 5);
    main->Add(buttons, 0, wxEXPAND);
    SetSizerAndFit(main);
    Centre(wxBOTH);

    Bind(wxEVT_BUTTON, &VSDMI_ExportDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VSDMI_ExportDialog::OnSelectAll, this, wxID_SELECTALL);
}

// Replaces files before the confirmation opens, so after a refusal or an error it still holds the
// last ticked set. A creator should therefore act on GetFiles only when the dialog ended with
// wxID_OK.
void VSDMI_ExportDialog::OnOk(wxCommandEvent&)
{
    std::vector<std::wstring> ticked;
    for (unsigned i = 0; i < checkList->GetCount(); ++i)
        if (checkList->IsChecked(i))
            ticked.push_back(offered[i]);
    files = std::move(ticked);
    int answer = wxID_CANCEL;
    // A file that cannot be read as a measurement file is named to the
    // operator, and the export dialog stays open to untick it: an error
    // leaving the event handler would end the application.
    try
    {
        // The constructor already reads the files, so it has to stand inside the try. The dialog
        // keeps the address of files, which must stay unchanged until ShowModal returns.
        VSettingsConfirmationDialog confirmation(this, &files);
        answer = confirmation.ShowModal();
    }
    catch (const VException& e)
    {
        ShowException(e, this);
        return;
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
        return;
    }
    // Refusing the confirmation ends the export dialog as well, unlike the error paths above,
    // which return and leave it open.
    EndDialogWithCode(*this, answer == wxID_YES ? wxID_OK : wxID_CANCEL);
}

void VSDMI_ExportDialog::OnSelectAll(wxCommandEvent&)
{
    TickAll(*checkList);
}
