/*
 * Checks MD5 against published digests, then checks that feeding data in pieces gives the same
 * digest as one call. Both tests compare lowercase hex text made by Hex, so a failure prints
 * readable digests.
 */
#include "tool/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Hex(const MD5Bytes& d) {
  std::string s;
  // Two digits and the terminating zero that snprintf writes.
  char two[3];
  for (uint8_t b : d.bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

// The test suite of RFC 1321, appendix A.5.
struct Vector {
  const char* input;
  const char* digest;
};
const Vector kRfcVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(MD5, RfcTestSuite) {
  for (const auto& v : kRfcVectors) {
    EXPECT_EQ(Hex(MD5Digest(v.input, std::char_traits<char>::length(v.input))), v.digest) << "input: " << v.input;
  }
}

TEST(MD5, PiecewiseUpdatesMatchOneShot) {
  // 65612 bytes are 1025 blocks of 64 and 12 bytes more, so the final step has a partial block to
  // pad.
  std::vector<uint8_t> data(65535 + 77);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  const std::string expected = Hex(MD5Digest(data.data(), data.size()));
  // Piece sizes that cross the 64-byte block boundary in every way.
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
    MD5Context ctx;
    MD5Init(&ctx);
    for (size_t at = 0; at < data.size(); at += piece) {
      // The last piece may be shorter: pieces of 1000 leave 612 bytes.
      MD5Update(&ctx, data.data() + at, std::min(piece, data.size() - at));
    }
    MD5Bytes out;
    MD5Final(out.bytes, &ctx);
    EXPECT_EQ(Hex(out), expected) << "piece " << piece;
  }
}
