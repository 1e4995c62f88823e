/*
 * Builds the window in which the program's settings are edited and moves the values both ways
 * between its controls and the shared VRtConfig object. The constructor copies the settings into
 * the controls; ShowModal runs the window and, when it ends with wxID_OK, has StoreSettings copy
 * the controls back before the settings are saved. In between, the edits exist in the controls
 * alone, which is why a cancelled window changes nothing. While it is open, two checkbox handlers
 * stop the user from ticking the expanded and the compact mode together.
 */
#include "rt/shell/setup_dialog.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "rt/rt_config.h"
#include "rt/shell/screen_box.h"
#include "uilib/common/functions.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace
{
// Hands out the live settings object, not a copy: the constructor reads it through a const
// reference, and an assignment in StoreSettings is seen at once by whoever else reads the
// singleton.
VRtConfig& SetupSettings()
{
    return VSingleton<VRtConfig>::CheckInitialized(VSingleton<VRtConfig>::Instance());
}

// A checkbox showing the setting, added to the sizer.
wxCheckBox* AddSettingBox(wxWindow* parent, wxSizer* sizer, wxWindowID id, const wchar_t* label,
                          bool value, int proportion = 0)
{
    auto* box = new wxCheckBox(parent, id, label);
    box->SetValue(value);
    sizer->Add(box, proportion, wxEXPAND | wxALL, 1);
    return box;
}

// A one-column radio box; a stored index outside the choices shows the
// first one.
wxRadioBox* AddSettingChoice(wxWindow* parent, wxSizer* sizer, const wchar_t* label,
                             const std::vector<wxString>& choices, int32_t value)
{
    auto* box = new wxRadioBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                               static_cast<int>(choices.size()), choices.data(), 1,
                               wxRA_SPECIFY_COLS);
    // With five choices the indexes 0 to 4 are taken as stored, while 5 or -1 gives 0.
    // StoreSettings writes back whatever is selected, so pressing OK also replaces such a stored
    // index by 0 unless the user picks another choice.
    box->SetSelection(value >= 0 && value < static_cast<int32_t>(choices.size()) ? value : 0);
    sizer->Add(box, 1, wxEXPAND | wxALL, 1);
    return box;
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(VRtSetupDialog, VRtDialog)
    EVT_CHECKBOX(VRtSetupDialog::ID_EXPANDED_MODE, VRtSetupDialog::OnExpandedMode)
    EVT_CHECKBOX(VRtSetupDialog::ID_COMPACT_MODE, VRtSetupDialog::OnCompactMode)
wxEND_EVENT_TABLE()
// clang-format on

VRtSetupDialog::VRtSetupDialog(wxWindow* parent)
    : VRtDialog(parent, wxID_ANY, L"Настройки программы", wxDefaultPosition, wxSize(600, 1000),
                wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    // The controls are loaded here and not in ShowModal, so a dialog object shown a second time
    // would show what its controls last held; an opening that has to reflect the settings needs a
    // new object.
    const VRtConfig& config = SetupSettings();
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* ui = new wxStaticBoxSizer(wxVERTICAL, this, L" Настройки интерфейса ");
    wxWindow* uiBox = ui->GetStaticBox();
    // The two mode boxes need ids of their own because the event table finds their handlers by id.
    expandedMode = AddSettingBox(uiBox, ui, ID_EXPANDED_MODE,
                                 L"Расширенный режим (требует перезапуска программы)",
                                 config.ExpandedMode);
    compactMode = AddSettingBox(uiBox, ui, ID_COMPACT_MODE,
                                L"Компактный режим (требует перезапуска программы)",
                                config.CompactMode);
    top->Add(ui, 0, wxEXPAND | wxALL, 1);

    auto* main = new wxStaticBoxSizer(wxVERTICAL, this, L" Основные настройки ");
    wxWindow* mainBox = main->GetStaticBox();
    buildRoutes = AddSettingBox(mainBox, main, wxID_ANY, L"Построение маршрутов", config.BuildRoutes);
    immediateChroute = AddSettingBox(
        mainBox, main, ID_IMMEDIATE_CHROUTE,
        L"Съезд без кнопки (только для съезда по заранее подготовленному маршруту)",
        config.ImmediateChroute);
    indicateOptSwitches = AddSettingBox(mainBox, main, wxID_ANY,
                                        L"Индицировать стрелки по опт.датчикам",
                                        config.IndicateOptSwitches);
    commitStopRide = AddSettingBox(mainBox, main, wxID_ANY, L"Подтверждать остановку поездки",
                                   config.CommitStopRide);
    logSyncMessages = AddSettingBox(mainBox, main, wxID_ANY,
                                    L"Записывать в журнал предупреждения синхронизации измерений",
                                    config.LogSyncMessages);
    expressBell = AddSettingBox(mainBox, main, ID_EXPRESS_BELL, L"Звуковой сигнал в экспресс-оценке",
                                config.ExpressBell);
    restrictionBell = AddSettingBox(mainBox, main, ID_RESTRICTION_BELL,
                                    L"Звуковой сигнал при ограничении скорости",
                                    config.RestrictionBell);
    errorMsgbox = AddSettingBox(
        mainBox, main, ID_ERROR_MSGBOX,
        L"Показывать сообщение об ошибках паспорта (только для ручного старта поездки)",
        config.ErrorMsgbox);
    controlMessages = AddSettingBox(mainBox, main, ID_CONTROL_MESSAGES,
                                    L"Стрикон: Приём управляющих сообщений", config.ControlMessages);
    autoStartConfirmCoord = AddSettingBox(mainBox, main, ID_AUTO_START_CONFIRM,
                                          L"Стрикон: подтверждение координаты точки старта/съезда",
                                          config.AutoStartConfirmCoord);
    top->Add(main, 0, wxEXPAND | wxALL, 1);

    // The coordinate-binding button, the switch-over-point button and the
    // indication level side by side; both buttons name the same five kinds.
    const std::vector<wxString> kinds = {L"км столб", L"станция", L"стрелка", L"пикет", L"мост"};
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* binding = new wxStaticBoxSizer(wxVERTICAL, this, L" Кнопка привязки координат ");
    // The order has to match the labels in kinds and the indexes used by StoreSettings: place 0 is
    // the km post, 1 the station, 2 the switch, 3 the picket and 4 the bridge.
    const bool kindValues[5] = {config.StartKMS, config.StartStation, config.StartSwitch,
                                config.StartPicket, config.StartBridge};
    for (size_t i = 0; i < 5; ++i)
        startKinds[i] = AddSettingBox(binding->GetStaticBox(), binding, wxID_ANY, kinds[i].wc_str(),
                                      kindValues[i], 1);
    buttons->Add(binding, 1, wxEXPAND | wxALL, 1);
    chrouteButton = AddSettingChoice(this, buttons, L" Кнопка точки съезда ", kinds,
                                     config.ChrouteButton);
    // The stored value is the index of the choice, so the order of the texts is tied to the saved
    // settings: 0 shows the fewest deviations and 4 the most.
    indicateOvrs = AddSettingChoice(this, buttons, L" Индикация отступлений ",
                                    {L"4-я степень и ограничения скорости",
                                     L"3-я близкая к 4-й и выше, зазоры", L"3-я и выше",
                                     L"2-я близкая к 3-й и выше", L"2-я степень и выше"},
                                    config.IndicateOvrs);
    top->Add(buttons, 0, wxEXPAND | wxALL, 1);

    auto* addresses = new wxBoxSizer(wxHORIZONTAL);
    sensor = new VScreenBox(this, L" IP-адрес источника (ПЭВМ-1) ", 1);
    sensor->AddValue(wxEmptyString, 100, ID_SENSOR, true);
    sensor->FinishLayout();
    sensor->SetText(0, config.Sensor.Get());
    addresses->Add(sensor, 0, wxEXPAND | wxALL, 1);
    receivers = new VScreenBox(this, L" IP-адреса приёмников ", 3);
    const std::wstring recv[6] = {config.Recv1, config.Recv2, config.Recv3,
                                  config.Recv4, config.Recv5, config.Recv6};
    // The ids are listed one by one because they do not run on: after 305 comes 311, and 312
    // belongs to another control.
    const wxWindowID recvIds[6] = {ID_RECV1, ID_RECV2, ID_RECV3, ID_RECV4, ID_RECV5, ID_RECV6};
    for (size_t i = 0; i < 6; ++i)
        receivers->AddValue(wxEmptyString, 100, recvIds[i], true);
    receivers->FinishLayout();
    for (size_t i = 0; i < 6; ++i)
        receivers->SetText(i, recv[i]);
    addresses->Add(receivers, 0, wxEXPAND | wxALL, 1);
    packetFormat = AddSettingChoice(this, addresses, L" Формат пакета данных ",
                                    {L"Стандартный пакет (149 байт)",
                                     L"Расширенный пакет (157 байт)"},
                                    config.PacketFormat);
    top->Add(addresses, 0, wxEXPAND | wxALL, 1);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, L"OK");
    cancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");
    row->Add(okButton, 0, wxALL, 1);
    row->Add(cancelButton, 0, wxALL, 1);
    top->Add(row, 0, wxALL, 1);

    // The window takes ownership of the outer sizer and, through it, of the nested ones; the
    // controls belong to their parent windows. Nothing created above is deleted by hand.
    SetSizer(top);
    Fit();
    top->SetSizeHints(this);
    top->SetMinSize(wxSize(800, 600));
    KeepOnDisplay(this);
    ApplyWindowTheme(this);
    Centre(wxBOTH);
}

// Only ticking acts on the other box: clearing one mode leaves the other as it is, so both may be
// off. SetValue sends no checkbox event, so the two handlers do not call each other.
void VRtSetupDialog::OnExpandedMode(wxCommandEvent&)
{
    if (expandedMode->GetValue())
        compactMode->SetValue(false);
}

// The counterpart of OnExpandedMode. Together they let the last tick win: with the expanded mode
// set, a tick here leaves only the compact mode set.
void VRtSetupDialog::OnCompactMode(wxCommandEvent&)
{
    if (compactMode->GetValue())
        expandedMode->SetValue(false);
}

int VRtSetupDialog::ShowModal()
{
    Centre(wxBOTH);
    const int result = VRtDialog::ShowModal();
    if (result != wxID_OK)
        return result;
    VLogMessage(4) << L"Обновление настроек RT";
    // The settings change in memory before the file is written, so when Save fails the new values
    // still hold for the running program, and the result stays wxID_OK.
    StoreSettings();
    VLogMessage(4) << L"Запись настроек RT в файл";
    // A file that could not be read at start is kept as it is, and a write
    // can fail: neither is reported as saved.
    if (SetupSettings().Save())
        VLogMessage(4) << L"Настройки RT сохранены";
    else
        VLogMessage(1) << L"Настройки RT не сохранены";
    return result;
}

// Each assignment is the reverse of a step in the constructor, so a control added there needs its
// line here too, or its edits are lost without a message.
void VRtSetupDialog::StoreSettings()
{
    VRtConfig& config = SetupSettings();
    config.ExpandedMode = expandedMode->GetValue();
    config.CompactMode = compactMode->GetValue();
    config.BuildRoutes = buildRoutes->GetValue();
    config.IndicateOptSwitches = indicateOptSwitches->GetValue();
    config.CommitStopRide = commitStopRide->GetValue();
    config.LogSyncMessages = logSyncMessages->GetValue();
    config.StartKMS = startKinds[0]->GetValue();
    config.StartStation = startKinds[1]->GetValue();
    config.StartSwitch = startKinds[2]->GetValue();
    config.StartPicket = startKinds[3]->GetValue();
    config.StartBridge = startKinds[4]->GetValue();
    config.ChrouteButton = chrouteButton->GetSelection();
    config.PacketFormat = packetFormat->GetSelection();
    config.ImmediateChroute = immediateChroute->GetValue();
    config.ExpressBell = expressBell->GetValue();
    config.RestrictionBell = restrictionBell->GetValue();
    config.ControlMessages = controlMessages->GetValue();
    config.IndicateOvrs = indicateOvrs->GetSelection();
    config.AutoStartConfirmCoord = autoStartConfirmCoord->GetValue();
    config.ErrorMsgbox = errorMsgbox->GetValue();
    // Pointers to the options themselves, so the loop below assigns to the settings; an array of
    // values, as in the constructor, would change copies only.
    VRtStringOption* recv[6] = {&config.Recv1, &config.Recv2, &config.Recv3,
                                &config.Recv4, &config.Recv5, &config.Recv6};
    for (size_t i = 0; i < 6; ++i)
        *recv[i] = receivers->GetText(i).ToStdWstring();
    config.Sensor = sensor->GetText(0).ToStdWstring();
}
