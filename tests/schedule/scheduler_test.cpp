// The schedule on plain control models: no window, an injected clock, the
// framework's error boundary through a form and its application object.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/ui/forms.h"
#include "schedule/scheduler.h"
#include "tests/support/manual_clock.h"
#include "tests/support/table_rows.h"

namespace {

using schedule::kArmCaption;
using schedule::kCancelCaption;

TDateTime at(int day, int hour, int minute, int second = 0, int ms = 0) {
  return EncodeDateTime({2024, 3, day, hour, minute, second, ms});
}

enum class State { Disarmed, Armed, Spent, LockedNotArmed, Mixed };

const char* stateName(State s) {
  switch (s) {
    case State::Disarmed:
      return "disarmed";
    case State::Armed:
      return "armed";
    case State::Spent:
      return "spent";
    case State::LockedNotArmed:
      return "locked, caption to arm, timer off";
    case State::Mixed:
      return "mixed";
  }
  return "?";
}

// The controls the schedule touches, owned by a form so that clicks and ticks
// run at the framework's boundary and errors end up as recorded boxes.
struct Window {
  TApplication application{"/opt/tavrin/Tavrin"};
  TForm form{application};
  TDateTimePicker DateTimePicker1{&form};
  TRadioGroup RadioGroup1{&form};
  TEdit Edit1{&form};
  TButton Button1{&form};
  TButton Button2{&form};
  TButton Button3{&form};
  TTimer Timer1{&form};
  TTimer Timer2{&form};
  TLabel Label1{&form};

  ManualClock clock{at(5, 8, 0)};
  FormatSettings formatSettings;
  std::vector<ErrorBox> boxes;
  int passes = 0;
  // Set by a test: what the next passes do besides counting.
  bool passThrows = false;
  std::int64_t passTakesMs = 0;
  std::function<void()> onPass;

  schedule::Scheduler scheduler{{Button3,
                                 {&DateTimePicker1, &RadioGroup1, &Edit1, &Button1, &Button2},
                                 Timer1,
                                 DateTimePicker1,
                                 Label1},
                                clock,
                                formatSettings,
                                [this] { runPass(); }};

  Window() {
    application.setErrorBoxHandler([this](const ErrorBox& box) { boxes.push_back(box); });
    // As the layout leaves them: seconds and a date in the picker, which the
    // check must ignore.
    DateTimePicker1.SetDateTime(EncodeDateTime({2010, 11, 23, 8, 30, 45, 0}));
    Button3.SetCaption(kArmCaption);
    Timer1.SetEnabled(false);
    Button3.OnClick = [this](TObject* s) { scheduler.toggle(s); };
    Timer1.OnTimer = [this](TObject* s) { scheduler.minuteCheck(s); };
    Timer2.OnTimer = [this](TObject* s) { scheduler.clockTick(s); };
    form.OnShow = [this](TObject* s) { scheduler.startupCheck(s); };
  }

  void runPass() {
    ++passes;
    if (onPass) onPass();
    clock.advanceMilliseconds(passTakesMs);
    if (passThrows) throw EConvertError("'x' is not a valid integer value");
  }

  std::vector<TControl*> locked() {
    return {&DateTimePicker1, &RadioGroup1, &Edit1, &Button1, &Button2};
  }

  State state() {
    int enabled = 0;
    for (TControl* c : locked()) enabled += c->Enabled() ? 1 : 0;
    const std::string& caption = Button3.Caption();
    if (caption == kArmCaption && enabled == 5 && !Timer1.Enabled()) return State::Disarmed;
    if (caption == kCancelCaption && enabled == 0)
      return Timer1.Enabled() ? State::Armed : State::Spent;
    if (caption == kArmCaption && enabled == 0 && !Timer1.Enabled()) return State::LockedNotArmed;
    return State::Mixed;
  }
};

// --- the state table, walked ------------------------------------------------

enum class Event {
  Click,       // Button3 clicked
  MinuteTick,  // a tick of Timer1 (nothing happens while it is off)
  ClockTick,   // a tick of Timer2
  Show,        // the window's first show
};

const char* eventName(Event e) {
  switch (e) {
    case Event::Click:
      return "click";
    case Event::MinuteTick:
      return "minute tick";
    case Event::ClockTick:
      return "clock tick";
    case Event::Show:
      return "show";
  }
  return "?";
}

struct Step {
  TDateTime now;
  Event event;
  State after;
  int passes;     // passes run so far
  int boxes = 0;  // error boxes shown so far
  bool passThrows = false;
};

struct Walk {
  const char* name;
  std::vector<Step> steps;
  std::int64_t passTakesMs = 0;
  std::optional<TDateTime> scheduled = std::nullopt;  // else the fixture's 08:30:45 with a date
};

using table_rows::operator<<;

class ScheduleWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(ScheduleWalk, StatesAndPasses) {
  const Walk& walk = GetParam();
  Window w;
  w.passTakesMs = walk.passTakesMs;
  if (walk.scheduled) w.DateTimePicker1.SetDateTime(*walk.scheduled);
  for (std::size_t i = 0; i < walk.steps.size(); ++i) {
    const Step& step = walk.steps[i];
    w.clock.set(step.now);
    w.passThrows = step.passThrows;
    switch (step.event) {
      case Event::Click:
        w.Button3.Click();
        break;
      case Event::MinuteTick:
        w.Timer1.Tick();
        break;
      case Event::ClockTick:
        w.Timer2.Tick();
        break;
      case Event::Show:
        w.form.DoShow();
        break;
    }
    const std::string where = "step " + std::to_string(i + 1) + ", " + eventName(step.event) +
                              " at " + DateTimeToString(step.now, FormatSettings{});
    EXPECT_EQ(stateName(w.state()), std::string(stateName(step.after))) << where;
    EXPECT_EQ(w.passes, step.passes) << where;
    EXPECT_EQ(static_cast<int>(w.boxes.size()), step.boxes) << where;
  }
}

using E = Event;
using S = State;

const Walk kWalks[] = {
    {"ArmBeforeTheMinuteThenEveryDay",
     {
         {at(5, 8, 29, 10), E::Click, S::Armed, 0},
         {at(5, 8, 29, 59, 999), E::MinuteTick, S::Armed, 0},
         // Not 08:30:45: the picker's seconds are ignored.
         {at(5, 8, 30, 0, 0), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 30, 1), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 30, 30), E::ClockTick, S::Spent, 1},
         {at(5, 8, 30, 59, 999), E::ClockTick, S::Spent, 1},
         {at(5, 8, 31, 0), E::ClockTick, S::Armed, 1},
         {at(5, 8, 31, 0), E::MinuteTick, S::Armed, 1},
         {at(6, 8, 29, 59), E::MinuteTick, S::Armed, 1},
         {at(6, 8, 30, 5), E::MinuteTick, S::Spent, 2},
         {at(6, 8, 31, 1), E::ClockTick, S::Armed, 2},
         {at(7, 8, 30, 59, 999), E::MinuteTick, S::Spent, 3},
     }},
    {"ArmInsideTheMinuteCleansInsideTheClick",
     {
         {at(5, 8, 30, 20), E::Click, S::Spent, 1},
         {at(5, 8, 30, 21), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 30, 59), E::ClockTick, S::Spent, 1},
         {at(5, 8, 31, 0), E::ClockTick, S::Armed, 1},
         {at(6, 8, 29, 59), E::MinuteTick, S::Armed, 1},
         {at(6, 8, 30, 0), E::MinuteTick, S::Spent, 2},
     }},
    {"CancelWhileArmed",
     {
         {at(5, 8, 0), E::Click, S::Armed, 0},
         {at(5, 8, 10), E::Click, S::Disarmed, 0},
         {at(5, 8, 30, 10), E::MinuteTick, S::Disarmed, 0},
         {at(5, 8, 31), E::ClockTick, S::Disarmed, 0},
         {at(6, 8, 30), E::MinuteTick, S::Disarmed, 0},
     }},
    {"CancelAndArmAgainWhileTheMinuteLastsCleansAgain",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 1), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 30, 40), E::Click, S::Disarmed, 1},
         {at(5, 8, 30, 41), E::Click, S::Spent, 2},
     }},
    {"CancelAndArmAgainAfterTheMinuteWaitsForTheNextDay",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 1), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 31), E::Click, S::Disarmed, 1},
         {at(5, 8, 31, 5), E::Click, S::Armed, 1},
         {at(5, 23, 59, 59), E::MinuteTick, S::Armed, 1},
         {at(6, 8, 30), E::MinuteTick, S::Spent, 2},
     }},
    {"WallClockPutForwardPastTheMinute",
     {
         {at(5, 8, 29, 50), E::Click, S::Armed, 0},
         {at(5, 8, 35), E::MinuteTick, S::Armed, 0},
         {at(5, 8, 35), E::ClockTick, S::Armed, 0},
         {at(6, 8, 30), E::MinuteTick, S::Spent, 1},
     }},
    {"WallClockPutBackInsideTheMinuteCleansOnce",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 50), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 30, 5), E::ClockTick, S::Spent, 1},
         {at(5, 8, 30, 6), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 31), E::ClockTick, S::Armed, 1},
     }},
    // Once the minute is over the schedule is armed again, so a clock put back
    // across it meets the minute a second time.
    {"WallClockPutBackAcrossTheMinuteAfterItEnded",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 2), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 29, 30), E::ClockTick, S::Armed, 1},
         {at(5, 8, 29, 31), E::MinuteTick, S::Armed, 1},
         {at(5, 8, 30, 0), E::MinuteTick, S::Spent, 2},
     }},
    {"PassThatOutlastsTheMinuteRunsOnce",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 0), E::MinuteTick, S::Spent, 1},  // ends at 08:33:00
         {at(5, 8, 33, 0), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 33, 0), E::ClockTick, S::Armed, 1},
         {at(5, 8, 33, 1), E::MinuteTick, S::Armed, 1},
     },
     3 * 60 * 1000},
    {"PassThatEndsInsideTheMinuteIsNotStartedAgain",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 0), E::MinuteTick, S::Spent, 1},  // ends at 08:30:20
         {at(5, 8, 30, 21), E::MinuteTick, S::Spent, 1},
         {at(5, 8, 30, 21), E::ClockTick, S::Spent, 1},
     },
     20 * 1000},
    {"StartupInsideTheMinuteCleansAndStaysDisarmed",
     {
         {at(5, 8, 30, 10), E::Show, S::Disarmed, 1},
         {at(5, 8, 30, 11), E::MinuteTick, S::Disarmed, 1},
         {at(5, 8, 31), E::ClockTick, S::Disarmed, 1},
         {at(6, 8, 30), E::MinuteTick, S::Disarmed, 1},
     }},
    {"StartupInsideTheMinuteThenArmingBeforeItEndsCleansAgain",
     {
         {at(5, 8, 30, 10), E::Show, S::Disarmed, 1},
         {at(5, 8, 30, 50), E::Click, S::Spent, 2},
     }},
    {"StartupOutsideTheMinute",
     {
         {at(5, 8, 29, 59, 999), E::Show, S::Disarmed, 0},
         {at(5, 8, 31, 0), E::Show, S::Disarmed, 0},
     }},
    {"MidnightMatchesItsWholeMinute",
     {
         {at(5, 23, 59, 59, 999), E::Click, S::Armed, 0},
         {at(6, 0, 0, 0, 0), E::MinuteTick, S::Spent, 1},
         {at(6, 0, 0, 59, 999), E::ClockTick, S::Spent, 1},
         {at(6, 0, 1, 0, 0), E::ClockTick, S::Armed, 1},
         {at(7, 0, 0, 59, 999), E::MinuteTick, S::Spent, 2},
     },
     0,
     EncodeTime(0, 0, 0, 0)},
    // The failure rows.
    {"ErrorInAScheduledPassLeavesItSpentUntilTheMinuteIsOver",
     {
         {at(5, 8, 29), E::Click, S::Armed, 0},
         {at(5, 8, 30, 0), E::MinuteTick, S::Spent, 1, 1, true},
         {at(5, 8, 30, 1), E::MinuteTick, S::Spent, 1, 1},
         {at(5, 8, 30, 2), E::ClockTick, S::Spent, 1, 1},
         {at(5, 8, 31), E::ClockTick, S::Armed, 1, 1},
         {at(6, 8, 30), E::MinuteTick, S::Spent, 2, 1},
     }},
    {"ErrorInTheImmediateCheckLeavesTheCaptionToArm",
     {
         {at(5, 8, 30, 10), E::Click, S::LockedNotArmed, 1, 1, true},
         // Not "取消": the clock does not arm it.
         {at(5, 8, 31), E::ClockTick, S::LockedNotArmed, 1, 1},
         {at(6, 8, 30), E::MinuteTick, S::LockedNotArmed, 1, 1},
         // The next click arms; inside the minute it runs the pass again.
         {at(6, 8, 30, 20), E::Click, S::Spent, 2, 1},
     }},
    {"ErrorInTheImmediateCheckThenArmingOutsideTheMinute",
     {
         {at(5, 8, 30, 10), E::Click, S::LockedNotArmed, 1, 1, true},
         {at(5, 8, 32), E::Click, S::Armed, 1, 1},
     }},
    {"ErrorInTheStartupCheckStaysDisarmed",
     {
         {at(5, 8, 30, 10), E::Show, S::Disarmed, 1, 1, true},
         {at(5, 8, 31), E::ClockTick, S::Disarmed, 1, 1},
     }},
};

INSTANTIATE_TEST_SUITE_P(Schedule, ScheduleWalk, ::testing::ValuesIn(kWalks),
                         table_rows::RowName());

// --- order of the steps -----------------------------------------------------

// Records every change of a control in one shared log.
class Recorder : public ControlPeer {
 public:
  Recorder(std::vector<std::string>& log, std::string name, std::function<std::string()> value)
      : log_(log), name_(std::move(name)), value_(std::move(value)) {}
  void changed(Change) override { log_.push_back(name_ + "=" + value_()); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  std::function<std::string()> value_;
};

class StepOrder : public ::testing::Test {
 protected:
  StepOrder() {
    const auto onOff = [](const TControl& c) {
      return [&c] { return std::string(c.Enabled() ? "on" : "off"); };
    };
    w_.DateTimePicker1.attachPeer(
        std::make_unique<Recorder>(log_, "DateTimePicker1", onOff(w_.DateTimePicker1)));
    w_.RadioGroup1.attachPeer(
        std::make_unique<Recorder>(log_, "RadioGroup1", onOff(w_.RadioGroup1)));
    w_.Edit1.attachPeer(std::make_unique<Recorder>(log_, "Edit1", onOff(w_.Edit1)));
    w_.Button1.attachPeer(std::make_unique<Recorder>(log_, "Button1", onOff(w_.Button1)));
    w_.Button2.attachPeer(std::make_unique<Recorder>(log_, "Button2", onOff(w_.Button2)));
    w_.Timer1.attachPeer(std::make_unique<Recorder>(
        log_, "Timer1", [this] { return std::string(w_.Timer1.Enabled() ? "on" : "off"); }));
    // Caption changes only; enabling the button would be a fault the state
    // check catches.
    w_.Button3.attachPeer(
        std::make_unique<Recorder>(log_, "Button3", [this] { return w_.Button3.Caption(); }));
    const auto check = w_.Timer1.OnTimer;
    w_.Timer1.OnTimer = [this, check](TObject* s) {
      log_.push_back("check");
      check(s);
    };
  }

  Window w_;
  std::vector<std::string> log_;
};

TEST_F(StepOrder, ArmingOutsideTheMinute) {
  w_.clock.set(at(5, 8, 29, 59, 999));
  w_.Button3.Click();
  const std::vector<std::string> expected{
      "DateTimePicker1=off", "RadioGroup1=off", "Edit1=off", "Button1=off",
      "Button2=off",         "Timer1=on",       "check",     "Button3=取消",
  };
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(w_.passes, 0);
}

TEST_F(StepOrder, Disarming) {
  w_.clock.set(at(5, 8, 0));
  w_.Button3.Click();
  log_.clear();
  w_.Button3.Click();
  const std::vector<std::string> expected{
      "DateTimePicker1=on", "RadioGroup1=on", "Edit1=on",         "Button1=on",
      "Button2=on",         "Timer1=off",     "Button3=定时删除",
  };
  EXPECT_EQ(log_, expected);
}

TEST_F(StepOrder, ThePassRunsWithTheTimerOffAndTheCaptionNotYetChanged) {
  w_.onPass = [this] { log_.push_back("pass"); };
  w_.clock.set(at(5, 8, 0));
  w_.Button3.Click();
  log_.clear();
  w_.clock.set(at(5, 8, 30, 0));
  w_.Timer1.Tick();
  EXPECT_EQ(log_, (std::vector<std::string>{"check", "Timer1=off", "pass"}));
  w_.Button3.Click();
  w_.clock.set(at(5, 8, 30, 20));
  log_.clear();
  w_.Button3.Click();
  const std::vector<std::string> arming{
      "DateTimePicker1=off", "RadioGroup1=off", "Edit1=off",  "Button1=off", "Button2=off",
      "Timer1=on",           "check",           "Timer1=off", "pass",        "Button3=取消",
  };
  EXPECT_EQ(log_, arming);
}

// --- the direct calls -------------------------------------------------------

TEST(DirectCalls, GoThroughTheHandlerBoundToTheTickWithTheCallersSender) {
  Window w;
  std::vector<TObject*> senders;
  w.Timer1.OnTimer = [&](TObject* s) { senders.push_back(s); };
  w.clock.set(at(5, 8, 30, 0));
  w.form.DoShow();
  w.Button3.Click();
  EXPECT_EQ(senders, (std::vector<TObject*>{&w.form, &w.Button3}));
  // The rebound handler ran instead of the check: no pass.
  EXPECT_EQ(w.passes, 0);
}

TEST(DirectCalls, AnErrorInTheImmediateCheckEndsTheClickNotJustTheCheck) {
  Window w;
  w.Timer1.OnTimer = [](TObject*) { throw Exception("check failed"); };
  w.Button3.Click();
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].text, "check failed.");
  EXPECT_EQ(w.Button3.Caption(), kArmCaption);
}

// --- the caption decides ----------------------------------------------------

struct CaptionCase {
  const char* name;
  const char* caption;
  bool arms;
};

class ToggleCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(ToggleCaption, OnlyTheExactArmCaptionArms) {
  Window w;
  w.clock.set(at(5, 8, 0));
  w.Button3.SetCaption(GetParam().caption);
  w.Button3.Click();
  if (GetParam().arms) {
    EXPECT_EQ(stateName(w.state()), std::string(stateName(State::Armed)));
  } else {
    EXPECT_EQ(stateName(w.state()), std::string(stateName(State::Disarmed)));
  }
}

INSTANTIATE_TEST_SUITE_P(Schedule, ToggleCaption,
                         ::testing::Values(CaptionCase{"Exact", "定时删除", true},
                                           CaptionCase{"Cancel", "取消", false},
                                           CaptionCase{"TrailingBlank", "定时删除 ", false},
                                           CaptionCase{"LeadingBlank", " 定时删除", false},
                                           CaptionCase{"Prefix", "定时", false},
                                           CaptionCase{"Empty", "", false},
                                           CaptionCase{"Other", "Button3", false}),
                         table_rows::RowName());

// --- the clock --------------------------------------------------------------

TEST(ClockTick, WritesTheCurrentTimeWithTheSettingsInForceAtTheTick) {
  Window w;
  w.clock.set(at(5, 14, 5, 7));
  w.Timer2.Tick();
  EXPECT_EQ(w.Label1.Caption(), "2024/3/5 14:05:07");
  // Settings updated in place (the system announced a change) count from the
  // next tick on.
  w.formatSettings.shortDateFormat = "dd/mm/yyyy";
  w.formatSettings.dateSeparator = ".";
  w.formatSettings.twelveHourClock = true;
  w.formatSettings.hourLeadingZero = false;
  w.clock.advanceMilliseconds(1000);
  w.Timer2.Tick();
  EXPECT_EQ(w.Label1.Caption(), "05.03.2024 2:05:08 PM");
}

TEST(ClockTick, RunsInEveryStateAndTouchesNothingElseWhileNotSpent) {
  Window w;
  for (const TDateTime now : {at(5, 8, 29), at(5, 8, 30, 5), at(5, 8, 31)}) {
    w.clock.set(now);
    w.Timer2.Tick();
    EXPECT_EQ(w.Label1.Caption(), DateTimeToString(now, w.formatSettings));
    EXPECT_EQ(stateName(w.state()), std::string(stateName(State::Disarmed)));
  }
  w.clock.set(at(5, 8, 0));
  w.Button3.Click();
  w.clock.set(at(5, 8, 30, 5));
  w.Timer2.Tick();
  EXPECT_EQ(w.Label1.Caption(), "2024/3/5 08:30:05");
  EXPECT_EQ(stateName(w.state()), std::string(stateName(State::Armed)));
  EXPECT_EQ(w.passes, 0) << "the clock never runs the check";
}

}  // namespace
