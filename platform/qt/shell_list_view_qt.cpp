/*
 * Shows the items of a TShellListView as rows of a tree widget and turns keys, clicks and menu
 * choices into calls on that view or into shell file operations. The view owns the items; when
 * they change, the peer calls rebuild, which replaces the rows. Row n stands for item n, and the
 * lookups between the two depend on that order. Each row also carries its path as bytes, which is
 * how selection and pending renames find their item again after a rebuild. After a paste or a
 * deletion the view is asked to refresh, rather than the rows being changed directly.
 */
#include "platform/qt/shell_list_view_qt.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileIconProvider>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/locale/format_settings.h"
#include "platform/qt/busy_qt.h"
#include "platform/qt/locale_qt.h"
#include "platform/qt/shell_file_ops_qt.h"
#include "platform/qt/shell_listing_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/time/date_time.h"
#include "platform/ui/forms.h"

namespace qtui {
namespace {

using namespace shell;  // the list's own helpers, in the two files beside this one

// --- the list ---------------------------------------------------------------

enum Column { kName, kSize, kType, kModified };

// The report view. Rows are the control's items in its order; the widget
// sorts nothing itself.
class FileListWidget : public QTreeWidget {
 public:
  // Keeps a reference to the view, which must therefore outlive the widget.
  FileListWidget(TShellListView& view, QWidget* parent) : QTreeWidget(parent), view_(view) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    // F2 here; the slow second click is ours (see mouseReleaseEvent).
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                     QStringLiteral("修改日期")});
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    header()->resizeSection(kName, 170);
    header()->resizeSection(kSize, 70);
    header()->resizeSection(kType, 100);
    header()->resizeSection(kModified, 125);
    headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    // The selection stays marked while the list has no focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);

    slowClick_.setSingleShot(true);
    // Waiting out the double-click interval lets a double click cancel the timer first, so opening
    // an item does not also start a rename.
    slowClick_.setInterval(QApplication::doubleClickInterval());
    // The current item may have changed since the release; the comparison then fails and no editor
    // opens.
    QObject::connect(&slowClick_, &QTimer::timeout, this, [this] {
      if (QTreeWidgetItem* item = currentItem(); item != nullptr && item == slowClickItem_)
        editItem(item, kName);
    });
    // itemChanged also fires when code sets a row's text, so rebuilding_ filters out those changes
    // and leaves the user's edits.
    QObject::connect(this, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int column) {
                       if (!rebuilding_ && column == kName) nameEdited(item);
                     });
  }

  // Puts the control's items into the rows; the selection follows the paths
  // that are still there.
  void rebuild() {
    // Paths are saved rather than item pointers, because clear() deletes the rows. With a and c
    // selected and a gone afterwards, only c is selected again.
    QList<QByteArray> selected;
    for (QTreeWidgetItem* item : selectedItems())
      selected << item->data(kName, Qt::UserRole).toByteArray();
    const QByteArray current =
        currentItem() ? currentItem()->data(kName, Qt::UserRole).toByteArray() : QByteArray();
    slowClick_.stop();
    // The row it points to is about to be deleted; a later row could even reuse the address.
    slowClickItem_ = nullptr;

    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    // The rows are filled before they enter the tree and are added in one call, which spares the
    // view a layout step per row.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(view_.Items().size()));
    for (const ShellItem& shellItem : view_.Items()) {
      auto* row = new QTreeWidgetItem;
      // The bytes of the path, for everything done to the item.
      row->setText(kName, qs(shellItem.name));
      row->setData(kName, Qt::UserRole, bytesOf(shellItem.path));
      row->setIcon(kName, iconFor(shellItem));
      // Folders leave the size column blank.
      if (!shellItem.folder) row->setText(kSize, listSizeText(shellItem.size));
      row->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
      row->setText(kType, qs(shellItem.typeName));
      row->setText(kModified, dateText(shellItem.modifiedMs));
      // Tree items are not editable by default, and without this flag neither F2 nor editItem
      // would open an editor.
      row->setFlags(row->flags() | Qt::ItemIsEditable);
      rows << row;
    }
    addTopLevelItems(rows);
    QTreeWidgetItem* newCurrent = nullptr;
    for (QTreeWidgetItem* row : rows) {
      if (row->data(kName, Qt::UserRole).toByteArray() == current) newCurrent = row;
    }
    // NoUpdate moves the current item without selecting it, so a row that was current but
    // unselected comes back that way. The loop below restores the selection separately.
    if (newCurrent != nullptr) setCurrentItem(newCurrent, kName, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : rows)
      if (selected.contains(row->data(kName, Qt::UserRole).toByteArray())) row->setSelected(true);
    setUpdatesEnabled(true);
    rebuilding_ = false;
  }

 protected:
  // While a name is being edited, keys go to the base class, so that Backspace or Delete does not
  // act on the folder or its files.
  void keyPressEvent(QKeyEvent* event) override {
    if (state() == EditingState) {
      QTreeWidget::keyPressEvent(event);
      return;
    }
    // Keys on the numeric pad carry an extra modifier; masking it lets the pad's Enter match
    // NoModifier too.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (mods == Qt::AltModifier) {
          propertiesOfCurrent();
          return;
        }
        if (mods == Qt::NoModifier) {
          openCurrent();
          return;
        }
        break;
      case Qt::Key_Backspace:
        if (mods == Qt::NoModifier) {
          goUp();
          return;
        }
        break;
      case Qt::Key_F5:
        view_.userRefresh();
        return;
      case Qt::Key_Delete:
        // With a modifier held, Delete falls through to the checks below, where the platform's cut
        // shortcut may claim it.
        if (mods == Qt::NoModifier) {
          deleteSelected();
          return;
        }
        break;
      default:
        break;
    }
    // matches() uses the platform's own bindings, which can include more than one key combination
    // per action.
    if (event->matches(QKeySequence::Copy)) return copySelected(false);
    if (event->matches(QKeySequence::Cut)) return copySelected(true);
    if (event->matches(QKeySequence::Paste)) return paste(view_.FolderOnShow());
    QTreeWidget::keyPressEvent(event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // A second, slow click on the name of the one selected item renames it.
    pressedOnSoleSelection_ = event->button() == Qt::LeftButton &&
                              event->modifiers() == Qt::NoModifier && item != nullptr &&
                              item == currentItem() && item->isSelected() &&
                              selectedItems().size() == 1;
    slowClick_.stop();
    // The base class changes the current item and the selection here. Tested after this call, the
    // first click on an unselected row would already look like the second one.
    QTreeWidget::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    // The release must land on the current row, in the name column; a press that wanders off to
    // another row starts no rename.
    if (pressedOnSoleSelection_ && item != nullptr && item == currentItem() &&
        columnAt(pos.x()) == kName) {
      slowClickItem_ = item;
      slowClick_.start();
    }
    // Cleared after each release, so the second release of a double click, which has no press
    // event of its own, cannot restart the timer.
    pressedOnSoleSelection_ = false;
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // The second press of a double click arrives here instead of in mousePressEvent, so the timer
    // started by the first release is stopped here.
    slowClick_.stop();
    slowClickItem_ = nullptr;
    if (event->button() == Qt::LeftButton) {
      if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        // Opening a folder may rebuild the rows and delete this item, so nothing touches it
        // afterwards and the base class is not called.
        openItem(item);
        return;
      }
    }
    QTreeWidget::mouseDoubleClickEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    QTreeWidgetItem* item = nullptr;
    QPoint at = event->globalPos();
    // A menu asked for by key has no useful mouse position, so it opens over the current item if
    // that is selected. Otherwise it is the menu for empty space.
    if (event->reason() == QContextMenuEvent::Mouse) {
      item = itemAt(event->pos());
      // A right-click on an item that is not selected makes it the selection.
      if (item != nullptr && !item->isSelected())
        setCurrentItem(item, kName, QItemSelectionModel::ClearAndSelect);
    } else {
      item = currentItem() != nullptr && currentItem()->isSelected() ? currentItem() : nullptr;
      if (item != nullptr) at = viewport()->mapToGlobal(visualItemRect(item).center());
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("FileListMenu"));
    // Read once to enable or grey out the paste entries; paste() reads the clipboard again when it
    // runs.
    const bool canPaste = !filesOnClipboard().paths.empty();
    if (item != nullptr) {
      const bool folder = isFolderRow(item);
      // Copied into the lambdas by value, so pasting and properties do not have to read the row
      // again.
      const std::string path = pathOf(item);
      menu.addAction(QStringLiteral("打开(&O)"), this, [this, item] { openItem(item); });
      menu.addSeparator();
      menu.addAction(QStringLiteral("剪切(&T)"), this, [this] { copySelected(true); });
      menu.addAction(QStringLiteral("复制(&C)"), this, [this] { copySelected(false); });
      // On a folder, pastes into it; on a file, beside it.
      QAction* pasteAction = menu.addAction(QStringLiteral("粘贴(&P)"), this, [this, folder, path] {
        paste(folder ? path : view_.FolderOnShow());
      });
      pasteAction->setEnabled(canPaste);
      menu.addSeparator();
      menu.addAction(QStringLiteral("删除(&D)"), this, [this] { deleteSelected(); });
      menu.addAction(QStringLiteral("重命名(&M)"), this, [this, item] { editItem(item, kName); });
      menu.addSeparator();
      menu.addAction(QStringLiteral("属性(&R)"), this,
                     [this, path] { showProperties(this, path); });
    } else {
      QAction* pasteAction =
          menu.addAction(QStringLiteral("粘贴(&P)"), this, [this] { paste(view_.FolderOnShow()); });
      pasteAction->setEnabled(canPaste);
      menu.addAction(QStringLiteral("刷新(&E)"), this, [this] { view_.userRefresh(); });
    }
    // exec blocks until a choice is made or the menu closes, which is why the menu can live on the
    // stack.
    menu.exec(at);
  }

  // Names are edited in the name column only.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // F2 with the current cell in the size column thus edits the name beside it. An invalid index
    // passes unchanged.
    return QTreeWidget::edit(index.isValid() ? index.siblingAtColumn(kName) : index, trigger,
                             event);
  }

 private:
  static std::string pathOf(const QTreeWidgetItem* item) {
    return stringOf(item->data(kName, Qt::UserRole).toByteArray());
  }
  // The cast only satisfies Qt's signature, as the search does not modify the item. An item
  // outside the top level gives -1.
  int rowOf(const QTreeWidgetItem* item) const {
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  }
  // The pointer leads into the view's own list and is good only until that list changes. A row
  // without a matching item gives null, which callers must check.
  const ShellItem* shellItemOf(const QTreeWidgetItem* item) const {
    const int row = rowOf(item);
    if (row < 0 || row >= static_cast<int>(view_.Items().size())) return nullptr;
    return &view_.Items()[static_cast<std::size_t>(row)];
  }
  bool isFolderRow(const QTreeWidgetItem* item) const {
    const ShellItem* s = shellItemOf(item);
    return s != nullptr && s->folder;
  }
  // Compares whole paths and gives -1 when the item is gone.
  int rowOfPath(const std::string& path) const {
    const auto& items = view_.Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].path == path) return static_cast<int>(i);
    return -1;
  }
  // Walks the rows from top to bottom, so the paths come in display order and not in the order
  // they were selected.
  Paths selectedPaths() const {
    Paths paths;
    for (int i = 0; i < topLevelItemCount(); ++i)
      if (topLevelItem(i)->isSelected()) paths.push_back(pathOf(topLevelItem(i)));
    return paths;
  }

  // Icons are cached by MIME type, so a.txt and b.txt share one lookup. The type is judged by the
  // name alone, which avoids opening each file while a folder is being listed.
  QIcon iconFor(const ShellItem& item) {
    const QMimeType type =
        item.folder ? mimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))
                    : mimeDatabase().mimeTypeForFile(qs(item.name), QMimeDatabase::MatchExtension);
    const QString key = type.name();
    auto found = icons_.constFind(key);
    if (found != icons_.constEnd()) return *found;
    const QIcon fallback = iconProvider_.icon(item.folder ? QAbstractFileIconProvider::Folder
                                                          : QAbstractFileIconProvider::File);
    // Tries the type's own theme icon, then the generic one, then the provider's plain file or
    // folder icon.
    QIcon icon =
        QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    icons_.insert(key, icon);
    return icon;
  }

  void openItem(QTreeWidgetItem* item) {
    const ShellItem* s = shellItemOf(item);
    if (s == nullptr) return;
    if (s->folder) {
      // The view is addressed by index, so this relies on rows and items being in the same order.
      view_.userOpenFolder(rowOf(item));
    } else {
      // The desktop's default application for the file.
      if (!QDesktopServices::openUrl(urlOf(s->path)))
        complain(QStringLiteral("无法打开“%1”：没有与之关联的应用程序。").arg(qs(s->name)));
    }
  }
  void openCurrent() {
    // The current item can be unselected, for instance after a Ctrl+click; then Enter opens
    // nothing.
    if (QTreeWidgetItem* item = currentItem(); item != nullptr && item->isSelected())
      openItem(item);
  }
  void propertiesOfCurrent() {
    if (QTreeWidgetItem* item = currentItem(); item != nullptr && item->isSelected())
      showProperties(this, pathOf(item));
  }

  // Up one folder, with the folder just left selected, as file managers do.
  void goUp() {
    // Copied before going up, since the view then shows another folder. If the old one is not
    // among the new items, the row is -1 and the selection is left alone.
    const std::string from = view_.FolderOnShow();
    view_.userGoUp();
    const int row = rowOfPath(from);
    if (QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr) {
      setCurrentItem(item, kName, QItemSelectionModel::ClearAndSelect);
      scrollToItem(item);
    }
  }

  void copySelected(bool cut) {
    const Paths paths = selectedPaths();
    // With nothing selected, the clipboard keeps what it had.
    if (!paths.empty()) putFilesOnClipboard(paths, cut);
  }

  void paste(const std::string& folder) {
    // Another program may have changed the clipboard since the menu was built, so its contents are
    // fetched afresh.
    const ClipboardFiles files = filesOnClipboard();
    if (files.paths.empty()) return;
    const QStringList failed = pasteInto(folder, files);
    // What was cut now lives here; pasting it twice would find nothing.
    if (files.cut) QApplication::clipboard()->clear();
    // Refreshing before the box opens lets the user see what did arrive behind the list of
    // failures. A partial paste takes the same path as a full one.
    view_.userRefresh();
    if (!failed.isEmpty())
      complain(QStringLiteral("无法粘贴:\n%1").arg(failed.join(QLatin1Char('\n'))));
  }

  // To the trash, as the desktop's file manager does; nothing is gone for good.
  void deleteSelected() {
    const Paths paths = selectedPaths();
    if (paths.empty()) return;
    QStringList failed;
    // Checked before the first file is touched, so an unusable trash leaves all of them in place.
    if (!homeTrashReady()) {
      complain(QStringLiteral("无法使用回收站，未删除任何文件。"));
      return;
    }
    {
      // The inner block ends the busy cursor before the refresh and before any message box.
      const BusyCursor busy;
      for (const std::string& path : paths)
        if (!moveToTrash(path)) failed << shown(baseNameOf(path));
    }
    view_.userRefresh();
    if (!failed.isEmpty())
      complain(QStringLiteral("无法移到回收站:\n%1").arg(failed.join(QLatin1Char('\n'))));
  }

  // Qt looks for the home trash under the data folder and, when that folder
  // is missing, ends up moving the files into the working directory: make it
  // first, as the desktop's file managers do.
  static bool homeTrashReady() {
    // mkpath also succeeds for folders that already exist. Both subfolders are needed, because
    // moveToTrash's fallback for undecodable names writes to each without creating it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return false;
    const QString trash = data + QStringLiteral("/Trash");
    return QDir().mkpath(trash + QStringLiteral("/files")) &&
           QDir().mkpath(trash + QStringLiteral("/info"));
  }

  // The box goes through the application's seam, as every other box does.
  void complain(const QString& text) {
    // The box needs the owning form for its caption and its application; without an owner the
    // message is not shown.
    if (TForm* form = view_.Owner())
      form->Application().ShowBox({form->Caption(), utf8(text), /*warning=*/true});
  }

  // The editor has written the new name into the row. The row shows the old
  // name until the rename has happened; the rename itself waits until the
  // editor is gone, since its error box must not open inside the editor's
  // own commit.
  void nameEdited(QTreeWidgetItem* item) {
    const int row = rowOf(item);
    if (row < 0 || row >= static_cast<int>(view_.Items().size())) return;
    // A copy, so the old name and path stay valid whatever happens to the view's list.
    const ShellItem old = view_.Items()[static_cast<std::size_t>(row)];
    const std::string typed = utf8(item->text(kName));
    // Setting the text fires itemChanged again; the flag keeps that from calling this method a
    // second time.
    rebuilding_ = true;
    item->setText(kName, qs(old.name));
    rebuilding_ = false;
    // An emptied or unchanged name counts as a cancelled edit: the old text is back and no rename
    // is asked for.
    if (typed.empty() || typed == old.name) return;
    const std::string oldPath = old.path;
    // The lambda carries the path and not the item or its row, since a rebuild may delete or shift
    // both before it runs. Using this widget as context drops the call if the widget is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, oldPath, typed] {
          // Looked up again at the last moment; if the file has left the list meanwhile, the
          // rename is dropped.
          const int at = rowOfPath(oldPath);
          if (at < 0) return;
          view_.userRename(at, typed);
          if (QTreeWidgetItem* renamed = topLevelItem(at))
            setCurrentItem(renamed, kName, QItemSelectionModel::ClearAndSelect);
        },
        Qt::QueuedConnection);
  }

  // Source of the rows: row n shows view_.Items()[n] after each rebuild.
  TShellListView& view_;
  QFileIconProvider iconProvider_;
  // Keyed by MIME type name and kept across rebuilds.
  QHash<QString, QIcon> icons_;
  QTimer slowClick_;
  // The row waiting for the timer. It is only compared with the current item and not dereferenced.
  QTreeWidgetItem* slowClickItem_ = nullptr;
  bool pressedOnSoleSelection_ = false;
  // True while code itself changes row text, so that nameEdited answers the user's edits alone.
  bool rebuilding_ = false;
};

// Ties the widget to its control: the constructor creates the list and gives the view its
// namespace, and item changes reported by the control lead to a rebuild. Other kinds of change are
// ignored in update.
class ShellListViewPeer : public WidgetPeer {
 public:
  ShellListViewPeer(TShellListView& view, QWidget* parent)
      : WidgetPeer(view, new FileListWidget(view, parent)) {
    view.setNamespace(&desktopShellNamespace());
  }

 protected:
  void update(Change what) override {
    // The cast holds because the constructor hands WidgetPeer a FileListWidget. The rebuild is a
    // full one, however small the change.
    if (what == Change::Items) static_cast<FileListWidget*>(widget_.data())->rebuild();
  }
};

}  // namespace

// The peer and widget classes are local to this file, so callers get one through this function and
// own the result.
std::unique_ptr<ControlPeer> makeShellListViewPeer(TShellListView& view, QWidget* parent) {
  return std::make_unique<ShellListViewPeer>(view, parent);
}

}  // namespace qtui
