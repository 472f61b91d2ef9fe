#include "foundation/system/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/HostName.h"

namespace UFC {

char LocalHostName[64] = {};

namespace internal {
// Constant-initialised to the right answer so that codecs used by other
// load-time code before the start-up still work; the start-up confirms it.
int g_swapBytes = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1 : 0;
}  // namespace internal

void DetectByteOrder() {
  const unsigned short probe = 0x0102;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  internal::g_swapBytes = first == 0x02 ? 1 : 0;
}

void StartNetwork() {
  std::string name;
  if (!platform::GetHostName(name)) {
    std::fputs("Can't get the host name.\n", stdout);
    std::fflush(stdout);
    std::exit(-1);
  }
  internal::StoreHostName(name);
}

namespace internal {
// A longer name is cut to the buffer rather than ending the host process.
void StoreHostName(const std::string& name) {
  const size_t n = name.size() < sizeof LocalHostName - 1 ? name.size() : sizeof LocalHostName - 1;
  std::memcpy(LocalHostName, name.data(), n);
  LocalHostName[n] = '\0';
}
}  // namespace internal

void InitNetwork() {
  DetectByteOrder();
  StartNetwork();
}

int IsLittleEndian() { return internal::g_swapBytes; }

namespace {
// Runs at load, ahead of ordinary static initialisers, like the module's
// attach routine did.
__attribute__((constructor(101))) void RunStartupAtLoad() { InitNetwork(); }
}  // namespace

}  // namespace UFC
