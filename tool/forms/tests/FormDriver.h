#pragma once
// Answers the tool's modal windows as a person would: a timer looks for
// the active modal window and runs the next scripted answer on it, finding
// its controls by their object names. Every box seen is recorded.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct SeenWindow {
  QString name;   // the window's object name ("MsgForm", "PasswordForm", ...)
  QString title;  // its caption
  QString text;   // a message box's text
};

class FormDriver {
 public:
  using Answer = std::function<void(QWidget* modal)>;
  FormDriver();
  ~FormDriver();

  // Queues the answer to the next modal window.
  FormDriver& Then(Answer answer);
  // Common answers.
  static Answer Click(const char* button);
  static Answer TypePinAndEnter(const std::string& pin);
  static Answer TypePinAndOk(const std::string& pin);
  static Answer SetChecks(bool deleteBox, bool openBox, Answer next);
  static Answer ChooseFile(const QString& path);
  static Answer RejectDialog();
  // Runs a check on the window, then answers it.
  static Answer Inspect(std::function<void(QWidget*)> check, Answer next);

  const std::vector<SeenWindow>& Seen() const { return FSeen; }
  // The message boxes only, as "title|text".
  std::vector<QString> Boxes() const;
  size_t Pending() const { return FAnswers.size(); }
  // Windows that came with no answer queued (each was cancelled).
  int Unexpected() const { return FUnexpected; }
  void Clear();

 private:
  void Poll();
  QTimer FTimer;
  std::deque<Answer> FAnswers;
  std::vector<QPointer<QWidget>> FHandled;
  std::vector<SeenWindow> FSeen;
  int FUnexpected = 0;
};

// Runs events until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000);
