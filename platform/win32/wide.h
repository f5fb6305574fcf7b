#pragma once

#include <string>
#include <string_view>

// Conversions at the edge of the Win32 back end. Inside, text is UTF-8; the
// system takes UTF-16. A name on disk may hold a lone surrogate: such a name
// travels as WTF-8 (the surrogate encoded like a code point), so that it comes
// back to the system exactly as it was listed.
namespace win32 {

// UTF-8 (or WTF-8) to UTF-16; an invalid byte becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8, lone surrogates as WTF-8.
std::string narrow(std::wstring_view wide);

// A path for the wide calls: extendedPath (platform/fs/path.h), a path that
// is not absolute resolved against the current folder first.
std::wstring extendedPath(std::string_view utf8Path);

// The system's text for an error number (FormatMessageW, in the user's
// language), in UTF-8, without the final line break.
std::string systemMessage(unsigned long error);

// True under Wine (ntdll exports wine_get_version).
bool runningUnderWine();

}  // namespace win32
