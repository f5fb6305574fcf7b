// Rules of the framework stand-in that hold without any window.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "tests/support/table_rows.h"

namespace {

using table_rows::operator<<;

struct BoxText {
  const char* name;
  const char* message;
  const char* shown;
};

class ErrorBoxTexts : public ::testing::TestWithParam<BoxText> {};

TEST_P(ErrorBoxTexts, AddAFullStopAfterCharactersAboveIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTexts,
    ::testing::Values(BoxText{"Empty", "", ""},
                      BoxText{"EndsInAQuote", "'' is not a valid integer value",
                              "'' is not a valid integer value."},
                      BoxText{"EndsInADoubleQuote", "Error setting path: \"/x/05\"",
                              "Error setting path: \"/x/05\""},
                      BoxText{"EndsInAStop", "ends with a stop.", "ends with a stop."},
                      BoxText{"EndsInAMinus", "ends in -", "ends in -"},
                      BoxText{"EndsInASlash", "ends in /", "ends in /."},
                      BoxText{"EndsInADigit", "ends in 0", "ends in 0."},
                      BoxText{"EndsInChinese", "失败", "失败."},
                      BoxText{"EndsInAParenthesis", "(x)", "(x)"}),
    table_rows::RowName());

struct Title {
  const char* name;
  const char* exe;
  const char* title;
};

class ApplicationTitles : public ::testing::TestWithParam<Title> {};

TEST_P(ApplicationTitles, ComeFromTheExecutableName) {
  EXPECT_EQ(DeriveApplicationTitle(GetParam().exe), GetParam().title);
}

const Title kTitles[] = {
    {"PosixPath", "/opt/tavrin/Tavrin", "Tavrin"},
#ifdef _WIN32
    {"WindowsPathTwoStops", "C:\\Tools\\CleanUp.Daily.exe", "Cleanup"},
#else
    // A backslash is part of a POSIX name.
    {"BackslashInAPosixName", "/opt/Tools\\CleanUp.Daily", "Tools\\cleanup"},
#endif
    {"UpperCase", "TAVRIN.EXE", "Tavrin"},
    {"StopInTheFolder", "/a.b/x", "x"},
    {"StopFirst", ".hidden", ""},
};
INSTANTIATE_TEST_SUITE_P(Names, ApplicationTitles, ::testing::ValuesIn(kTitles),
                         table_rows::RowName());

class HeadlessForm : public TForm {
 public:
  using TForm::TForm;
  TButton button{this};
  TTimer timer{this};
};

TEST(Handlers, AnErrorLeavingAHandlerGoesToTheErrorBoxOnce) {
  TApplication app("/x/Tavrin");
  std::vector<ErrorBox> boxes;
  app.setErrorBoxHandler([&](const ErrorBox& b) { boxes.push_back(b); });
  HeadlessForm form(app);
  int runs = 0;
  form.button.OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &form.button);
    ++runs;
    throw EConvertError("'x' is not a valid integer value");
  };
  form.button.Click();
  form.button.Click();
  EXPECT_EQ(runs, 2) << "the program carries on with the next event";
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Tavrin");
  EXPECT_EQ(boxes[0].text, "'x' is not a valid integer value.");
}

TEST(Handlers, WhatIsNoStdExceptionAlsoEndsInTheErrorBox) {
  TApplication app("/x/Tavrin");
  std::vector<ErrorBox> boxes;
  app.setErrorBoxHandler([&](const ErrorBox& b) { boxes.push_back(b); });
  HeadlessForm form(app);
  form.button.OnClick = [](TObject*) { throw 42; };
  form.timer.OnTimer = [](TObject*) { throw "text"; };
  EXPECT_NO_THROW(form.button.Click());
  EXPECT_NO_THROW(form.timer.Tick());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Tavrin");
  EXPECT_EQ(boxes[0].text, std::string(kUnknownErrorMessage) + ".");
  EXPECT_EQ(boxes[1].text, boxes[0].text);
}

TEST(Handlers, AnErrorInATimerTickLeavesTheTimerAsItWas) {
  TApplication app("/x/Tavrin");
  app.setErrorBoxHandler([](const ErrorBox&) {});
  HeadlessForm form(app);
  form.timer.OnTimer = [](TObject*) { throw Exception("boom"); };
  form.timer.Tick();
  EXPECT_TRUE(form.timer.Enabled());
}

// A face whose characters are `perChar` pixels wide, condensed in proportion,
// each character's width rounded up as a condensed face rounds it.
struct CaptionFit {
  const char* name;
  int characters;
  int perChar;
  int room;
  int percent;
};

class CaptionFits : public ::testing::TestWithParam<CaptionFit> {};

TEST_P(CaptionFits, CondensedJustEnoughNeverBelowTheNarrowest) {
  const CaptionFit& c = GetParam();
  int narrowestAsked = 100;
  const auto widthAt = [&](int percent) {
    narrowestAsked = std::min(narrowestAsked, percent);
    return c.characters * ((c.perChar * percent + 99) / 100);
  };
  EXPECT_EQ(fittingCaptionPercent(c.room, widthAt), c.percent);
  EXPECT_GE(narrowestAsked, kNarrowestCaptionPercent);
}

INSTANTIATE_TEST_SUITE_P(Captions, CaptionFits,
                         ::testing::Values(CaptionFit{"FitsAsItIs", 10, 7, 70, 100},
                                           CaptionFit{"EmptyCaption", 0, 7, 70, 100},
                                           CaptionFit{"NoRoom", 10, 7, 0, 100},
                                           CaptionFit{"ProportionalGuessFits", 10, 7, 50, 71},
                                           CaptionFit{"RoundedWidthsStepDown", 10, 7, 45, 56},
                                           // The clock in a long regional form at 192 dpi: 595
                                           // pixels into 338.
                                           CaptionFit{"LongRegionalForm", 35, 17, 338, 52},
                                           CaptionFit{"TooLongEvenCondensed", 10, 7, 20,
                                                      kNarrowestCaptionPercent}),
                         table_rows::RowName());

TEST(Docking, BottomFirstThenSidesThenTheRest) {
  TApplication app("/x/Tavrin");
  TForm form(app);
  TMemo left(&form), right(&form), fill(&form), bottom(&form);
  for (TControl* c : std::initializer_list<TControl*>{&right, &fill, &left, &bottom})
    c->SetParent(&form);
  right.SetBounds(0, 0, 185, 10);
  right.SetAlign(TAlign::alRight);
  fill.SetAlign(TAlign::alClient);
  left.SetBounds(0, 0, 121, 10);
  left.SetAlign(TAlign::alLeft);
  bottom.SetBounds(0, 0, 10, 150);
  bottom.SetAlign(TAlign::alBottom);
  form.SetClientSize(784, 562);
  EXPECT_EQ(bottom.BoundsRect(), (TRect{0, 412, 784, 150}));
  EXPECT_EQ(left.BoundsRect(), (TRect{0, 0, 121, 412}));
  EXPECT_EQ(right.BoundsRect(), (TRect{599, 0, 185, 412}));
  EXPECT_EQ(fill.BoundsRect(), (TRect{121, 0, 478, 412}));
}

}  // namespace
