#include "tests/support/form_harness.h"

#include <QWidget>
#include <chrono>

#include "platform/qt/ui_backend_qt.h"
#include "platform/qt/widget_peer.h"

TDateTime nowOnDisk() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return MillisecondsToDateTime(ms + 25569LL * kMsPerDay);  // Unix epoch is day 25569
}

FormHarness::FormHarness(std::optional<std::string> configText, TDateTime now,
                         std::unique_ptr<fsys::FileSystem> fileSystem, std::string settingsPath)
    : clock(now), fileSystem_(std::move(fileSystem)) {
  if (configText) dir_.writeFile("config.ini", *configText);
  if (!fileSystem_) fileSystem_ = fsys::makeSystemFileSystem();
  backend_ = makeQtUiBackend();
  application_ = std::make_unique<TApplication>((dir() / "Tavrin").string(), backend_.get());
  application_->setErrorBoxHandler([this](const ErrorBox& box) { boxes.push_back(box); });
  form_ = std::make_unique<TForm1>(
      *application_, FormEnvironment{clock, locale, bias, *fileSystem_, std::move(settingsPath)});
}

FormHarness::~FormHarness() {
  form_.reset();
}

void FormHarness::create() {
  application_->CreateForm(*form_);
}

void FormHarness::show() {
  if (QWidget* w = widget("Form1")) w->show();
}

QWidget* FormHarness::widget(const std::string& name) {
  for (TComponent* c : form_->Components()) {
    if (c->Name() != name) continue;
    auto* peer = dynamic_cast<qtui::WidgetPeer*>(c->peer());
    return peer != nullptr ? peer->widget() : nullptr;
  }
  if (name == "Form1") {
    auto* peer = dynamic_cast<qtui::WidgetPeer*>(form_->peer());
    return peer != nullptr ? peer->widget() : nullptr;
  }
  return nullptr;
}
