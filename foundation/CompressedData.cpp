/*
 * Holds one zlib block in a single heap buffer: a 4-byte original length, then the compressed
 * bytes. Compress builds it from plain bytes, the stream constructor takes it from encoded data,
 * and Uncompress inflates what follows the prefix. The object owns the buffer until its destructor
 * frees it.
 */
#include "foundation/CompressedData.h"

#include <zlib.h>

#include <climits>
#include <cstddef>
#include <new>

#include "foundation/Exception.h"
#include "foundation/MemoryStream.h"
#include "foundation/NetInt32.h"

namespace UFC {

CompressedData::CompressedData(MemoryStream& stream, int length) {
  if (length < 4) throw Exception("Compressed block shorter than its length prefix");
  if (length > stream.Size() - stream.Position()) throw Exception("Compressed block runs past the end of the data");
  block_ = new unsigned char[length];
  if (stream.Read(block_, length) != length) {
    // The destructor does not run when a constructor throws, so the block is freed here.
    delete[] block_;
    block_ = nullptr;
    throw Exception("Compressed block runs past the end of the data");
  }
  size_ = length;
  originalSize_ = DecodeInt32(block_);
}

CompressedData::CompressedData(int originalSize, int size, unsigned char* block)
    : originalSize_(originalSize), size_(size), block_(block) {}

CompressedData::~CompressedData() { delete[] block_; }

CompressedData* CompressedData::Compress(const void* bytes, int n) {
  if (n < 0 || (n > 0 && bytes == nullptr)) return nullptr;
  const size_t count = static_cast<size_t>(n);
  const size_t room = count + count / 100 + 13;  // at least zlib's compressBound
  unsigned char* buffer = new (std::nothrow) unsigned char[room + 4];
  if (buffer == nullptr) return nullptr;
  // Goes in as the room after the prefix, 1023 bytes for n = 1000, and comes out as the bytes
  // written.
  uLongf produced = room;
  const int rc = compress2(buffer + 4, &produced, static_cast<const Bytef*>(bytes), count, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK || produced > static_cast<uLongf>(INT_MAX - 4)) {
    delete[] buffer;
    return nullptr;
  }
  EncodeInt32(buffer, n);
  return new CompressedData(n, static_cast<int>(produced) + 4, buffer);
}

int CompressedData::Uncompress(void* target, int& length) const {
  if (block_ == nullptr || size_ < 4 || length < 0) return 0;
  // The caller's length is the target's capacity on entry and the inflated size on success; a
  // failure leaves it unchanged.
  uLongf produced = static_cast<uLongf>(length);
  const int rc = uncompress(static_cast<Bytef*>(target), &produced, block_ + 4, static_cast<uLong>(size_ - 4));
  if (rc != Z_OK) return 0;
  length = static_cast<int>(produced);
  return 1;
}

}  // namespace UFC
