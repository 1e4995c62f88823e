/*
 * Holds the helpers shared by the picture viewers and two of the dialogs built on them, one for a
 * single source and one for a left and a right source. A step moves a source, its bytes are
 * decoded, the picture is put under a band of caption lines, and the panel and the dialog are
 * sized to the result. Export and saving take the canvas from the panel, so the file carries the
 * captions too. Image handlers must be registered before the first decoding, which both
 * constructors see to. Either dialog also works without a source.
 */
#include "uilib/images/image_viewers.h"

#include "baselib/exception.h"
#include "calclib/live/image_source.h"
#include "uilib/common/functions.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstring>

namespace
{
// Where a side shows when it has no picture.
const wxSize VIEWER_EMPTY_SIZE(640, 480);

// Sets the panel's size and its minimum size in the sizer.
void SizeViewerPanel(wxSizer* sizer, VImagePanel2* panel, const wxSize& size)
{
    // The first call resizes the panel at once; the second makes the next Fit of the sizer keep
    // that size.
    panel->SetSize(size);
    sizer->SetItemMinSize(panel, size);
}
} // namespace

// Each viewer calls this when it is built, so the lookups keep a handler from being added twice.
// wxImage takes ownership of the handlers it is given.
void RegisterViewerImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
}

// The label must be UTF-8; converting it explicitly keeps Cyrillic text independent of the
// system's locale. The parent window owns the button.
wxButton* MakeViewerButton(wxWindow* parent, int id, const char* label)
{
    return new wxButton(parent, id, wxString::FromUTF8(label), wxDefaultPosition, wxDefaultSize,
                        wxBORDER_NONE);
}

void ExportViewerPicture(wxWindow* parent, const wxString& proposed, const wxImage& picture)
{
    // The overwrite prompt makes the file dialog itself ask before an existing file is chosen.
    wxFileDialog dialog(parent, wxString::FromUTF8("Сохранить файл"), wxEmptyString, proposed,
                        wxString::FromUTF8("Файлы png (*.png)|*.png"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (picture.IsOk())
    {
        wxLogNull quiet;
        // The image format follows the extension of the chosen path.
        picture.SaveFile(dialog.GetPath());
    }
}

// Exceptions end here in a message box, so button handlers can call this directly, and in a viewer
// with two sides a failure of one does not stop the other. A null source is a side without
// pictures and is skipped.
void StepViewerSource(VImageSource* source, bool forward, wxWindow* parent)
{
    if (!source)
        return;
    try
    {
        if (forward)
            source->Next();
        else
            source->Previous();
    }
    catch (const VException& e)
    {
        ShowException(e, parent);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, parent);
    }
}

// The extension of the path selects the format, so it needs one with a registered handler, such as
// .png. An invalid picture is turned down first because wxImage would raise an assertion on it.
bool SaveViewerPicture(const wxImage& picture, const wxString& path)
{
    if (!picture.IsOk())
        return false;
    // A failed save is the caller's to report, not a toolkit box.
    wxLogNull quiet;
    return picture.SaveFile(path);
}

// The result is invalid both for a source without bytes and for bytes that cannot be decoded;
// callers test it with IsOk.
wxImage DecodeSourcePicture(VImageSource& source)
{
    const uint64_t size = source.GetSize();
    if (size == 0)
        return wxImage();
    std::string bytes(size, '\0');
    source.Read(bytes.data(), size);
    // The stream reads from the buffer without copying it, so the bytes must stay alive and
    // unchanged until LoadFile is done. The decoded image has its own pixels.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage picture;
    // Undecodable bytes give an invalid picture, not an error box.
    wxLogNull quiet;
    // wxBITMAP_TYPE_ANY tries the registered handlers in turn, so the format need not be known,
    // but its handler must have been added before.
    picture.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return picture;
}

// Puts the picture, unscaled, under a white band with one row per line. The picture must be valid,
// as its width sets the width of the canvas; longer text is cut off at the right edge.
wxImage MakeCaptionedCanvas(const wxImage& picture, const std::vector<std::wstring>& lines)
{
    // Each line takes 25 pixels below a margin of 5: two lines give 55, with their text at y = 5
    // and y = 30, and no lines leave a band of 5.
    const int band = 5 + 25 * static_cast<int>(lines.size());
    const int width = picture.GetWidth();
    // Only the band goes through a drawing context; the picture is copied
    // below it as pixels (drawing the whole canvas costs three conversions
    // of the full picture between image and bitmap, more than its decoding).
    wxBitmap bandBitmap(width, band, 24);
    {
        // The inner block ends the context's life and so releases the bitmap, which must not be
        // selected into a context when it is converted to an image below.
        wxMemoryDC dc(bandBitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(*wxNORMAL_FONT);
        dc.SetTextForeground(*wxBLACK);
        for (size_t k = 0; k < lines.size(); ++k)
            dc.DrawText(wxString(lines[k]), 30, 5 + 25 * static_cast<int>(k));
    }
    // The false skips clearing the new pixels, since they are filled with white right away.
    wxImage canvas(width, picture.GetHeight() + band, false);
    // White under what the picture does not cover (its masked pixels).
    std::memset(canvas.GetData(), 255, size_t(width) * size_t(canvas.GetHeight()) * 3);
    canvas.Paste(bandBitmap.ConvertToImage(), 0, 0);
    if (!picture.HasAlpha())
    {
        canvas.Paste(picture, 0, band);
        return canvas;
    }
    // A translucent picture is laid over the white canvas, as drawing it would.
    wxImage flat = picture.Copy();
    // The pixels are changed in place, which is why a real copy is needed: a plain wxImage
    // assignment would share them with the caller's picture.
    unsigned char* rgb = flat.GetData();
    const unsigned char* alpha = flat.GetAlpha();
    const size_t pixels = size_t(flat.GetWidth()) * size_t(flat.GetHeight());
    // Blends each colour with white according to its alpha; the 127 rounds to the nearest value.
    // Colour 10 with alpha 100 gives (1000 + 39525 + 127) / 255 = 159, where the exact value is
    // about 158.9. Alpha 255 keeps the colour and alpha 0 gives white.
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>(
                (rgb[3 * i + c] * alpha[i] + 255 * (255 - alpha[i]) + 127) / 255);
    // The transparency is now part of the colours, so the alpha channel is dropped and Paste
    // copies plain pixels.
    flat.ClearAlpha();
    canvas.Paste(flat, 0, band);
    return canvas;
}

// --- VImageViewDialog

VImageViewDialog::VImageViewDialog(wxWindow* parent, std::shared_ptr<VImageSource> source,
                                   bool navigation, bool confirmation, const std::wstring& title)
    : wxDialog(parent, wxID_ANY, wxString(title), wxDefaultPosition, GetScaledWindowSize(1),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      source(std::move(source))
{
    panel = new VImagePanel2(this, wxID_ANY, wxDefaultPosition, VIEWER_EMPTY_SIZE, wxTAB_TRAVERSAL);
    wxButton* previous = MakeViewerButton(this, ID_PREVIOUS, "Предыдущий кадр");
    wxButton* next = MakeViewerButton(this, ID_NEXT, "Следующий кадр");
    wxButton* exportButton = MakeViewerButton(this, ID_EXPORT, "Экспорт");
    wxButton* ok = MakeViewerButton(this, wxID_OK, "Ok");
    // No entry in the event table is needed for this button: wxDialog itself closes on
    // wxID_CANCEL.
    wxButton* close = MakeViewerButton(this, wxID_CANCEL, "Закрыть");

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    if (navigation)
    {
        buttons->Add(previous, 0, wxEXPAND | wxALL, 5);
        buttons->Add(next, 0, wxEXPAND | wxALL, 5);
    }
    else
    {
        // The buttons exist as children of the dialog even when no sizer places them, so unused
        // ones must be hidden or they would show at their default position.
        previous->Hide();
        next->Hide();
    }
    buttons->Add(exportButton, 0, wxEXPAND | wxALL, 5);
    if (confirmation)
        buttons->Add(ok, 0, wxEXPAND | wxALL, 5);
    else
        ok->Hide();
    buttons->Add(close, 0, wxEXPAND | wxALL, 5);

    mainSizer = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(panel, 1, wxEXPAND, 0);
    mainSizer->Add(buttons, 0, wxALIGN_BOTTOM, 0);

    RegisterViewerImageHandlers();
    // Tested through this-> because the parameter of the same name has been moved from. Without a
    // source just the closing button stays enabled.
    if (!this->source)
    {
        previous->Disable();
        next->Disable();
        exportButton->Disable();
        ok->Disable();
    }
    SetSizer(mainSizer);
    mainSizer->Fit(this);
    if (this->source)
    {
        // The ruler settings are read once, here; stepping to another frame does not read them
        // again.
        panel->SetRulerShown(this->source->HasScale());
        panel->SetRulerScale(this->source->GetScale());
    }
    ShowFrame();
}

// A source without bytes leaves the last picture in place. Bytes that do not decode turn the panel
// black but keep its present size, since it is resized for valid pictures only.
void VImageViewDialog::ShowFrame()
{
    if (!source)
        return;
    if (source->GetSize() == 0)
    {
        CentreOnParent();
        return;
    }
    const wxImage picture = DecodeSourcePicture(*source);
    if (picture.IsOk())
        panel->SetImage(MakeCaptionedCanvas(
            picture, {L"Дата: " + source->GetDateText(), source->GetCaption()}));
    else
        panel->SetImage(wxImage());
    panel->Paint();
    if (panel->GetImage().IsOk())
        SizeViewerPanel(mainSizer, panel, panel->GetImage().GetSize());
    mainSizer->Fit(this);
    CentreOnParent();
}

// The name comes from the source at its current position; without a source it is empty.
wxString VImageViewDialog::GetExportFileName() const
{
    return source ? wxString(source->GetName()) + ".png" : wxString();
}

bool VImageViewDialog::SavePicture(const wxString& path) const
{
    return SaveViewerPicture(panel->GetImage(), path);
}

void VImageViewDialog::OnPrevious(wxCommandEvent&)
{
    if (!source)
        return;
    // After a step that failed and was reported, the frame is still shown again from wherever the
    // source then stands.
    StepViewerSource(source.get(), false, this);
    ShowFrame();
}

void VImageViewDialog::OnNext(wxCommandEvent&)
{
    if (!source)
        return;
    StepViewerSource(source.get(), true, this);
    ShowFrame();
}

void VImageViewDialog::OnExport(wxCommandEvent&)
{
    if (source)
        ExportViewerPicture(this, GetExportFileName(), panel->GetImage());
}

void VImageViewDialog::OnOk(wxCommandEvent&)
{
    // Tells the source that the operator confirmed. The closing button goes through wxID_CANCEL
    // and does not come here.
    if (source)
        source->Accept();
    // EndModal is valid only for a dialog run with ShowModal. A modeless one stores the code and
    // hides, so the object lives on for its owner.
    if (IsModal())
        EndModal(wxID_OK);
    else
    {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

// --- VDualImageViewDialog

VDualImageViewDialog::VDualImageViewDialog(wxWindow* parent, std::shared_ptr<VImageSource> left,
                                           std::shared_ptr<VImageSource> right,
                                           const std::vector<std::wstring>& leftLines,
                                           const std::vector<std::wstring>& rightLines,
                                           const std::wstring& title)
    : wxDialog(parent, wxID_ANY, wxString(title), wxDefaultPosition, GetScaledWindowSize(1)),
      leftLines(leftLines), rightLines(rightLines), leftSource(std::move(left)),
      rightSource(std::move(right))
{
    // The captions are text controls made read-only, so their text can be selected and copied but
    // not changed.
    leftCaption = new wxTextCtrl(this, wxID_ANY);
    leftCaption->SetEditable(false);
    rightCaption = new wxTextCtrl(this, wxID_ANY);
    rightCaption->SetEditable(false);
    leftPanel = new VImagePanel2(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    rightPanel =
        new VImagePanel2(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxButton* previous = MakeViewerButton(this, ID_PREVIOUS, "Предыдущий кадр");
    wxButton* next = MakeViewerButton(this, ID_NEXT, "Следующий кадр");
    wxButton* exportLeft = MakeViewerButton(this, ID_EXPORT_LEFT, "Экспорт (лев.сторона)");
    wxButton* exportRight = MakeViewerButton(this, ID_EXPORT_RIGHT, "Экспорт (прав.сторона)");
    wxButton* close = MakeViewerButton(this, wxID_CANCEL, "Закрыть");

    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    leftColumn->Add(leftCaption, 0, wxEXPAND | wxALL, 1);
    leftColumn->Add(leftPanel, 0, wxEXPAND | wxALL, 1);
    auto* rightColumn = new wxBoxSizer(wxVERTICAL);
    rightColumn->Add(rightCaption, 0, wxEXPAND | wxALL, 1);
    rightColumn->Add(rightPanel, 0, wxEXPAND | wxALL, 1);
    auto* pictures = new wxBoxSizer(wxHORIZONTAL);
    pictures->Add(leftColumn, 1, wxEXPAND, 0);
    pictures->Add(rightColumn, 1, wxEXPAND, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The order of this list is the order of the buttons from left to right.
    for (wxButton* b : {previous, exportLeft, close, exportRight, next})
        buttons->Add(b, 1, wxEXPAND | wxALL, 1);
    mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(pictures, 1, wxEXPAND, 0);
    mainSizer->Add(buttons, 0, wxALIGN_RIGHT, 0);

    RegisterViewerImageHandlers();
    // Each side's ruler measures with its own camera's scale.
    const std::pair<VImagePanel2*, VImageSource*> sides[] = {{leftPanel, leftSource.get()},
                                                             {rightPanel, rightSource.get()}};
    // Either source may be null; that side's panel then keeps its default ruler settings.
    for (const auto& [p, s] : sides)
        if (s)
        {
            p->SetRulerShown(s->HasScale());
            p->SetRulerScale(s->GetScale());
        }
    SetSizer(mainSizer);
    mainSizer->Fit(this);
    // The dialog's minimum size is taken from the layout before any picture has been put into it.
    mainSizer->SetSizeHints(this);
    ShowFrames();
}

void VDualImageViewDialog::ShowFrames()
{
    ShowSide(leftPanel, leftCaption, leftSource.get(), leftLines, -1);
    ShowSide(rightPanel, rightCaption, rightSource.get(), rightLines, 1);
}

// The caption lines come from the caller and stay the same while stepping, so the band's height
// depends on their number: three lines give 80 pixels.
void VDualImageViewDialog::ShowSide(VImagePanel2* panel, wxTextCtrl* caption, VImageSource* source,
                                    const std::vector<std::wstring>& lines, int side)
{
    const std::wstring name = side == -1 ? L"Левая" : L"Правая";
    if (source)
    {
        // Without bytes the panel keeps its image but goes back to 640 x 480; the caption above it
        // is updated in either case.
        if (source->GetSize() > 0)
        {
            const wxImage picture = DecodeSourcePicture(*source);
            panel->SetImage(picture.IsOk() ? MakeCaptionedCanvas(picture, lines) : wxImage());
            panel->Paint();
            SizeViewerPanel(mainSizer, panel,
                            panel->GetImage().IsOk() ? panel->GetImage().GetSize()
                                                     : VIEWER_EMPTY_SIZE);
        }
        else
            SizeViewerPanel(mainSizer, panel, VIEWER_EMPTY_SIZE);
        caption->SetValue(name + L" сторона :: ДПП " + source->GetDppText());
    }
    else
    {
        caption->SetValue(name + L" сторона :: Изображение отсутствует");
        SizeViewerPanel(mainSizer, panel, VIEWER_EMPTY_SIZE);
    }
    // Runs for each side in turn, so after ShowFrames the dialog fits both panels.
    mainSizer->Fit(this);
    CentreOnParent();
}

// Here -1 selects the left side and any other value the right, as throughout this dialog.
wxString VDualImageViewDialog::GetExportFileName(int side) const
{
    VImageSource* source = side == -1 ? leftSource.get() : rightSource.get();
    return source ? wxString(source->GetName()) + ".png" : wxString();
}

bool VDualImageViewDialog::SavePicture(int side, const wxString& path) const
{
    return SaveViewerPicture(GetPanel(side)->GetImage(), path);
}

// A side without a source does nothing at all, so no file dialog opens for it.
void VDualImageViewDialog::Export(int side)
{
    if ((side == -1 ? leftSource : rightSource) != nullptr)
        ExportViewerPicture(this, GetExportFileName(side), GetPanel(side)->GetImage());
}

void VDualImageViewDialog::OnPrevious(wxCommandEvent&)
{
    // Both sides move before either is redrawn, the left one first.
    StepViewerSource(leftSource.get(), false, this);
    // A missing source needs no check here, because StepViewerSource ignores null; ShowFrames then
    // labels that side as having no image.
    StepViewerSource(rightSource.get(), false, this);
    ShowFrames();
}

void VDualImageViewDialog::OnNext(wxCommandEvent&)
{
    StepViewerSource(leftSource.get(), true, this);
    StepViewerSource(rightSource.get(), true, this);
    ShowFrames();
}

// The two export buttons differ just in the side they pass on: -1 here, 1 in the handler below.
void VDualImageViewDialog::OnExportLeft(wxCommandEvent&)
{
    Export(-1);
}

void VDualImageViewDialog::OnExportRight(wxCommandEvent&)
{
    Export(1);
}

// The event tables stay as written (the rest of the file is formatted).
// clang-format off
wxBEGIN_EVENT_TABLE(VImageViewDialog, wxDialog)
    EVT_BUTTON(wxID_OK, VImageViewDialog::OnOk)
    EVT_BUTTON(VImageViewDialog::ID_PREVIOUS, VImageViewDialog::OnPrevious)
    EVT_BUTTON(VImageViewDialog::ID_NEXT, VImageViewDialog::OnNext)
    EVT_BUTTON(VImageViewDialog::ID_EXPORT, VImageViewDialog::OnExport)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(VDualImageViewDialog, wxDialog)
    EVT_BUTTON(VDualImageViewDialog::ID_PREVIOUS, VDualImageViewDialog::OnPrevious)
    EVT_BUTTON(VDualImageViewDialog::ID_NEXT, VDualImageViewDialog::OnNext)
    EVT_BUTTON(VDualImageViewDialog::ID_EXPORT_LEFT, VDualImageViewDialog::OnExportLeft)
    EVT_BUTTON(VDualImageViewDialog::ID_EXPORT_RIGHT, VDualImageViewDialog::OnExportRight)
wxEND_EVENT_TABLE()
