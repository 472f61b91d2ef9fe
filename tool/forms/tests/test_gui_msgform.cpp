// The message boxes: their width rule, button places and answers.
#include <gtest/gtest.h>

#include <QApplication>

#include "tool/forms/TMsgForm.h"
#include "tool/forms/tests/FormDriver.h"

using namespace Vcl;

namespace {

// A text of about the given width on the box's canvas.
QString TextOfWidth(const TMsgForm& box, int pixels) {
  // Grows a run of W as long as one more still fits, so the text is never wider than asked, and is
  // empty when not even one W fits.
  QString text;
  while (box.TextWidth(text + "W") <= pixels) text += "W";
  return text;
}

TEST(MsgFormTest, WidthFollowsTheTextPastTheDesignElseIs275) {
  TMsgForm box(nullptr);
  ASSERT_EQ(box.ClientWidth(), 270);
  struct Case {
    int textWidth;
  } cases[] = {{10}, {200}, {231}, {232}, {233}, {300}, {600}};
  for (const Case& c : cases) {
    // A fresh box for each case keeps a width set by an earlier case from carrying over.
    TMsgForm form(nullptr);
    const QString text = TextOfWidth(form, c.textWidth);
    // The rule is checked with the measured width, since a run of W seldom hits the asked number
    // exactly. The step lies at 270: a text of 232 gives 232 + 38 = 270 and the box becomes 275,
    // while 233 gives 271 and is kept.
    const int w = form.TextWidth(text) + 38;
    form.LayOut(text, false);
    EXPECT_EQ(form.ClientWidth(), w > 270 ? w : 275) << "text width " << form.TextWidth(text);
  }
}

TEST(MsgFormTest, OneButtonIsCentredSixteenAboveTheBottom) {
  TMsgForm box(nullptr);
  box.LayOut("short", false);
  EXPECT_FALSE(box.CancelButton->Visible());
  EXPECT_EQ(box.OKButton->Left(), (box.ClientWidth() - 75) / 2);
  // With the height of 124 checked below, the 25 high button starts at 124 - 25 - 16 = 83.
  EXPECT_EQ(box.OKButton->Top(), box.ClientHeight() - 25 - 16);
  EXPECT_EQ(box.ClientHeight(), 124);
}

TEST(MsgFormTest, QueryButtonsAreCentredTenApart) {
  TMsgForm box(nullptr);
  box.LayOut(QString(60, 'M'), true);
  EXPECT_TRUE(box.CancelButton->Visible());
  // The two buttons and their gap are centred as one block of 160. In a box 400 wide, OK starts at
  // 120, Cancel at 205 and ends at 280, which leaves 120 on both sides.
  EXPECT_EQ(box.OKButton->Left(), (box.ClientWidth() - (75 + 75 + 10)) / 2);
  EXPECT_EQ(box.CancelButton->Left(), box.OKButton->Left() + 75 + 10);
  EXPECT_EQ(box.CancelButton->Top(), box.OKButton->Top());
  EXPECT_EQ(box.OKButton->Top(), box.ClientHeight() - 25 - 16);
}

TEST(MsgFormTest, BoxesShowTheirCaptionAndTextAndAnswer) {
  FormDriver driver;
  // The steps are queued before the first box opens, one for each call below and in the same
  // order, because a query returns only with its answer.
  driver.Then(FormDriver::Click("OKButton"))
      .Then(FormDriver::Click("OKButton"))
      .Then(FormDriver::Click("OKButton"))
      .Then(FormDriver::Click("CancelButton"))
      .Then([](QWidget* w) { w->close(); });
  ShowMessageForm(QString::fromUtf8("請確定已插入自然人憑證."));
  ShowTitledMessageForm(QString::fromUtf8("錯誤"), QString::fromUtf8("請先選擇欲解密檔案"));
  EXPECT_EQ(ShowQueryForm(QString::fromUtf8("刪除檔案"), "q1"), 1);
  EXPECT_EQ(ShowQueryForm(QString::fromUtf8("刪除檔案"), "q2"), 2);
  EXPECT_EQ(ShowQueryForm(QString::fromUtf8("刪除檔案"), "q3"), 2) << "closing the box is Cancel";
  const std::vector<QString> expected = {
      QString::fromUtf8("警示訊息|請確定已插入自然人憑證."), QString::fromUtf8("錯誤|請先選擇欲解密檔案"),
      QString::fromUtf8("刪除檔案|q1"), QString::fromUtf8("刪除檔案|q2"), QString::fromUtf8("刪除檔案|q3")};
  EXPECT_EQ(driver.Boxes(), expected);
  EXPECT_EQ(driver.Unexpected(), 0);
}

}  // namespace
