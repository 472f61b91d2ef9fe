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

#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFormEx.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {

constexpr int kSkip = 77;

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

TForm* MakeForm(const char* caption, TFormBorderStyle border, SkinArt::TSkinKind kind, int x, int y, int cw,
                int ch) {
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(border);
  if (border == bsDialog) form->SetBorderIcons(biSystemMenu);
  auto* frame = new TRoundFormEx(form);
  frame->BeginLoading();
  SkinArt::Apply(*frame, kind);
  frame->EndLoading();
  form->SetCaption(QString::fromUtf8(caption));
  form->SetColor(clBtnFace);
  form->SetBounds(x, y, 100, 100);
  form->Show();
  form->SetClientSize(cw, ch);
  return form;
}

bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 8 && std::abs(qGreen(a) - b.green()) < 8 && std::abs(qBlue(a) - b.blue()) < 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--skip") == 0) {
    std::puts("xvfb-run not found: screenshot skipped");
    return kSkip;
  }
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != "xcb") {
    std::printf("needs the xcb platform, have %s\n", qPrintable(QGuiApplication::platformName()));
    return kSkip;
  }
  TForm* main = MakeForm("自然人憑證檔案加解密工具", bsSizeable, SkinArt::TSkinKind::MainWindow, 20, 20, 551, 435);
  TForm* dialog = MakeForm("輸入密碼", bsDialog, SkinArt::TSkinKind::Dialog, 660, 140, 276, 138);
  Pump(500);
  // The main window drawn active, the dialog inactive with its close box hot.
  main->Perform(WM_NCACTIVATE, 1, 0);
  dialog->Perform(WM_NCACTIVATE, 0, 0);
  auto* dframe = static_cast<TRoundFormEx*>(dialog->Components(0));
  TRect close = dframe->Model().CloseRect();
  dialog->Perform(WM_NCMOUSEMOVE, HTCLOSE,
                  MakeLParam(dialog->Left() + close.Left + 3, dialog->Top() + close.Top + 3));
  Pump(500);

  QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  const char* out = "skin_screenshot.png";
  if (!shot.save(out)) {
    std::printf("cannot save %s\n", out);
    return 1;
  }
  std::printf("saved %s (%dx%d)\n", out, shot.width(), shot.height());

  // Rounded corners show the screen behind; the caption shows the pictures.
  const QRgb corner = shot.pixel(main->Left(), main->Top());
  const QRgb captionMiddle = shot.pixel(main->Left() + main->Width() / 2, main->Top() + 3);
  const QRgb client = shot.pixel(main->Left() + main->Width() / 2, main->Top() + main->Height() / 2);
  int failures = 0;
  if (Near(corner, QColor(92, 150, 232)) || Near(corner, QColor(12, 36, 96))) {
    std::puts("main window's top-left corner is not rounded");
    ++failures;
  }
  if (!(qBlue(captionMiddle) > qRed(captionMiddle) + 40)) {
    std::printf("main caption is not the active blue: %08x\n", captionMiddle);
    ++failures;
  }
  if (!Near(client, QColor(0xF0, 0xF0, 0xF0))) {
    std::printf("client area is not the form's colour: %08x\n", client);
    ++failures;
  }
  const QRgb dcap = shot.pixel(dialog->Left() + dialog->Width() / 3, dialog->Top() + 3);
  if (std::abs(qRed(dcap) - qBlue(dcap)) > 10) {
    std::printf("dialog caption is not the inactive grey: %08x\n", dcap);
    ++failures;
  }
  delete dialog;
  delete main;
  return failures ? 1 : 0;
}
