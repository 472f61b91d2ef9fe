/*
 * Allocates, replaces, measures and frees BSTRs. Allocation ends in AllocBytes, which puts the
 * length in front of the payload; measuring and freeing step back to that prefix through BlockOf.
 * A pointer given to them must therefore be null or the start of a BSTR made here, as other
 * addresses would have unrelated bytes read as a length or passed to free.
 */
#include "platform/com/Bstr.h"

#include "platform/com/ComString.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Layout: [uint32 byte length][payload][two NUL bytes]; the BSTR points at the payload.
BSTR AllocBytes(const void* data, size_t bytes) {
  // Leaves room for the prefix and the NULs, so the sizes below cannot wrap. Three characters are
  // 6 bytes: a 12-byte block with the payload at offset 4 and the NULs at 10 and 11.
  if (bytes > std::numeric_limits<uint32_t>::max() - 16) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + 2));
  if (block == nullptr) return nullptr;
  const auto len = static_cast<uint32_t>(bytes);
  std::memcpy(block, &len, sizeof len);
  unsigned char* payload = block + sizeof(uint32_t);
  if (data != nullptr)
    std::memcpy(payload, data, bytes);
  else
    std::memset(payload, 0, bytes);
  payload[bytes] = 0;
  payload[bytes + 1] = 0;
  return reinterpret_cast<BSTR>(payload);
}

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - sizeof(uint32_t); }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  return AllocBytes(text, static_cast<size_t>(len) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* data, UINT len) { return AllocBytes(data, len); }

BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len) {
  if (bstr == nullptr) return FALSE;
  BSTR fresh = SysAllocStringLen(text, len);  // text may point into *bstr: copy first
  if (fresh == nullptr) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  // Null text gives an empty string, not a null one: 0 bytes still get a block of their own.
  if (text == nullptr) return SysReAllocStringLen(bstr, nullptr, 0);
  return SysReAllocStringLen(bstr, text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) std::free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t len = 0;
  std::memcpy(&len, BlockOf(bstr), sizeof len);
  return len;
}

// Integer division drops an odd last byte: a payload of 5 bytes counts as 2 characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

BSTR SysAllocStringUtf8(std::string_view utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace platform
