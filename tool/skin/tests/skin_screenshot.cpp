// Shows a sample main window and a sample dialog with their picture frames
// on a real X server (Xvfb), grabs the screen and saves it as
// "skin_screenshot.png" in the current folder for a person to look at.
// Exits 0 when the frames are on screen where they belong.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QMouseEvent>
#include <QPainter>

#include "platform/vcl/AnsiText.h"
#include "platform/vcl/TForm.h"
#include "tool/skin/GraphButton.h"
#include "tool/skin/GraphMarquee.h"
#include "tool/skin/GraphPanel.h"
#include "tool/skin/Marquee.h"
#include "tool/skin/RoundFormEx.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {

// Exit code for a run that could not take place, kept apart from 1, which reports a failure.
constexpr int kSkip = 77;

// Runs the event loop for at least ms milliseconds, so that windows get shown and painted. The
// short sleep keeps the wait from using a whole processor, and the last round may overrun the time
// a little.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// Builds a framed, visible form. The border style and icons are set before the frame component is
// created, so that it finds the final window style.
TForm* MakeForm(const char* caption, TFormBorderStyle border, SkinArt::TSkinKind kind, int x, int y, int cw,
                int ch) {
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(border);
  if (border == bsDialog) form->SetBorderIcons(biSystemMenu);
  // Created first on the form, because main fetches the dialog's frame as component 0.
  auto* frame = new TRoundFormEx(form);
  // The pictures are assigned between the loading calls, so the metrics are settled once the whole
  // set is there.
  frame->BeginLoading();
  SkinArt::Apply(*frame, kind);
  frame->EndLoading();
  form->SetCaption(QString::fromUtf8(caption));
  form->SetColor(clBtnFace);
  // Only the position counts here; the client size set after Show replaces the 100 by 100.
  form->SetBounds(x, y, 100, 100);
  form->Show();
  form->SetClientSize(cw, ch);
  return form;
}

// A five-state strip: normal, hot, pressed, disabled, selected.
void ButtonStrip(TBitmap& b, int w, int h) {
  // The states are stacked from top to bottom, so a button 32 high needs a strip of 160.
  QImage img(w, 5 * h, QImage::Format_RGB32);
  img.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor faces[] = {QColor(60, 110, 200), QColor(255, 170, 60), QColor(20, 50, 120), QColor(170, 170, 170),
                          QColor(60, 160, 90)};
  for (int s = 0; s < 5; ++s) {
    // One pixel inside the cell, so that the outline does not run into the neighbouring state.
    QRectF r(1, s * h + 1, w - 2, h - 2);
    p.setBrush(faces[s]);
    p.setPen(QPen(faces[s].darker(150), 1));
    p.drawRoundedRect(r, 6, 6);
  }
  p.end();
  b.SetImage(img);
}

// Every component has main as its owner, whatever its parent, so none is deleted here.
void AddComponents(TForm* main) {
  // A banner panel with a stretched glyph.
  auto* panel = new TGraphPanel(main);
  panel->SetParent(main);
  panel->SetBounds(10, 10, 531, 60);
  // Only 64 pixels wide; stretching spreads the gradient over the panel's 531.
  QImage banner(64, 60, QImage::Format_RGB32);
  QPainter bp(&banner);
  QLinearGradient g(0, 0, 64, 0);
  g.setColorAt(0, QColor(230, 240, 255));
  g.setColorAt(1, QColor(120, 160, 230));
  bp.fillRect(banner.rect(), g);
  bp.end();
  TBitmap glyph;
  glyph.SetImage(banner);
  panel->SetGlyph(&glyph);
  panel->SetStretchGlyph(true);

  auto* marquee = new TMarquee(main);
  // Over the banner, which shows through around the glyphs.
  marquee->SetParent(panel);
  marquee->SetBounds(10, 18, 400, 24);
  marquee->SetTransparent(true);
  TFont mf;
  mf.SetName(QString::fromUtf8("新細明體"));
  mf.SetHeight(-18);
  mf.SetColor(RGB(20, 40, 110));
  marquee->SetFont(&mf);
  // The marquee takes its text in the ANSI code page, so the Unicode literal is converted first.
  marquee->SetText(UnicodeToAnsi(QString::fromUtf8("請確定已插入自然人憑證.")));
  marquee->SetScrollPixel(40);
  // Calls the timer handler by hand, so the marquee has taken a step of its scroll without waiting
  // for the timer.
  marquee->OnTimerUpdate(marquee);

  const char* captions[] = {"加密儲存", "解密取出", "刪除加密檔"};
  // Buttons start at x = 10, 110 and 210. The first stays normal, the second is selected and the
  // third disabled, so the picture shows three of the strip's five states.
  for (int i = 0; i < 3; ++i) {
    auto* button = new TGraphButton(main);
    button->SetParent(main);
    button->SetBounds(10 + i * 100, 90, 90, 32);
    TBitmap strip;
    ButtonStrip(strip, 90, 32);
    button->SetButtonGraph(&strip);
    // Must equal the number of states that ButtonStrip stacks, or the strip would be cut in the
    // wrong places.
    button->SetGraphCount(5);
    TFontAttrib attrib;
    attrib.CaptionFont()->SetHeight(-15);
    attrib.SetFontColor(clWhite);
    attrib.SetFontHighlightColor(clBlack);
    attrib.SetFontShadowColor(RGB(0, 0, 60));
    attrib.SetShadowOffset(soOnePixel);
    button->SetFontAttrib(&attrib);
    button->SetText(QString::fromUtf8(captions[i]));
    if (i == 1) button->SetSelectFlag(true);
    if (i == 2) button->SetEnabled(false);
  }
  // Has no strip, so the picture also shows the button's look without one.
  auto* plain = new TGraphButton(main);
  plain->SetParent(main);
  plain->SetBounds(320, 90, 75, 32);
  plain->SetText("OK");

  auto* pictures = new TGraphMarquee(main);
  pictures->SetParent(main);
  pictures->SetBounds(10, 140, 531, 22);
  QImage tile(24, 20, QImage::Format_RGB32);
  tile.fill(QColor(250, 250, 235));
  QPainter tp(&tile);
  tp.setRenderHint(QPainter::Antialiasing, true);
  tp.setBrush(QColor(230, 160, 40));
  tp.setPen(Qt::NoPen);
  tp.drawEllipse(QRectF(6, 4, 12, 12));
  tp.end();
  TBitmap t;
  // The tile's painter has ended by now, so the bitmap receives the finished drawing.
  t.SetImage(tile);
  pictures->SetGraph(&t);
  pictures->SetScrollPixel(5);
  pictures->OnTimerUpdate(pictures);
}

// Moves the pointer over a window point through Qt, as the X server would.
void HoverAt(TForm* form, int x, int y) {
  QPointF local(x, y), global(form->Left() + x, form->Top() + y);
  // No button is pressed, so this is a plain hover. sendEvent delivers at once, and the form has
  // handled the move when HoverAt returns.
  QMouseEvent e(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(form->Widget(), &e);
}

// Allows each channel to differ by up to 7, so 92 matches 85 to 99.
bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 8 && std::abs(qGreen(a) - b.green()) < 8 && std::abs(qBlue(a) - b.blue()) < 8;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before QApplication exists, so this path works without a display.
  if (argc > 1 && std::strcmp(argv[1], "--skip") == 0) {
    std::puts("xvfb-run not found: screenshot skipped");
    return kSkip;
  }
  QApplication app(argc, argv);
  // The checks read the real screen, so another platform counts as a skip and not as a failure.
  if (QGuiApplication::platformName() != "xcb") {
    std::printf("needs the xcb platform, have %s\n", qPrintable(QGuiApplication::platformName()));
    return kSkip;
  }
  TForm* main = MakeForm("自然人憑證檔案加解密工具", bsSizeable, SkinArt::TSkinKind::MainWindow, 20, 20, 551, 435);
  // Placed clear of the main window, whose 551 wide client plus two edges of 7 ends at x = 585, so
  // neither covers the other in the grab.
  TForm* dialog = MakeForm("輸入密碼", bsDialog, SkinArt::TSkinKind::Dialog, 660, 140, 276, 138);
  AddComponents(main);
  Pump(500);
  // The main window drawn active, the dialog inactive with its close box hot.
  main->Perform(WM_NCACTIVATE, 1, 0);
  // Sent after the first Pump, so that activation events from showing the windows have had time to
  // pass and do not undo the chosen looks.
  dialog->Perform(WM_NCACTIVATE, 0, 0);
  // The cast holds only while the frame is the dialog's first component; AddComponents is called
  // for main alone.
  auto* dframe = static_cast<TRoundFormEx*>(dialog->Components(0));
  TRect close = dframe->Model().CloseRect();
  // Box rectangles are in window coordinates, as HoverAt expects; three pixels in is well inside
  // the box.
  HoverAt(dialog, close.Left + 3, close.Top + 3);
  Pump(500);

  // Window 0 stands for the whole screen, so the grab includes what lies behind the rounded
  // corners.
  QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  const char* out = "skin_screenshot.png";
  if (!shot.save(out)) {
    std::printf("cannot save %s\n", out);
    return 1;
  }
  std::printf("saved %s (%dx%d)\n", out, shot.width(), shot.height());

  // Rounded corners show the screen behind; the caption shows the pictures.
  const QRgb corner = shot.pixel(main->Left(), main->Top());
  // Three rows down is past the dark top line and still above the caption text, which is centred
  // vertically.
  const QRgb captionMiddle = shot.pixel(main->Left() + main->Width() / 2, main->Top() + 3);
  // The window's middle falls about 195 rows into the client area, below the last component, which
  // ends at 162, so the bare form colour is expected.
  const QRgb client = shot.pixel(main->Left() + main->Width() / 2, main->Top() + main->Height() / 2);
  int failures = 0;
  // A square corner would show the dark outline or the caption's top colour here.
  if (Near(corner, QColor(92, 150, 232)) || Near(corner, QColor(12, 36, 96))) {
    std::puts("main window's top-left corner is not rounded");
    ++failures;
  }
  // Near the top the active gradient has blue about 140 above red, while the inactive grey has
  // them equal, so 40 separates the two clearly.
  if (!(qBlue(captionMiddle) > qRed(captionMiddle) + 40)) {
    std::printf("main caption is not the active blue: %08x\n", captionMiddle);
    ++failures;
  }
  if (!Near(client, QColor(0xF0, 0xF0, 0xF0))) {
    std::printf("client area is not the form's colour: %08x\n", client);
    ++failures;
  }
  // A third of the way across keeps clear of the close box, which is hot and coloured differently.
  const QRgb dcap = shot.pixel(dialog->Left() + dialog->Width() / 3, dialog->Top() + 3);
  if (std::abs(qRed(dcap) - qBlue(dcap)) > 10) {
    std::printf("dialog caption is not the inactive grey: %08x\n", dcap);
    ++failures;
  }
  // The model records this hit only if the mouse event went all the way from the widget through
  // the frame, so it tests that whole path.
  if (dframe->Model().HotHit() != HTCLOSE) {
    std::puts("the pointer over the dialog's close box did not reach the frame");
    ++failures;
  }
  // The forms hold widgets, which have to go before the QApplication declared above them.
  delete dialog;
  delete main;
  return failures ? 1 : 0;
}
