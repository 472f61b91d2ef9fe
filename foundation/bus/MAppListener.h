#pragma once

namespace UFC {

// The bus client's status listener (the order connection). The bus client
// never destroys it, hence no virtual destructor.
class MAppListener {
 public:
  virtual void OnConnected() = 0;
  virtual void OnStatus(int code) = 0;
  virtual void OnDisconnected() = 0;

 protected:
  ~MAppListener() = default;
};

}  // namespace UFC
