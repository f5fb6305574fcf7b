// The rules of the controls that every back end follows: which peer a control
// gets, the order peers are made and Tab goes, the timer that an interval of 0
// stops, the time picker's date, the radio buttons' places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/forms.h"
#include "platform/ui/peers.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"
#include "tests/support/table_rows.h"

namespace {

using table_rows::operator<<;

// --- which peer a control gets ------------------------------------------------

struct NamedPeer : ControlPeer {
  explicit NamedPeer(std::string what) : kind(std::move(what)) {}
  void changed(Change) override {}
  std::string kind;
};

// A back end whose peers take the control first, one whose peers take it
// last, and one that makes its peer with a function.
struct ButtonPeer : NamedPeer {
  using Control = TButton;
  ButtonPeer(TButton&, int& made) : NamedPeer("button") { ++made; }
};
struct EditPeer : NamedPeer {
  using Control = TEdit;
  EditPeer(int& made, TEdit&) : NamedPeer("edit") { ++made; }
};
struct LabelPeerMaker {
  using Control = TLabel;
  static std::unique_ptr<ControlPeer> make(TLabel&, int& made) {
    ++made;
    return std::make_unique<NamedPeer>("label");
  }
};
using Peers = PeerTable<ControlPeer, ButtonPeer, EditPeer, LabelPeerMaker>;

class Controls : public TForm {
 public:
  using TForm::TForm;
  TGroupBox box{this};
  TButton button{this};
  TEdit edit{this};
  TLabel label{this};
  TMemo memo{this};
  TButton inBox{this};
  TLabel labelInBox{this};
  TTimer timer{this};
};

TEST(PeerTable, AControlGetsThePeerOfItsOwnClassAndOneNoEntryDrawsGetsNone) {
  TApplication app("/x/Tavrin");
  Controls form(app);
  int made = 0;
  const auto kindOf = [&made](TControl& c) {
    const auto peer = Peers::make(c, made);
    return peer ? static_cast<NamedPeer&>(*peer).kind : std::string("none");
  };
  EXPECT_EQ(kindOf(form.button), "button");
  EXPECT_EQ(kindOf(form.edit), "edit");
  EXPECT_EQ(kindOf(form.label), "label");
  EXPECT_EQ(kindOf(form.memo), "none");
  EXPECT_EQ(kindOf(form), "none");
  EXPECT_EQ(made, 3);
}

// --- realizing the tree and the tab order ----------------------------------------

// The form:            box (tab 2): inBox (tab 0), labelInBox (no tab)
//                      button (tab 1), edit (tab 0), label (no tab), memo (tab 1)
void layOut(Controls& form) {
  for (TControl* c :
       std::vector<TControl*>{&form.box, &form.button, &form.edit, &form.label, &form.memo})
    c->SetParent(&form);
  form.inBox.SetParent(&form.box);
  form.labelInBox.SetParent(&form.box);
  form.box.SetName("box");
  form.button.SetName("button");
  form.edit.SetName("edit");
  form.label.SetName("label");
  form.memo.SetName("memo");
  form.inBox.SetName("inBox");
  form.labelInBox.SetName("labelInBox");
  form.box.SetTabOrder(2);
  form.button.SetTabOrder(1);
  form.edit.SetTabOrder(0);
  form.memo.SetTabOrder(1);
  form.inBox.SetTabOrder(0);
}

TEST(RealizeControls, ParentsFirstAndEachPeerAttachedBeforeItsPropertiesGo) {
  TApplication app("/x/Tavrin");
  Controls form(app);
  layOut(form);
  std::vector<std::string> order;
  realizeControls<ControlPeer>(
      form,
      [&form](TControl& c) -> std::unique_ptr<ControlPeer> {
        if (&c == &form.label) return nullptr;  // one no back end draws
        return std::make_unique<NamedPeer>(c.Name());
      },
      [&order](TControl& c, ControlPeer& peer) {
        EXPECT_EQ(c.peer(), &peer);
        order.push_back(c.Name());
      });
  EXPECT_EQ(order,
            (std::vector<std::string>{"box", "inBox", "labelInBox", "button", "edit", "memo"}));
  EXPECT_EQ(form.label.peer(), nullptr);
}

TEST(TabOrder, ByTabOrderTiesInLayoutOrderNoTabStopsLastDepthFirst) {
  TApplication app("/x/Tavrin");
  Controls form(app);
  layOut(form);
  std::vector<std::string> order;
  forEachInTabOrder(form, [&order](TControl& c) { order.push_back(c.Name()); });
  EXPECT_EQ(order, (std::vector<std::string>{"edit", "button", "memo", "box", "inBox", "labelInBox",
                                             "label"}));
}

// --- the timer ------------------------------------------------------------------

struct TimerCase {
  const char* name;
  bool enabled;
  int interval;
  bool running;
};

class TimerRuns : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerRuns, OnlyWhenEnabledWithAnIntervalAboveZero) {
  TApplication app("/x/Tavrin");
  Controls form(app);
  form.timer.SetEnabled(GetParam().enabled);
  form.timer.SetInterval(GetParam().interval);
  EXPECT_EQ(form.timer.Running(), GetParam().running);
}

INSTANTIATE_TEST_SUITE_P(Timers, TimerRuns,
                         ::testing::Values(TimerCase{"EnabledOneSecond", true, 1000, true},
                                           TimerCase{"EnabledOneMillisecond", true, 1, true},
                                           TimerCase{"IntervalZeroStops", true, 0, false},
                                           TimerCase{"NegativeStops", true, -5, false},
                                           TimerCase{"Disabled", false, 1000, false}),
                         table_rows::RowName());

// --- the time picker ------------------------------------------------------------

TEST(TimePicker, TheDateStaysWhileTheUserSetsTheTime) {
  TApplication app("/x/Tavrin");
  TForm form(app);
  TDateTimePicker picker(&form);
  picker.SetDateTime(EncodeDateTime({2024, 3, 5, 9, 5, 7, 0}));
  picker.userChangedTime(18, 30, 0, 250);
  EXPECT_EQ(picker.DateTime(), EncodeDateTime({2024, 3, 5, 18, 30, 0, 250}));
}

TEST(TimePicker, ADateTheFrameworkCannotEncodeGivesWayToTheTimeOfDay) {
  TApplication app("/x/Tavrin");
  TForm form(app);
  TDateTimePicker picker(&form);
  picker.SetDateTime(3'000'000.5);  // the year 10113
  picker.userChangedTime(18, 30, 0, 0);
  EXPECT_EQ(picker.DateTime(), EncodeTime(18, 30, 0, 0));
}

// --- the radio buttons ------------------------------------------------------------

struct RadioCase {
  const char* name;
  int height, items, contentTop, index;
  TRect bounds;
};

class RadioItems : public ::testing::TestWithParam<RadioCase> {};

TEST_P(RadioItems, OneColumnSpreadUnderTheCaption) {
  TApplication app("/x/Tavrin");
  TForm form(app);
  TRadioGroup group(&form);
  group.SetBounds(0, 0, 120, GetParam().height);
  group.SetItems(std::vector<std::string>(static_cast<std::size_t>(GetParam().items), "x"));
  EXPECT_EQ(group.ItemBounds(GetParam().index, GetParam().contentTop), GetParam().bounds);
}

INSTANTIATE_TEST_SUITE_P(Geometry, RadioItems,
                         ::testing::Values(
                             // Two items in the program's group: 60 high, the caption's 16.
                             RadioCase{"FirstOfTwo", 60, 2, 0, 0, {8, 16, 104, 17}},
                             RadioCase{"SecondOfTwo", 60, 2, 0, 1, {8, 36, 104, 17}},
                             // A caption that ends lower pushes the items down.
                             RadioCase{"TallCaption", 60, 2, 22, 1, {8, 39, 104, 17}},
                             RadioCase{"CaptionEndingAboveSixteen", 60, 2, 10, 0, {8, 16, 104, 17}},
                             // Crowded: each item gets its share, at least one pixel.
                             RadioCase{"Crowded", 30, 5, 0, 4, {8, 24, 104, 2}},
                             RadioCase{"NoRoom", 10, 3, 0, 2, {8, 18, 104, 1}}),
                         table_rows::RowName());

}  // namespace
