#pragma once

#include <string>

#include "platform/locale/format_settings.h"
#include "platform/time/date_time.h"

namespace settings {

// Text to signed 32-bit integer. Accepted: leading spaces (code 32 only), one
// optional "+" or "-", then decimal digits within the int32 range, or a
// hexadecimal number after "$", "x", "X", "0x" or "0X" that fits in 32 bits and
// is taken as two's complement (negated after "-"). Nothing may follow.
// Throws EConvertError "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);

// Text to time of day (date part 0), with the separators and designators of fs:
// [designator] hour [sep minute [sep second [decimal millisecond]]] [designator],
// a designator at one end only, spaces (code 32) before any part and at the
// end. The morning designator is fs.timeAMString or "AM", the afternoon one
// fs.timePMString or "PM", any letter case; with one the hour is 1 to 12. The
// digits after the decimal separator are whole milliseconds.
// Throws EConvertError "'<text>' is not a valid time".
TDateTime StrToTime(const std::string& text, const FormatSettings& fs);

// The date type as an index of its two-item radio group: below -1 gives -1 (no
// item), 2 or more gives 1.
int ClampDateType(int value);

}  // namespace settings
