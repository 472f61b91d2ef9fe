/*
 * Packs bytes into zlib blocks behind a 4-byte length prefix and unpacks them again.
 * CompressedData holds one block and uses zlib's one-shot calls, while BlockCompressor and
 * BlockInflater do the same work on a zlib state that is reset between blocks. Both ways must give
 * equal results, so a change to one has to be matched in the other. When unpacking, the caller's
 * capacity sets the limit; the prefix is not compared with what comes out.
 */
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
  // Checked before the allocation, so a bad length cannot ask for more memory than the stream has
  // bytes.
  if (length > stream.Size() - stream.Position()) throw Exception("Compressed block runs past the end of the data");
  block_ = new unsigned char[length];
  if (stream.Read(block_, length) != length) {
    // The destructor does not run when a constructor throws, so the block is freed by hand.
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

namespace {

// What zlib's answers mean, in the words the log has always used.
void LogCompressFailure(int rc) {
  // Other codes write nothing. That includes Z_OK, which arrives here when the output is merely
  // too long for an int.
  if (rc == Z_MEM_ERROR) WriteLog(" There was not enough memory for zlib to compress data.");
  if (rc == Z_BUF_ERROR) WriteLog(" There was not enough room in the output buffer to compress data.");
}

void LogUncompressFailure(int rc) {
  if (rc == Z_BUF_ERROR) WriteLog(" There was not enough room in the output buffer to uncompress data.");
  if (rc == Z_MEM_ERROR) WriteLog(" There was not enough memory for zlib to uncompress data.");
  if (rc == Z_DATA_ERROR) WriteLog(" The input data for uncompress was corrupted or incomplete.");
}

// The room Compress gives a block of n bytes: at least zlib's compressBound.
size_t CompressRoom(size_t n) { return n + n / 100 + 13; }

}  // namespace

CompressedData* CompressedData::Compress(const void* bytes, int n) {
  if (n < 0 || (n > 0 && bytes == nullptr)) return nullptr;
  const size_t count = static_cast<size_t>(n);
  // For 1000 bytes the room is 1000 + 10 + 13 = 1023, and the buffer takes 4 more for the prefix.
  // Even 0 bytes get 13, as an empty zlib stream still has a header and a checksum.
  const size_t room = CompressRoom(count);
  unsigned char* buffer = new (std::nothrow) unsigned char[room + 4];
  if (buffer == nullptr) {
    WriteLog(" There was not enough memory for zlib to compress data.");
    return nullptr;
  }
  // Room on entry, bytes written on return.
  uLongf produced = room;
  const int rc = compress2(buffer + 4, &produced, static_cast<const Bytef*>(bytes), count, Z_DEFAULT_COMPRESSION);
  // The block's size is an int that also counts the prefix, hence the 4 taken off the limit.
  if (rc != Z_OK || produced > static_cast<uLongf>(INT_MAX - 4)) {
    LogCompressFailure(rc);
    delete[] buffer;
    return nullptr;
  }
  EncodeInt32(buffer, n);
  // The new object takes over buffer and the caller owns the object. The stored size is the stream
  // plus its prefix.
  return new CompressedData(n, static_cast<int>(produced) + 4, buffer);
}

int CompressedData::Uncompress(void* target, int& length) const {
  // Without these 4 bytes size_ - 4 would go negative and turn into a huge unsigned input length.
  if (block_ == nullptr || size_ < 4 || length < 0) {
    length = 0;
    return 0;
  }
  uLongf produced = static_cast<uLongf>(length);
  const int rc = uncompress(static_cast<Bytef*>(target), &produced, block_ + 4, static_cast<uLong>(size_ - 4));
  if (rc != Z_OK) {
    LogUncompressFailure(rc);
    length = 0;
    return 0;
  }
  length = static_cast<int>(produced);
  return 1;
}

// A deflate state at zlib's default level, made on first use and reset for
// each block: deflateReset leaves it as deflateInit made it.
struct BlockCompressor::State {
  // Zeroed because deflateInit reads the allocator fields, where null selects zlib's own
  // allocator.
  z_stream stream{};
  bool ready = false;
  ~State() {
    // Only a state that was initialised may be ended.
    if (ready) deflateEnd(&stream);
  }
};

BlockCompressor::BlockCompressor() : state_(std::make_unique<State>()) {}

// Defaulted here rather than in the header, because unique_ptr needs the complete State to delete
// it.
BlockCompressor::~BlockCompressor() = default;

bool BlockCompressor::Compress(const void* bytes, int n) {
  // Cleared first, so a failed call leaves Size at 0 instead of the previous block's size.
  size_ = 0;
  if (n < 0 || (n > 0 && bytes == nullptr)) return false;
  z_stream& z = state_->stream;
  int rc = state_->ready ? deflateReset(&z) : deflateInit(&z, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) {
    LogCompressFailure(rc);
    return false;
  }
  state_->ready = true;
  const size_t count = static_cast<size_t>(n);
  const size_t room = CompressRoom(count);
  // The buffer only grows, so smaller blocks reuse it. A resize may move it, which makes a pointer
  // from an earlier Data call invalid.
  if (block_.size() < room + 4) block_.resize(room + 4);
  // As compress2 drives deflate: everything in, everything out, finish.
  z.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
  z.avail_in = static_cast<uInt>(count);
  z.next_out = block_.data() + 4;
  // The cast holds for the largest n: INT_MAX gives a room of 2168958496, which still fits 32
  // unsigned bits.
  z.avail_out = static_cast<uInt>(room);
  // Ends in any case: once the output is full, deflate answers Z_BUF_ERROR rather than Z_OK.
  do rc = deflate(&z, Z_FINISH);
  while (rc == Z_OK);
  if (rc != Z_STREAM_END || z.total_out > static_cast<uLong>(INT_MAX - 4)) {
    LogCompressFailure(rc);
    return false;
  }
  EncodeInt32(block_.data(), n);
  size_ = static_cast<int>(z.total_out) + 4;
  return true;
}

// An inflate state made on first use and reset for each block.
struct BlockInflater::State {
  z_stream stream{};
  bool ready = false;
  ~State() {
    if (ready) inflateEnd(&stream);
  }
};

BlockInflater::BlockInflater() : state_(std::make_unique<State>()) {}

BlockInflater::~BlockInflater() = default;

int BlockInflater::Uncompress(const unsigned char* block, int size, void* target, int& length) {
  if (block == nullptr || size < 4 || length < 0) {
    length = 0;
    return 0;
  }
  z_stream& z = state_->stream;
  int rc = state_->ready ? inflateReset(&z) : inflateInit(&z);
  if (rc != Z_OK) {
    LogUncompressFailure(rc);
    length = 0;
    return 0;
  }
  state_->ready = true;
  // As uncompress drives inflate, its answers mapped the same way: a stream
  // that ends early, or needs a dictionary, is corrupt; no room is a buffer
  // error. A capacity of 0 inflates into a byte of its own, as uncompress does.
  unsigned char spare[1];
  const bool none = length == 0;
  z.next_in = const_cast<Bytef*>(block + 4);
  z.avail_in = static_cast<uInt>(size - 4);
  z.next_out = none ? spare : static_cast<Bytef*>(target);
  z.avail_out = none ? 1u : static_cast<uInt>(length);
  do rc = inflate(&z, Z_NO_FLUSH);
  while (rc == Z_OK);
  // Tells a short stream from a short target. With a capacity of 100, a stream that breaks off
  // after 40 bytes leaves 60 free and counts as corrupt; one holding 150 bytes leaves 0 free and
  // stays a buffer error.
  const bool roomLeft = (none && z.total_out != 0 && rc == Z_BUF_ERROR) || z.avail_out != 0;
  if (rc == Z_NEED_DICT || (rc == Z_BUF_ERROR && roomLeft)) rc = Z_DATA_ERROR;
  if (rc != Z_STREAM_END) {
    LogUncompressFailure(rc);
    length = 0;
    return 0;
  }
  // With no capacity, total_out may count the byte in spare, which the target never received.
  length = none ? 0 : static_cast<int>(z.total_out);
  return 1;
}

}  // namespace UFC
