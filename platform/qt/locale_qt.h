#pragma once

#include <memory>

#include "platform/locale/format_settings.h"

// The regional settings as Qt reads them from the system (LANG, LC_*).
std::unique_ptr<LocaleSource> makeQtLocaleSource();
