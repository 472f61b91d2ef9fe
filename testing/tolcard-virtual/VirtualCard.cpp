/*
 * Runs the card program as a child process and takes the reader's PC/SC state as proof that the
 * card has arrived or gone. Insert first calls Remove, then spawns the child and waits for a card;
 * Remove ends the child and waits for an empty reader. Both waits share one PC/SC context, opened
 * at the first wait and kept until destruction.
 */
#include "testing/tolcard-virtual/VirtualCard.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <utility>

extern char** environ;

namespace {

constexpr std::chrono::seconds kReaderTimeout{20};

std::string Hex(LONG code) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(code));
  return text;
}

}  // namespace

VirtualCard::VirtualCard(std::string program, int port, std::string reader)
    : m_program(std::move(program)), m_port(port), m_reader(std::move(reader)) {}

// Remove comes first because its wait needs the context. It can block for up to the reader
// timeout, and its failure is dropped here.
VirtualCard::~VirtualCard() {
  Remove();
  if (m_context) SCardReleaseContext(*m_context);
}

// The text is not cleared by a later success, so it is meaningful only right after a false.
bool VirtualCard::Fail(const std::string& why) {
  m_error = why;
  return false;
}

bool VirtualCard::Insert(const Options& options) {
  // Even with no child running this checks that the reader is empty; a card already there would
  // satisfy the wait at the end at once.
  if (!Remove()) return false;
  std::vector<std::string> args = {m_program, "--port", std::to_string(m_port), "--holder",
                                   options.holder, "--model", options.model};
  if (options.withoutFile) {
    char id[8];
    // The card program reads this value as base 16, so file 0x4602 is passed as "4602".
    std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(*options.withoutFile));
    args.insert(args.end(), {"--without-file", id});
  }
  if (options.pullAt) args.insert(args.end(), {"--pull-at", std::to_string(*options.pullAt)});
  if (!options.log.empty()) args.insert(args.end(), {"--log", options.log});
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, so they are taken only once it has stopped
  // growing.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  m_log = options.log;
  // posix_spawn returns its error number instead of setting errno.
  if (const int rc = posix_spawn(&m_pid, m_program.c_str(), nullptr, nullptr, argv.data(), environ);
      rc != 0) {
    m_pid = -1;
    return Fail("cannot start " + m_program + ": error " + std::to_string(rc));
  }
  // If this wait fails the child's pid is kept, so the next Remove or the destructor still ends
  // it.
  return WaitForReader(true, kReaderTimeout);
}

bool VirtualCard::Remove() {
  // The guard matters: kill with -1 would signal every process it may reach.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    // Reaping leaves no zombie behind.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  return WaitForReader(false, kReaderTimeout);
}

bool VirtualCard::WaitForReader(bool present, std::chrono::milliseconds timeout) {
  if (!m_context) {
    SCARDCONTEXT context = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rv != SCARD_S_SUCCESS) return Fail("no PC/SC service: " + Hex(rv));
    m_context = context;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  SCARD_READERSTATE state{};
  state.szReader = m_reader.c_str();
  // UNAWARE makes the first query return the current state at once; later rounds pass back the
  // state last seen and so block until it changes.
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0, since a negative rest cast to DWORD would become a very long wait.
    const LONG rv = SCardGetStatusChange(*m_context, static_cast<DWORD>(std::max<long>(left.count(), 0)),
                                         &state, 1);
    if (rv == SCARD_S_SUCCESS) {
      // A mute card, present but not answering, counts as no card in both directions.
      const bool holds = (state.dwEventState & SCARD_STATE_PRESENT) != 0 &&
                         (state.dwEventState & SCARD_STATE_MUTE) == 0;
      if (holds == present) return true;
      state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
    } else if (rv != SCARD_E_TIMEOUT) {
      return Fail("reader \"" + m_reader + "\": " + Hex(rv));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail(std::string("reader \"") + m_reader + "\" still " + (present ? "empty" : "holds a card") +
                  " after " + std::to_string(timeout.count()) + " ms");
    }
  }
}

std::vector<std::string> VirtualCard::Commands() const {
  // Reads the log named in the last Insert, also after the card is gone; a file that cannot be
  // opened gives an empty list.
  std::vector<std::string> lines;
  std::ifstream in(m_log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
