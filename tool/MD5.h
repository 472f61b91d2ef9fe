#pragma once
#include <cstddef>
#include <cstdint>

// MD5 message digest (RFC 1321). The protected file's header is the digest of
// its last chunk, so this must match any other MD5 bit for bit.
struct MD5Context {
  uint32_t state[4];
  uint64_t count;  // bytes hashed so far
  uint8_t buffer[64];
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* data, size_t length);
void MD5Final(uint8_t digest[16], MD5Context* ctx);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

struct MD5Bytes {
  uint8_t bytes[16];
};

MD5Bytes MD5Digest(const void* data, size_t length);
