#include "platform/qt/shell_list_view_qt.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/locale/format_settings.h"
#include "platform/qt/busy_qt.h"
#include "platform/qt/locale_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/time/date_time.h"

namespace qtui {
namespace {

const QMimeDatabase& mimeDatabase() {
  static const QMimeDatabase db;
  return db;
}

// --- names as the system has them ------------------------------------------
//
// On POSIX a name is bytes, and not every name is UTF-8: a QString cannot
// hold such a name, so paths stay bytes from the listing to every call that
// acts on an item, and only the row shows the name, escaped as the log does.

QByteArray bytesOf(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
std::string stringOf(const QByteArray& b) {
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
// A name or path fit to show.
QString shown(const std::string& native) {
  return qs(text::displayName(native));
}
std::string joinPath(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}
std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
// Also true for a link that leads nowhere.
bool occupied(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}
// A file URL that keeps every byte of the path.
QUrl urlOf(const std::string& path) {
  return QUrl::fromEncoded("file://" + bytesOf(path).toPercentEncoding("/"));
}
std::string pathOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  return stringOf(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

// --- words and formats -------------------------------------------------------
//
// The words are the interface's, Simplified Chinese whatever the locale; the
// formats of dates and numbers are the user's region's, as the clock has them.

const QString kFolderType = QStringLiteral("文件夹");

// The shared MIME database's Chinese name of a type, or nothing when it has
// none. QMimeType takes the language from the default locale.
QString chineseComment(const QMimeType& type) {
  static QHash<QString, QString> known;
  if (auto found = known.constFind(type.name()); found != known.constEnd()) return *found;
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const QString chinese = type.comment();
  QLocale::setDefault(QLocale::c());
  const QString neutral = type.comment();
  QLocale::setDefault(saved);
  const QString result = chinese != neutral ? chinese : QString();
  known.insert(type.name(), result);
  return result;
}

// By the name alone: reading every file's first bytes to tell its kind would
// make a large folder slow to open. Without a Chinese name for the type, the
// Windows form: the extension in capitals and "文件".
QString typeNameOf(const std::string& nativeName, bool folder) {
  if (folder) return kFolderType;
  const QString name = QString::fromUtf8(bytesOf(nativeName));
  const QMimeType type = mimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  if (!type.isDefault()) {
    const QString chinese = chineseComment(type);
    if (!chinese.isEmpty()) return chinese;
  }
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0 && dot + 1 < name.size())
    return name.mid(dot + 1).toUpper() + QStringLiteral(" 文件");
  return QStringLiteral("文件");
}

QString numberText(std::uint64_t n) {
  return QLocale::system().toString(static_cast<qulonglong>(n));
}

// The list's size column, as Windows has it: whole kilobytes, rounded up.
QString listSizeText(std::uint64_t bytes) {
  return numberText((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// Three significant digits in the largest unit that keeps one before the
// separator: "4 字节", "1.46 KB", "14.6 MB".
QString sizeText(std::uint64_t bytes) {
  if (bytes < 1024) return numberText(bytes) + QStringLiteral(" 字节");
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1000 && unit + 1 < 6) {
    value /= 1024;
    ++unit;
  }
  const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
  // Cut, not rounded, as Windows does: 1.999 KB is "1.99 KB".
  const double scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
  value = std::floor(value * scale) / scale;
  return QLocale::system().toString(value, 'f', decimals) + QLatin1Char(' ') +
         QLatin1String(units[unit]);
}

// Milliseconds since 1970 UTC in the clock's form: the region's short date
// and long time.
QString dateText(std::int64_t msUtc) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(msUtc).toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  try {
    const TDateTime value =
        EncodeDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0});
    return qs(DateTimeToString(value, formatSettingsFromLocale(QLocale::system())));
  } catch (const std::exception&) {
    return QStringLiteral("—");
  }
}

std::int64_t msOf(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

ShellItem itemOf(const std::string& path, const struct stat& st) {
  ShellItem item;
  const std::string name = baseNameOf(path);
  item.name = text::displayName(name);
  item.path = path;
  item.folder = S_ISDIR(st.st_mode);
  item.size = item.folder ? 0 : static_cast<std::uint64_t>(std::max<off_t>(0, st.st_size));
  item.modifiedMs = msOf(st.st_mtim);
  item.typeName = utf8(typeNameOf(name, item.folder));
  return item;
}

// What a link leads to, or the link itself when it leads nowhere.
bool statItem(const std::string& path, struct stat* st) {
  return stat(path.c_str(), st) == 0 || lstat(path.c_str(), st) == 0;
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

std::string nativePath(const QString& path) {
  return stringOf(QFile::encodeName(path));
}

class DesktopNamespace : public ShellNamespace {
 public:
  std::optional<std::string> resolve(const std::string& rootText) const override {
    if (rootText.empty()) return std::nullopt;
    if (auto special = specialFolder(rootText)) return nativePath(*special);
    struct stat st {};
    if (!text::isValidUtf8(rootText)) {
      // No QString holds it: the bytes as they are, made absolute.
      std::string path = rootText;
      if (path.front() != '/') {
        std::error_code error;
        path = joinPath(std::filesystem::current_path(error).string(), path);
      }
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      if (stat(path.c_str(), &st) != 0) return std::nullopt;
      return path;
    }
    const QFileInfo info(qs(rootText));
    if (!info.exists()) return std::nullopt;
    return nativePath(info.absoluteFilePath());
  }

  std::vector<ShellItem> list(const std::string& folder) const override {
    const BusyCursor busy;
    std::vector<ShellItem> items;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return items;
    // Every entry by its bytes; sockets, pipes and links that lead nowhere
    // are items too; only hidden ones stay out.
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;
      const std::string path = joinPath(folder, name);
      struct stat st {};
      if (!statItem(path, &st)) continue;  // gone since the listing
      items.push_back(itemOf(path, st));
    }
    closedir(dir);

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
      return order != 0 ? order < 0 : a.path < b.path;
    });
    return items;
  }

  std::optional<std::string> parentOf(const std::string& folder) const override {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path.find('/') == std::string::npos) return std::nullopt;
    const std::string parent = folderOf(path);
    if (!isFolder(parent)) return std::nullopt;
    return parent;
  }

  bool isFolder(const std::string& path) const override {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::optional<ShellItem> rename(const ShellItem& item,
                                  const std::string& newName) const override {
    if (newName.empty() || newName == "." || newName == ".." ||
        newName.find('/') != std::string::npos || newName.find('\0') != std::string::npos)
      return std::nullopt;
    const std::string target = joinPath(folderOf(item.path), newName);
    // Never replaces what is there.
    if (renameat2(AT_FDCWD, item.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
      // A file system without the no-replace rename: look first. Something
      // created between the look and the rename would be replaced.
      if (occupied(target) || std::rename(item.path.c_str(), target.c_str()) != 0)
        return std::nullopt;
    }
    struct stat st {};
    if (!statItem(target, &st)) return std::nullopt;
    return itemOf(target, st);
  }
};

// --- file operations of the context menu ------------------------------------

const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");

using Paths = std::vector<std::string>;

// Files on the clipboard in the form the desktop's file managers exchange.
void putFilesOnClipboard(const Paths& paths, bool cut) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray gnome = cut ? "cut" : "copy";
  for (const std::string& path : paths) {
    const QUrl url = urlOf(path);
    urls << url;
    gnome += '\n' + url.toEncoded();
  }
  data->setUrls(urls);
  data->setData(kGnomeCopied, gnome);
  if (cut) data->setData(kKdeCut, "1");
  QApplication::clipboard()->setMimeData(data);
}

struct ClipboardFiles {
  Paths paths;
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
    if (const std::string path = pathOfUrl(url); !path.empty()) files.paths.push_back(path);
  return files;
}

// Windows' way of naming a copy beside the original: "a - 副本.txt", then
// "a - 副本 (2).txt".
std::string freeNameFor(const std::string& dir, const std::string& name, bool folder) {
  if (!occupied(joinPath(dir, name))) return name;
  std::string base = name;
  std::string suffix;
  const std::size_t dot = name.find_last_of('.');
  if (!folder && dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
    suffix = name.substr(dot);
  }
  for (int n = 1;; ++n) {
    const std::string candidate =
        base + " - 副本" + (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + suffix;
    if (!occupied(joinPath(dir, candidate))) return candidate;
  }
}

std::string normal(const std::string& path) {
  std::string p = std::filesystem::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool isSameOrInside(const std::string& path, const std::string& folder) {
  const std::string a = normal(path), f = normal(folder);
  return a == f || a.rfind(f == "/" ? f : f + "/", 0) == 0;
}

bool isRealFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies or moves the files into the folder; names the ones that failed.
QStringList pasteInto(const std::string& folder, const ClipboardFiles& files) {
  const BusyCursor busy;
  QStringList failed;
  for (const std::string& source : files.paths) {
    const std::string name = baseNameOf(normal(source));
    if (!occupied(source)) {
      failed << shown(name);
      continue;
    }
    const bool sourceIsFolder = isRealFolder(source);
    const bool sameFolder = normal(folderOf(normal(source))) == normal(folder);
    if (sourceIsFolder && isSameOrInside(folder, source)) {
      if (!(files.cut && sameFolder)) failed << shown(name);
      continue;
    }
    if (files.cut && sameFolder) continue;  // moving onto itself
    const std::string dest = joinPath(folder, freeNameFor(folder, name, sourceIsFolder));
    if (files.cut &&
        renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0)
      continue;
    // A copy, or a move to another file system: copy, and remove the original
    // only when all of it arrived.
    std::error_code error;
    std::filesystem::copy(
        source, dest,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (error) {
      failed << shown(name);
      continue;
    }
    if (files.cut) std::filesystem::remove_all(source, error);
    if (error) failed << shown(name);
  }
  return failed;
}

// The home trash as the desktop's file managers keep it, for a name no QString
// can hold (QFile::moveToTrash takes one): the file goes to files/, its
// original path, percent-encoded bytes, to info/.
bool moveToHomeTrash(const std::string& path) {
  const std::string trash =
      nativePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Trash"));
  const std::string name = baseNameOf(path);
  const QByteArray info =
      "[Trash Info]\nPath=" + bytesOf(path).toPercentEncoding("/") +
      "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
  for (int n = 1; n < 10'000; ++n) {
    const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    const std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
    // The info file claims the name; O_EXCL makes the claim atomic.
    const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = write(fd, info.constData(), static_cast<std::size_t>(info.size())) ==
                         static_cast<ssize_t>(info.size());
    close(fd);
    const std::string target = trash + "/files/" + candidate;
    if (written &&
        renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    unlink(infoPath.c_str());
    if (written && errno == EEXIST) continue;
    return false;
  }
  return false;
}

bool moveToTrash(const std::string& path) {
  const QString name = QFile::decodeName(bytesOf(path));
  if (QFile::encodeName(name) == bytesOf(path)) return QFile::moveToTrash(name);
  return moveToHomeTrash(path);
}

QString permissionText(mode_t mode) {
  QString text;
  const std::pair<mode_t, char> bits[] = {{S_IRUSR, 'r'}, {S_IWUSR, 'w'}, {S_IXUSR, 'x'},
                                          {S_IRGRP, 'r'}, {S_IWGRP, 'w'}, {S_IXGRP, 'x'},
                                          {S_IROTH, 'r'}, {S_IWOTH, 'w'}, {S_IXOTH, 'x'}};
  for (const auto& [flag, c] : bits) text += (mode & flag) ? QLatin1Char(c) : QLatin1Char('-');
  return text;
}

QString ownerText(uid_t uid, gid_t gid) {
  const passwd* user = getpwuid(uid);
  const group* grp = getgrgid(gid);
  return (user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid)) +
         QLatin1Char(':') +
         (grp != nullptr ? QString::fromLocal8Bit(grp->gr_name) : QString::number(gid));
}

// The item's properties: a small window of its own, as the desktop shows them.
void showProperties(QWidget* parent, const std::string& path) {
  struct stat st {};
  if (!statItem(path, &st)) return;
  struct stat link {};
  const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  const std::string name = baseNameOf(path);
  const bool folder = S_ISDIR(st.st_mode);
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("PropertiesDialog"));
  dialog->setWindowTitle(QStringLiteral("%1 属性").arg(shown(name)));
  auto* form = new QFormLayout;
  const auto row = [&](const QString& label, const QString& value) {
    auto* text = new QLabel(value);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, text);
  };
  row(QStringLiteral("名称:"), shown(name));
  row(QStringLiteral("类型:"), typeNameOf(name, folder));
  row(QStringLiteral("位置:"), shown(folderOf(path)));
  if (folder) {
    std::size_t count = 0;
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
      closedir(dir);
    }
    row(QStringLiteral("包含:"), QStringLiteral("%1 个项目").arg(numberText(count)));
  } else {
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(0, st.st_size));
    row(QStringLiteral("大小:"),
        QStringLiteral("%1 (%2 字节)").arg(sizeText(size), numberText(size)));
  }
  struct statx sx {};
  const bool born =
      statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0;
  row(QStringLiteral("创建时间:"),
      born ? dateText(static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000 +
                      sx.stx_btime.tv_nsec / 1'000'000)
           : QStringLiteral("—"));
  row(QStringLiteral("修改时间:"), dateText(msOf(st.st_mtim)));
  row(QStringLiteral("访问时间:"), dateText(msOf(st.st_atim)));
  row(QStringLiteral("权限:"),
      QStringLiteral("%1  %2").arg(permissionText(st.st_mode), ownerText(st.st_uid, st.st_gid)));
  QStringList attributes;
  if (access(path.c_str(), W_OK) != 0) attributes << QStringLiteral("只读");
  if (!name.empty() && name[0] == '.') attributes << QStringLiteral("隐藏");
  if (isLink) {
    std::string target(4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    attributes << QStringLiteral("链接到 %1").arg(shown(target));
  }
  row(QStringLiteral("属性:"),
      attributes.isEmpty() ? QStringLiteral("—") : attributes.join(QStringLiteral("，")));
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
    QList<QByteArray> selected;
    for (QTreeWidgetItem* item : selectedItems())
      selected << item->data(kName, Qt::UserRole).toByteArray();
    const QByteArray current =
        currentItem() ? currentItem()->data(kName, Qt::UserRole).toByteArray() : QByteArray();
    slowClick_.stop();
    slowClickItem_ = nullptr;

    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(view_.Items().size()));
    for (const ShellItem& shellItem : view_.Items()) {
      auto* row = new QTreeWidgetItem;
      // The bytes of the path, for everything done to the item.
      row->setText(kName, qs(shellItem.name));
      row->setData(kName, Qt::UserRole, bytesOf(shellItem.path));
      row->setIcon(kName, iconFor(shellItem));
      if (!shellItem.folder) row->setText(kSize, listSizeText(shellItem.size));
      row->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
      row->setText(kType, qs(shellItem.typeName));
      row->setText(kModified, dateText(shellItem.modifiedMs));
      row->setFlags(row->flags() | Qt::ItemIsEditable);
      rows << row;
    }
    addTopLevelItems(rows);
    QTreeWidgetItem* newCurrent = nullptr;
    for (QTreeWidgetItem* row : rows) {
      if (row->data(kName, Qt::UserRole).toByteArray() == current) newCurrent = row;
    }
    if (newCurrent != nullptr) setCurrentItem(newCurrent, kName, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : rows)
      if (selected.contains(row->data(kName, Qt::UserRole).toByteArray())) row->setSelected(true);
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
    const bool canPaste = !filesOnClipboard().paths.empty();
    if (item != nullptr) {
      const bool folder = isFolderRow(item);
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
    menu.exec(at);
  }

  // Names are edited in the name column only.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    return QTreeWidget::edit(index.isValid() ? index.siblingAtColumn(kName) : index, trigger,
                             event);
  }

 private:
  static std::string pathOf(const QTreeWidgetItem* item) {
    return stringOf(item->data(kName, Qt::UserRole).toByteArray());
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
  int rowOfPath(const std::string& path) const {
    const auto& items = view_.Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].path == path) return static_cast<int>(i);
    return -1;
  }
  Paths selectedPaths() const {
    Paths paths;
    for (int i = 0; i < topLevelItemCount(); ++i)
      if (topLevelItem(i)->isSelected()) paths.push_back(pathOf(topLevelItem(i)));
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
      if (!QDesktopServices::openUrl(urlOf(s->path)))
        complain(QStringLiteral("无法打开“%1”：没有与之关联的应用程序。").arg(qs(s->name)));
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
    if (!paths.empty()) putFilesOnClipboard(paths, cut);
  }

  void paste(const std::string& folder) {
    const ClipboardFiles files = filesOnClipboard();
    if (files.paths.empty()) return;
    const QStringList failed = pasteInto(folder, files);
    // What was cut now lives here; pasting it twice would find nothing.
    if (files.cut) QApplication::clipboard()->clear();
    view_.userRefresh();
    if (!failed.isEmpty())
      complain(QStringLiteral("无法粘贴:\n%1").arg(failed.join(QLatin1Char('\n'))));
  }

  // To the trash, as the desktop's file manager does; nothing is gone for good.
  void deleteSelected() {
    const Paths paths = selectedPaths();
    if (paths.empty()) return;
    QStringList failed;
    if (!homeTrashReady()) {
      complain(QStringLiteral("无法使用回收站，未删除任何文件。"));
      return;
    }
    {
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
    const std::string oldPath = old.path;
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
