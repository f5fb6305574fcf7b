// The command line in the process, with the clock and the time zone held
// still: the dry run's age is the clean's age, to the hour. No links here, so
// it runs wherever the logic tests run.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs/forwarding_folder.h"
#include "tests/support/fixed_bias.h"
#include "tests/support/log_tags.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// A value-initialised FormatSettings, so the texts the tests expect do not depend on the regional
// settings of the machine.
struct DefaultLocale : LocaleSource {
  FormatSettings read() const override { return {}; }
};

// A newline at the end adds no empty line, and a last piece without one still counts: "a\nb" and
// "a\nb\n" both give two lines. The line counts checked below rest on this.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test writes config() and file() into a fresh folder tree, then run() fills out_ and err_
// for the checks. File times and the clock given to the command line both come from now_, so an
// age in hours is exact however long the test takes.
class CommandLineInProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before file() writes into it, as an ofstream creates no folders.
    // "05" is also the one name that config() lists under dirs.
    fs::create_directories(root_ / "share" / "05");
    // Now is a whole second, as file times are set in whole seconds.
    now_ = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    // Milliseconds since 1970 are added to the milliseconds up to day 25569, so a moment exactly
    // one day after 1 January 1970 becomes day 25570.
    const auto unixMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now_.time_since_epoch()).count();
    // TDateTime day 25569 is 1 January 1970.
    clock_.set(MillisecondsToDateTime(25569 * kMsPerDay + unixMs));
  }

  // The text goes in as given, quotes and non-numbers included, so a test can also write a value
  // that does not convert. A second call replaces the whole file.
  void config(const std::string& delday) const {
    std::ofstream(root_ / "config.ini")
        << "[config]\ndir = " << (root_ / "share").make_preferred().string()
        << "\ndirs = 05\ndeltype = 1\n"
        << "delday = " << delday << "\ndeltime = 18:30\n";
  }
  // A file whose modification time lies the given hours before now (after it
  // when negative).
  std::string file(const std::string& name, int hoursOld) const {
    // As the purge shows it, with the system's delimiter throughout.
    const fs::path path = (root_ / "share" / "05" / name).make_preferred();
    // The stream is a temporary, closed at the end of this statement. It must be closed before the
    // time is set below, or its late write would stamp the file with the present.
    std::ofstream(path) << "x";
    const auto when = now_ - hours(hoursOld);
    // The file clock may count from another epoch than the system clock, hence the conversion.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
    return path.string();
  }

  // Both streams are emptied first, so the checks after a run see that run alone. The file system
  // is read from fileSystem_ at each call; a test that wants another one must put it there before
  // calling.
  int run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    const cli::CommandLineEnvironment env{(root_ / "Tavrin").string(), *fileSystem_, clock_, bias_,
                                          locale_};
    return cli::RunCommandLine(args, env, out_, err_);
  }
  // Each file line of the output, its path followed by what comes after the
  // date.
  std::vector<std::string> fileLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) {
      const std::size_t tag = line.find(log_tags::kDate);
      if (tag == std::string::npos) continue;
      // Cuts out everything from the date tag through the next ']', since the date varies with the
      // day of the test. What stays is the path and, in a dry run, the reason after it.
      lines.push_back(line.substr(0, tag) + line.substr(line.find(']', tag) + 1));
    }
    return lines;
  }

  // dir_ must stay declared before root_, which is initialised from its path.
  TempDir dir_{"tavrin-cli-"};
  const fs::path root_ = dir_.path();
  std::chrono::sys_seconds now_;
  ManualClock clock_;
  FixedBias bias_;
  DefaultLocale locale_;
  // The real file system unless a test replaces it with one of the wrappers below.
  std::unique_ptr<fsys::FileSystem> fileSystem_ = fsys::makeSystemFileSystem();
  std::ostringstream out_;
  std::ostringstream err_;
};

// With 0 days to keep, a file goes when its age in whole days is above 0. 23 hours is age 0 and
// stays; 25 hours is age 1 and goes; 84 hours ahead is 3.5 days, counted without its sign as 3,
// and goes too.
TEST_F(CommandLineInProcessTest, DryRunAgesFilesAsTheCleanDoes) {
  config("0");  // config.ini beside the executable
  const std::string young = file("23-hours.txt", 23);
  const std::string old = file("25-hours.txt", 25);
  const std::string future = file("future.txt", -84);  // 3.5 days ahead: age 3

  ASSERT_EQ(run({"--dry-run"}), cli::kExitOk) << err_.str();
  EXPECT_EQ(linesOf(err_.str()).size(), 2u) << "only the opening and the summary: " << err_.str();
  const std::vector<std::string> dry = fileLines();
  EXPECT_EQ(dry.size(), 2u) << out_.str();
  EXPECT_NE(std::find(dry.begin(), dry.end(), old + "　修改日期，1 天 > 保留 0 天"), dry.end())
      << out_.str();
  EXPECT_NE(std::find(dry.begin(), dry.end(), future + "　修改日期，3 天 > 保留 0 天"), dry.end())
      << out_.str();
  // Both files must outlive the dry run, also because the clean below needs them to delete.
  EXPECT_TRUE(fs::exists(old));
  EXPECT_TRUE(fs::exists(future));

  ASSERT_EQ(run({"--clean"}), cli::kExitOk) << err_.str();
  const std::vector<std::string> cleaned = fileLines();
  EXPECT_EQ(cleaned.size(), 2u) << out_.str();
  // The clean's lines carry nothing after the date, so they are compared with the bare path, while
  // the dry run's had the reason appended.
  EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), old), cleaned.end()) << out_.str();
  EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), future), cleaned.end()) << out_.str();
  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(future));
}

TEST_F(CommandLineInProcessTest, DaysToKeepThatStopTheCleanStopTheDryRun) {
  const std::string kept = file("future.txt", -84);  // age 3
  config("3");
  ASSERT_EQ(run({"--dry-run"}), cli::kExitOk) << err_.str();
  // Age 3 is not above 3, so nothing is listed. The run with the same number in quotes and a blank
  // after it must not pass for this empty result.
  EXPECT_EQ(out_.str(), "");

  // The reader trims a value; a quoted blank reaches the conversion.
  config("\"3 \"");
  for (const char* mode : {"--dry-run", "--clean"}) {
    EXPECT_EQ(run({mode}), cli::kExitStopped) << mode;
    EXPECT_EQ(out_.str(), "") << mode;
    const std::vector<std::string> err = linesOf(err_.str());
    // An ASSERT, because err[1] is read next. The refusal stands between the first and the last
    // line, one line more than the two of a run that goes well.
    ASSERT_EQ(err.size(), 3u) << err_.str();
    EXPECT_EQ(err[1], (root_ / "config.ini").string() +
                          " 中 \"delday\" 的值：'3 ' is not a valid integer value.")
        << mode;
  }
  EXPECT_TRUE(fs::exists(kept));
}

// The system's file system, with what each listed file does to the pass.
class ListingSeam : public fsys::FileSystem {
 public:
  // Wraps the system's file system so that a test can alter a listed file's entry or throw in the
  // middle of the walk. The callback is kept here, and the folders refer to it.
  explicit ListingSeam(std::function<void(fsys::Entry&)> onListed)
      : onListed_(std::move(onListed)) {}
  std::unique_ptr<fsys::Folder> openPath(const std::string& base,
                                         const std::vector<std::string>& below) override {
    auto folder = system_->openPath(base, below);
    // A failed open stays null instead of becoming a wrapper around nothing, and lastOpenFailure()
    // asks the same system_ for the reason.
    return folder ? std::make_unique<Folder>(std::move(folder), onListed_) : nullptr;
  }
  fsys::OpenFailure lastOpenFailure() const override { return system_->lastOpenFailure(); }

 private:
  class Folder : public fsys::ForwardingFolder {
   public:
    Folder(std::unique_ptr<fsys::Folder> inner, const std::function<void(fsys::Entry&)>& onListed)
        : ForwardingFolder(std::move(inner)), onListed_(onListed) {}
    // The callback runs after the inner folder has filled the entry and before the caller sees it,
    // so its changes reach the caller and its exceptions leave through next(). Entries of other
    // types pass untouched.
    bool next(fsys::Entry& entry) override {
      if (!ForwardingFolder::next(entry)) return false;
      if (entry.type == fsys::EntryType::File) onListed_(entry);
      return true;
    }
    using ForwardingFolder::openFolder;
    // Folders below are wrapped as well, so files at any depth reach the callback. The using line
    // keeps the base's other overloads visible, which this override would hide.
    std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
      auto folder = ForwardingFolder::openFolder(name);
      return folder ? std::make_unique<Folder>(std::move(folder), onListed_) : nullptr;
    }

   private:
    // A reference to the seam's own member: a folder must not be used after its ListingSeam is
    // gone.
    const std::function<void(fsys::Entry&)>& onListed_;
  };
  std::unique_ptr<fsys::FileSystem> system_ = fsys::makeSystemFileSystem();
  std::function<void(fsys::Entry&)> onListed_;
};

struct PassError {
  // Becomes part of the test's name, so it must be unique in the table and hold only characters
  // that GoogleTest accepts.
  const char* name;
  const char* delday;
  std::function<void(fsys::Entry&)> onListed;
  int status;
  const char* said;  // what standard error holds
};

class PassErrors : public CommandLineInProcessTest,
                   public ::testing::WithParamInterface<PassError> {};

// Each error that ends a pass is said as what it is, with its own status;
// none is taken for another.
TEST_P(PassErrors, AreToldApartByTheirKind) {
  const PassError& c = GetParam();
  config(c.delday);
  // 30 days old against the 7 kept, and the one file that gives the callback something to act on.
  file("old.txt", 24 * 30);
  fileSystem_ = std::make_unique<ListingSeam>(c.onListed);

  EXPECT_EQ(run({"--clean"}), c.status) << err_.str();
  EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
  // Compares two yes-or-no answers: standard error mentions delday exactly when the expected text
  // does. An exception from the walk that was reported as a bad setting would fail here.
  EXPECT_EQ(err_.str().find("delday") != std::string::npos,
            std::string_view(c.said).find("delday") != std::string_view::npos)
      << err_.str();
}

// The first case fails on the setting, so its callback does nothing. The others have a valid "7"
// and fail through the listed file: one by a time too large for a date, two by exceptions of
// different types.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, PassErrors,
    ::testing::Values(
        PassError{"DaysToKeepNoInteger", "abc", [](fsys::Entry&) {}, cli::kExitStopped,
                  "config.ini 中 \"delday\" 的值：'abc' is not a valid integer value."},
        PassError{"FileDateThatCannotBeEncoded", "7",
                  [](fsys::Entry& e) { e.lastWriteTime = INT64_MAX - 1; }, cli::kExitIncomplete,
                  "有文件的日期无法换算，这些文件留在原处"},
        PassError{"OutOfMemory", "7", [](fsys::Entry&) { throw std::bad_alloc(); },
                  cli::kExitIncomplete, "内存不足，清理已停止"},
        PassError{"AnyOtherError", "7",
                  [](fsys::Entry&) { throw std::runtime_error("controller reset"); },
                  cli::kExitIncomplete, "清理出错，已停止：controller reset."}),
    [](const auto& info) { return std::string(info.param.name); });

// The system's file system, suggesting a number of walk threads.
class Threads : public fsys::FileSystem {
 public:
  explicit Threads(unsigned threads) : threads_(threads) {}
  std::unique_ptr<fsys::Folder> openPath(const std::string& base,
                                         const std::vector<std::string>& below) override {
    return system_->openPath(base, below);
  }
  fsys::OpenFailure lastOpenFailure() const override { return system_->lastOpenFailure(); }
  // The same number for whatever path is asked about, so the cases do not depend on the disk under
  // the temporary folder.
  unsigned walkThreads(const std::string&) const override { return threads_; }

 private:
  unsigned threads_;
  std::unique_ptr<fsys::FileSystem> system_ = fsys::makeSystemFileSystem();
};

// An output that takes so many bytes and then no more: its last line cut in
// the middle, unless the count ends on a line.
class FullAfter : public std::stringbuf {
 public:
  explicit FullAfter(std::size_t bytes) : left_(bytes) {}

 protected:
  // With 5 bytes left and 12 offered, at most 5 are passed on. A count below n makes the ostream
  // set its badbit, which is how the writer can notice the loss.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto taken = static_cast<std::streamsize>(std::min<std::size_t>(left_, n));
    left_ -= static_cast<std::size_t>(taken);
    return std::stringbuf::xsputn(s, taken);
  }
  // Reached for a single character when the buffer has no room. Returning eof fails the write just
  // as a short count does.
  int_type overflow(int_type c) override {
    if (left_ == 0) return traits_type::eof();
    --left_;
    return std::stringbuf::overflow(c);
  }

 private:
  std::size_t left_;
};

struct WriterCase {
  const char* name;
  unsigned workers;
  std::size_t bytes;  // what the output takes
};

class WriterFails : public CommandLineInProcessTest,
                    public ::testing::WithParamInterface<WriterCase> {};

// Standard output that fails part way: every file deleted is named, on
// standard output in a whole line or on standard error marked as not
// written (the cut line whole), exactly once; the summary counts them all.
TEST_P(WriterFails, EveryDeletedFileIsNamedOnceOnOneOfTheStreams) {
  config("7");
  // 4 folders of 300 files, 1200 paths in all, each due at 30 days against 7. file() returns them
  // with the system's delimiter, so they can be compared with the printed ones.
  std::set<std::string> files;
  for (const char* sub : {"a", "b", "c", "d"}) {
    fs::create_directories(root_ / "share" / "05" / sub);
    for (int i = 0; i < 300; ++i)
      files.insert(file(std::string(sub) + "/" + std::to_string(i) + ".tmp", 24 * 30));
  }
  fileSystem_ = std::make_unique<Threads>(GetParam().workers);
  // run() writes to out_, so this test builds its own environment and calls the command line with
  // the limited stream.
  FullAfter full(GetParam().bytes);
  std::ostream out(&full);
  err_.str("");
  const cli::CommandLineEnvironment env{(root_ / "Tavrin").string(), *fileSystem_, clock_, bias_,
                                        locale_};

  EXPECT_EQ(cli::RunCommandLine({"--clean"}, env, out, err_), cli::kExitLogLost) << err_.str();

  // A multiset, so that a path named twice is kept twice and shows up as extra below.
  std::multiset<std::string> named;
  const std::string written = full.str();
  // Only whole lines count here: the text is cut after its last newline. Without any newline, npos
  // + 1 wraps to 0 and nothing is read.
  for (const std::string& line : linesOf(written.substr(0, written.rfind('\n') + 1)))
    if (line.find(log_tags::kDate) != std::string::npos)
      named.insert(line.substr(0, line.find(log_tags::kDate)));
  const std::string mark = "　（未能写到标准输出）";
  std::size_t marked = 0;
  for (const std::string& line : linesOf(err_.str()))
    if (line.size() > mark.size() &&
        line.compare(line.size() - mark.size(), mark.size(), mark) == 0) {
      // Counts each marked line, with or without a date, because the summary gives the number of
      // lines lost and not of files.
      ++marked;
      if (line.find(log_tags::kDate) != std::string::npos)
        named.insert(line.substr(0, line.find(log_tags::kDate)));
    }
  // What is gone from the disk is the measure, not the list of files made, so the check holds even
  // if the clean leaves some behind.
  std::multiset<std::string> gone;
  for (const std::string& path : files)
    if (!fs::exists(path)) gone.insert(path);
  EXPECT_FALSE(gone.empty());
  std::vector<std::string> extra, missing;
  // Both multisets are sorted, as set_difference requires, and copies are subtracted one for one:
  // a path named twice and deleted once leaves one in extra.
  std::set_difference(named.begin(), named.end(), gone.begin(), gone.end(),
                      std::back_inserter(extra));
  std::set_difference(gone.begin(), gone.end(), named.begin(), named.end(),
                      std::back_inserter(missing));
  EXPECT_EQ(extra, std::vector<std::string>()) << "named more than once, or not deleted";
  EXPECT_EQ(missing, std::vector<std::string>()) << "deleted and named nowhere";
  EXPECT_NE(err_.str().find("清理结束：删除文件 " + std::to_string(gone.size()) + " 个"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("未能写到标准输出的行 " + std::to_string(marked) + " 个"),
            std::string::npos)
      << err_.str();
  // For "one\ntw" the cut piece is "tw", and standard error must have a line starting with it. The
  // newline in front ties the match to the start of a line.
  if (!written.empty() && written.back() != '\n') {
    const std::string cut = written.substr(written.rfind('\n') + 1);
    EXPECT_NE(err_.str().find("\n" + cut), std::string::npos) << "the cut line named whole";
  }
}

// Nothing taken sends every line to standard error; the larger count splits the lines between both
// streams. Each is run with one worker and with eight.
INSTANTIATE_TEST_SUITE_P(CommandLine, WriterFails,
                         ::testing::Values(WriterCase{"OneWorkerNothingTaken", 1, 0},
                                           WriterCase{"OneWorkerCutMidLine", 1, 70'001},
                                           WriterCase{"EightWorkersNothingTaken", 8, 0},
                                           WriterCase{"EightWorkersCutMidLine", 8, 70'001}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Arguments {
  const char* name;
  std::vector<std::string> args;
  const char* windowSettings;  // nullptr: the command line's
};

class CommandLineArguments : public ::testing::TestWithParam<Arguments> {};

// The window opens without arguments, or with --config and its file alone;
// anything else is the command line's, which says what is wrong with it.
TEST_P(CommandLineArguments, AskForTheWindowOrTheCommandLine) {
  const Arguments& c = GetParam();
  // An expected settings file or an empty argument list means the window. Both functions are
  // checked against this one answer, so they cannot disagree about who handles the arguments.
  const bool window = c.windowSettings != nullptr || c.args.empty();
  EXPECT_EQ(cli::WantsCommandLine(c.args), !window);
  if (c.windowSettings != nullptr)
    EXPECT_EQ(cli::WindowSettingsFile(c.args), std::optional<std::string>(c.windowSettings));
  else
    EXPECT_EQ(cli::WindowSettingsFile(c.args), std::nullopt);
}

// Both spellings of --config give the file as typed. A missing file name, a second --config or
// anything beside it turns the arguments over to the command line, and so does an option it may
// not know, such as -platform.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineArguments,
    ::testing::Values(Arguments{"None", {}, nullptr}, Arguments{"Clean", {"--clean"}, nullptr},
                      Arguments{"QtOption", {"-platform"}, nullptr},
                      Arguments{"ConfigAlone", {"--config", "/srv/share.ini"}, "/srv/share.ini"},
                      Arguments{"ConfigWithEquals", {"--config=share.ini"}, "share.ini"},
                      Arguments{"ConfigWithoutFile", {"--config"}, nullptr},
                      Arguments{"ConfigTwice", {"--config", "a.ini", "--config", "b.ini"}, nullptr},
                      Arguments{"ConfigAndClean", {"--config", "a.ini", "--clean"}, nullptr},
                      Arguments{
                          "ConfigAndFolder", {"--config", "a.ini", "--folder", "05"}, nullptr},
                      Arguments{"ConfigAndStray", {"--config", "a.ini", "05"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
