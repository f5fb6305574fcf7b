#pragma once

#include <memory>

#include "platform/locale/format_settings.h"

class QLocale;

// The regional settings as Qt reads them from the system (LANG, LC_*).
std::unique_ptr<LocaleSource> makeQtLocaleSource();

// The framework's settings for one Qt locale: its short date pattern, its
// short time form (hour digits, 12-hour clock, where the designator goes,
// the separator after the hours), its designators and month names.
FormatSettings formatSettingsFromLocale(const QLocale& locale);
