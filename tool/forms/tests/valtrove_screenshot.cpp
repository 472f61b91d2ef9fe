// Shows the main window with rows, the PIN dialog in both modes, an error
// box and the overwrite question on a real X server (Xvfb) and saves each
// as a picture in the current folder for a person to look at:
// valtrove_main.png, valtrove_pin_store.png, valtrove_pin_restore.png,
// valtrove_error.png, valtrove_overwrite.png. Exits 0 when all were saved
// and the main window shows its rows.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tool/forms/TFormMain.h"
#include "tool/forms/TMsgForm.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/tests/TempSetup.h"
#include "platform/vcl/TRegistry.h"

namespace {

// Exit code for a run that could not take pictures, kept apart from the 1 that reports a failed
// one.
constexpr int kSkip = 77;

// Handles events for at least the given time. The short sleep in each round keeps the wait from
// using a full processor core.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

bool Save(Vcl::TForm& form, const char* file) {
  // Gives the window time to appear and paint before the grab. The picture is cut from the screen
  // at the form's rectangle, so another window lying over it would be in the picture too.
  Pump(400);
  const QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, form.Left(), form.Top(), form.Width(), form.Height())
                          .toImage();
  const bool ok = !shot.isNull() && shot.save(file);
  std::printf("%s %s (%dx%d)\n", ok ? "saved" : "cannot save", file, shot.width(), shot.height());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before QApplication is made, because constructing that already needs a display.
  if (argc > 1 && std::strcmp(argv[1], "--skip") == 0) {
    std::puts("xvfb-run not found: screenshots skipped");
    return kSkip;
  }
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != "xcb") {
    std::printf("needs the xcb platform, have %s\n", qPrintable(QGuiApplication::platformName()));
    return kSkip;
  }
  TempSetup temp;
  const auto install = temp.root / "install";
  const auto storage = install / "SecureData";
  std::filesystem::create_directories(storage);
  {
    // The settings must be in place before the main window is built, which is expected to list the
    // samples stored below this install path.
    Vcl::TRegistry r;
    r.OpenKey(kSettingsKey, true);
    r.WriteString("InstallPath", QString::fromStdString(install.string()));
    r.WriteBool("DeleteAfterDecode", true);
  }
  struct Sample {
    const char* name;
    size_t size;
  } samples[] = {{"會議記錄.docx", 48000}, {"budget-2026.xlsx", 210000}, {"photo.jpg", 1500000}, {"README", 900}};
  // Each sample is encoded into the storage folder under its full name plus .qv, as in
  // photo.jpg.qv. The four of them are the four rows counted further down.
  for (const Sample& s : samples) {
    const auto source = temp.root / s.name;
    std::ofstream(source, std::ios::binary) << std::string(s.size, 'x');
    EncodeFile(source.c_str(), (storage / (std::string(s.name) + ".qv")).c_str());
  }

  int failures = 0;
  TFormMain main(nullptr);
  main.SetBounds(20, 20, main.Width(), main.Height());
  main.Show();
  main.FileListView->Item(1)->SetSelected(true);
  // A failed picture is only counted, so the remaining ones are still taken and the exit code
  // reports the failure at the end.
  if (!Save(main, "valtrove_main.png")) ++failures;
  if (main.FileListView->Count() != 4) {
    std::printf("the list shows %d rows, not 4\n", main.FileListView->Count());
    ++failures;
  }

  for (bool store : {true, false}) {
    // The dialog lives for one round, so the store mode window is gone before the restore mode one
    // is shown in the same place.
    TPasswordForm pin(&main, store);
    // Keeps the form at the bounds set next; a centring position could move it when it is shown.
    pin.SetPosition(Vcl::poDesigned);
    pin.SetBounds(640, 60, pin.Width(), pin.Height());
    pin.PasswordLabeledEdit->SetText("123456");
    pin.Show();
    if (!Save(pin, store ? "valtrove_pin_store.png" : "valtrove_pin_restore.png")) ++failures;
  }

  TMsgForm error(nullptr);
  error.LayOut(QString::fromUtf8("密碼第1次錯誤! 錯誤碼(0xdb011201)\n"), false);
  error.SetPosition(Vcl::poDesigned);
  error.SetBounds(640, 260, error.Width(), error.Height());
  error.Show();
  if (!Save(error, "valtrove_error.png")) ++failures;

  TMsgForm question(nullptr);
  const QString path = QString::fromStdString((storage / "會議記錄.docx.qv").string());
  question.LayOut(QString::fromUtf8("檔案:") + path + QString::fromUtf8(" 已存在,確定要覆蓋嗎?"), true);
  question.SetCaption(QString::fromUtf8("檔案已存在"));
  question.SetPosition(Vcl::poDesigned);
  question.SetBounds(20, 560, question.Width(), question.Height());
  question.Show();
  if (!Save(question, "valtrove_overwrite.png")) ++failures;
  return failures ? 1 : 0;
}
