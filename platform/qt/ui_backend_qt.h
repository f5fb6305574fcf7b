#pragma once

#include <memory>

#include "platform/ui/forms.h"

// The Qt back end of the ui layer. A QApplication must exist first (main()).
std::unique_ptr<UiBackend> makeQtUiBackend();
