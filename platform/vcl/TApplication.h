#pragma once
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "platform/vcl/TComponent.h"

class QApplication;

namespace Vcl {

class TForm;

// The application object: owns the forms made with CreateForm, knows the
// main form (the first one made) and runs the event loop until the main
// form closes. Exceptions that escape a handler end up in HandleException.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Brings up Qt, reusing a QApplication that already exists (tests, the
  // demo), else making one from the program's arguments.
  void Initialize(int* argc = nullptr, char** argv = nullptr);
  template <typename T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    FormCreated(reference);
  }
  TForm* MainForm() const { return FMainForm; }
  bool ShowMainForm = true;
  QString Title;
  // Shows the main form and runs events until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The exception being handled is std::current_exception(). The default
  // shows the window library's Exception with its message, anything else
  // with an empty one; OnException replaces that.
  void HandleException(TObject* Sender);
  std::function<void(TObject* Sender, std::exception_ptr e)> OnException;
  static QString ExceptionMessage(std::exception_ptr e);

 private:
  void FormCreated(TForm* form);
  std::unique_ptr<QApplication> FOwnQt;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FRunning = false;
};

// The one application object of the process, or null.
extern TApplication* Application;

// Runs a form's handler from a Qt event handler: Qt lets no exception
// through, so one that escapes goes to Application->HandleException.
void CallGuarded(const std::function<void()>& handler, TObject* sender = nullptr);

}  // namespace Vcl
