#pragma once
// The dynamic symbols a server library defines, demangled, as
// `nm -DC --defined-only` lists them: what its users can find in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Fills names and sets status to nm's exit status; without nm, names stay empty.
inline void ReadDefinedSymbols(const char* library, std::vector<std::string>& names, int& status) {
  FILE* nm = ::popen((std::string("nm -DC --defined-only '") + library + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(nm, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    char type = 0;
    char name[400];
    if (std::sscanf(line, "%*s %c %399[^\n]", &type, name) == 2) names.emplace_back(name);
  }
  status = ::pclose(nm);
}
