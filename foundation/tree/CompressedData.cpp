#include "foundation/tree/CompressedData.h"

#include <zlib.h>

#include <climits>
#include <cstddef>
#include <new>

#include <cstring>

#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"

namespace UFC {

CompressedData::CompressedData(MemoryStream& stream, int length) {
  if (length < 4) throw Exception("Compressed block shorter than its length prefix");
  if (length > stream.Size() - stream.Position()) throw Exception("Compressed block runs past the end of the data");
  block_ = new unsigned char[length];
  if (stream.Read(block_, length) != length) {
    delete[] block_;
    block_ = nullptr;
    throw Exception("Compressed block runs past the end of the data");
  }
  size_ = length;
  originalSize_ = DecodeInt32(block_);
}

CompressedData::CompressedData(int length, const unsigned char* bytes) {
  if (length < 4 || bytes == nullptr) throw Exception("Compressed block shorter than its length prefix");
  block_ = new unsigned char[length];
  std::memcpy(block_, bytes, static_cast<size_t>(length));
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
  if (buffer == nullptr) {
    WriteLog(" There was not enough memory for zlib to compress data.");
    return nullptr;
  }
  uLongf produced = room;
  const int rc = compress2(buffer + 4, &produced, static_cast<const Bytef*>(bytes), count, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK || produced > static_cast<uLongf>(INT_MAX - 4)) {
    if (rc == Z_MEM_ERROR) WriteLog(" There was not enough memory for zlib to compress data.");
    if (rc == Z_BUF_ERROR) WriteLog(" There was not enough room in the output buffer to compress data.");
    delete[] buffer;
    return nullptr;
  }
  EncodeInt32(buffer, n);
  return new CompressedData(n, static_cast<int>(produced) + 4, buffer);
}

int CompressedData::Uncompress(void* target, int& length) const {
  if (block_ == nullptr || size_ < 4 || length < 0) {
    length = 0;
    return 0;
  }
  uLongf produced = static_cast<uLongf>(length);
  const int rc = uncompress(static_cast<Bytef*>(target), &produced, block_ + 4, static_cast<uLong>(size_ - 4));
  if (rc != Z_OK) {
    if (rc == Z_BUF_ERROR) WriteLog(" There was not enough room in the output buffer to uncompress data.");
    if (rc == Z_MEM_ERROR) WriteLog(" There was not enough memory for zlib to uncompress data.");
    if (rc == Z_DATA_ERROR) WriteLog(" The input data for uncompress was corrupted or incomplete.");
    length = 0;
    return 0;
  }
  length = static_cast<int>(produced);
  return 1;
}

}  // namespace UFC
