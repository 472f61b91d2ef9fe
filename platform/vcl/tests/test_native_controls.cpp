// The windowed controls over Qt's own widgets, the application object, the
// modal loop, alignment, dropped files and the registry class.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DropFiles.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TCustomPanel.h"
#include "platform/vcl/TForm.h"
#include "platform/vcl/TRegistry.h"

using namespace Vcl;

namespace {

// Each panel gets its size and alignment before its parent. The edges follow from a 400 by 300
// client area: top takes 30 rows and bottom 20, leaving y 30 to 280; left and right then take 50
// and 40 columns, leaving x 50 to 360 for the client panel.
TEST(AlignTest, TopBottomLeftRightAndClientShareTheClientArea) {
  TForm form(nullptr);
  form.SetClientSize(400, 300);
  auto* top = new TPanel(&form);
  top->SetHeight(30);
  top->SetAlign(alTop);
  top->SetParent(&form);
  auto* bottom = new TPanel(&form);
  bottom->SetHeight(20);
  bottom->SetAlign(alBottom);
  bottom->SetParent(&form);
  auto* left = new TPanel(&form);
  left->SetWidth(50);
  left->SetAlign(alLeft);
  left->SetParent(&form);
  auto* right = new TPanel(&form);
  right->SetWidth(40);
  right->SetAlign(alRight);
  right->SetParent(&form);
  auto* client = new TPanel(&form);
  client->SetAlign(alClient);
  client->SetParent(&form);
  // Turns position and size into edges, so that neighbouring panels must show the same number
  // where they meet.
  auto bounds = [](TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; };
  EXPECT_EQ(bounds(top), (TRect{0, 0, 400, 30}));
  EXPECT_EQ(bounds(bottom), (TRect{0, 280, 400, 300}));
  EXPECT_EQ(bounds(left), (TRect{0, 30, 50, 280}));
  EXPECT_EQ(bounds(right), (TRect{360, 30, 400, 280}));
  EXPECT_EQ(bounds(client), (TRect{50, 30, 360, 280}));
  // No panel is touched here, so the resize alone must lay them out again: 500 - 40 = 460 and 400
  // - 20 = 380.
  form.SetClientSize(500, 400);
  EXPECT_EQ(bounds(client), (TRect{50, 30, 460, 380}));
  // A hidden panel gives its space back, so the left panel moves up from 30 to 0.
  top->SetVisible(false);
  EXPECT_EQ(bounds(left), (TRect{0, 0, 50, 380}));
}

TEST(NativeControlTest, KeysReachTheHandlersFirstAndASwallowedKeyStaysOut) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetName("Edit1");
  edit->SetParent(&form);
  form.Show();
  EXPECT_EQ(form.Widget()->findChild<QLineEdit*>("Edit1"), edit->Edit()) << "the name is the object name";
  std::vector<int> downs;
  QString pressed;
  edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { downs.push_back(key); };
  edit->OnKeyPress = [&](TObject*, char16_t& key) {
    pressed += QChar(key);
    // The key comes by reference, and zeroing it swallows the character. It was added to pressed
    // first, so x shows up there but not in the edit's text.
    if (key == u'x') key = 0;
  };
  QTest::keyClicks(edit->Edit(), "abx");
  QTest::keyClick(edit->Edit(), Qt::Key_Return);
  EXPECT_EQ(edit->Text(), "ab") << "x was swallowed";
  EXPECT_EQ(pressed, QString("abx") + QChar(13));
  EXPECT_EQ(downs.back(), VK_RETURN);
  // The key press handler is still attached, but the new keys hold no x, so only the length limit
  // can cut abcdef to abc.
  edit->SetMaxLength(3);
  edit->SetText("");
  QTest::keyClicks(edit->Edit(), "abcdef");
  EXPECT_EQ(edit->Text(), "abc");
}

TEST(NativeControlTest, AButtonWithAModalResultEndsItsModalForm) {
  TForm form(nullptr);
  auto* ok = new TButton(&form);
  ok->SetName("Ok");
  ok->SetParent(&form);
  ok->ModalResult = mrOk;
  bool clicked = false;
  ok->OnClick = [&](TObject*) { clicked = true; };
  // Has to be queued before ShowModal, which does not return until the form is done; the click
  // then runs inside the modal loop.
  QTimer::singleShot(10, [&] { ok->PerformClick(); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(form.Visible());
  // The same form is shown a second time, so this also checks that the earlier mrOk does not
  // linger as the result.
  QTimer::singleShot(10, [&] { form.Close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel) << "closing a modal form cancels it";
}

TEST(ApplicationTest, AnExceptionFromAHandlerReachesHandleException) {
  TApplication app;
  app.Initialize();
  ASSERT_EQ(Application, &app);
  std::vector<QString> handled;
  app.OnException = [&](TObject*, std::exception_ptr e) { handled.push_back(TApplication::ExceptionMessage(e)); };
  TForm* form = nullptr;
  app.CreateForm(form);
  EXPECT_EQ(app.MainForm(), form);
  auto* button = new TButton(form);
  button->SetParent(form);
  button->OnClick = [](TObject*) { throw Exception("boom"); };
  button->PerformClick();
  auto* other = new TButton(form);
  other->SetParent(form);
  // An int carries no message text, so the handler still runs but records an empty string.
  other->OnClick = [](TObject*) { throw 42; };
  other->PerformClick();
  EXPECT_EQ(handled, (std::vector<QString>{"boom", ""}));
  // Closing the main form ends Run.
  QTimer::singleShot(20, [&] { form->Close(); });
  // The close was queued beforehand, because Run blocks until the application terminates.
  app.Run();
  EXPECT_TRUE(app.Terminated());
}

TEST(DropFilesTest, NamesAreCountedCutToTheBufferOrTakenWhole) {
  HDROP drop = NewDrop({"/tmp/a", std::string(600, 'x')});
  // The index 0xFFFFFFFF asks for the number of names instead of a name.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 600u);
  char small[5];
  // Five bytes hold four characters and the terminator, so /tmp/a is cut to /tmp and the result
  // counts only the four.
  EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 4u);
  EXPECT_STREQ(small, "/tmp");
  // Two names have indexes 0 and 1, so 2 is just past the end and yields 0.
  EXPECT_EQ(DragQueryFileA(drop, 2, small, sizeof small), 0u);
  DragFinish(drop);
}

TEST(DropFilesTest, ADropArrivesAsAPostedMessageAfterTheDropReturns) {
  class TDropForm : public TForm {
   public:
    using TForm::TForm;
    std::vector<std::string> Got;
   protected:
    void WndProc(TMessage& m) override {
      if (m.Msg != WM_DROPFILES) return TForm::WndProc(m);
      auto drop = reinterpret_cast<HDROP>(m.WParam);
      for (uint32_t i = 0; i < DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
        std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
        // The length query left out the terminator, so the buffer size is one more than the name;
        // the extra byte lands on the string's own closing null.
        DragQueryFileA(drop, i, name.data(), static_cast<uint32_t>(name.size() + 1));
        Got.push_back(name);
      }
      DragFinish(drop);
    }
  } form(nullptr);
  DragAcceptFiles(&form, true);
  form.Show();
  QMimeData mime;
  // Only the first URL is a local file; the web address must not turn up among the names.
  mime.setUrls({QUrl::fromLocalFile(QString::fromUtf8("/tmp/報告.txt")), QUrl("https://example.com/x")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Widget(), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Widget(), &drop);
  EXPECT_TRUE(form.Got.empty()) << "not inside the drop event";
  // Pumps events for at most 100 rounds of up to 20 ms, about two seconds, and stops as soon as a
  // name arrives.
  for (int i = 0; i < 100 && form.Got.empty(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(form.Got, std::vector<std::string>{"/tmp/報告.txt"});
}

TEST(RegistryClassTest, StringsAndBooleansRoundTripAndMissingValuesReadEmpty) {
  char pattern[] = "/tmp/vcl-reg-XXXXXX";
  // mkdtemp writes the chosen name back over the X characters, so pattern has to be a writable
  // array and names the real folder from here on.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  ::setenv("QX_REGISTRY_DIR", pattern, 1);
  {
    // This object is destroyed at the end of the block, so the second one has to read the values
    // from storage.
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Test\\1.0\\", true));
    EXPECT_FALSE(r.ValueExists("Path"));
    EXPECT_EQ(r.ReadString("Path"), "");
    EXPECT_FALSE(r.ReadBool("Flag"));
    EXPECT_TRUE(r.WriteString("Path", QString::fromUtf8("/資料/x")));
    EXPECT_TRUE(r.WriteBool("Flag", true));
  }
  TRegistry r;
  // The same key as before without the outer backslashes, opened this time without leave to create
  // it.
  ASSERT_TRUE(r.OpenKey("Software\\Test\\1.0", false));
  EXPECT_EQ(r.ReadString("Path"), QString::fromUtf8("/資料/x"));
  EXPECT_TRUE(r.ReadBool("Flag"));
  EXPECT_FALSE(r.OpenKey("Software\\Missing", false));
  std::filesystem::remove_all(pattern);
}

TEST(ImageListTest, PicturesWithAlphaKeepIt) {
  TImageList list(nullptr);
  list.SetSize(8, 8);
  QImage strip(16, 8, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  // With pictures 8 wide, the strip splits into two, and x 9 falls in the second at 9 - 8 = 1.
  strip.setPixel(9, 1, qRgba(255, 0, 0, 255));
  EXPECT_EQ(list.AddImage(strip), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
  EXPECT_EQ(list.Image(1).pixel(1, 1), qRgba(255, 0, 0, 255));
  EXPECT_FALSE(list.Icon(1).isNull());
}

TEST(ListViewTest, ReportRowsWithColumnsAndOneSelection) {
  TListView view(nullptr);
  view.AddColumn("Name", 100);
  view.AddColumn("Size", 50, taRightJustify);
  for (const char* n : {"a", "b"}) {
    TListItem* row = view.Add();
    row->SetCaption(n);
    row->AddSubItem("1 KB");
  }
  EXPECT_EQ(view.Selected(), nullptr);
  view.Item(1)->SetSelected(true);
  ASSERT_NE(view.Selected(), nullptr);
  EXPECT_EQ(view.Selected()->Caption(), "b");
  // Column 1 is Size, the one added right-justified; the mask ignores vertical alignment flags.
  EXPECT_EQ(view.Item(1)->Item()->textAlignment(1) & Qt::AlignRight, Qt::AlignRight);
  view.Clear();
  EXPECT_EQ(view.Count(), 0);
  EXPECT_EQ(view.Selected(), nullptr);
}

}  // namespace
