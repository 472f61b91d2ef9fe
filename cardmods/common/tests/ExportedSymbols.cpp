/*
 * Runs a shell command through a pipe and turns the listing that nm prints into a set of names; a
 * command that cannot start, or ends with a non-zero status, becomes an exception.
 */
#include "cardmods/common/tests/ExportedSymbols.h"

#include <stdio.h>

#include <sstream>
#include <stdexcept>

namespace zeltest {

std::string CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  size_t size = 0;
  while ((size = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, size);
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed: " + output);
  return output;
}

std::set<std::string> ExportedSymbols(const std::string& libraryPath) {
  std::istringstream lines(CommandOutput("nm -D --defined-only '" + libraryPath + "'"));
  std::set<std::string> names;
  std::string line;
  while (std::getline(lines, line)) {
    // "<address> <type> <name>"; newer nm appends "@VERSION" to versioned names.
    const size_t space = line.rfind(' ');
    // The name starts after the last space: "0000000000001139 T C_Login" gives "C_Login", and a
    // line without a space is skipped.
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  return names;
}

}  // namespace zeltest
