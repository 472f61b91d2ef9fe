/*
 * Keeps an in-use mark and a module pointer for each number, and the two change separately:
 * finalizing clears only the mark, releasing only the pointer. A number can therefore be free for
 * Install while a module is still stored there.
 */
#include "cardmods/ZelMPKCS11/ModuleSlotTable.h"

#include <utility>

unsigned long ModuleSlotTable::LowestFreeNumber() const {
  for (unsigned long number = 1; number <= kMaxModules; ++number)
    if (!m_slots[number].inUse) return number;
  return 0;
}

// Indexes without a range check, so pass only 1 to kMaxModules, such as a nonzero answer of
// LowestFreeNumber.
CCryptoki* ModuleSlotTable::Install(unsigned long moduleNumber, CCryptoki* module) {
  Slot& slot = m_slots[moduleNumber];
  slot.inUse = true;
  return std::exchange(slot.module, module);
}

CCryptoki* ModuleSlotTable::ModuleAt(unsigned long moduleNumber) const {
  return IsModuleNumber(moduleNumber) ? m_slots[moduleNumber].module : nullptr;
}

bool ModuleSlotTable::IsInUse(unsigned long moduleNumber) const {
  return IsModuleNumber(moduleNumber) && m_slots[moduleNumber].inUse;
}

void ModuleSlotTable::MarkFinalized(unsigned long moduleNumber) {
  if (IsModuleNumber(moduleNumber)) m_slots[moduleNumber].inUse = false;
}

CCryptoki* ModuleSlotTable::Release(unsigned long moduleNumber) {
  if (!IsModuleNumber(moduleNumber)) return nullptr;
  return std::exchange(m_slots[moduleNumber].module, nullptr);
}
