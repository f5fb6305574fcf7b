#include "platform/qt/shell_listing_qt.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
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
#include "platform/qt/shell_list_view_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/time/date_time.h"
#include "platform/ui/forms.h"

namespace qtui {
namespace shell {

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
  QString result = chinese != neutral ? chinese : QString();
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
    QString chinese = chineseComment(type);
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

}  // namespace shell

const ShellNamespace& desktopShellNamespace() {
  static const shell::DesktopNamespace shell;
  return shell;
}

}  // namespace qtui
