#pragma once
#include <memory>
#include <vector>

namespace UFC {

class MemoryStream;

// One zlib block as it travels: a 4-byte big-endian uncompressed length, then
// a zlib stream. Type-18 tree nodes and the protected file's chunks use it.
class CompressedData {
 public:
  // Reads length bytes from the stream as the block. Raises Exception when the
  // stream holds fewer bytes or the block is shorter than its 4-byte prefix.
  CompressedData(MemoryStream& stream, int length);
  // Copies length bytes of a block read from a file; the uncompressed length
  // comes from its first 4 bytes. Raises Exception below 4 bytes.
  CompressedData(int length, const unsigned char* bytes);
  // Takes ownership of block, which was allocated with new[].
  CompressedData(int originalSize, int size, unsigned char* block);
  ~CompressedData();
  CompressedData(const CompressedData&) = delete;
  CompressedData& operator=(const CompressedData&) = delete;

  // A new block of n bytes at zlib's default level, or null when zlib fails
  // (with a log line naming a memory or buffer failure).
  static CompressedData* Compress(const void* bytes, int n);

  // Inflates into target. length holds the target's capacity on entry and the
  // bytes produced on success. 1 on success; 0 when zlib reports an error,
  // with length set to 0 and a log line naming zlib's cause.
  int Uncompress(void* target, int& length) const;

  int OriginalSize() const { return originalSize_; }
  int Size() const { return size_; }
  const unsigned char* Data() const { return block_; }

 private:
  int originalSize_ = 0;
  int size_ = 0;
  unsigned char* block_ = nullptr;
};

// Compresses block after block with one zlib state, which is made once
// rather than for every block: the same bytes as CompressedData::Compress.
class BlockCompressor {
 public:
  BlockCompressor();
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // Makes the block of n bytes (length prefix and zlib stream), held here
  // until the next call; false, with the log line Compress writes, when
  // zlib fails.
  bool Compress(const void* bytes, int n);
  const unsigned char* Data() const { return block_.data(); }
  int Size() const { return size_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<unsigned char> block_;
  int size_ = 0;
};

// Inflates block after block with one zlib state and without copying the
// blocks: the same results and log lines as CompressedData::Uncompress.
class BlockInflater {
 public:
  BlockInflater();
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  // block holds `size` bytes of a block (its 4-byte prefix first). length
  // holds the target's capacity on entry and the bytes produced on success.
  // 1 on success; 0 when zlib reports an error (or the block is shorter than
  // its prefix), with length set to 0.
  int Uncompress(const unsigned char* block, int size, void* target, int& length);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace UFC
