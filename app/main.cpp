#include <QApplication>
#include <clocale>

#include "app/form1.h"
#include "platform/fs/file_system.h"
#include "platform/qt/locale_qt.h"
#include "platform/qt/ui_backend_qt.h"
#include "platform/time/system_time.h"

int main(int argc, char* argv[]) {
  QApplication qtApp(argc, argv);
  // File names, the settings file's character set and lower-casing follow the
  // user's locale.
  std::setlocale(LC_ALL, "");

  const auto clock = makeSystemClock();
  const auto utcToLocal = makeSystemUtcToLocal();
  const auto locale = makeQtLocaleSource();
  const auto fileSystem = fsys::makeSystemFileSystem();
  const auto backend = makeQtUiBackend();

  TApplication application(QCoreApplication::applicationFilePath().toStdString(), backend.get());
  TForm1 form1(application, FormEnvironment{*clock, *locale, *utcToLocal, *fileSystem});
  application.CreateForm(form1);
  return application.Run();
}
