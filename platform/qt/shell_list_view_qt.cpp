#include "platform/qt/shell_list_view_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTreeWidget>

#include "platform/qt/widget_peer.h"

namespace qtui {
namespace {

class DesktopNamespace : public ShellNamespace {
 public:
  std::optional<std::string> resolve(const std::string& rootText) const override {
    if (sameRootText(rootText, "rfDesktop")) {
      QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
      if (!QFileInfo(desktop).isDir()) desktop = QDir::homePath();
      return utf8(desktop);
    }
    const QFileInfo info(qs(rootText));
    if (!info.exists()) return std::nullopt;
    return utf8(info.absoluteFilePath());
  }
};

class ShellListViewPeer : public WidgetPeer {
 public:
  ShellListViewPeer(TShellListView& view, QWidget* parent)
      : WidgetPeer(view, new QTreeWidget(parent)), view_(view) {
    auto* list = static_cast<QTreeWidget*>(widget_.data());
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                           QStringLiteral("修改日期")});
    view.setNamespace(&desktopShellNamespace());
  }

 protected:
  void update(Change what) override {
    if (what != Change::Root) return;
    auto* list = static_cast<QTreeWidget*>(widget_.data());
    list->clear();
    const QDir dir(qs(view_.FolderOnShow()));
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name))
      new QTreeWidgetItem(list, QStringList{info.fileName()});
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
