// The settings panel as a screen reader and the keyboard reach it: the real
// window offscreen, real key events, and the accessibility interfaces.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <functional>

#include "tests/support/form_harness.h"
#include "tests/support/table_rows.h"

namespace {

// The tests count on these values. deltype=1 checks the second radio button, delday=7 is the "7"
// that the edit rows start from, and deltime=18:30:00 is the time the picker test steps on to
// 19:31.
const char* kConfig = "[config]\ndir=/nonexistent\ndirs=\ndeltype=1\ndelday=7\ndeltime=18:30:00\n";

class Controls : public ::testing::Test {
 protected:
  Controls() : harness_(std::string(kConfig)) {
    harness_.create();
    harness_.show();
    window()->activateWindow();
    // Focus only works in an active window: until then focusWidget() is null and press() has no
    // target. EXPECT is used because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
  }
  QWidget* window() { return harness_.widget("Form1"); }
  TForm1& form() { return harness_.form(); }
  QWidget* focused() { return QApplication::focusWidget(); }
  // The target is looked up again at each press, so a key goes to wherever the previous Tab or
  // arrow left the focus.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focused(), static_cast<Qt::Key>(key), modifiers);
  }
  // The tests use a button's place in this list as its ItemIndex, so the order in which the group
  // creates its buttons matters.
  QList<QAbstractButton*> radios() {
    return harness_.widget("RadioGroup1")->findChildren<QAbstractButton*>();
  }

  FormHarness harness_;
};

TEST_F(Controls, TheClockIsHeardAsTheTimeItShows) {
  QWidget* label = harness_.widget("Label1");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Label1"));
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("时钟"));
  form().Timer2.Tick();
  const QString shown = static_cast<QLabel*>(label)->text();
  ASSERT_NE(shown, QStringLiteral("Label1"));
  // The same interface object is asked again after each tick, so the name has to be read live and
  // not kept from the first query.
  EXPECT_EQ(a->text(QAccessible::Name), shown);
  // 61 seconds moves both the minutes and the seconds on, so the second tick has a different time
  // to show.
  harness_.clock.advanceMilliseconds(61000);
  form().Timer2.Tick();
  EXPECT_NE(static_cast<QLabel*>(label)->text(), shown);
  EXPECT_EQ(a->text(QAccessible::Name), static_cast<QLabel*>(label)->text());
}

// Each way the days box can change; the model must hold what the box shows.
struct EditWay {
  const char* name;
  std::function<void(QLineEdit*)> change;
  const char* expected;
};

class EditChanges : public Controls, public ::testing::WithParamInterface<EditWay> {};

TEST_P(EditChanges, ReachTheModel) {
  auto* edit = static_cast<QLineEdit*>(harness_.widget("Edit1"));
  edit->setFocus();
  // With the "7" selected, typed, pasted or committed text replaces it instead of joining it. The
  // accessible edits go by offset and still work on the "7": inserting "0" at offset 1 gives "70".
  edit->selectAll();
  GetParam().change(edit);
  EXPECT_EQ(edit->text().toStdString(), GetParam().expected);
  // Checked apart from the widget's own text, because a change could show in the box and still not
  // be passed on to the model.
  EXPECT_EQ(form().Edit1.Text(), GetParam().expected);
}

QAccessibleInterface* accessibleOf(QWidget* w) {
  return QAccessible::queryAccessibleInterface(w);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EditChanges,
    ::testing::Values(
        EditWay{"Typing", [](QLineEdit* e) { QTest::keyClicks(e, "30"); }, "30"},
        EditWay{"Paste",
                [](QLineEdit* e) {
                  QApplication::clipboard()->setText(QStringLiteral("12"));
                  QTest::keySequence(e, QKeySequence::Paste);
                },
                "12"},
        EditWay{"Undo",
                [](QLineEdit* e) {
                  QTest::keyClicks(e, "30");
                  // One undo has to take back both digits and bring the replaced selection back:
                  // "7", not "3".
                  QTest::keySequence(e, QKeySequence::Undo);
                },
                "7"},
        EditWay{"InputMethod",
                [](QLineEdit* e) {
                  // An input method delivers finished text as an event with no key presses, so
                  // code that listens only to keys would miss it.
                  QInputMethodEvent commit;
                  commit.setCommitString(QStringLiteral("15"));
                  QApplication::sendEvent(e, &commit);
                },
                "15"},
        EditWay{"AccessibleValue",
                [](QLineEdit* e) { accessibleOf(e)->setText(QAccessible::Value, "21"); }, "21"},
        EditWay{
            "AccessibleReplace",
            [](QLineEdit* e) { accessibleOf(e)->editableTextInterface()->replaceText(0, 1, "9"); },
            "9"},
        EditWay{"AccessibleInsert",
                [](QLineEdit* e) { accessibleOf(e)->editableTextInterface()->insertText(1, "0"); },
                "70"},
        EditWay{"AccessibleDelete",
                [](QLineEdit* e) { accessibleOf(e)->editableTextInterface()->deleteText(0, 1); },
                ""}),
    table_rows::RowName());

TEST_F(Controls, TheRadioGroupIsOneTabStopOnTheCheckedButton) {
  const auto buttons = radios();
  ASSERT_EQ(buttons.size(), 2);
  ASSERT_TRUE(buttons[1]->isChecked());
  harness_.widget("Edit1")->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), buttons[1]);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), harness_.widget("DateTimePicker1")) << "the other button is no stop";
  press(Qt::Key_Backtab);
  EXPECT_EQ(focused(), buttons[1]);
}

TEST_F(Controls, ArrowKeysMoveTheCheckAsAWindowsRadioGroupDoes) {
  const auto buttons = radios();
  buttons[1]->setFocus();
  press(Qt::Key_Up);
  EXPECT_EQ(focused(), buttons[0]);
  EXPECT_TRUE(buttons[0]->isChecked());
  EXPECT_EQ(form().RadioGroup1.ItemIndex(), 0);
  press(Qt::Key_Down);
  EXPECT_EQ(form().RadioGroup1.ItemIndex(), 1);
  // The check is on the last button here, index 1, so Down has to wrap to index 0. The Left
  // further on wraps the other way, from 0 to 1.
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), buttons[0]) << "round from the last to the first";
  EXPECT_EQ(form().RadioGroup1.ItemIndex(), 0);
  press(Qt::Key_Left);
  EXPECT_EQ(form().RadioGroup1.ItemIndex(), 1);
  // The tab stop moved with the check.
  harness_.widget("Edit1")->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), buttons[1]);
}

TEST_F(Controls, WithNothingCheckedTheFirstButtonIsTheTabStop) {
  // An index of -1 leaves every button unchecked, so no checked button can serve as the tab stop.
  form().RadioGroup1.SetItemIndex(-1);
  harness_.widget("Edit1")->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), radios()[0]);
  EXPECT_FALSE(radios()[0]->isChecked()) << "focus alone selects nothing";
  EXPECT_EQ(form().RadioGroup1.ItemIndex(), -1);
}

TEST_F(Controls, TheRadioGroupIsCalledByItsCaption) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(harness_.widget("RadioGroup1"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("删除类型"));
  // For contrast, the other group box still answers with its component name.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(harness_.widget("GroupBox1"));
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("GroupBox1"));
}

TEST_F(Controls, ThePickerIsOneTabStopAndLeftRightWalkItsFields) {
  auto* picker = static_cast<QTimeEdit*>(harness_.widget("DateTimePicker1"));
  harness_.widget("Edit1")->setFocus();
  // The first Tab lands on the radio group, the second on the picker.
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), picker);
  EXPECT_EQ(picker->currentSection(), QDateTimeEdit::HourSection);
  press(Qt::Key_Right);
  EXPECT_EQ(picker->currentSection(), QDateTimeEdit::MinuteSection);
  // Up steps the current field only: 30 minutes become 31 here, and after two Lefts the hour goes
  // from 18 to 19.
  press(Qt::Key_Up);
  press(Qt::Key_Right);
  EXPECT_EQ(picker->currentSection(), QDateTimeEdit::SecondSection);
  press(Qt::Key_Right);
  EXPECT_EQ(picker->currentSection(), QDateTimeEdit::SecondSection) << "stays on the last field";
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  EXPECT_EQ(picker->currentSection(), QDateTimeEdit::HourSection);
  press(Qt::Key_Up);
  const DateParts p = DecodeDateTime(form().DateTimePicker1.DateTime());
  EXPECT_EQ(p.hour, 19);
  EXPECT_EQ(p.minute, 31);
  // A plain QTimeEdit uses Tab to walk through its own sections; here a single Tab must leave from
  // the hour field.
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), harness_.widget("Button3")) << "Tab leaves the picker";
  press(Qt::Key_Backtab);
  EXPECT_EQ(focused(), picker);
}

}  // namespace
