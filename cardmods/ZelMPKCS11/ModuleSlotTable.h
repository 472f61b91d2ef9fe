#pragma once
#include <array>

class CCryptoki;

// ZelMPKCS11's modules, numbered 1 to 1000 (0 is never handed out). A slot
// is taken by M_setModule, freed by M_C_Finalize, and loses its module only
// through M_UnsetModule. Plain state without a lock: callers serialise.
class ModuleSlotTable {
 public:
  static constexpr unsigned long kMaxModules = 1000;

  // 1 to kMaxModules.
  static bool IsModuleNumber(unsigned long moduleNumber) {
    return moduleNumber >= 1 && moduleNumber <= kMaxModules;
  }

  // The lowest number whose slot is not in use, or 0 when all are.
  unsigned long LowestFreeNumber() const;

  // Puts a module into a free slot and marks it in use; answers the module
  // that was left there (finalized but not unset), which the caller keeps.
  CCryptoki* Install(unsigned long moduleNumber, CCryptoki* module);

  // Null for 0, for a slot without module and for numbers beyond the table.
  CCryptoki* ModuleAt(unsigned long moduleNumber) const;

  bool IsInUse(unsigned long moduleNumber) const;

  // Does nothing for numbers outside 1 to kMaxModules.
  void MarkFinalized(unsigned long moduleNumber);

  // Takes the module out of a slot, answering it (null when none).
  CCryptoki* Release(unsigned long moduleNumber);

 private:
  struct Slot {
    CCryptoki* module = nullptr;
    bool inUse = false;
  };
  // Index 0 unused, so that module numbers index directly.
  std::array<Slot, kMaxModules + 1> m_slots{};
};
