/*
 * Shows a tree of graph descriptions read from XML files and runs the commands on those files. A
 * load walks the program's folder, then the user's, keeps the descriptions whose filter names the
 * tree's context and hangs each under its group, with the drawing and its path in the item's data.
 * New, edit, delete and import end in a reload of the whole tree once they are carried out; export
 * leaves the tree as it is. Item ids and data pointers obtained before a reload are invalid after
 * it.
 */
#include "uilib/graphs/graph_tree.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "grlib/parameter_drawing.h"
#include "uilib/common/choosers.h"
#include "uilib/graphs/graph_setup_dialog.h"

#include <wx/artprov.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/wupdlock.h>

// On Windows wxTreeCtrl::SortChildren calls OnCompareItems only for a class with run-time class
// information of its own, so the order defined below depends on this macro. The macro also needs
// the default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(VGraphTreeCtrl, wxTreeCtrl);

wxBEGIN_EVENT_TABLE(VGraphTreeCtrl, VTree)
    EVT_TREE_SEL_CHANGING(wxID_ANY, VGraphTreeCtrl::OnSelectionChanging)
wxEND_EVENT_TABLE()

namespace
{
const wxString GRAPH_TREE_ROOT_TEXT = L"Графики";
const wxString GRAPH_FILE_FILTER = L"Файлы xml|*.xml";

// The "*.xml" paths under the folder, sub-folders and hidden files included.
// Directory links are not followed, so a link loop cannot keep the walk
// going; a missing folder gives none.
wxArrayString CollectGraphFiles(const wxString& folder)
{
    wxArrayString found;
    if (folder.empty() || !wxDir::Exists(folder))
        return found;
    // Silences the toolkit's own log messages, for instance about a sub-folder that cannot be
    // opened, until the function returns.
    wxLogNull quiet;
    wxDir::GetAllFiles(folder, &found, "*.xml",
                       wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    return found;
}

// Does a piece of the filter text, split at ";" and ",", equal the context?
bool GraphFilterNames(const std::wstring& filter, const std::wstring& context)
{
    // The filter "main; speed," gives the pieces "main", "speed" and an empty one. Only the pieces
    // are trimmed, not the context, and case counts. An empty filter is a single empty piece, so
    // it matches nothing but an empty context.
    size_t start = 0;
    while (true)
    {
        const size_t end = filter.find_first_of(L";,", start);
        wxString piece(filter.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        piece.Trim(true).Trim(false);
        if (piece.ToStdWstring() == context)
            return true;
        if (end == std::wstring::npos)
            return false;
        // The separator lies inside the text, so start is at most the text's length. substr
        // accepts that position and gives the empty piece after a trailing separator.
        start = end + 1;
    }
}

wxString GraphFolderOr(const wxString& folder, const VFileName& fallback)
{
    return folder.empty() ? wxString(fallback.GetFullPath()) : folder;
}

// Shown with the path: the tree reloads whatever happened, so the operator
// must learn that the file was not touched.
void ShowGraphFileError(wxWindow* parent, const wxString& what, const wxString& path)
{
    wxMessageBox(what + path, L"Ошибка", wxOK | wxICON_ERROR, parent);
}

wxImage GraphTreeImage(int index)
{
    // The order follows IMAGE_GROUP, IMAGE_PROGRAM and IMAGE_USER, because MakeImages passes those
    // values as the index; enum and array must change together.
    static const wxArtID ids[] = {wxART_FOLDER, wxART_NORMAL_FILE, wxART_EXECUTABLE_FILE};
    wxBitmap bitmap = wxArtProvider::GetBitmap(ids[index], wxART_OTHER, wxSize(16, 16));
    // When the art provider has no picture for an id, a blank image takes its place, so the images
    // after it keep their positions in the list.
    wxImage image = bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage(16, 16);
    if (image.GetWidth() != 16 || image.GetHeight() != 16)
        image.Rescale(16, 16);
    return image;
}
} // namespace

// Exists for the dynamic-class macro; it loads no graphs and leaves both folders empty.
VGraphTreeCtrl::VGraphTreeCtrl() = default;

VGraphTreeCtrl::VGraphTreeCtrl(wxWindow* parent, wxWindowID id, const wxString& context,
                               const wxString& programFolder, const wxString& userFolder)
    : VTree(parent, id, wxString(), wxTR_HAS_BUTTONS | wxTR_SINGLE),
      context(context),
      programFolder(GraphFolderOr(programFolder, VFolders::Instance().GetProgramGraphicsFolder())),
      userFolder(GraphFolderOr(userFolder, VFolders::Instance().GetGraphicsFolder()))
{
    MakeImages();
    LoadGraphs();
}

// An object from the default constructor may have no window yet, hence the handle test.
VGraphTreeCtrl::~VGraphTreeCtrl()
{
    // The base deletes the items after this part is gone: they must not
    // draw with the image list about to go.
    if (GetHandle() != nullptr)
        SetImageList(nullptr);
}

void VGraphTreeCtrl::MakeImages()
{
    images.Create(16, 16, true, 3);
    for (int i = IMAGE_GROUP; i <= IMAGE_USER; ++i)
        images.Add(wxBitmap(GraphTreeImage(i)));
    // SetImageList, unlike AssignImageList, leaves ownership with the member, which is why the
    // destructor has to detach it.
    SetImageList(&images);
}

// Replaces the immediate repaint of wxWindow::Update: calling it on this control rebuilds the
// items and drops the selection.
void VGraphTreeCtrl::Update()
{
    LoadGraphs();
}

void VGraphTreeCtrl::LoadGraphs()
{
    wxWindowUpdateLocker frozen(this);
    DeleteAllItems();
    // Names are collected over both folders and all groups. Without the clear, a reload would log
    // each listed graph as a duplicate of itself.
    names.clear();
    root = AddRoot(GRAPH_TREE_ROOT_TEXT);

    // A shipped description that does not read is a fault of the
    // installation: its error ends the load.
    for (const wxString& path : CollectGraphFiles(programFolder))
        AddGraphFile(path.ToStdWstring(), IMAGE_PROGRAM);

    for (const wxString& path : CollectGraphFiles(userFolder))
    {
        // One unreadable user file is logged and passed over, and the files after it are still
        // read. AddGraphFile loads before it touches the tree, so a failed read leaves no
        // half-made item.
        try
        {
            AddGraphFile(path.ToStdWstring(), IMAGE_USER);
        }
        catch (const VException& e)
        {
            VLogMessage(1) << e.GetFullText();
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << ToWide(e.what());
        }
    }

    // SortChildren orders one level only: first the groups, then the graphs in each. Sorting
    // inside a group does not disturb the walk over the root's children.
    SortChildren(root);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId group = GetFirstChild(root, cookie); group.IsOk();
         group = GetNextChild(root, cookie))
        SortChildren(group);
    Expand(root);
}

void VGraphTreeCtrl::AddGraphFile(const std::wstring& path, int image)
{
    auto drawing = std::make_shared<VParameterDrawing>();
    drawing->Load(path);
    // The filter is known only once the file has been loaded, so a damaged file throws whatever
    // context it was meant for.
    if (!GraphFilterNames(drawing->GetFilter(), context.ToStdWstring()))
        return;
    const wxTreeItemId group = GetGroupItem(drawing->GetGroup());
    const std::wstring name = drawing->GetName();
    // The control owns the data object and deletes it with the item. Graphs with equal names are
    // all listed; the repeat is only logged.
    AppendItem(group, name, image, -1, new VTreeItemGraph(drawing, path));
    if (!names.insert(name).second)
        VLogMessage(1) << L"Дублируются названия графиков: " << name << L" (" << path << L")";
}

wxTreeItemId VGraphTreeCtrl::GetGroupItem(const wxString& group)
{
    if (group.empty())
        return root;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(root, cookie); item.IsOk();
         item = GetNextChild(root, cookie))
        if (GetItemText(item) == group)
            return item;
    return AppendItem(root, group, IMAGE_GROUP, IMAGE_GROUP);
}

// Cmp compares character codes, so case matters: "Я" sorts before "а".
int VGraphTreeCtrl::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second)
{
    const int c = GetItemText(first).Cmp(GetItemText(second));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The root and the groups carry no data, so the cast gives null for them just as for an empty
// selection.
VTreeItemGraph* VGraphTreeCtrl::GetSelectedGraph() const
{
    const wxTreeItemId item = GetSelection();
    return item.IsOk() ? dynamic_cast<VTreeItemGraph*>(GetItemData(item)) : nullptr;
}

bool VGraphTreeCtrl::IsGraphSelected() const
{
    return GetSelectedGraph() != nullptr;
}

// Looks only at graphs inside groups. The walk does not stop at a match, so of two equal names in
// one group the later one ends up selected; without a match the selection stays.
void VGraphTreeCtrl::SelectGraph(const wxString& group, const wxString& name)
{
    wxTreeItemIdValue groups;
    for (wxTreeItemId g = GetFirstChild(root, groups); g.IsOk(); g = GetNextChild(root, groups))
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = GetFirstChild(g, cookie); item.IsOk();
             item = GetNextChild(g, cookie))
            if (GetItemText(g) == group && GetItemText(item) == name)
            {
                EnsureVisible(item);
                SelectItem(item);
            }
    }
}

void VGraphTreeCtrl::NewGraph()
{
    RunSetupDialog(wxString());
}

void VGraphTreeCtrl::EditGraph()
{
    // The path becomes a temporary wxString that lives until the call returns, so it survives the
    // reload in RunSetupDialog that deletes the item data.
    if (const VTreeItemGraph* graph = GetSelectedGraph())
        RunSetupDialog(graph->path);
}

void VGraphTreeCtrl::RunSetupDialog(const wxString& fileName)
{
    VGraphSetupDialog dialog(nullptr, userFolder, fileName, context);
    if (dialog.ShowModal() != wxID_OK)
        return;
    Update();
    // A description without a group is listed under the drawing's own
    // group name, so that is where the saved one is looked for.
    const wxString group = dialog.GetGroupText()->GetValue();
    SelectGraph(group.empty() ? wxString(L"Прочие") : group, dialog.GetNameText()->GetValue());
}

void VGraphTreeCtrl::DeleteGraph()
{
    const VTreeItemGraph* graph = GetSelectedGraph();
    if (graph == nullptr)
        return;
    if (wxMessageBox(L"Удалить файл графика?", L"Удаление", wxYES_NO, this) != wxYES)
        return;
    const wxString path = graph->path;
    bool removed = false;
    {
        // The inner block ends the silence before the error box appears, so the operator gets one
        // message with the path and not the toolkit's as well.
        wxLogNull quiet;
        removed = wxRemoveFile(path);
    }
    if (!removed)
        ShowGraphFileError(this, L"Не удалось удалить файл графика ", path);
    Update();
}

void VGraphTreeCtrl::ExportGraph()
{
    const VTreeItemGraph* graph = GetSelectedGraph();
    if (graph == nullptr)
        return;
    VPathRequest request;
    request.kind = VPathRequest::SAVE_FILE;
    request.parent = this;
    request.message = L"Экспортировать файл";
    request.start = userFolder.ToStdWstring();
    request.fileName = graph->drawing->GetName() + L".xml";
    request.wildcard = GRAPH_FILE_FILTER.ToStdWstring();
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const wxString target = ChoosePath(request);
    if (target.empty())
        return;
    if (wxFileExists(target) &&
        wxMessageBox(L"Файл графика с таким именем уже существует. Заменить?", L"Экспорт графика",
                     wxYES_NO, this) != wxYES)
        return;
    bool copied = false;
    {
        wxLogNull quiet;
        copied = wxCopyFile(graph->path, target, true);
    }
    if (!copied)
        ShowGraphFileError(this, L"Не удалось скопировать файл графика ", graph->path);
}

void VGraphTreeCtrl::ImportGraph()
{
    VPathRequest request;
    request.kind = VPathRequest::OPEN_FILE;
    request.parent = this;
    request.message = L"Импортировать файл";
    request.start = userFolder.ToStdWstring();
    request.wildcard = GRAPH_FILE_FILTER.ToStdWstring();
    request.style = wxFD_OPEN;
    const wxString source = ChoosePath(request);
    if (source.empty())
        return;
    // The whole source path, made a valid file name, is the target's name.
    VFileName target;
    target.SetFolder(userFolder.ToStdWstring());
    target.SetName(source.ToStdWstring());
    const wxString targetPath = target.GetFullPath();
    if (target.Exists() &&
        wxMessageBox(L"Файл графика с таким именем уже существует. Заменить на импортируемый?",
                     L"Импорт графика", wxYES_NO, this) != wxYES)
        return;
    bool copied = false;
    {
        wxLogNull quiet;
        copied = wxCopyFile(source, targetPath, true);
    }
    if (!copied)
        ShowGraphFileError(this, L"Не удалось импортировать файл графика в ", targetPath);
    // The imported file can show up only if its filter names this context; one that cannot be read
    // is merely logged by the load.
    Update();
}

void VGraphTreeCtrl::OnSelectionChanging(wxTreeEvent& event)
{
    // Only descriptions are selectable; the change goes on to the parent.
    const wxTreeItemId item = event.GetItem();
    // Vetoes a move to the root or a group. An invalid item, meaning that nothing becomes
    // selected, is let through.
    if (item.IsOk() && dynamic_cast<VTreeItemGraph*>(GetItemData(item)) == nullptr)
    {
        event.Veto();
        return;
    }
    event.Skip();
}
