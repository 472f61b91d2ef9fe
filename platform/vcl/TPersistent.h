#pragma once
#include <functional>

namespace Vcl {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  // Copies another object's values; the default accepts nothing.
  virtual void Assign(const TPersistent* Source) {}
};

}  // namespace Vcl
