/*
 * Formats a digest's sixteen bytes as text, two zero-padded hex digits per byte, so 0x0a gives
 * "0a".
 */
#include "tool/MD5Hex.h"

UFC::AnsiString MD5HexString(const MD5Bytes& digest) {
  const uint8_t* d = digest.bytes;
  UFC::AnsiString text;
  text.Format("%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", d[0], d[1], d[2], d[3], d[4],
              d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
  return text;
}
