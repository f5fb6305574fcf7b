#include "platform/fs/path.h"

#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(text[i]) != fold(prefix[i])) return false;
  }
  return true;
}

// The steps of a path below its root: no empty or "." step; ".." takes the
// step before it when dotDotGoesUp, and none above the root.
std::vector<std::string_view> stepsOf(std::string_view rest, char delimiter, bool dotDotGoesUp) {
  std::vector<std::string_view> steps;
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find(delimiter, start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view step = rest.substr(start, end - start);
    start = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == ".." && dotDotGoesUp) {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

void appendSteps(std::string& out, const std::vector<std::string_view>& steps, char delimiter) {
  for (const std::string_view step : steps) {
    if (!out.empty() && out.back() != delimiter) out.push_back(delimiter);
    out.append(step);
  }
}

std::string withBackslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// A Windows path taken apart: its kind, its root as the plain spelling
// writes it, and its steps (views into the text taken apart).
struct WindowsPath {
  enum class Kind { Drive, Unc, Verbatim, Relative };
  Kind kind = Kind::Relative;
  std::string root;  // "C:\" or "\\server\share"
  std::vector<std::string_view> steps;
};

// all: a path whose delimiters are all '\'.
WindowsPath parseWindows(std::string_view all) {
  WindowsPath out;
  std::string_view rest = all;
  bool unc = false;
  if (startsWithNoCase(all, "\\\\?\\") || startsWithNoCase(all, "\\\\.\\")) {
    rest = all.substr(4);
    if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == ':' &&
        (rest.size() == 2 || rest[2] == '\\')) {
      out.kind = WindowsPath::Kind::Drive;
    } else if (startsWithNoCase(rest, "UNC") && (rest.size() == 3 || rest[3] == '\\')) {
      rest = rest.substr(3);
      unc = true;
    } else {
      out.kind = WindowsPath::Kind::Verbatim;
      return out;
    }
  } else if (startsWithNoCase(all, "\\\\")) {
    rest = all.substr(2);
    unc = true;
  } else if (all.size() >= 3 && isAsciiLetter(all[0]) && all[1] == ':' && all[2] == '\\') {
    out.kind = WindowsPath::Kind::Drive;
  } else {
    return out;  // relative: a, \a, C:a
  }
  if (unc) {
    out.kind = WindowsPath::Kind::Unc;
    std::vector<std::string_view> names = stepsOf(rest, '\\', false);
    out.root = "\\\\";
    // The server and the share are the root: ".." never leaves them.
    std::size_t taken = 0;
    for (; taken < names.size() && taken < 2; ++taken) {
      if (taken > 0) out.root.push_back('\\');
      out.root.append(names[taken]);
    }
    const std::size_t consumed =
        taken == 0 ? 0
                   : static_cast<std::size_t>(names[taken - 1].data() + names[taken - 1].size() -
                                              rest.data());
    out.steps = stepsOf(rest.substr(consumed), '\\', true);
    return out;
  }
  out.root.assign(rest.substr(0, 2));
  out.root.push_back('\\');
  out.steps = stepsOf(rest.substr(2), '\\', true);
  return out;
}

}  // namespace

std::string plainPath(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) {
    std::string out = !path.empty() && path.front() == '/' ? "/" : "";
    appendSteps(out, stepsOf(path, '/', false), '/');
    if (out.empty() && !path.empty()) out = ".";
    return out;
  }
  std::string text = withBackslashes(path);
  WindowsPath parsed = parseWindows(text);
  if (parsed.kind == WindowsPath::Kind::Verbatim || parsed.kind == WindowsPath::Kind::Relative)
    return text;
  std::string out = std::move(parsed.root);
  appendSteps(out, parsed.steps, '\\');
  return out;
}

std::string extendedPath(std::string_view path) {
  std::string text = withBackslashes(path);
  const WindowsPath parsed = parseWindows(text);
  switch (parsed.kind) {
    case WindowsPath::Kind::Relative:
      return {};
    case WindowsPath::Kind::Verbatim:
      return text;
    case WindowsPath::Kind::Drive: {
      std::string out = "\\\\?\\" + parsed.root;
      appendSteps(out, parsed.steps, '\\');
      return out;
    }
    case WindowsPath::Kind::Unc: {
      // The share's root is a folder only with its final delimiter.
      std::string out = "\\\\?\\UNC\\" + parsed.root.substr(2) + "\\";
      appendSteps(out, parsed.steps, '\\');
      return out;
    }
  }
  return {};
}

std::string fileNameKey(std::string_view name, NameCase rule) {
  return rule == NameCase::Counts ? std::string(name) : text::toLowerLocale(name);
}

bool sameFileName(std::string_view a, std::string_view b, NameCase rule) {
  if (rule == NameCase::Counts) return a == b;
  return fileNameKey(a, rule) == fileNameKey(b, rule);
}
