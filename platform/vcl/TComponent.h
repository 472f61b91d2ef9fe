#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/vcl/TPersistent.h"

namespace Vcl {

enum TComponentStateFlag : uint32_t { csLoading = 1, csDesigning = 2, csDestroying = 4 };
enum TOperation { opInsert, opRemove };

// Ownership as the VCL has it: an owner frees what it owns, an owned
// component leaves its owner's list when freed first, and components that
// asked for it hear of each other's destruction through Notification.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int i) const { return FComponents.at(static_cast<size_t>(i)); }
  uint32_t ComponentState() const { return FState; }
  bool IsDesigning() const { return (FState & csDesigning) != 0; }
  bool IsDestroying() const { return (FState & csDestroying) != 0; }
  QString Name() const { return FName; }
  // A windowed control also gives its Qt widget this object name, by which
  // tests and tools find it.
  virtual void SetName(const QString& name) { FName = name; }

  // Marks this component and what it owns as loading (read from a form
  // design); EndLoading clears the mark and calls Loaded on each.
  void BeginLoading();
  void EndLoading();
  void SetDesigning(bool value);

  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  virtual void Loaded() { FState &= ~csLoading; }
  virtual void Notification(TComponent* AComponent, TOperation Operation) {}
  // Called at the start of the most derived destructor's work, so that
  // owned children go while the owner is still whole.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  TComponent* FOwner = nullptr;
  QString FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  uint32_t FState = 0;
};

}  // namespace Vcl
