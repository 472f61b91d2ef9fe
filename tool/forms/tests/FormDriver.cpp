/*
 * Answers modal windows from a queue, so that a test can run code that blocks in them. A 10 ms
 * timer calls Poll, which also fires inside a modal window's own event loop; it records each new
 * window and gives it the next queued answer. Tests queue answers with Then before starting the
 * action, built by the static functions, some of which wrap another answer. An answer that does
 * not find its control leaves the window as it is.
 */
#include "tool/forms/tests/FormDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

FormDriver::FormDriver() {
  FTimer.setInterval(10);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start();
}

FormDriver::~FormDriver() { FTimer.stop(); }

FormDriver& FormDriver::Then(Answer answer) {
  FAnswers.push_back(std::move(answer));
  return *this;
}

// FHandled is kept, so a window still open is not answered a second time.
void FormDriver::Clear() {
  FAnswers.clear();
  FSeen.clear();
  FUnexpected = 0;
}

std::vector<QString> FormDriver::Boxes() const {
  std::vector<QString> out;
  for (const SeenWindow& w : FSeen)
    if (w.name == "MsgForm") out.push_back(w.title + "|" + w.text);
  return out;
}

void FormDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  // The entries are QPointers, which turn null when their window is destroyed. A later window at
  // the same address is therefore still taken as new.
  for (const QPointer<QWidget>& h : FHandled)
    if (h == modal) return;
  FHandled.emplace_back(modal);
  SeenWindow seen{modal->objectName(), modal->windowTitle(), QString()};
  if (auto* label = modal->findChild<QLabel*>("MsgLabel")) seen.text = label->text();
  FSeen.push_back(seen);
  Answer answer;
  if (FAnswers.empty()) {
    ++FUnexpected;
    // With no answer queued, the window is counted and dismissed so the test does not hang: a
    // QDialog is rejected, otherwise a visible Cancel is clicked, otherwise OK. The visibility
    // test matters because a message box with OK alone still has its Cancel button, hidden.
    answer = [](QWidget* w) {
      if (auto* d = qobject_cast<QDialog*>(w)) return d->reject();
      if (auto* b = w->findChild<QAbstractButton*>("CancelButton"); b && b->isVisible()) return b->click();
      if (auto* b = w->findChild<QAbstractButton*>("OKButton")) b->click();
    };
  } else {
    answer = std::move(FAnswers.front());
    FAnswers.pop_front();
  }
  // Run from a timer of its own, so that this one can answer the windows
  // the answer opens.
  QPointer<QWidget> target(modal);
  // The QPointer guards against the window being gone by the time this runs.
  QTimer::singleShot(0, [answer, target] {
    if (target) answer(target);
  });
}

FormDriver::Answer FormDriver::Click(const char* button) {
  return [name = QString(button)](QWidget* w) {
    auto* b = w->findChild<QAbstractButton*>(name);
    if (b) b->click();
  };
}

FormDriver::Answer FormDriver::TypePinAndEnter(const std::string& pin) {
  return [pin](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("PasswordLabeledEdit");
    if (!edit) return;
    QTest::keyClicks(edit, QString::fromStdString(pin));
    QTest::keyClick(edit, Qt::Key_Return);
  };
}

FormDriver::Answer FormDriver::TypePinAndOk(const std::string& pin) {
  return [pin](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("PasswordLabeledEdit");
    if (!edit) return;
    QTest::keyClicks(edit, QString::fromStdString(pin));
    // Names are matched by case: OkButton is the PIN dialog's, OKButton the message box's.
    if (auto* b = w->findChild<QAbstractButton*>("OkButton")) b->click();
  };
}

FormDriver::Answer FormDriver::SetChecks(bool deleteBox, bool openBox, Answer next) {
  return [=](QWidget* w) {
    if (auto* b = w->findChild<QCheckBox*>("DelCheckBox")) b->setChecked(deleteBox);
    // In store mode the open box is hidden and openBox has no effect.
    if (auto* b = w->findChild<QCheckBox*>("OpenCheckBox"); b && b->isVisible()) b->setChecked(openBox);
    next(w);
  };
}

FormDriver::Answer FormDriver::ChooseFile(const QString& path) {
  return [path](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    // Typed into the name field, then Enter.
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return;
    name->setText(path);
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
  };
}

FormDriver::Answer FormDriver::RejectDialog() {
  return [](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  };
}

FormDriver::Answer FormDriver::Inspect(std::function<void(QWidget*)> check, Answer next) {
  return [=](QWidget* w) {
    // The check comes first, since next may close the window.
    check(w);
    next(w);
  };
}

// The condition is tested before the clock, so one that already holds succeeds even with ms 0.
// Events are processed between tests, which keeps timers such as the driver's running. The wait
// can exceed ms by the length of one round.
bool WaitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}
