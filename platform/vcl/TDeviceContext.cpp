/*
 * Stacks origin and clip for nested drawing: Save returns the new depth, and Restore on an empty
 * stack changes nothing.
 */
#include "platform/vcl/TDeviceContext.h"

namespace Vcl {

void TDeviceContext::SelectClip(const QRegion* region) {
  // A null region means no clip; an empty one still counts as a clip.
  FHasClip = region != nullptr;
  FClip = region ? *region : QRegion();
}

int TDeviceContext::Save() {
  FSaved.push_back({FOrigin, FHasClip, FClip});
  return static_cast<int>(FSaved.size());
}

void TDeviceContext::Restore() {
  if (FSaved.empty()) return;
  State s = FSaved.back();
  FSaved.pop_back();
  FOrigin = s.Origin;
  FHasClip = s.HasClip;
  FClip = s.Clip;
}

}  // namespace Vcl
