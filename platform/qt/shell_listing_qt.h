#pragma once

// The file list's reading side on this desktop: names as the system has them,
// the words and formats of the rows, and the desktop's namespace
// (desktopShellNamespace in shell_list_view_qt.h).

#include <sys/stat.h>
#include <QByteArray>
#include <QMimeDatabase>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <string>

#include "platform/ui/shell_list_view.h"

namespace qtui::shell {

// One database for the whole program: building it reads every MIME file.
const QMimeDatabase& mimeDatabase();

// On POSIX a name is bytes, and not every name is UTF-8: a QString cannot
// hold such a name, so paths stay bytes from the listing to every call that
// acts on an item, and only the row shows the name, escaped as the log does.
QByteArray bytesOf(const std::string& s);
std::string stringOf(const QByteArray& b);
// A name or path as a row or a box shows it.
QString shown(const std::string& native);
std::string joinPath(const std::string& folder, const std::string& name);
std::string baseNameOf(const std::string& path);
std::string folderOf(const std::string& path);
// Whether anything (a dangling link too) has this name.
bool occupied(const std::string& path);
QUrl urlOf(const std::string& path);
std::string pathOfUrl(const QUrl& url);
std::string nativePath(const QString& path);

// The words are the interface's, Simplified Chinese whatever the locale; the
// formats of dates and numbers are the user's region's, as the clock has them.
QString typeNameOf(const std::string& nativeName, bool folder);
QString numberText(std::uint64_t n);
QString listSizeText(std::uint64_t bytes);
QString sizeText(std::uint64_t bytes);
QString dateText(std::int64_t msUtc);
std::int64_t msOf(const struct timespec& t);
bool statItem(const std::string& path, struct stat* st);

}  // namespace qtui::shell
