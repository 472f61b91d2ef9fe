// Vexfold's card road when no pcscd runs: pcsclite is pointed at a socket
// path where no daemon answers. The vendor library cannot get a card handle
// (the service's own error is kept), and the card library's command meets
// pcsclite's answer at once instead of hanging.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "cardmods/Vexfold/Vexfold.h"
#include "cardmods/Vexfold/tests/CardFixtures.h"
#include "testing/tolcard/TolcardSim.h"

using namespace cardtest;

namespace {

// Set before pcsclite first looks for its socket, which it does once per
// process; this program's one test makes the first PC/SC call.
const std::string& SocketPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/vexfold-no-pcscd.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    std::string socket = std::string(folder) + "/pcscd.comm";
    setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
    return socket;
  }();
  return path;
}

// The call's answer, or a failed test (and the end of the program) when it
// does not come back within a generous bound.
template <typename Call>
uint32_t AnswerWithinBound(Call call) {
  std::packaged_task<uint32_t()> task(call);
  std::future<uint32_t> answer = task.get_future();
  std::thread(std::move(task)).detach();
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the call hangs without pcscd";
    std::_Exit(1);
  }
  return answer.get();
}

TEST(VexfoldNoPcscdTest, CardCommandsAnswerAPcscErrorAtOnce) {
  ASSERT_FALSE(SocketPath().empty());
  struct Case {
    const char* name;
    bool socketFile;  // a socket file that no daemon listens on
  };
  for (const Case& c : {Case{"no socket", false}, Case{"socket without a daemon", true}}) {
    SCOPED_TRACE(c.name);
    int stale = -1;
    if (c.socketFile) {
      stale = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(0, bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    }
    GPKICardClose();
    TolcardSim::Reset();
    const size_t slot = TolcardSim::AddCard("Tolcard Virtual Reader 00 00",
                                            TolcardCard::CitizenCard("mine", "GCA01"));
    TolcardSim::BindSlotToReader(slot, "Tolcard Virtual Reader 00 00");

    Bytes cert(2000);
    int len = static_cast<int>(cert.size());
    EXPECT_CODE(static_cast<uint32_t>(SCARD_E_INVALID_HANDLE),
                AnswerWithinBound([&] { return GetCertificateFromGPKICard(10, cert.data(), &len, nullptr); }));
    EXPECT_CODE(static_cast<uint32_t>(SCARD_E_NO_SERVICE), static_cast<uint32_t>(TolcardSim::LastPcscError()));
    // The PIN goes to the card as well, and fails the same way.
    ASSERT_EQ(0u, GPKICardInitialize(nullptr));
    EXPECT_CODE(CKR_DEVICE_ERROR, AnswerWithinBound([] { return GPKICardVerifyUserPIN("123456"); }));

    if (stale >= 0) {
      close(stale);
      unlink(SocketPath().c_str());
    }
  }
  GPKICardClose();
  TolcardSim::Reset();
  rmdir(SocketPath().substr(0, SocketPath().rfind('/')).c_str());
}

}  // namespace
