/*
 * Brings up Qt, shows the main form, runs the event loop and deals with exceptions from handlers.
 * CallGuarded catches what a handler throws and passes it to HandleException, which prefers
 * OnException, then a message box, or stderr without Qt. Initialize must come before Run, which
 * needs a QApplication.
 */
#include "platform/vcl/TApplication.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/vcl/Exception.h"
#include "platform/vcl/TForm.h"

namespace Vcl {

TApplication* Application = nullptr;

namespace {
// QApplication keeps references to these, so they must outlive it.
int gNoArgc = 1;
char gProgram[] = "valtrove";
char* gNoArgv[] = {gProgram, nullptr};
}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  if (!Application) Application = this;
}

TApplication::~TApplication() {
  // The forms go while Qt still stands.
  DestroyComponents();
  if (Application == this) Application = nullptr;
  FOwnQt.reset();
}

void TApplication::Initialize(int* argc, char** argv) {
  if (QApplication::instance()) return;
  FOwnQt = std::make_unique<QApplication>(argc ? *argc : gNoArgc, argc ? argv : gNoArgv);
}

void TApplication::FormCreated(TForm* form) {
  // Comes after the form's constructor, so MainForm is still null while the first form is built.
  if (!FMainForm) FMainForm = form;
}

void TApplication::Run() {
  FTerminated = false;
  if (FMainForm && ShowMainForm) FMainForm->Show();
  FRunning = true;
  // A Terminate during Show finds no loop to quit; the flag skips the loop instead.
  if (!FTerminated) QApplication::exec();
  FRunning = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  if (FRunning) QApplication::quit();
}

QString TApplication::ExceptionMessage(std::exception_ptr e) {
  try {
    // Other exceptions and a null pointer end in the empty text.
    if (e) std::rethrow_exception(e);
  } catch (const Exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
  }
  return QString();
}

void TApplication::HandleException(TObject* Sender) {
  // Null unless called while an exception is being handled.
  std::exception_ptr e = std::current_exception();
  if (OnException) {
    OnException(Sender, e);
    return;
  }
  const QString text = ExceptionMessage(e);
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return;
  }
  QMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok);
  box.setObjectName("ExceptionBox");
  box.exec();
}

void CallGuarded(const std::function<void()>& handler, TObject* sender) {
  try {
    handler();
  } catch (...) {
    if (Application) {
      // OnException or the box may throw as well.
      try {
        Application->HandleException(sender);
      } catch (...) {
        std::fputs("an exception escaped the exception handler\n", stderr);
      }
    } else {
      std::fputs("an exception escaped an event handler\n", stderr);
    }
  }
}

}  // namespace Vcl
