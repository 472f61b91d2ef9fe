#pragma once
// Puts the virtual card program (tolcard_virtual_card) into vpcd's reader
// under a real pcscd and takes it out again, each time waiting until pcscd
// reports the change. For tests and the demo; one card at a time.
#include <PCSC/winscard.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VirtualCard {
 public:
  struct Options {
    std::string holder = "mine";
    std::string model = "GCA01";
    std::optional<uint16_t> withoutFile;
    std::optional<long> pullAt;  // the card leaves on this command (0-based)
    std::string log;             // where the card writes the commands it got
  };

  // program: the card program; port: where vpcd waits for the card; reader:
  // the reader's name in PC/SC.
  VirtualCard(std::string program, int port, std::string reader);
  ~VirtualCard();
  VirtualCard(const VirtualCard&) = delete;
  VirtualCard& operator=(const VirtualCard&) = delete;

  // Each answers false with Error() saying why.
  bool Insert(const Options& options);
  bool Remove();
  // Waits until the reader reports a card (or none), at most `timeout`.
  bool WaitForReader(bool present, std::chrono::milliseconds timeout);

  // The commands the card logged, one hexadecimal line each.
  std::vector<std::string> Commands() const;
  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const std::string& why);

  std::string m_program;
  int m_port;
  std::string m_reader;
  std::optional<SCARDCONTEXT> m_context;
  pid_t m_pid = -1;
  std::string m_log;
  std::string m_error;
};
