/*
 * Carries cut and copied files through the desktop clipboard, pastes them into a folder, moves
 * items to the trash and shows their properties. Paths travel as bytes from start to end, and
 * become a QString only for display or where a Qt call needs one. A paste takes the list read back
 * from the clipboard, tries a rename for cut files and falls back to copying. Nothing is kept
 * between calls: the clipboard and the file system hold all the state. Renames refuse to replace
 * an existing target, so a name taken in the meantime is not overwritten.
 */
#include "platform/qt/shell_file_ops_qt.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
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
#include "platform/qt/shell_listing_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/time/date_time.h"
#include "platform/ui/forms.h"
#include "platform/ui/shell_list_view.h"

namespace qtui::shell {

// --- file operations of the context menu ------------------------------------

const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");

// Writes the list twice: as plain URLs for any program, and in the GNOME form, whose first line is
// "cut" or "copy" and whose further lines are one encoded URL each. The plain URLs cannot tell a
// cut from a copy, hence the extra KDE mark.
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
  // The clipboard takes ownership of data.
  QApplication::clipboard()->setMimeData(data);
}

// Prefers the GNOME form, which holds the verb and the files together; otherwise it takes the
// plain URLs.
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
    // A missing format gives empty data, which counts as a copy.
    files.cut = data->data(kKdeCut) == "1";
    urls = data->urls();
  }
  // URLs that are not local files give an empty path and are left out.
  for (const QUrl& url : urls)
    if (const std::string path = pathOfUrl(url); !path.empty()) files.paths.push_back(path);
  return files;
}

// Works on the text alone and follows no links: "/a/./b/" becomes "/a/b". The trailing slash has
// to go, or baseNameOf would return an empty name.
std::string normal(const std::string& path) {
  std::string p = std::filesystem::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The added slash keeps "/a/bc" from counting as inside "/a/b". The root has its slash already; a
// second one would match nothing.
bool isSameOrInside(const std::string& path, const std::string& folder) {
  const std::string a = normal(path), f = normal(folder);
  return a == f || a.rfind(f == "/" ? f : f + "/", 0) == 0;
}

// lstat, so a link to a folder is not a folder here: it is pasted as a link, even into the folder
// it leads to.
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
    // Gone since it was put on the clipboard.
    if (!occupied(source)) {
      failed << shown(name);
      continue;
    }
    const bool sourceIsFolder = isRealFolder(source);
    const bool sameFolder = normal(folderOf(normal(source))) == normal(folder);
    // Copying /a into /a/b would write into the very tree being read.
    if (sourceIsFolder && isSameOrInside(folder, source)) {
      if (!(files.cut && sameFolder)) failed << shown(name);
      continue;
    }
    if (files.cut && sameFolder) continue;  // moving onto itself
    // A copy pasted into its own folder gets here too and needs a new name. The test is by lstat,
    // so a link that leads nowhere also holds its name.
    const std::string dest = joinPath(
        folder, freeCopyName(name, sourceIsFolder,
                             [&](const std::string& n) { return occupied(joinPath(folder, n)); }));
    // Within one file system this moves a whole tree in one step. Any failure goes on to the copy
    // below.
    if (files.cut &&
        renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0)
      continue;
    // A copy, or a move to another file system: copy, and remove the original
    // only when all of it arrived.
    std::error_code error;
    // Links inside the tree are copied as links, not followed. Errors come back in error, so one
    // bad file does not end the loop with an exception.
    std::filesystem::copy(
        source, dest,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (error) {
      failed << shown(name);
      continue;
    }
    if (files.cut) std::filesystem::remove_all(source, error);
    // Set here only when the removal failed: the copy has arrived, but some of the original is
    // still there.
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
  // Encoding also turns a line break in the name into %0A, so the path stays on its one line;
  // slashes stay as they are.
  const QByteArray info =
      "[Trash Info]\nPath=" + bytesOf(path).toPercentEncoding("/") +
      "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
  // The first try is the plain name, then "a.txt.2", "a.txt.3" and so on, until a name is free.
  for (int n = 1; n < 10'000; ++n) {
    const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    std::string infoPath = trash;
    infoPath.append("/info/").append(candidate).append(".trashinfo");
    // The info file claims the name; O_EXCL makes the claim atomic.
    const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another trashed item has this name; any other error would meet the next name as well.
      if (errno == EEXIST) continue;
      return false;
    }
    // A short write counts as a failure, since half an info file could not tell where to restore
    // the item.
    const bool written = write(fd, info.constData(), static_cast<std::size_t>(info.size())) ==
                         static_cast<ssize_t>(info.size());
    close(fd);
    std::string target = trash;
    target.append("/files/").append(candidate);
    // The file moves only after its info is written. A rename cannot cross file systems, so an
    // item on another one stays where it is.
    if (written &&
        renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // Gives the claim back, so that no info file is left without its item.
    unlink(infoPath.c_str());
    if (written && errno == EEXIST) continue;
    return false;
  }
  return false;
}

// Decodes the name and encodes it again: only when the same bytes come back can Qt be given the
// name, as otherwise it would look for a different file.
bool moveToTrash(const std::string& path) {
  const QString name = QFile::decodeName(bytesOf(path));
  if (QFile::encodeName(name) == bytesOf(path)) return QFile::moveToTrash(name);
  return moveToHomeTrash(path);
}

// The nine bits in the order ls prints them: 0754 gives "rwxr-xr--". Set-user-ID, set-group-ID and
// sticky bits are not shown.
QString permissionText(mode_t mode) {
  QString text;
  const std::pair<mode_t, char> bits[] = {{S_IRUSR, 'r'}, {S_IWUSR, 'w'}, {S_IXUSR, 'x'},
                                          {S_IRGRP, 'r'}, {S_IWGRP, 'w'}, {S_IXGRP, 'x'},
                                          {S_IROTH, 'r'}, {S_IWOTH, 'w'}, {S_IXOTH, 'x'}};
  for (const auto& [flag, c] : bits) text += (mode & flag) ? QLatin1Char(c) : QLatin1Char('-');
  return text;
}

// An ID without an entry in the user or group database shows as its number, as in "1000:1000".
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
  // Nothing is there any more, so no window opens.
  if (!statItem(path, &st)) return;
  struct stat link {};
  // st describes what the link leads to, or the link itself when it leads nowhere; only this
  // second look tells that the item is a link.
  const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  const std::string name = baseNameOf(path);
  const bool folder = S_ISDIR(st.st_mode);
  auto* dialog = new QDialog(parent);
  // No one keeps a pointer to the dialog: closing it frees it, along with its children.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("PropertiesDialog"));
  dialog->setWindowTitle(QStringLiteral("%1 属性").arg(shown(name)));
  auto* form = new QFormLayout;
  const auto row = [&](const QString& label, const QString& value) {
    auto* text = new QLabel(value);
    // Without this a label guesses the format, and a file name holding tags would be drawn as rich
    // text.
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
      // Direct entries only, with the hidden ones that the list leaves out.
      while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
      closedir(dir);
    }
    row(QStringLiteral("包含:"), QStringLiteral("%1 个项目").arg(numberText(count)));
  } else {
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(0, st.st_size));
    // The short form, then the exact count: 1500 bytes read "1.46 KB" with the full number in
    // brackets.
    row(QStringLiteral("大小:"),
        QStringLiteral("%1 (%2 字节)").arg(sizeText(size), numberText(size)));
  }
  // struct stat has no creation time. statx may succeed without one, so the mask has to confirm
  // that the file system supplied it.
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
  // Asks whether this user may write, which the mode bits alone do not tell, for instance on a
  // file system mounted read-only.
  if (access(path.c_str(), W_OK) != 0) attributes << QStringLiteral("只读");
  if (!name.empty() && name[0] == '.') attributes << QStringLiteral("隐藏");
  if (isLink) {
    std::string target(4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    // readlink writes no terminator; its count is the length, and a failure leaves the target
    // empty.
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    attributes << QStringLiteral("链接到 %1").arg(shown(target));
  }
  row(QStringLiteral("属性:"),
      attributes.isEmpty() ? QStringLiteral("—") : attributes.join(QStringLiteral("，")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(dialog);
  // Joining the dialog's layout makes the labels its children, so they are freed with it.
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Returns at once; the window stays open beside the list.
  dialog->show();
}

}  // namespace qtui::shell
