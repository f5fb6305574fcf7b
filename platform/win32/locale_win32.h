#pragma once

#include <memory>

#include "platform/locale/format_settings.h"

// The regional settings of the user's locale, read with GetLocaleInfoEx.
std::unique_ptr<LocaleSource> makeWin32LocaleSource();

// Reads the user's regional settings now. Windows announces a change with
// WM_SETTINGCHANGE ("intl"); the window calls this then (or read() of the
// source, which reads afresh every time).
FormatSettings readWin32FormatSettings();
