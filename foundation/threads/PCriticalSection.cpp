/*
 * Passes Lock and Unlock on to the recursive mutex behind them.
 */
#include "foundation/threads/PCriticalSection.h"

namespace UFC {

PCriticalSection::~PCriticalSection() = default;
void PCriticalSection::Lock() { mutex_.lock(); }
void PCriticalSection::Unlock() { mutex_.unlock(); }

}  // namespace UFC
