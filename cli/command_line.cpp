#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/fs/whole_file.h"
#include "platform/process/stop_request.h"
#include "platform/text/text.h"
#include "platform/time/date_time.h"
#include "purge/line_sink.h"
#include "purge/purge_controls.h"
#include "purge/purger.h"
#include "settings/conversions.h"
#include "settings/folder_set.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#ifndef TAVRIN_VERSION
#define TAVRIN_VERSION "unknown"
#endif

namespace cli {
namespace {

std::string usage(const std::string& program) {
  return "用法：" + program + " --clean | --dry-run [--folder 名称] [--config 文件]\n" + "      " +
         program + " [--config 文件]" + "      （打开窗口）\n" + "      " + program +
         " --help | --version\n"
         "\n"
         "  --clean          不打开窗口，清理 config.ini 中配置的全部文件夹（同“删除全部”）\n"
         "  --dry-run        不做任何改动：按清理的顺序列出清理将删除的每个文件及其原因、\n"
         "                   将删除的空文件夹、将跳过的文件夹、将修改权限的文件夹，\n"
         "                   以及系统事先可见将拒绝的删除和创建\n"
         "  --folder 名称    只清理（或演习）这一个配置的文件夹（同“删除当前”）\n"
         "  --config 文件    读取这个设置文件，而不是程序旁边的 config.ini（窗口也一样）\n"
         "  --help           显示本帮助\n"
         "  --version        显示版本\n"
         "\n"
         "日志行写到标准输出；删除失败、跳过的文件夹、错误和最后的摘要写到标准错误。\n"
         "退出状态：0 选中的文件全部删除（演习：将全部删除）；\n"
         "          1 有文件未能删除，或有文件夹未能清理、删除或创建，或清理因错误中途停止；\n"
         "          2 "
         "命令行或设置使清理没有开始（包括没有配置任何文件夹），或保留天数使清理停止；\n"
         "          3 日志行无法写出，清理停止，已删除而未写出的文件写到标准错误；\n"
#ifdef _WIN32
         "          0xC000013A Ctrl+C、Ctrl+Break、关闭控制台、注销或关机使清理停止。\n";
#else
         "          128+信号 SIGINT、SIGTERM 或 SIGHUP 使清理停止。\n";
#endif
}

constexpr std::string_view kOutOfMemory = "内存不足";

struct Options {
  bool clean = false;
  bool dryRun = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> folder;
  std::optional<std::string> config;
};

// Throws Exception with the message for a command line that cannot be run.
Options parse(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    }
    const auto takeValue = [&](std::optional<std::string>& into) {
      if (into) throw Exception("选项 " + name + " 只能给一次");
      if (!value) {
        if (i + 1 >= args.size()) throw Exception("选项 " + name + " 需要一个值");
        value = args[++i];
      }
      into = *value;
    };
    const auto flag = [&](bool& into) {
      if (value) throw Exception("选项 " + name + " 不带值");
      into = true;
    };
    if (name == "--clean") {
      flag(options.clean);
    } else if (name == "--dry-run") {
      flag(options.dryRun);
    } else if (name == "--help" || name == "-h") {
      flag(options.help);
    } else if (name == "--version") {
      flag(options.version);
    } else if (name == "--folder") {
      takeValue(options.folder);
    } else if (name == "--config") {
      takeValue(options.config);
    } else if (arg.rfind('-', 0) == 0) {
      throw Exception("未知选项：" + text::displayName(arg));
    } else {
      throw Exception("多余的参数：" + text::displayName(arg));
    }
  }
  if (options.clean && options.dryRun) throw Exception("--clean 和 --dry-run 只能选一个");
  return options;
}

// --config alone is the window's, with that settings file.
bool forTheWindow(const Options& options) {
  return options.config && !options.folder && !options.help && !options.version && !options.clean &&
         !options.dryRun;
}

// What the pass needs of the settings, read and converted in the order of
// the window's start-up; the first setting that cannot be read stops it, as
// it stops the start-up (where a clean then finds no folder). A conversion's
// message names the file and the key, which the window's box leaves to the
// user's knowledge of its start-up.
struct Settings {
  settings::FolderSet folders;
  int dateTypeIndex = -1;
  std::string daysToKeepText;
};

std::string keyProblem(const std::string& shownPath, std::string_view key,
                       const std::exception& e) {
  return shownPath + " 中 \"" + std::string(key) + "\" 的值：" + ErrorBoxText(e.what());
}

Settings readSettings(const settings::IniFile& ini, const std::string& shownPath,
                      const std::string& settingsPath) {
  settings::SettingsTexts texts;
  settings::ReadSettingsTexts(ini, texts);  // an undecodable value names its key itself
  Settings s;
  const auto converted = [&](std::string_view key, auto convert) {
    try {
      return convert();
    } catch (const EConvertError& e) {
      throw Exception(keyProblem(shownPath, key, e));
    }
  };
  s.dateTypeIndex = converted(
      "deltype", [&] { return settings::ClampDateType(settings::StrToInt(texts.deltype)); });
  s.daysToKeepText = texts.delday;
  // "deltime" is the window's timer's alone: a run from the scheduler needs
  // none, and its value is not looked at.
  s.folders.BaseDir = texts.dir;
  settings::CompleteBaseDir(s.folders.BaseDir, settingsPath);
  s.folders.FolderNames = std::move(texts.dirs);
  s.folders.FolderCount = static_cast<int>(s.folders.FolderNames.size());
  return s;
}

// The window's controls as the settings file sets them. The log goes to the
// streams through the report below, not through a memo.
class Controls : public purge::PurgeControls {
 public:
  explicit Controls(const Settings& settings) : settings_(settings) {}
  int dateTypeIndex() const override { return settings_.dateTypeIndex; }
  std::string daysToKeepText() const override { return settings_.daysToKeepText; }

 private:
  const Settings& settings_;
};

// A line that could not be written: the pass stops before its next deletion.
class LogWriteFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a line is marked on standard error when it could not be written to
// standard output.
constexpr std::string_view kNotWrittenMark = "　（未能写到标准输出）";

// Each line of the pass on its stream, each outcome counted. Standard
// output's lines are held and written in blocks: a write a line would cost
// a clean on many threads much of its time. The writer knows which lines
// got out: when a write fails, every line it held that did not get out
// whole (a line cut in the middle too) is written to standard error, marked,
// and so is every line after it.
class Report : public purge::LineSink {
 public:
  Report(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void line(purge::LineKind kind, std::string_view line) override {
    using purge::LineKind;
    ++counts_[static_cast<std::size_t>(kind)];
    const bool problem = kind == LineKind::Failed || kind == LineKind::Skipped ||
                         kind == LineKind::FolderNotRemoved || kind == LineKind::NotCreated ||
                         kind == LineKind::BaseDirectory;
    if (problem) {
      // After the lines before it, wherever the two streams go.
      writeHeld();
      toErr(line, false);
    } else if (outFailed_) {
      toErr(line, true);
    } else {
      held_.append(line).push_back('\n');
      heldEnds_.push_back(held_.size());
      heldLines_.took(heldEnds_.size());
      if (held_.size() >= kBlockBytes || heldLines_.dueAt(heldEnds_.size())) writeHeld();
    }
    raiseFailure();
  }
  void idle() override {
    if (!held_.empty() && heldLines_.waited()) writeHeld();
    raiseFailure();
  }
  void flush() override {
    writeHeld();
    raiseFailure();
  }

  std::size_t count(purge::LineKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  // Passed over: not cleaned, or missing and not made.
  std::size_t skipped() const {
    return count(purge::LineKind::Skipped) + count(purge::LineKind::NotCreated);
  }
  bool incomplete() const {
    return count(purge::LineKind::Failed) > 0 || skipped() > 0 ||
           count(purge::LineKind::FolderNotRemoved) > 0;
  }
  // The lines standard output did not take, written to standard error.
  std::size_t notWritten() const { return notWritten_; }

 private:
  // A block of about this size goes at once; lines wait no longer than
  // HeldLines says, so that a journal shows a long clean as it goes.
  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

  void writeHeld() {
    if (held_.empty()) return;
    errno = 0;
    const std::streamsize wrote =
        out_.rdbuf()->sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
    const int error = errno;
    std::size_t out = 0;
    if (wrote == static_cast<std::streamsize>(held_.size()) && out_.rdbuf()->pubsync() == 0) {
      out = heldEnds_.size();
    } else {
      while (out < heldEnds_.size() && static_cast<std::streamsize>(heldEnds_[out]) <= wrote) ++out;
    }
    if (out < heldEnds_.size()) {
      outFailed_ = true;
      out_.setstate(std::ios::badbit);
      for (std::size_t i = out, start = out == 0 ? 0 : heldEnds_[out - 1]; i < heldEnds_.size();
           start = heldEnds_[i++])
        toErr(std::string_view(held_).substr(start, heldEnds_[i] - start - 1), true);
    }
    held_.clear();
    heldEnds_.clear();
    if (outFailed_ && failure_.empty())
      failure_ = "标准输出" + (error != 0 ? "：" + text::displayName(std::strerror(error)) : "");
  }

  void toErr(std::string_view line, bool notWritten) {
    errno = 0;
    err_ << line << (notWritten ? kNotWrittenMark : std::string_view()) << '\n';
    err_.flush();
    if (notWritten) ++notWritten_;
    if (!err_ && failure_.empty()) {
      const int error = errno;
      failure_ = "标准错误" + (error != 0 ? "：" + text::displayName(std::strerror(error)) : "");
    }
  }

  // Once, after every line at hand is written somewhere: the pass stops.
  void raiseFailure() {
    if (failure_.empty() || raised_) return;
    raised_ = true;
    throw LogWriteFailed(failure_);
  }

  std::ostream& out_;
  std::ostream& err_;
  std::array<std::size_t, purge::kLineKindCount> counts_{};
  std::string held_;
  std::vector<std::size_t> heldEnds_;  // where each held line ends
  purge::HeldLines heldLines_;         // when they are due
  bool outFailed_ = false;
  std::string failure_;  // the first stream that failed, and why
  bool raised_ = false;
  std::size_t notWritten_ = 0;
};

std::string formatMoment(TDateTime moment) {
  const DateParts p = DecodeDateTime(moment);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// One line at the end of each run, for a journal or a log file to show it at
// a glance.
std::string summary(const Report& report, bool dryRun, std::int64_t elapsedMs,
                    const std::string& baseDir) {
  const std::string where = "，基础目录 " + text::displayName(baseDir);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(elapsedMs) / 1000.0);
  using purge::LineKind;
  const auto n = [](std::size_t count) { return std::to_string(count); };
  if (dryRun)
    return "演习结束（未做任何改动）：将删除文件 " + n(report.count(LineKind::Deleted)) +
           " 个，将删除失败 " + n(report.count(LineKind::Failed)) + " 个，将删除空文件夹 " +
           n(report.count(LineKind::FolderRemoved)) + " 个，将无法删除的空文件夹 " +
           n(report.count(LineKind::FolderNotRemoved)) + " 个，将跳过文件夹 " +
           n(report.skipped()) + " 个，用时 " + seconds + " 秒" + where;
  return "清理结束：删除文件 " + n(report.count(LineKind::Deleted)) + " 个，删除失败 " +
         n(report.count(LineKind::Failed)) + " 个，删除空文件夹 " +
         n(report.count(LineKind::FolderRemoved)) + " 个，未能删除的空文件夹 " +
         n(report.count(LineKind::FolderNotRemoved)) + " 个，跳过文件夹 " + n(report.skipped()) +
         " 个，" +
         (report.notWritten() > 0
              ? "未能写到标准输出的行 " + n(report.notWritten()) + " 个（已写到标准错误），"
              : std::string()) +
         "用时 " + seconds + " 秒" + where;
}

int runPass(const Options& options, const CommandLineEnvironment& env, std::ostream& out,
            std::ostream& err) {
  const TDateTime started = env.clock.Now();
  // Named as the file its editor opens, and the folder a relative base
  // directory lies in.
  const std::string configPath = fsys::settingsFilePath(
      options.config ? *options.config
                     : std::string(folderOf(env.exePath)) + settings::kSettingsFileName);
  const std::string shownConfig = text::displayName(configPath);
  err << (options.dryRun ? "演习开始：" : "清理开始：") << formatMoment(started) << "，设置文件 "
      << shownConfig << '\n';
  const settings::IniFile ini(configPath);
  // The window opens without its settings file and says so; a clean stops.
  if (const std::string problem = settings::SettingsFileProblem(ini, shownConfig);
      !problem.empty()) {
    err << problem << '\n';
    return kExitStopped;
  }
  Settings settings;
  try {
    settings = readSettings(ini, shownConfig, configPath);
  } catch (const std::bad_alloc&) {
    err << kOutOfMemory << "，清理没有开始\n";
    return kExitStopped;
  } catch (const std::exception& e) {
    err << ErrorBoxText(e.what()) << '\n';
    return kExitStopped;
  }
  const auto& names = settings.folders.FolderNames;
  if (names.empty()) {
    err << shownConfig << " 中 \"dirs\" 没有配置任何文件夹：没有可清理的\n";
    return kExitStopped;
  }
  if (options.folder && std::find(names.begin(), names.end(), *options.folder) == names.end()) {
    err << "\"" << text::displayName(*options.folder) << "\" 不是 " << shownConfig
        << " 中 \"dirs\" 的文件夹\n";
    return kExitStopped;
  }
  // The base directory is never cleaned: a run with nothing else to clean
  // does not begin. A name of it among others gets its line in the pass.
  if (options.folder ? purge::NamesBaseDirectory(*options.folder)
                     : std::all_of(names.begin(), names.end(), [](const std::string& n) {
                         return purge::NamesBaseDirectory(n);
                       })) {
    err << (options.folder ? "\"" + text::displayName(*options.folder) + "\" 是"
                           : shownConfig + " 中 \"dirs\" 的文件夹都是")
        << "基础目录 " << text::displayName(settings.folders.BaseDir)
        << "，基础目录从不清理：没有可清理的\n";
    return kExitStopped;
  }

  Controls controls(settings);
  Report report(out, err);
  purge::Purger purger(controls, settings.folders, env.clock, env.utcToLocal, env.fileSystem);
  purger.setSink(&report);
  purger.setDryRun(options.dryRun);
  if (env.stop != nullptr) purger.setStopRequest(&env.stop->requested);

  int status = kExitOk;
  try {
    if (options.folder)
      purger.CleanCurrentFolder(settings.folders.BaseDir + *options.folder);
    else
      purger.CleanAllFolders();
  } catch (const LogWriteFailed& e) {
    err << "日志行无法写出（" << e.what() << "），清理已停止\n";
    status = kExitLogLost;
  } catch (const purge::FileDateError& e) {
    // Said after the pass, which went on without those files.
    out.flush();
    err << "有文件的日期无法换算，这些文件留在原处（" << e.what() << "）\n";
    status = kExitIncomplete;
  } catch (const purge::DaysToKeepError& e) {
    // The one setting a pass converts itself.
    out.flush();
    err << keyProblem(shownConfig, "delday", e) << '\n';
    status = kExitStopped;
  } catch (const std::bad_alloc&) {
    out.flush();
    err << kOutOfMemory << "，清理已停止\n";
    status = kExitIncomplete;
  } catch (const std::exception& e) {
    out.flush();
    err << "清理出错，已停止：" << ErrorBoxText(e.what()) << '\n';
    status = kExitIncomplete;
  }
  // Asked to stop by the system: the pass stopped as a lost line stops it.
  if (env.stop != nullptr && env.stop->requested) {
    const int cause = env.stop->cause;
    err << "收到 " << proc::stopCauseName(cause) << "，清理已停止\n";
    status = proc::stopExitStatus(cause);
  }
  if (status == kExitOk && report.incomplete()) status = kExitIncomplete;
  const std::int64_t elapsed =
      DateTimeToMilliseconds(env.clock.Now()) - DateTimeToMilliseconds(started);
  err << summary(report, options.dryRun, elapsed, settings.folders.BaseDir) << '\n';
  err.flush();
  return status;
}

}  // namespace

bool WantsCommandLine(const std::vector<std::string>& args) {
  return !args.empty() && !WindowSettingsFile(args);
}

std::optional<std::string> WindowSettingsFile(const std::vector<std::string>& args) {
  try {
    const Options options = parse(args);
    if (forTheWindow(options)) return options.config;
  } catch (const Exception&) {
    // The command line says what is wrong.
  }
  return std::nullopt;
}

std::string NoDisplayMessage(const std::string& programName) {
  return programName + "：没有图形显示，无法打开窗口。不带窗口运行时请给出 --clean（清理）或 " +
         "--dry-run（演习），用法见 " + programName + " --help\n";
}

int RunCommandLine(const std::vector<std::string>& args, const CommandLineEnvironment& env,
                   std::ostream& out, std::ostream& err) {
  Options options;
  try {
    options = parse(args);
    // A run that deletes is always asked for by name; a stray --folder
    // deletes nothing.
    if (!options.help && !options.version && !options.clean && !options.dryRun)
      throw Exception(forTheWindow(options) ? "--config 不带 --clean 或 --dry-run 时打开窗口"
                                            : "请给出 --clean 或 --dry-run");
  } catch (const Exception& e) {
    err << env.programName << "：" << e.Message() << "\n用法见 " << env.programName << " --help\n";
    return kExitStopped;
  }
  if (options.help) {
    out << usage(env.programName);
    return kExitOk;
  }
  if (options.version) {
    out << "Tavrin " << TAVRIN_VERSION << '\n';
    return kExitOk;
  }
  return runPass(options, env, out, err);
}

}  // namespace cli
