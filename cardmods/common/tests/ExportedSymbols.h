#pragma once
#include <set>
#include <string>

namespace zeltest {

// The names a shared library defines in its dynamic symbol table, as
// `nm -D --defined-only` lists them.
std::set<std::string> ExportedSymbols(const std::string& libraryPath);

// The output of a command (run through popen; test use only).
std::string CommandOutput(const std::string& command);

}  // namespace zeltest
