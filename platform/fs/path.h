#pragma once

// The folder delimiter of the system's paths: a base directory ends in it, and
// the purge appends it to a folder path that lacks it.
#ifdef _WIN32
constexpr char kPathDelimiter = '\\';
#else
constexpr char kPathDelimiter = '/';
#endif
