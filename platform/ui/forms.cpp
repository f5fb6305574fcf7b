#include "platform/ui/forms.h"

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"

TForm::TForm(TApplication& application) : TWinControl(nullptr), application_(application) {}

void TForm::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  notify(Change::Caption);
}

void TForm::SetClientSize(int width, int height) {
  SetBounds(0, 0, width, height);
}

void TForm::DoCreate() {
  if (OnCreate) dispatch([this] { OnCreate(this); });
}

void TForm::DoShow() {
  if (OnShow) dispatch([this] { OnShow(this); });
}

void TForm::DoSettingChange() {
  if (OnSettingChange) dispatch([this] { OnSettingChange(this); });
}

TApplication::TApplication(std::string exePath, UiBackend* backend)
    : exePath_(std::move(exePath)), title_(DeriveApplicationTitle(exePath_)), backend_(backend) {}

void TApplication::CreateForm(TForm& form) {
  if (mainForm_ == nullptr) mainForm_ = &form;
  if (backend_ != nullptr) backend_->realize(form);
  form.DoCreate();
}

int TApplication::Run() {
  if (backend_ == nullptr || mainForm_ == nullptr) return 0;
  return backend_->run(*mainForm_);
}

void TApplication::ShowCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception(kUnknownErrorMessage));
  }
}

void TApplication::ShowException(const std::exception& e) {
  ShowBox({title_, ErrorBoxText(e.what())});
}

void TApplication::ShowBox(const ErrorBox& box) {
  if (errorBoxHandler_) {
    errorBoxHandler_(box);
  } else if (backend_ != nullptr) {
    backend_->showErrorBox(box);
  }
}

void TApplication::RunBusy(const std::function<void()>& work,
                           const std::function<void()>& refresh) {
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(busy_);
  if (backend_ != nullptr) {
    backend_->runBusy(work, refresh);
  } else {
    UiBackend::runBusyHere(work, refresh);
  }
}

std::string DeriveApplicationTitle(const std::string& exePath) {
  std::string name = exePath.substr(folderOf(exePath).size());
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  if (name.empty()) return name;
  // Keep the first character (a whole UTF-8 sequence) as it is.
  std::size_t first = 1;
  while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
  return name.substr(0, first) + text::toLowerLocale(name.substr(first));
}
