#include "platform/win32/shell_list_view_win32.h"

#include "platform/fs/path.h"
#include "platform/text/text.h"
#include "platform/ui/forms.h"
#include "platform/win32/busy_win32.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace win32ui {
namespace {

// --- shell helpers ----------------------------------------------------------

struct PidlFree {
  void operator()(ITEMIDLIST* pidl) const { CoTaskMemFree(pidl); }
};
using Pidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

template <class T>
struct ComRelease {
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};
template <class T>
using Com = std::unique_ptr<T, ComRelease<T>>;

// The desktop, the root of the namespace, has no path of its own: its parsing
// name would be the desktop folder on disk, which lists only that folder.
const std::string kDesktopRoot = "::{00021400-0000-0000-C000-000000000046}";

bool isDesktopRoot(PCIDLIST_ABSOLUTE pidl) {
  return pidl == nullptr || pidl->mkid.cb == 0;
}

std::string strRet(STRRET& value, PCUITEMID_CHILD child) {
  wchar_t* text = nullptr;
  if (FAILED(StrRetToStrW(&value, child, &text)) || text == nullptr) return {};
  std::string out = utf8(text);
  CoTaskMemFree(text);
  return out;
}

std::string nameOf(PCIDLIST_ABSOLUTE pidl) {
  if (isDesktopRoot(pidl)) return kDesktopRoot;
  wchar_t* name = nullptr;
  if (FAILED(SHGetNameFromIDList(pidl, SIGDN_DESKTOPABSOLUTEPARSING, &name)) || name == nullptr)
    return {};
  std::string out = utf8(name);
  CoTaskMemFree(name);
  return out;
}

// Special folder names, in any letter case, by their known folder ids.
const KNOWNFOLDERID* knownFolder(const std::string& text) {
  if (sameRootText(text, "rfDesktop")) return &FOLDERID_Desktop;
  if (sameRootText(text, "rfDesktopDirectory")) return &FOLDERID_Desktop;
  if (sameRootText(text, "rfPersonal")) return &FOLDERID_Documents;
  if (sameRootText(text, "rfMyComputer")) return &FOLDERID_ComputerFolder;
  return nullptr;
}

Pidl parse(const std::string& name) {
  if (name == kDesktopRoot) {
    auto* empty = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(sizeof(USHORT)));
    if (empty != nullptr) empty->mkid.cb = 0;
    return Pidl(empty);
  }
  // The shell gets the plain spelling, as the purge's calls get the extended
  // one of the same path. It takes no path of MAX_PATH characters or more;
  // Wine's cuts one short and may find a folder above the one named.
  const std::wstring path = wide(plainPath(name));
  if (path.size() >= MAX_PATH) return nullptr;
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr))) return nullptr;
  return Pidl(pidl);
}

Com<IShellFolder> bindFolder(PCIDLIST_ABSOLUTE pidl) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  Com<IShellFolder> root(desktop);
  if (isDesktopRoot(pidl)) return root;
  IShellFolder* folder = nullptr;
  if (FAILED(
          root->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))))
    return nullptr;
  return Com<IShellFolder>(folder);
}

// The attributes of `mask` that the item has; 0 when the shell cannot say.
SFGAOF attributesOf(PCIDLIST_ABSOLUTE pidl, SFGAOF mask) {
  IShellFolder* parent = nullptr;
  PCUITEMID_CHILD child = nullptr;
  if (FAILED(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child)))
    return 0;
  const Com<IShellFolder> owned(parent);
  SFGAOF attributes = mask;
  if (FAILED(parent->GetAttributesOf(1, &child, &attributes))) return 0;
  return attributes & mask;
}

std::int64_t unixMs(const FILETIME& ft) {
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  return (ticks - 116444736000000000LL) / 10000;
}

class WindowsNamespace : public ShellNamespace {
 public:
  std::optional<std::string> resolve(const std::string& rootText) const override {
    if (rootText.empty()) return std::nullopt;
    if (const KNOWNFOLDERID* id = knownFolder(rootText)) {
      if (*id == FOLDERID_Desktop) return kDesktopRoot;
      PIDLIST_ABSOLUTE pidl = nullptr;
      if (FAILED(SHGetKnownFolderIDList(*id, 0, nullptr, &pidl))) return kDesktopRoot;
      const Pidl owned(pidl);
      return nameOf(owned.get());
    }
    const Pidl pidl = parse(rootText);
    if (!pidl) return std::nullopt;
    return nameOf(pidl.get());
  }

  std::vector<ShellItem> list(const std::string& folder) const override {
    const BusyCursor busy;
    std::vector<ShellItem> items;
    const Pidl folderPidl = parse(folder);
    if (!folderPidl) return items;
    const Com<IShellFolder> shellFolder = bindFolder(folderPidl.get());
    if (!shellFolder) return items;
    IEnumIDList* enumerator = nullptr;
    if (shellFolder->EnumObjects(nullptr, contents(), &enumerator) != S_OK || enumerator == nullptr)
      return items;
    const Com<IEnumIDList> owned(enumerator);
    struct Entry {
      Pidl child;
      bool folder;
    };
    std::vector<Entry> entries;
    for (;;) {
      PITEMID_CHILD child = nullptr;
      ULONG fetched = 0;
      if (enumerator->Next(1, &child, &fetched) != S_OK || fetched == 0) break;
      SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM;
      PCUITEMID_CHILD array[] = {child};
      if (FAILED(shellFolder->GetAttributesOf(1, array, &attributes))) attributes = 0;
      // A zip file is a folder to the shell, but a file to the user.
      const bool isFolder = (attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM);
      entries.push_back({Pidl(child), isFolder});
    }
    // Folders first, then in the shell's own order by name.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      if (a.folder != b.folder) return a.folder;
      const HRESULT order = shellFolder->CompareIDs(0, a.child.get(), b.child.get());
      return SUCCEEDED(order) && static_cast<short>(HRESULT_CODE(order)) < 0;
    });
    items.reserve(entries.size());
    for (const Entry& entry : entries)
      items.push_back(itemOf(*shellFolder, folderPidl.get(), entry.child.get(), entry.folder));
    return items;
  }

  std::optional<std::string> parentOf(const std::string& folder) const override {
    Pidl pidl = parse(folder);
    if (!pidl || isDesktopRoot(pidl.get())) return std::nullopt;
    ILRemoveLastID(pidl.get());
    return nameOf(pidl.get());
  }

  bool isFolder(const std::string& path) const override {
    const Pidl pidl = parse(path);
    if (!pidl) return false;
    if (isDesktopRoot(pidl.get())) return true;
    return attributesOf(pidl.get(), SFGAO_FOLDER) != 0;
  }

  std::optional<ShellItem> rename(const ShellItem& item,
                                  const std::string& newName) const override {
    const Pidl pidl = parse(item.path);
    if (!pidl || isDesktopRoot(pidl.get())) return std::nullopt;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    if (FAILED(SHBindToParent(pidl.get(), IID_IShellFolder, reinterpret_cast<void**>(&parent),
                              &child)))
      return std::nullopt;
    const Com<IShellFolder> owned(parent);
    PITEMID_CHILD renamed = nullptr;
    // No window: the shell reports no error of its own; the caller does.
    if (FAILED(parent->SetNameOf(nullptr, child, wide(newName).c_str(),
                                 SHGDN_INFOLDER | SHGDN_FOREDITING, &renamed)) ||
        renamed == nullptr)
      return std::nullopt;
    const Pidl renamedOwned(renamed);
    Pidl parentPidl(ILClone(pidl.get()));
    ILRemoveLastID(parentPidl.get());
    return itemOf(*parent, parentPidl.get(), renamed, item.folder);
  }

  // The shell parses and binds no path of MAX_PATH characters or more; the
  // file system's wide calls do, so the purge cleans such a folder.
  std::string cannotShow(const std::string& path) const override {
    const std::size_t length = wide(plainPath(path)).size();
    if (length < MAX_PATH) return {};
    return "路径有 " + std::to_string(length) + " 个字符，系统外壳只显示 " +
           std::to_string(MAX_PATH - 1) + " 个字符以内的路径";
  }

  // The system image list's index for the item, as last listed.
  int iconIndex(const std::string& path) const {
    const auto found = icons_.find(path);
    return found != icons_.end() ? found->second : -1;
  }

  bool canRename(const std::string& path) const {
    const Pidl pidl = parse(path);
    if (!pidl || isDesktopRoot(pidl.get())) return false;
    return attributesOf(pidl.get(), SFGAO_CANRENAME) != 0;
  }

  // The name as the shell has it edited: the real one, unescaped, without
  // the extension where Explorer hides it.
  std::optional<std::wstring> editingName(const std::string& path) const {
    const Pidl pidl = parse(path);
    if (!pidl || isDesktopRoot(pidl.get())) return std::nullopt;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    if (FAILED(SHBindToParent(pidl.get(), IID_IShellFolder, reinterpret_cast<void**>(&parent),
                              &child)))
      return std::nullopt;
    const Com<IShellFolder> owned(parent);
    STRRET name{};
    if (FAILED(parent->GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FOREDITING, &name)))
      return std::nullopt;
    wchar_t* text = nullptr;
    if (FAILED(StrRetToStrW(&name, child, &text)) || text == nullptr) return std::nullopt;
    std::wstring out = text;
    CoTaskMemFree(text);
    return out;
  }

 private:
  ShellItem itemOf(IShellFolder& folder, PCIDLIST_ABSOLUTE folderPidl, PCUITEMID_CHILD child,
                   bool isFolder) const {
    ShellItem item;
    item.folder = isFolder;
    STRRET name{};
    // Shown as the log shows it: no name can reorder or break its row.
    if (SUCCEEDED(folder.GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_NORMAL, &name)))
      item.name = text::displayName(strRet(name, child));
    const Pidl absolute(ILCombine(folderPidl, child));
    item.path = nameOf(absolute.get());
    // Wine cuts a name of MAX_PATH characters or more short: the folder's
    // path and the item's own name make the whole one, which the file list
    // then says it cannot show.
    if (item.path.empty() || wide(item.path).size() >= MAX_PATH - 1) {
      STRRET own{};
      const std::string folderPath = nameOf(folderPidl);
      if (!folderPath.empty() &&
          SUCCEEDED(folder.GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FORPARSING, &own)))
        item.path = folderPath + (folderPath.back() == '\\' ? "" : "\\") + strRet(own, child);
    }
    WIN32_FIND_DATAW data{};
    if (SUCCEEDED(SHGetDataFromIDListW(&folder, child, SHGDFIL_FINDDATA, &data, sizeof data))) {
      if (!isFolder)
        item.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      // The desktop's virtual items have no time: zero, not 1601.
      if (data.ftLastWriteTime.dwLowDateTime != 0 || data.ftLastWriteTime.dwHighDateTime != 0)
        item.modifiedMs = unixMs(data.ftLastWriteTime);
    }
    SHFILEINFOW info{};
    if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(absolute.get()), 0, &info, sizeof info,
                       SHGFI_PIDL | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
      item.typeName = utf8(info.szTypeName);
      icons_[item.path] = info.iIcon;
    }
    return item;
  }

  // Folders and files; hidden items only where the user has Explorer show
  // them (by default it does not), read at every listing.
  static SHCONTF contents() {
    SHELLSTATEW state{};
    SHGetSetSettings(&state, SSF_SHOWALLOBJECTS | SSF_SHOWSUPERHIDDEN, FALSE);
    SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
    if (state.fShowAllObjects) flags |= SHCONTF_INCLUDEHIDDEN;
    if (state.fShowAllObjects && state.fShowSuperHidden) flags |= SHCONTF_INCLUDESUPERHIDDEN;
    return flags;
  }

  mutable std::unordered_map<std::string, int> icons_;
};

const WindowsNamespace& theNamespace() {
  static const WindowsNamespace shell;
  return shell;
}

// --- the clipboard's files -------------------------------------------------

struct ClipboardFiles {
  std::vector<std::wstring> paths;
  // Cut (to be moved), not copied: the preferred drop effect is move alone.
  bool cut = false;
  DWORD sequence = 0;  // the clipboard's, when they were read
};

// The files on the clipboard (CF_HDROP), as Explorer and the shell's copy and
// cut put them there; nothing when it holds none.
std::optional<ClipboardFiles> clipboardFiles() {
  ClipboardFiles files;
  files.sequence = GetClipboardSequenceNumber();
  IDataObject* data = nullptr;
  if (FAILED(OleGetClipboard(&data)) || data == nullptr) return std::nullopt;
  const Com<IDataObject> owned(data);
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
  const auto drop = static_cast<HDROP>(medium.hGlobal);
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring file(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    file.resize(DragQueryFileW(drop, i, file.data(), static_cast<UINT>(file.size())));
    if (!file.empty()) files.paths.push_back(std::move(file));
  }
  ReleaseStgMedium(&medium);
  if (files.paths.empty()) return std::nullopt;
  format.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT));
  if (SUCCEEDED(data->GetData(&format, &medium))) {
    if (const auto* effect = static_cast<const DWORD*>(GlobalLock(medium.hGlobal))) {
      // Move and copy both allowed: copied, which loses nothing.
      files.cut = (*effect & DROPEFFECT_MOVE) != 0 && (*effect & DROPEFFECT_COPY) == 0;
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
  }
  return files;
}

// Puts files on the clipboard as Explorer does, with the drop effect that
// says copied or cut.
void putFilesOnClipboard(HWND owner, const std::vector<std::wstring>& paths, DWORD effect) {
  std::wstring names;
  for (const std::wstring& path : paths) names.append(path).push_back(L'\0');
  names.push_back(L'\0');
  const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  HGLOBAL preferred = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
  auto* header = drop != nullptr ? static_cast<DROPFILES*>(GlobalLock(drop)) : nullptr;
  auto* value = preferred != nullptr ? static_cast<DWORD*>(GlobalLock(preferred)) : nullptr;
  if (header != nullptr && value != nullptr) {
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(header + 1, names.data(), names.size() * sizeof(wchar_t));
    *value = effect;
  }
  if (header != nullptr) GlobalUnlock(drop);
  if (value != nullptr) GlobalUnlock(preferred);
  if (header != nullptr && value != nullptr && OpenClipboard(owner)) {
    EmptyClipboard();
    // The clipboard owns what it took.
    if (SetClipboardData(CF_HDROP, drop) != nullptr) drop = nullptr;
    if (SetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), preferred) != nullptr)
      preferred = nullptr;
    CloseClipboard();
  }
  if (drop != nullptr) GlobalFree(drop);
  if (preferred != nullptr) GlobalFree(preferred);
}

bool isFolderOnDisk(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

// The name of a copy beside its original. A name taken between this look and
// the copy gets the file operation's question.
std::wstring copyName(const std::wstring& folder, const std::wstring& name, bool isFolder) {
  return wide(freeCopyName(utf8(name), isFolder, [&](const std::string& candidate) {
    return GetFileAttributesW(joined(folder, wide(candidate)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }));
}

// The same folder in any letter case, with or without a final delimiter
// (a drive's root has one).
bool sameFolder(std::wstring a, std::wstring b) {
  while (!a.empty() && a.back() == L'\\') a.pop_back();
  while (!b.empty() && b.back() == L'\\') b.pop_back();
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// --- the list ---------------------------------------------------------------

enum Column { kName, kSize, kType, kModified };

std::wstring sizeText(std::uint64_t size) {
  wchar_t text[64] = L"";
  StrFormatKBSizeW(static_cast<LONGLONG>(size), text, 64);
  return text;
}

std::wstring dateText(std::int64_t unixMilliseconds) {
  if (unixMilliseconds == 0) return {};
  const std::int64_t ticks = unixMilliseconds * 10000 + 116444736000000000LL;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return {};
  wchar_t date[64] = L"", time[64] = L"";
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 64);
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, 64);
  return std::wstring(date) + L" " + time;
}

class ShellListViewPeer : public WindowPeer {
 public:
  ShellListViewPeer(UiContext& ui, TShellListView& view)
      : WindowPeer(ui, view,
                   createChild(ui, view, WC_LISTVIEWW,
                               LVS_REPORT | LVS_SHAREIMAGELISTS | LVS_EDITLABELS |
                                   (view.HideSelection() ? 0 : LVS_SHOWSELALWAYS) | WS_TABSTOP,
                               WS_EX_CLIENTEDGE)),
        view_(view) {
    SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    SHFILEINFOW info{};
    const auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images != nullptr)
      SendMessageW(hwnd_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    addColumn(kName, L"名称", 170, LVCFMT_LEFT);
    addColumn(kSize, L"大小", 70, LVCFMT_RIGHT);
    addColumn(kType, L"类型", 100, LVCFMT_LEFT);
    addColumn(kModified, L"修改日期", 125, LVCFMT_LEFT);
    SetWindowSubclass(hwnd_, listProc, 0, reinterpret_cast<DWORD_PTR>(this));
    view.setNamespace(&theNamespace());
  }
  ~ShellListViewPeer() override {
    if (IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, listProc, 0);
  }

  bool notify(NMHDR* header, LRESULT& result) override {
    switch (header->code) {
      case LVN_ITEMACTIVATE:
        // The focused row: a double-click focuses the row it hits, and for
        // Enter some list views send a bare header without the row.
        activate(static_cast<int>(
            SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
        return true;
      case LVN_KEYDOWN:
        return key(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
      case LVN_BEGINLABELEDITW: {
        // An item the shell does not let rename is dropped without a word.
        const auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
        const ShellItem* item = itemAt(edit->item.iItem);
        editingName_.reset();
        if (item == nullptr || !theNamespace().canRename(item->path)) {
          result = TRUE;
          return true;
        }
        beginRename(*item);
        result = FALSE;
        return true;
      }
      case LVN_ENDLABELEDITW: {
        const auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
        // The row keeps the old name until the shell has renamed the item;
        // the rename, and an error box it may bring, waits until the editor
        // is gone. The real name given back unchanged renames nothing.
        const std::optional<std::wstring> before = std::move(editingName_);
        editingName_.reset();
        if (edit->item.pszText != nullptr && (!before || *before != edit->item.pszText))
          postDeferred(ui_, hwnd_, static_cast<WPARAM>(edit->item.iItem),
                       reinterpret_cast<LPARAM>(new std::string(utf8(edit->item.pszText))));
        result = FALSE;
        return true;
      }
      case NM_RCLICK: {
        POINT at{};
        GetCursorPos(&at);
        contextMenu(at);
        result = TRUE;
        return true;
      }
      default:
        return false;
    }
  }

  void deferred(WPARAM what, LPARAM data) override {
    const std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(data));
    if (!name) return;
    const int row = static_cast<int>(what);
    view_.userRename(row, *name);
    // The row stays selected, under its new name or its old one.
    if (itemAt(row) != nullptr) selectOnly(row);
  }

 protected:
  void update(Change what) override {
    if (what == Change::Items) rebuild();
  }

 private:
  void addColumn(int index, const wchar_t* title, int width, int format) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = ui_.px(width);
    column.pszText = const_cast<wchar_t*>(title);
    column.iSubItem = index;
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&column));
  }

  const ShellItem* itemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(view_.Items().size())) return nullptr;
    return &view_.Items()[static_cast<std::size_t>(index)];
  }

  std::vector<int> selectedRows() const {
    std::vector<int> rows;
    int row = -1;
    while ((row = static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                                LVNI_SELECTED))) >= 0)
      rows.push_back(row);
    return rows;
  }

  // The rows from the control's items; the selection follows the paths that
  // are still there.
  void rebuild() {
    std::vector<std::string> selected;
    for (int row : selectedRows())
      if (row < static_cast<int>(shownPaths_.size()))
        selected.push_back(shownPaths_[static_cast<std::size_t>(row)]);
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0);
    shownPaths_.clear();
    int row = 0;
    for (const ShellItem& item : view_.Items()) {
      std::wstring name = wide(item.name);
      LVITEMW lv{};
      lv.mask = LVIF_TEXT | LVIF_IMAGE;
      lv.iItem = row;
      lv.pszText = name.data();
      lv.iImage = theNamespace().iconIndex(item.path);
      SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv));
      setCell(row, kSize, item.folder ? std::wstring() : sizeText(item.size));
      setCell(row, kType, wide(item.typeName));
      setCell(row, kModified, dateText(item.modifiedMs));
      if (std::find(selected.begin(), selected.end(), item.path) != selected.end()) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
      }
      shownPaths_.push_back(item.path);
      ++row;
    }
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  // The editor holds the real name, not the escaped one of the row, and
  // selects it without its extension, as Explorer does; a folder whole.
  void beginRename(const ShellItem& item) {
    editingName_ = theNamespace().editingName(item.path);
    const auto editor = reinterpret_cast<HWND>(SendMessageW(hwnd_, LVM_GETEDITCONTROL, 0, 0));
    if (editor == nullptr || !editingName_) return;
    SetWindowTextW(editor, editingName_->c_str());
    // Where Explorer hides known extensions the editor holds none, and the
    // whole text is the name.
    const std::wstring path = wide(item.path);
    const bool showsExtension =
        path.size() >= editingName_->size() &&
        path.compare(path.size() - editingName_->size(), std::wstring::npos, *editingName_) == 0;
    const std::size_t dot = editingName_->find_last_of(L'.');
    const bool keepExtension =
        !item.folder && showsExtension && dot != std::wstring::npos && dot > 0;
    // The list view selects the whole text once this notification is
    // answered; the posted selection comes after that.
    PostMessageW(editor, EM_SETSEL, 0,
                 keepExtension ? static_cast<LPARAM>(dot) : static_cast<LPARAM>(-1));
  }

  void setCell(int row, int column, std::wstring text) {
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = text.data();
    SendMessageW(hwnd_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
  }

  void selectOnly(int row) {
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
    SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  }

  void selectAll() {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    // Row -1: every row.
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&state));
  }

  // Double-click or Enter: into a folder, or the shell's default verb.
  void activate(int row) {
    const ShellItem* item = itemAt(row);
    if (item == nullptr) return;
    if (item->folder) {
      view_.userOpenFolder(row);
      return;
    }
    const Pidl pidl = parse(item->path);
    if (!pidl) return;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = hwnd_;
    info.lpIDList = pidl.get();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);  // the shell reports its own failures
  }

  // Up one folder, with the folder just left selected, as Explorer does.
  void goUp() {
    const std::string from = view_.FolderOnShow();
    view_.userGoUp();
    for (std::size_t i = 0; i < view_.Items().size(); ++i)
      if (view_.Items()[i].path == from) selectOnly(static_cast<int>(i));
  }

  bool key(WORD vk) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
      case VK_BACK:
        goUp();
        return true;
      case VK_F5:
        view_.userRefresh();
        return true;
      case VK_F2: {
        const int focused = static_cast<int>(SendMessageW(
            hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
        if (focused >= 0) SendMessageW(hwnd_, LVM_EDITLABELW, static_cast<WPARAM>(focused), 0);
        return true;
      }
      case VK_DELETE:
        invokeOnSelection("delete");
        view_.userRefresh();
        return true;
      default:
        break;
    }
    if (control && vk == 'A') return selectAll(), true;
    if (control && vk == 'C') return invokeOnSelection("copy"), true;
    if (control && vk == 'X') return invokeOnSelection("cut"), true;
    if (control && vk == 'V') return pasteHere(), true;
    return false;
  }

  // The shell's context menu of the selected items: an IContextMenu from the
  // folder on show. Child ids must all belong to that folder.
  Com<IContextMenu> menuOfSelection(std::vector<Pidl>& keep) const {
    const Pidl folderPidl = parse(view_.FolderOnShow());
    if (!folderPidl) return nullptr;
    const Com<IShellFolder> folder = bindFolder(folderPidl.get());
    if (!folder) return nullptr;
    std::vector<PCUITEMID_CHILD> children;
    for (int row : selectedRows()) {
      const ShellItem* item = itemAt(row);
      if (item == nullptr) continue;
      Pidl absolute = parse(item->path);
      if (!absolute) continue;
      children.push_back(ILFindLastID(absolute.get()));
      keep.push_back(std::move(absolute));
    }
    if (children.empty()) return nullptr;
    IContextMenu* menu = nullptr;
    if (FAILED(folder->GetUIObjectOf(hwnd_, static_cast<UINT>(children.size()), children.data(),
                                     IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu))))
      return nullptr;
    return Com<IContextMenu>(menu);
  }

  // The folder on show as an item of its parent: what "paste" goes to.
  Com<IContextMenu> menuOfFolderOnShow() const {
    const Pidl pidl = parse(view_.FolderOnShow());
    if (!pidl || isDesktopRoot(pidl.get())) return nullptr;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    if (FAILED(SHBindToParent(pidl.get(), IID_IShellFolder, reinterpret_cast<void**>(&parent),
                              &child)))
      return nullptr;
    const Com<IShellFolder> owned(parent);
    IContextMenu* menu = nullptr;
    if (FAILED(parent->GetUIObjectOf(hwnd_, 1, &child, IID_IContextMenu, nullptr,
                                     reinterpret_cast<void**>(&menu))))
      return nullptr;
    return Com<IContextMenu>(menu);
  }

  // The handler's result: it reports its own failures, but a verb it does
  // not have fails without a word.
  HRESULT invokeVerb(IContextMenu& menu, const char* verb) {
    // Some handlers know their verbs only once they have filled a menu.
    HMENU scratch = CreatePopupMenu();
    menu.QueryContextMenu(scratch, 0, 1, 0x7FFF, CMF_NORMAL);
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = hwnd_;
    info.lpVerb = verb;
    info.nShow = SW_SHOWNORMAL;
    const HRESULT result = menu.InvokeCommand(&info);
    DestroyMenu(scratch);
    return result;
  }

  void invokeOnSelection(const char* verb) {
    std::vector<Pidl> keep;
    if (Com<IContextMenu> menu = menuOfSelection(keep))
      if (SUCCEEDED(invokeVerb(*menu, verb)) && lstrcmpiA(verb, "cut") == 0) markCut(keep);
  }

  // Wine's shell puts cut files on the clipboard as copied ones; marked as
  // cut here, the paste moves them. The files of the system's own cut stay
  // as it put them.
  void markCut(const std::vector<Pidl>& cut) {
    const std::optional<ClipboardFiles> onClipboard = clipboardFiles();
    if (onClipboard && onClipboard->cut) return;
    std::vector<std::wstring> paths;
    for (const Pidl& pidl : cut) {
      wchar_t* path = nullptr;
      if (SUCCEEDED(SHGetNameFromIDList(pidl.get(), SIGDN_FILESYSPATH, &path)) && path != nullptr)
        paths.emplace_back(path);
      CoTaskMemFree(path);
    }
    if (!paths.empty()) putFilesOnClipboard(hwnd_, paths, DROPEFFECT_MOVE);
  }

  // The shell's "paste" on the folder on show; where it has none (Wine's
  // folders have none) or it fails, the files on the clipboard are copied or
  // moved here by the shell's file operation. A paste the user cancelled
  // stays cancelled.
  void pasteHere() {
    HRESULT pasted = E_FAIL;
    if (Com<IContextMenu> menu = menuOfFolderOnShow()) pasted = invokeVerb(*menu, "paste");
    if (FAILED(pasted) && pasted != HRESULT_FROM_WIN32(ERROR_CANCELLED)) pasteClipboardFiles();
    view_.userRefresh();
  }

  void pasteClipboardFiles() {
    const Pidl folder = parse(view_.FolderOnShow());
    wchar_t* path = nullptr;
    if (!folder || FAILED(SHGetNameFromIDList(folder.get(), SIGDN_FILESYSPATH, &path)) ||
        path == nullptr)
      return;  // a virtual folder takes no files
    const std::wstring target = path;
    CoTaskMemFree(path);
    const std::optional<ClipboardFiles> files = clipboardFiles();
    if (!files) return;
    // Each file gets its own destination. Moved into the folder they are
    // in, files stay as they are; copied there, they get a free name, as in
    // Explorer ("报告 - 副本.txt"), never their own (Wine's file operation
    // would offer to copy a file over itself).
    std::wstring from, to;
    for (const std::wstring& file : files->paths) {
      const std::size_t slash = file.find_last_of(L'\\');
      const std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
      const bool here = slash != std::wstring::npos && sameFolder(file.substr(0, slash), target);
      if (here && files->cut) continue;
      from.append(file).push_back(L'\0');
      to.append(joined(target, here ? copyName(target, name, isFolderOnDisk(file)) : name))
          .push_back(L'\0');
    }
    if (from.empty()) return;
    from.push_back(L'\0');
    to.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = GetAncestor(hwnd_, GA_ROOT);
    operation.wFunc = files->cut ? FO_MOVE : FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_MULTIDESTFILES;
    // Its progress, its questions on names taken and its errors are the
    // shell's own dialogs.
    const int failed = SHFileOperationW(&operation);
    // Cut files are gone from where the clipboard names them: it is
    // emptied, as after a cut in Explorer, unless something else was put
    // there meanwhile.
    if (files->cut && failed == 0 && !operation.fAnyOperationsAborted &&
        GetClipboardSequenceNumber() == files->sequence && OpenClipboard(hwnd_)) {
      EmptyClipboard();
      CloseClipboard();
    }
  }

  void contextMenu(POINT at) {
    std::vector<Pidl> keep;
    Com<IContextMenu> menu = selectedRows().empty() ? nullptr : menuOfSelection(keep);
    if (!menu) {
      backgroundMenu(at);
      return;
    }
    HMENU popup = CreatePopupMenu();
    if (FAILED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL | CMF_CANRENAME))) {
      DestroyMenu(popup);
      return;
    }
    // Submenus (Send to, Open with) are drawn by the handler itself.
    IContextMenu2* menu2 = nullptr;
    menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&menu2));
    tracking_ = menu2;
    const UINT command = static_cast<UINT>(
        TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, hwnd_, nullptr));
    tracking_ = nullptr;
    if (menu2 != nullptr) menu2->Release();
    if (command > 0) {
      wchar_t verb[64] = L"";
      if (FAILED(menu->GetCommandString(command - 1, GCS_VERBW, nullptr,
                                        reinterpret_cast<char*>(verb), 64)))
        verb[0] = L'\0';
      if (lstrcmpiW(verb, L"rename") == 0) {
        const std::vector<int> rows = selectedRows();
        if (!rows.empty())
          SendMessageW(hwnd_, LVM_EDITLABELW, static_cast<WPARAM>(rows.front()), 0);
      } else {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = hwnd_;
        info.lpVerb = MAKEINTRESOURCEA(command - 1);
        info.nShow = SW_SHOWNORMAL;
        // The shell reports its own failures.
        const HRESULT done = menu->InvokeCommand(&info);
        if (SUCCEEDED(done) && lstrcmpiW(verb, L"cut") == 0) markCut(keep);
        if (lstrcmpiW(verb, L"delete") == 0 || lstrcmpiW(verb, L"paste") == 0) view_.userRefresh();
      }
    }
    DestroyMenu(popup);
  }

  // On empty space: paste into the folder on show, read it again.
  void backgroundMenu(POINT at) {
    enum { kPaste = 1, kRefresh = 2 };
    HMENU popup = CreatePopupMenu();
    const bool canPaste = IsClipboardFormatAvailable(CF_HDROP) != FALSE;
    AppendMenuW(popup, MF_STRING | (canPaste ? 0 : MF_GRAYED), kPaste, L"粘贴(&P)");
    AppendMenuW(popup, MF_STRING, kRefresh, L"刷新(&E)");
    const auto command =
        TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, hwnd_, nullptr);
    DestroyMenu(popup);
    if (command == kPaste) pasteHere();
    if (command == kRefresh) view_.userRefresh();
  }

  void properties() { invokeOnSelection("properties"); }

  static LRESULT CALLBACK listProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR self) {
    auto* peer = reinterpret_cast<ShellListViewPeer*>(self);
    try {
      switch (message) {
        case WM_GETDLGCODE:
          // Enter opens the item here, not the dialog manager's default button.
          if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
              reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
            return DLGC_WANTALLKEYS;
          break;
        case WM_SYSKEYDOWN:
          if (wParam == VK_RETURN) {
            peer->properties();
            return 0;
          }
          break;
        case WM_CONTEXTMENU:
          if (lParam == -1) {
            // From the keyboard: at the focused item.
            const int row = static_cast<int>(SendMessageW(
                hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
            RECT r{};
            r.left = LVIR_LABEL;
            POINT at{0, 0};
            if (row >= 0 && SendMessageW(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                         reinterpret_cast<LPARAM>(&r)))
              at = {r.left, r.bottom};
            ClientToScreen(hwnd, &at);
            peer->contextMenu(at);
            return 0;
          }
          break;
        case WM_INITMENUPOPUP:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
          if (peer->tracking_ != nullptr) {
            peer->tracking_->HandleMenuMsg(message, wParam, lParam);
            return message == WM_INITMENUPOPUP ? 0 : TRUE;
          }
          break;
        default:
          break;
      }
    } catch (const std::exception& e) {
      if (TForm* form = peer->view_.Owner()) form->Application().ShowException(e);
      return 0;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }

  TShellListView& view_;
  std::vector<std::string> shownPaths_;
  IContextMenu2* tracking_ = nullptr;
  // The real name in the editor while a row is renamed.
  std::optional<std::wstring> editingName_;
};

}  // namespace

std::unique_ptr<WindowPeer> makeShellListViewPeer(UiContext& ui, TShellListView& view) {
  return std::make_unique<ShellListViewPeer>(ui, view);
}

const ShellNamespace& windowsShellNamespace() {
  return theNamespace();
}

}  // namespace win32ui
