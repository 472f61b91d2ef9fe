/*
 * Keeps the owner tree and the mutual free notifications consistent while components come and go.
 * A destructor first tells the linked components, then frees what it owns, then leaves its owner's
 * list. The loading mark travels down the same tree.
 */
#include "platform/vcl/TComponent.h"

#include <algorithm>

namespace Vcl {

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (!FOwner) return;
  FOwner->InsertComponent(this);
  // Made while its owner is being read: loaded with it.
  if (FOwner->FState & csLoading) FState |= csLoading;
}

TComponent::~TComponent() {
  FState |= csDestroying;
  // Tell everyone who asked; each removes its reference to us.
  auto notifies = std::move(FFreeNotifies);
  FFreeNotifies.clear();
  // The list was moved out first, so a Notification that calls RemoveFreeNotification cannot
  // disturb this loop. Derived parts of this object are already gone: receivers may compare the
  // pointer but not use it as the derived type.
  for (TComponent* c : notifies) {
    auto& back = c->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  FState |= csDestroying;
  while (!FComponents.empty()) {
    // Newest first. Unlinking before the delete keeps the child's destructor from calling
    // RemoveComponent on this list.
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    c->FOwner = nullptr;
    delete c;
  }
}

void TComponent::InsertComponent(TComponent* c) { FComponents.push_back(c); }

void TComponent::RemoveComponent(TComponent* c) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), c), FComponents.end());
  if (!IsDestroying()) Notification(c, opRemove);
}

void TComponent::BeginLoading() {
  FState |= csLoading;
  for (TComponent* c : FComponents) c->BeginLoading();
}

void TComponent::EndLoading() {
  // Children first, as a form file finishes its components before itself.
  auto children = FComponents;
  for (TComponent* c : children) c->EndLoading();
  if (FState & csLoading) Loaded();
  // Cleared here too, for a Loaded override that does not call the inherited one.
  FState &= ~csLoading;
}

void TComponent::SetDesigning(bool value) {
  if (value) FState |= csDesigning; else FState &= ~csDesigning;
}

// Links both ways, so whichever dies first can remove itself from the other; repeated calls add
// nothing.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  auto has = [](std::vector<TComponent*>& v, TComponent* c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  if (!has(FFreeNotifies, AComponent)) FFreeNotifies.push_back(AComponent);
  if (!has(AComponent->FFreeNotifies, this)) AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
  auto& back = AComponent->FFreeNotifies;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

}  // namespace Vcl
