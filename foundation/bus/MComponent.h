#pragma once
#include "foundation/text/AnsiString.h"

namespace UFC {

class MApp;

// Something that takes part in the bus under a subject and an object.
class MComponent {
 public:
  enum Kind { kSubscriber = 1 };

  MComponent(const AnsiString& name, const AnsiString& subject, const AnsiString& object, int kind)
      : name_(name), subject_(subject), object_(object), kind_(kind) {}
  virtual ~MComponent() = default;
  MComponent(const MComponent&) = delete;
  MComponent& operator=(const MComponent&) = delete;

  const AnsiString& Name() const { return name_; }
  const AnsiString& Subject() const { return subject_; }
  const AnsiString& Object() const { return object_; }
  int Kind() const { return kind_; }
  MApp* App() const { return app_; }
  void SetApp(MApp* app) { app_ = app; }

 private:
  AnsiString name_;
  AnsiString subject_;
  AnsiString object_;
  MApp* app_ = nullptr;  // set when subscribed
  int kind_;
};

}  // namespace UFC
