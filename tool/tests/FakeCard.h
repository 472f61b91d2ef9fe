#pragma once
// A scripted stand-in for the card library's certificate call, for tests of
// the protected file that need no card stack.
#include <cstdint>
#include <vector>

namespace fakecard {

struct Script {
  bool present = true;
  uint32_t sizeAnswer = 0xDA010001;  // answer of a size query when present
  int sizeLength = 0;                // length a size query reports; 0: the certificate's
  std::vector<unsigned char> certificate;
};

Script& Card();
void Reset(std::vector<unsigned char> certificate);
int SizeQueries();

}  // namespace fakecard
