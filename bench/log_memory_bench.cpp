// What the log costs in memory: 650,000 typical lines (a clean of a million
// files leaves about as many) appended to the real memo in batches, as a clean
// hands them over, then one full read of its text over the accessibility
// interface. The same for a QPlainTextEdit holding the same lines, the
// framework's own memo, in a process of its own, so each peak is its own.
// Prints the peak resident memory (VmHWM) and what is resident (VmRSS) after
// each step, and the ratios.
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/log_view_qt.h"
#include "platform/qt/ui_backend_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"

namespace {

struct Memory {
  long peakKb = 0;
  long residentKb = 0;
};

// Scans each line for both labels; a line that does not match leaves the fields as they are, so a
// figure stays 0 when the status file cannot be read. VmHWM is a high-water mark of the whole
// process: it does not fall when memory is released, so one process cannot measure both sides.
Memory memoryNow() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    std::sscanf(line.c_str(), "VmHWM: %ld", &m.peakKb);
    std::sscanf(line.c_str(), "VmRSS: %ld", &m.residentKb);
  }
  return m;
}

// Lines as a clean of the bench tree writes them: day folder, user folder,
// file, the date tag.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).push_back('\n');
  return text;
}

// Numbers come from the index alone, so both sides get identical text. A day holds 20 users of
// 1050 files, 21,000 lines: index 22,050 gives day 02, user1, doc0. The last index, 649,999, falls
// in day 31, so no path repeats within a run.
std::vector<std::string> batch(std::size_t first, std::size_t count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = first; i < first + count; ++i) {
    const std::size_t day = 1 + i / 21000 % 31, user = i / 1050 % 20, doc = i % 1050;
    char line[160];
    std::snprintf(
        line, sizeof line,
        "/dev/shm/tavrin-bench-4242/tree-a/%02zu/user%zu/doc%zu.txt　日期：[2026-11-%02zu]", day,
        user, doc, 1 + doc % 28);
    lines.emplace_back(line);
  }
  return lines;
}

// The client size and the memo's place match the main window, where the log lies 15 below a panel
// that starts at 412.
class MemoForm : public TForm {
 public:
  explicit MemoForm(TApplication& app) : TForm(app) {
    SetName("Form1");
    SetClientSize(784, 562);
    memo.SetName("Memo1");
    memo.SetParent(this);
    memo.SetBounds(2, 427, 780, 133);
  }
  TMemo memo{this};
};

// Must stay a multiple of kBatch, as the loop appends whole batches: 650 of them here. The count
// is also spelled out in the step name that runSide reports and runChild looks for.
constexpr std::size_t kLines = 650'000;
constexpr std::size_t kBatch = 1'000;

// runChild parses this wording, so the format and the step names must change together with it. The
// flush lets the parent echo each step as it happens, since output to a pipe is otherwise held
// back in a buffer.
void report(const char* side, const char* step, double seconds) {
  const Memory m = memoryNow();
  std::printf("%s %s: peak %ld KB, resident %ld KB, %.3f s\n", side, step, m.peakKb, m.residentKb,
              seconds);
  std::fflush(stdout);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both sides build the same window, memo included, so what differs is the widget that holds the
// text.
int runSide(const std::string& side, int chunk) {
  int argc = 1;
  char name[] = "tavrin_log_memory_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const auto backend = makeQtUiBackend();
  TApplication application("/x/Tavrin", backend.get());
  MemoForm form(application);
  application.CreateForm(form);
  QWidget* window = dynamic_cast<qtui::WidgetPeer*>(form.peer())->widget();
  QWidget* memoWidget = dynamic_cast<qtui::WidgetPeer*>(form.memo.peer())->widget();
  QPlainTextEdit* plain = nullptr;
  if (side == "plain") {
    // The window owns the widget as its Qt parent and deletes it.
    plain = new QPlainTextEdit(window);
    plain->setGeometry(memoWidget->geometry());
    plain->setReadOnly(false);
    memoWidget->hide();
  }
  window->show();
  QApplication::processEvents();
  report(side.c_str(), "window", 0);

  if (plain == nullptr) {
    // One clean's worth handed over at once, and the repaint that follows.
    const std::string lines = joined(batch(0, 120'000));
    const auto t = std::chrono::steady_clock::now();
    form.memo.AppendJoinedLines(lines);
    QApplication::processEvents();
    std::printf("memo append of 120000 lines in one call, repaint included: %.1f ms\n",
                since(t) * 1000);
    // Emptied again so that the measured run starts without lines; its timer starts only below.
    form.memo.Clear();
    QApplication::processEvents();
  }

  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kLines; i += kBatch) {
    const std::vector<std::string> lines = batch(i, kBatch);
    if (plain != nullptr) {
      QString text;
      for (const std::string& line : lines) {
        // appendPlainText starts a new paragraph by itself, so line feeds go only between lines.
        // One at the end would add an empty line per batch.
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(line);
      }
      plain->appendPlainText(text);
    } else {
      form.memo.AppendJoinedLines(joined(lines));
    }
    QApplication::processEvents();
  }
  report(side.c_str(), "650000 lines", since(start));
  if (plain == nullptr)
    std::printf("memo lines hold %zu KB\n", form.memo.Lines().memoryUsed() / 1024);

  start = std::chrono::steady_clock::now();
  const std::size_t read = qtui::readAccessibleText(plain != nullptr ? plain : memoWidget, chunk);
  QApplication::processEvents();
  report(side.c_str(), "full accessible read", since(start));
  std::printf("%s read %zu characters\n", side.c_str(), read);
  return 0;
}

struct Figures {
  long linesPeak = 0, readPeak = 0, readResident = 0;
};

// Runs one side in a child process, echoes its output and picks the figures out of it. A figure
// that was never printed stays 0.
Figures runChild(const char* self, const char* side, int chunk) {
  const std::string command =
      std::string(self) + " --side " + side + " --chunk " + std::to_string(chunk);
  Figures f;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return f;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::fputs(line, stdout);
    long peak = 0, resident = 0;
    if (std::strstr(line, "650000 lines") &&
        std::sscanf(std::strstr(line, "peak"), "peak %ld KB", &peak) == 1)
      f.linesPeak = peak;
    if (std::strstr(line, "full accessible read") &&
        std::sscanf(std::strstr(line, "peak"), "peak %ld KB, resident %ld KB", &peak, &resident) ==
            2) {
      f.readPeak = peak;
      f.readResident = resident;
    }
  }
  // Waits for the child to end, so the two sides run one after the other.
  pclose(out);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any QApplication exists, and inherited by the children.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string side;
  int chunk = 1 << 16;
  // Options are read in pairs; a last one without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--side") == 0) side = argv[i + 1];
    if (std::strcmp(argv[i], "--chunk") == 0) chunk = std::atoi(argv[i + 1]);
  }
  // With a side given, this process is a child and measures; without one, it starts both children
  // and compares.
  if (!side.empty()) return runSide(side, chunk);

  std::printf(
      "%zu lines in batches of %zu; full read in ranges of %d characters (0: one request)\n",
      kLines, kBatch, chunk);
  // Spelled with this process's number because popen goes through a shell, where /proc/self would
  // mean another process.
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  const Figures memo = runChild(self.c_str(), "memo", chunk);
  const Figures plain = runChild(self.c_str(), "plain", chunk);
  // A zero means that a child did not get as far as its lines, and it would also be a divisor
  // below.
  if (memo.linesPeak == 0 || plain.linesPeak == 0) return 1;
  // Below 1 the memo needs less: 150,000 KB against 300,000 KB prints 0.50.
  std::printf("ratio memo / QPlainTextEdit: peak after the lines %.2f, peak after the read %.2f\n",
              static_cast<double>(memo.linesPeak) / static_cast<double>(plain.linesPeak),
              static_cast<double>(memo.readPeak) / static_cast<double>(plain.readPeak));
  return 0;
}
