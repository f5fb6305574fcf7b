#include "platform/qt/shell_list_view_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/qt/widget_peer.h"

namespace qtui {
namespace {

// Shown while the file system keeps the user waiting; nests.
class BusyCursor {
 public:
  BusyCursor() : active_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (active_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (active_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool active_;
};

const QMimeDatabase& mimeDatabase() {
  static const QMimeDatabase db;
  return db;
}

// By the name alone: reading every file's first bytes to tell its kind would
// make a large folder slow to open.
QMimeType mimeTypeOf(const QFileInfo& info) {
  if (info.isDir()) return mimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"));
  return mimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

// Also true for a link that leads nowhere.
bool occupied(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

ShellItem itemOf(const QFileInfo& info) {
  ShellItem item;
  item.name = utf8(info.fileName());
  item.path = utf8(info.absoluteFilePath());
  item.folder = info.isDir();
  item.size = item.folder ? 0 : static_cast<std::uint64_t>(std::max<qint64>(0, info.size()));
  item.modifiedMs = info.lastModified().toMSecsSinceEpoch();
  item.typeName = utf8(mimeTypeOf(info).comment());
  return item;
}

// Names a special folder in any letter case; the desktop stands in for any
// that this system lacks.
std::optional<QString> specialFolder(const std::string& text) {
  const auto existing = [](QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
  };
  const auto desktop = [&] {
    const QString path = existing(QStandardPaths::DesktopLocation);
    return path.isEmpty() ? QDir::homePath() : path;
  };
  if (sameRootText(text, "rfDesktop") || sameRootText(text, "rfDesktopDirectory")) return desktop();
  if (sameRootText(text, "rfMyComputer")) return QDir::rootPath();
  if (sameRootText(text, "rfPersonal")) {
    const QString path = existing(QStandardPaths::DocumentsLocation);
    return path.isEmpty() ? QDir::homePath() : path;
  }
  return std::nullopt;
}

class DesktopNamespace : public ShellNamespace {
 public:
  std::optional<std::string> resolve(const std::string& rootText) const override {
    if (rootText.empty()) return std::nullopt;
    if (auto special = specialFolder(rootText)) return utf8(*special);
    const QFileInfo info(qs(rootText));
    if (!info.exists()) return std::nullopt;
    return utf8(info.absoluteFilePath());
  }

  std::vector<ShellItem> list(const std::string& folder) const override {
    const BusyCursor busy;
    const QDir dir(qs(folder));
    // System: sockets, pipes and links that lead nowhere are items too; only
    // hidden ones stay out.
    const QFileInfoList infos = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::vector<ShellItem> items;
    items.reserve(static_cast<std::size_t>(infos.size()));
    for (const QFileInfo& info : infos) items.push_back(itemOf(info));

    // Folders first, then as a file manager orders names: by the user's
    // language, ignoring case, numbers by value.
    // The C locale has no rules of its own (and Qt's collator then ignores
    // the numeric mode): order as the neutral, English rules do.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(items.begin(), items.end(), [&](const ShellItem& a, const ShellItem& b) {
      if (a.folder != b.folder) return a.folder;
      const int order = collator.compare(qs(a.name), qs(b.name));
      return order != 0 ? order < 0 : a.name < b.name;
    });
    return items;
  }

  std::optional<std::string> parentOf(const std::string& folder) const override {
    QDir dir(qs(folder));
    if (dir.isRoot() || !dir.cdUp()) return std::nullopt;
    return utf8(dir.absolutePath());
  }

  bool isFolder(const std::string& path) const override { return QFileInfo(qs(path)).isDir(); }

  std::optional<ShellItem> rename(const ShellItem& item,
                                  const std::string& newName) const override {
    const QString name = qs(newName);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
      return std::nullopt;
    const QFileInfo old(qs(item.path));
    const QString target = old.dir().filePath(name);
    // Never replaces what is there; the system call refuses that as well.
    if (occupied(target)) return std::nullopt;
    if (!QDir().rename(old.filePath(), target)) return std::nullopt;
    return itemOf(QFileInfo(target));
  }
};

// --- file operations of the context menu ------------------------------------

const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");

// Files on the clipboard in the form the desktop's file managers exchange.
void putFilesOnClipboard(const QStringList& paths, bool cut) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray gnome = cut ? "cut" : "copy";
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls << url;
    gnome += '\n' + url.toEncoded();
  }
  data->setUrls(urls);
  data->setData(kGnomeCopied, gnome);
  if (cut) data->setData(kKdeCut, "1");
  QApplication::clipboard()->setMimeData(data);
}

struct ClipboardFiles {
  QStringList paths;
  bool cut = false;
};

ClipboardFiles filesOnClipboard() {
  ClipboardFiles files;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr) return files;
  QList<QUrl> urls;
  if (data->hasFormat(kGnomeCopied)) {
    const QList<QByteArray> lines = data->data(kGnomeCopied).split('\n');
    files.cut = !lines.isEmpty() && lines.first().trimmed() == "cut";
    for (qsizetype i = 1; i < lines.size(); ++i)
      if (!lines[i].trimmed().isEmpty()) urls << QUrl::fromEncoded(lines[i].trimmed());
  } else {
    files.cut = data->data(kKdeCut) == "1";
    urls = data->urls();
  }
  for (const QUrl& url : urls)
    if (url.isLocalFile()) files.paths << url.toLocalFile();
  return files;
}

// Windows' way of naming a copy beside the original: "a - 副本.txt", then
// "a - 副本 (2).txt".
QString freeNameFor(const QDir& dir, const QString& name, bool folder) {
  if (!occupied(dir.filePath(name))) return name;
  QString base = name;
  QString suffix;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (!folder && dot > 0) {
    base = name.left(dot);
    suffix = name.mid(dot);
  }
  for (int n = 1;; ++n) {
    const QString candidate = base + QStringLiteral(" - 副本") +
                              (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) + suffix;
    if (!occupied(dir.filePath(candidate))) return candidate;
  }
}

bool isSameOrInside(const QString& path, const QString& folder) {
  const QString a = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  return a == f || a.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Copies or moves the files into the folder; names the ones that failed.
QStringList pasteInto(const QString& folder, const ClipboardFiles& files) {
  const BusyCursor busy;
  const QDir target(folder);
  QStringList failed;
  for (const QString& source : files.paths) {
    const QFileInfo info(source);
    if (!occupied(source)) {
      failed << info.fileName();
      continue;
    }
    const bool sourceIsFolder = info.isDir() && !info.isSymLink();
    if (sourceIsFolder && isSameOrInside(folder, source)) {
      if (!(files.cut &&
            QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(target.absolutePath())))
        failed << info.fileName();
      continue;
    }
    if (files.cut && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(target.absolutePath()))
      continue;  // moving onto itself
    const QString dest = target.filePath(freeNameFor(target, info.fileName(), sourceIsFolder));
    std::error_code error;
    if (files.cut && QDir().rename(source, dest)) continue;
    // A copy, or a move to another file system: copy, and remove the original
    // only when all of it arrived.
    std::filesystem::copy(
        fsPath(source), fsPath(dest),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (error) {
      failed << info.fileName();
      continue;
    }
    if (files.cut) std::filesystem::remove_all(fsPath(source), error);
    if (error) failed << info.fileName();
  }
  return failed;
}

QString permissionText(QFile::Permissions p) {
  QString text;
  const auto bit = [&](QFile::Permission flag, char c) {
    text += (p & flag) ? QLatin1Char(c) : QLatin1Char('-');
  };
  const std::pair<QFile::Permission, char> bits[] = {
      {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ExeOwner, 'x'},
      {QFile::ReadGroup, 'r'}, {QFile::WriteGroup, 'w'}, {QFile::ExeGroup, 'x'},
      {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}, {QFile::ExeOther, 'x'}};
  for (const auto& [flag, c] : bits) bit(flag, c);
  return text;
}

QString dateText(const QDateTime& time) {
  return time.isValid() ? QLocale::system().toString(time.toLocalTime(), QLocale::LongFormat)
                        : QStringLiteral("—");
}

// The item's properties: a small window of its own, as the desktop shows them.
void showProperties(QWidget* parent, const QString& path) {
  const QFileInfo info(path);
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("PropertiesDialog"));
  dialog->setWindowTitle(QStringLiteral("%1 属性").arg(info.fileName()));
  auto* form = new QFormLayout;
  const auto row = [&](const QString& label, const QString& value) {
    auto* text = new QLabel(value);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, text);
  };
  const QMimeType type = mimeTypeOf(info);
  row(QStringLiteral("名称:"), info.fileName());
  row(QStringLiteral("类型:"), QStringLiteral("%1 (%2)").arg(type.comment(), type.name()));
  row(QStringLiteral("位置:"), QDir::toNativeSeparators(info.absolutePath()));
  const QLocale locale = QLocale::system();
  if (info.isDir()) {
    const qsizetype count =
        QDir(path)
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
            .size();
    row(QStringLiteral("包含:"), QStringLiteral("%1 个项目").arg(locale.toString(count)));
  } else {
    row(QStringLiteral("大小:"),
        QStringLiteral("%1 (%2 字节)")
            .arg(locale.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat),
                 locale.toString(info.size())));
  }
  row(QStringLiteral("创建时间:"), dateText(info.birthTime()));
  row(QStringLiteral("修改时间:"), dateText(info.lastModified()));
  row(QStringLiteral("访问时间:"), dateText(info.lastRead()));
  row(QStringLiteral("权限:"),
      QStringLiteral("%1  %2:%3")
          .arg(permissionText(info.permissions()), info.owner(), info.group()));
  QStringList attributes;
  if (!info.isWritable()) attributes << QStringLiteral("只读");
  if (info.isHidden()) attributes << QStringLiteral("隐藏");
  if (info.isSymLink()) attributes << QStringLiteral("链接到 %1").arg(info.symLinkTarget());
  row(QStringLiteral("属性:"),
      attributes.isEmpty() ? QStringLiteral("—") : attributes.join(QStringLiteral(", ")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  dialog->show();
}

// --- the list ---------------------------------------------------------------

enum Column { kName, kSize, kType, kModified };

// The report view. Rows are the control's items in its order; the widget
// sorts nothing itself.
class FileListWidget : public QTreeWidget {
 public:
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
    slowClick_.setInterval(QApplication::doubleClickInterval());
    QObject::connect(&slowClick_, &QTimer::timeout, this, [this] {
      if (QTreeWidgetItem* item = currentItem(); item != nullptr && item == slowClickItem_)
        editItem(item, kName);
    });
    QObject::connect(this, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int column) {
                       if (!rebuilding_ && column == kName) nameEdited(item);
                     });
  }

  // Puts the control's items into the rows; the selection follows the paths
  // that are still there.
  void rebuild() {
    QStringList selected;
    for (QTreeWidgetItem* item : selectedItems())
      selected << item->data(kName, Qt::UserRole).toString();
    const QString current =
        currentItem() ? currentItem()->data(kName, Qt::UserRole).toString() : QString();
    slowClick_.stop();
    slowClickItem_ = nullptr;

    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    const QLocale locale = QLocale::system();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(view_.Items().size()));
    for (const ShellItem& shellItem : view_.Items()) {
      auto* row = new QTreeWidgetItem;
      const QString path = qs(shellItem.path);
      row->setText(kName, qs(shellItem.name));
      row->setData(kName, Qt::UserRole, path);
      row->setIcon(kName, iconFor(shellItem));
      if (!shellItem.folder)
        row->setText(kSize, locale.formattedDataSize(static_cast<qint64>(shellItem.size), 1,
                                                     QLocale::DataSizeTraditionalFormat));
      row->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
      row->setText(kType, qs(shellItem.typeName));
      row->setText(kModified, locale.toString(QDateTime::fromMSecsSinceEpoch(shellItem.modifiedMs),
                                              QLocale::ShortFormat));
      row->setFlags(row->flags() | Qt::ItemIsEditable);
      rows << row;
    }
    addTopLevelItems(rows);
    QTreeWidgetItem* newCurrent = nullptr;
    for (QTreeWidgetItem* row : rows) {
      const QString path = row->data(kName, Qt::UserRole).toString();
      if (path == current) newCurrent = row;
    }
    if (newCurrent != nullptr) setCurrentItem(newCurrent, kName, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : rows)
      if (selected.contains(row->data(kName, Qt::UserRole).toString())) row->setSelected(true);
    setUpdatesEnabled(true);
    rebuilding_ = false;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (state() == EditingState) {
      QTreeWidget::keyPressEvent(event);
      return;
    }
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
        if (mods == Qt::NoModifier) {
          deleteSelected();
          return;
        }
        break;
      default:
        break;
    }
    if (event->matches(QKeySequence::Copy)) return copySelected(false);
    if (event->matches(QKeySequence::Cut)) return copySelected(true);
    if (event->matches(QKeySequence::Paste)) return paste(qs(view_.FolderOnShow()));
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
    QTreeWidget::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    if (pressedOnSoleSelection_ && item != nullptr && item == currentItem() &&
        columnAt(pos.x()) == kName) {
      slowClickItem_ = item;
      slowClick_.start();
    }
    pressedOnSoleSelection_ = false;
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    slowClick_.stop();
    slowClickItem_ = nullptr;
    if (event->button() == Qt::LeftButton) {
      if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        openItem(item);
        return;
      }
    }
    QTreeWidget::mouseDoubleClickEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    QTreeWidgetItem* item = nullptr;
    QPoint at = event->globalPos();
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
    const bool canPaste = !filesOnClipboard().paths.isEmpty();
    if (item != nullptr) {
      const bool folder = isFolderRow(item);
      const QString path = pathOf(item);
      menu.addAction(QStringLiteral("打开(&O)"), this, [this, item] { openItem(item); });
      menu.addSeparator();
      menu.addAction(QStringLiteral("剪切(&T)"), this, [this] { copySelected(true); });
      menu.addAction(QStringLiteral("复制(&C)"), this, [this] { copySelected(false); });
      // On a folder, pastes into it; on a file, beside it.
      QAction* pasteAction = menu.addAction(QStringLiteral("粘贴(&P)"), this, [this, folder, path] {
        paste(folder ? path : qs(view_.FolderOnShow()));
      });
      pasteAction->setEnabled(canPaste);
      menu.addSeparator();
      menu.addAction(QStringLiteral("删除(&D)"), this, [this] { deleteSelected(); });
      menu.addAction(QStringLiteral("重命名(&M)"), this, [this, item] { editItem(item, kName); });
      menu.addSeparator();
      menu.addAction(QStringLiteral("属性(&R)"), this,
                     [this, path] { showProperties(this, path); });
    } else {
      QAction* pasteAction = menu.addAction(QStringLiteral("粘贴(&P)"), this,
                                            [this] { paste(qs(view_.FolderOnShow())); });
      pasteAction->setEnabled(canPaste);
      menu.addAction(QStringLiteral("刷新(&E)"), this, [this] { view_.userRefresh(); });
    }
    menu.exec(at);
  }

  // Names are edited in the name column only.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    return QTreeWidget::edit(index.isValid() ? index.siblingAtColumn(kName) : index, trigger,
                             event);
  }

 private:
  static QString pathOf(const QTreeWidgetItem* item) {
    return item->data(kName, Qt::UserRole).toString();
  }
  int rowOf(const QTreeWidgetItem* item) const {
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  }
  const ShellItem* shellItemOf(const QTreeWidgetItem* item) const {
    const int row = rowOf(item);
    if (row < 0 || row >= static_cast<int>(view_.Items().size())) return nullptr;
    return &view_.Items()[static_cast<std::size_t>(row)];
  }
  bool isFolderRow(const QTreeWidgetItem* item) const {
    const ShellItem* s = shellItemOf(item);
    return s != nullptr && s->folder;
  }
  int rowOfPath(const QString& path) const {
    const auto& items = view_.Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (qs(items[i].path) == path) return static_cast<int>(i);
    return -1;
  }
  QStringList selectedPaths() const {
    QStringList paths;
    for (int i = 0; i < topLevelItemCount(); ++i)
      if (topLevelItem(i)->isSelected()) paths << pathOf(topLevelItem(i));
    return paths;
  }

  QIcon iconFor(const ShellItem& item) {
    const QMimeType type =
        item.folder ? mimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))
                    : mimeDatabase().mimeTypeForFile(qs(item.name), QMimeDatabase::MatchExtension);
    const QString key = type.name();
    auto found = icons_.constFind(key);
    if (found != icons_.constEnd()) return *found;
    const QIcon fallback = iconProvider_.icon(item.folder ? QAbstractFileIconProvider::Folder
                                                          : QAbstractFileIconProvider::File);
    const QIcon icon =
        QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    icons_.insert(key, icon);
    return icon;
  }

  void openItem(QTreeWidgetItem* item) {
    const ShellItem* s = shellItemOf(item);
    if (s == nullptr) return;
    if (s->folder) {
      view_.userOpenFolder(rowOf(item));
    } else {
      // The desktop's default application for the file.
      const QString path = qs(s->path);
      if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        complain(QStringLiteral("无法打开“%1”：没有与之关联的应用程序。")
                     .arg(QFileInfo(path).fileName()));
    }
  }
  void openCurrent() {
    if (QTreeWidgetItem* item = currentItem(); item != nullptr && item->isSelected())
      openItem(item);
  }
  void propertiesOfCurrent() {
    if (QTreeWidgetItem* item = currentItem(); item != nullptr && item->isSelected())
      showProperties(this, pathOf(item));
  }

  // Up one folder, with the folder just left selected, as file managers do.
  void goUp() {
    const QString from = qs(view_.FolderOnShow());
    view_.userGoUp();
    const int row = rowOfPath(from);
    if (QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr) {
      setCurrentItem(item, kName, QItemSelectionModel::ClearAndSelect);
      scrollToItem(item);
    }
  }

  void copySelected(bool cut) {
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty()) putFilesOnClipboard(paths, cut);
  }

  void paste(const QString& folder) {
    const ClipboardFiles files = filesOnClipboard();
    if (files.paths.isEmpty()) return;
    const QStringList failed = pasteInto(folder, files);
    // What was cut now lives here; pasting it twice would find nothing.
    if (files.cut) QApplication::clipboard()->clear();
    view_.userRefresh();
    if (!failed.isEmpty())
      complain(QStringLiteral("无法粘贴:\n%1").arg(failed.join(QLatin1Char('\n'))));
  }

  // To the trash, as the desktop's file manager does; nothing is gone for good.
  void deleteSelected() {
    const QStringList paths = selectedPaths();
    if (paths.isEmpty()) return;
    QStringList failed;
    if (!homeTrashReady()) {
      complain(QStringLiteral("无法使用回收站，未删除任何文件。"));
      return;
    }
    {
      const BusyCursor busy;
      for (const QString& path : paths)
        if (!QFile::moveToTrash(path)) failed << QFileInfo(path).fileName();
    }
    view_.userRefresh();
    if (!failed.isEmpty())
      complain(QStringLiteral("无法移到回收站:\n%1").arg(failed.join(QLatin1Char('\n'))));
  }

  // Qt looks for the home trash under the data folder and, when that folder
  // is missing, ends up moving the files into the working directory: make it
  // first, as the desktop's file managers do.
  static bool homeTrashReady() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return false;
    const QString trash = data + QStringLiteral("/Trash");
    return QDir().mkpath(trash + QStringLiteral("/files")) &&
           QDir().mkpath(trash + QStringLiteral("/info"));
  }

  void complain(const QString& text) { QMessageBox::warning(this, window()->windowTitle(), text); }

  // The editor has written the new name into the row. The row shows the old
  // name until the rename has happened; the rename itself waits until the
  // editor is gone, since its error box must not open inside the editor's
  // own commit.
  void nameEdited(QTreeWidgetItem* item) {
    const int row = rowOf(item);
    if (row < 0 || row >= static_cast<int>(view_.Items().size())) return;
    const ShellItem old = view_.Items()[static_cast<std::size_t>(row)];
    const std::string typed = utf8(item->text(kName));
    rebuilding_ = true;
    item->setText(kName, qs(old.name));
    rebuilding_ = false;
    if (typed.empty() || typed == old.name) return;
    const QString oldPath = qs(old.path);
    QMetaObject::invokeMethod(
        this,
        [this, oldPath, typed] {
          const int at = rowOfPath(oldPath);
          if (at < 0) return;
          view_.userRename(at, typed);
          if (QTreeWidgetItem* renamed = topLevelItem(at))
            setCurrentItem(renamed, kName, QItemSelectionModel::ClearAndSelect);
        },
        Qt::QueuedConnection);
  }

  TShellListView& view_;
  QFileIconProvider iconProvider_;
  QHash<QString, QIcon> icons_;
  QTimer slowClick_;
  QTreeWidgetItem* slowClickItem_ = nullptr;
  bool pressedOnSoleSelection_ = false;
  bool rebuilding_ = false;
};

class ShellListViewPeer : public WidgetPeer {
 public:
  ShellListViewPeer(TShellListView& view, QWidget* parent)
      : WidgetPeer(view, new FileListWidget(view, parent)), view_(view) {
    view.setNamespace(&desktopShellNamespace());
  }

 protected:
  void update(Change what) override {
    if (what == Change::Items) static_cast<FileListWidget*>(widget_.data())->rebuild();
  }

 private:
  TShellListView& view_;
};

}  // namespace

std::unique_ptr<ControlPeer> makeShellListViewPeer(TShellListView& view, QWidget* parent) {
  return std::make_unique<ShellListViewPeer>(view, parent);
}

const ShellNamespace& desktopShellNamespace() {
  static const DesktopNamespace shell;
  return shell;
}

}  // namespace qtui
