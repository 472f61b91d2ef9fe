#include "tool/ProtectedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardmods/Vexfold/Vexfold.h"
#include "foundation/text/AnsiString.h"
#include "foundation/tree/CompressedData.h"
#include "foundation/io/Exception.h"
#include "foundation/io/FileException.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/FileUtil.h"
#include "platform/core/CodePage.h"
#include "tool/MD5Hex.h"
#include "tool/MsgForm.h"

int32_t CachedCertificateSize = 0;

namespace {

// The tool's texts are written here in UTF-8 and used in the ANSI code page.
UFC::AnsiString Ansi(const char* utf8) { return UFC::AnsiString(platform::Utf8ToAnsi(utf8).c_str()); }

[[noreturn]] void Fail(const char* utf8) { throw UFC::Exception(UFC::SafeStr(Ansi(utf8))); }

[[noreturn]] void FailWithCode(const char* utf8Format, uint32_t code) {
  UFC::AnsiString text;
  text.Format(Ansi(utf8Format).c_str(), code);
  throw UFC::Exception(UFC::SafeStr(text));
}

const char* const kInsertCard = "請插入自然人憑證!錯誤碼(0x%x)\n";
const char* const kOtherCard = "解密失敗!加密時使用的自然人憑證與解密時使用的不同";
const char* const kInflateFailed = "解壓縮錯誤";
const char* const kDamaged = "損壞的加密檔,解開後的資料是不正確的";
const char* const kCompressFailed = "壓縮錯誤";
const char* const kNotRegularFile = "只能加密一般檔案,不能加密資料夾或其他種類的檔案.";
const char* const kStoreOntoSource = "加密檔不能存放在原始檔案本身.";
const char* const kRestoreOntoSelf = "解開的檔案不能存放在加密檔本身.";

void PutLittleEndian32(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLittleEndian32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

// Reads until count bytes came or the stream ended; answers how many came.
int ReadFully(UFC::PStream& stream, void* buffer, int count) {
  auto* p = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    const int n = stream.Read(p + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Reads a stream ahead in large pieces, for the many small reads of the
// blocks (a length, then a block): one read of the file per piece.
class ReadAhead {
 public:
  explicit ReadAhead(UFC::PStream& stream) : stream_(stream), buffer_(kPiece) {}
  // As ReadFully on the stream.
  int ReadFully(void* out, int count) {
    auto* p = static_cast<unsigned char*>(out);
    int done = 0;
    while (done < count) {
      if (at_ == held_) {
        at_ = 0;
        held_ = ::ReadFully(stream_, buffer_.data(), kPiece);
        if (held_ <= 0) {
          held_ = 0;
          break;
        }
      }
      const int n = std::min(count - done, held_ - at_);
      std::memcpy(p + done, buffer_.data() + at_, static_cast<size_t>(n));
      at_ += n;
      done += n;
    }
    return done;
  }

 private:
  static constexpr int kPiece = 256 * 1024;
  UFC::PStream& stream_;
  std::vector<unsigned char> buffer_;
  int at_ = 0;
  int held_ = 0;
};

void WriteAll(UFC::PStream& stream, const void* buffer, int count) {
  if (count > 0 && stream.Write(buffer, count) != count) throw UFC::Exception("File Exception: Write file failed.");
}

// The card's certificate, read into a buffer of the cached size.
std::vector<unsigned char> ReadCardCertificate() {
  EnsureCardCertificateSize();
  std::vector<unsigned char> certificate(static_cast<size_t>(CachedCertificateSize > 0 ? CachedCertificateSize : 0));
  int length = CachedCertificateSize;
  const uint32_t rc = GetCertificateFromGPKICard(kCardCertificateType, certificate.data(), &length, nullptr);
  if (rc != 0) FailWithCode(kInsertCard, rc);
  if (length < 0 || length > static_cast<int>(certificate.size())) FailWithCode(kInsertCard, GPKI_ERR_BUFFER_TOO_SMALL);
  certificate.resize(static_cast<size_t>(length));
  return certificate;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::optional<struct stat> StatOf(const char* path) {
  struct stat st {};
  if (path == nullptr || ::stat(path, &st) != 0) return std::nullopt;
  return st;
}

// One place that turns a failure into the user's message box.
void ShowFailure(const char* utf8Title, const char* utf8Unknown, std::exception_ptr failure) {
  const UFC::AnsiString title = Ansi(utf8Title);
  try {
    std::rethrow_exception(failure);
  } catch (const UFC::FileException& e) {
    ShowTitledMessageFormUtf8(title, e.what());
  } catch (const UFC::Exception& e) {
    ShowTitledMessageForm(title, UFC::AnsiString(e.what()));
  } catch (const std::exception& e) {
    ShowTitledMessageForm(title, UFC::AnsiString(e.what()));
  } catch (...) {
    ShowTitledMessageForm(title, Ansi(utf8Unknown));
  }
}

void CloseQuietly(std::unique_ptr<UFC::FileStream>& stream) {
  try {
    if (stream) stream->Close();
  } catch (...) {
  }
  stream.reset();
}

// The new content of a file, written under a name of its own in the target's
// folder and renamed over the target only once it is whole and on the disk:
// a failure or a kill midway leaves what was at the target as it was. The
// hidden name never matches the "*.qv" list, and what a killed run left
// under it for the same target is removed by the next one.
class ReplacementFile {
 public:
  explicit ReplacementFile(const char* targetPath) : target_(targetPath) {
    // What could not be opened for writing in place is not replaced either.
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0 &&
        (S_ISDIR(existing.st_mode) || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)) {
      throw UFC::FileException("File Exception: Open file " + target_ + " failed.");
    }
    const std::string::size_type slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target_.substr(0, slash);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // A name near the longest one a folder takes is cut, between two UTF-8
    // characters, so that the hidden name still fits.
    constexpr std::string::size_type kAdded = 1 + 9 + 6;  // ".", ".partial-" and the unique part
    if (name.size() + kAdded > NAME_MAX) {
      std::string::size_type cut = NAME_MAX - kAdded;
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
      name.resize(cut);
    }
    const std::string tempName = "." + name + ".partial-";
    UFC::RemoveAbandonedTempFiles(folder.empty() ? "/" : folder, tempName);
    temp_ = UFC::CreateLockedTempFile(folder + "/" + tempName);
    if (temp_.fd < 0) throw UFC::FileException("File Exception: Open file " + target_ + " failed.");
    try {
      stream_ = std::make_unique<UFC::FileStream>(temp_.path.c_str(), O_WRONLY | O_NOFOLLOW);
      struct stat made {};
      struct stat opened {};
      if (::fstat(temp_.fd, &made) != 0 || ::fstat(stream_->Handle(), &opened) != 0 || !SameFile(made, opened)) {
        throw UFC::FileException("File Exception: Open file " + target_ + " failed.");
      }
    } catch (...) {
      Discard();  // no destructor runs for a constructor that throws
      throw;
    }
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { Discard(); }

  UFC::FileStream& Stream() { return *stream_; }

  // Gives the file the permission bits mode, puts it on the disk and renames
  // it over the target.
  void Replace(mode_t mode) {
    if (::fchmod(stream_->Handle(), mode) != 0 || ::fsync(stream_->Handle()) != 0) {
      throw UFC::FileException("File Exception: Write file " + target_ + " failed.");
    }
    stream_->Close();
    if (std::rename(temp_.path.c_str(), target_.c_str()) != 0) {
      throw UFC::FileException("File Exception: Rename file to " + target_ + " failed.");
    }
    temp_.path.clear();
    Discard();
  }

  void Discard() {
    CloseQuietly(stream_);
    if (!temp_.path.empty()) ::unlink(temp_.path.c_str());
    temp_.path.clear();
    if (temp_.fd >= 0) ::close(temp_.fd);  // the lock goes last
    temp_.fd = -1;
  }

 private:
  std::string target_;
  UFC::LockedTempFile temp_;
  std::unique_ptr<UFC::FileStream> stream_;
};

}  // namespace

void EnsureCardCertificateSize() {
  int scratch = 0;
  int* length = CachedCertificateSize == 0 ? &CachedCertificateSize : &scratch;
  *length = 0;
  const uint32_t rc = GetCertificateFromGPKICard(kCardCertificateType, nullptr, length, nullptr);
  if (rc != GPKI_CERT_SIZE_RETURNED) {
    if (length == &CachedCertificateSize) CachedCertificateSize = 0;  // a failed query sets nothing
    FailWithCode(kInsertCard, rc);
  }
}

void WriteCertificate(UFC::PStream& target) {
  const std::vector<unsigned char> certificate = ReadCardCertificate();
  unsigned char length[4];
  PutLittleEndian32(length, static_cast<uint32_t>(certificate.size()));
  WriteAll(target, length, 4);
  WriteAll(target, certificate.data(), static_cast<int>(certificate.size()));
}

void VerifyCertificate(UFC::PStream& source) {
  const std::vector<unsigned char> certificate = ReadCardCertificate();
  unsigned char lengthBytes[4];
  if (ReadFully(source, lengthBytes, 4) != 4) Fail(kOtherCard);
  const uint32_t stored = GetLittleEndian32(lengthBytes);
  // Compared before anything of that length is read or allocated.
  if (stored != certificate.size()) Fail(kOtherCard);
  std::vector<unsigned char> storedCertificate(certificate.size());
  const int n = static_cast<int>(certificate.size());
  if (ReadFully(source, storedCertificate.data(), n) != n || storedCertificate != certificate) Fail(kOtherCard);
}

std::unique_ptr<UFC::FileStream> OpenProtectedFile(const char* path) {
  // Not blocking, so that opening a pipe does not wait for a writer either;
  // a link in the storage folder is not followed, as the list does not.
  auto file = std::make_unique<UFC::FileStream>(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  struct stat opened {};
  if (::fstat(file->Handle(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    throw UFC::FileException(std::string("File Exception: Open file ") + UFC::SafeStr(path) + " failed.");
  }
  return file;
}

bool EncodeFile(const char* sourcePath, const char* targetPath) {
  std::unique_ptr<UFC::FileStream> source;
  std::unique_ptr<ReplacementFile> replacement;
  try {
    const std::optional<struct stat> sourceInfo = StatOf(sourcePath);
    if (sourceInfo && !S_ISREG(sourceInfo->st_mode)) Fail(kNotRegularFile);
    // Not blocking: what became a pipe since the check is refused below.
    source = std::make_unique<UFC::FileStream>(sourcePath, O_RDONLY | O_NONBLOCK);
    struct stat opened {};
    if (::fstat(source->Handle(), &opened) != 0 || !S_ISREG(opened.st_mode)) Fail(kNotRegularFile);
    if (const auto existing = StatOf(targetPath); existing && SameFile(*existing, opened)) Fail(kStoreOntoSource);

    replacement = std::make_unique<ReplacementFile>(targetPath);
    UFC::FileStream* const target = &replacement->Stream();

    const unsigned char placeholder[kProtectedHeaderSize] = {};
    WriteAll(*target, placeholder, kProtectedHeaderSize);
    WriteCertificate(*target);

    std::vector<unsigned char> chunk(kProtectedChunkSize);
    UFC::BlockCompressor block;  // one zlib state and block buffer for every chunk
    int got;
    do {
      got = ReadFully(*source, chunk.data(), kProtectedChunkSize);
      if (!block.Compress(chunk.data(), got)) Fail(kCompressFailed);
      unsigned char length[4];
      PutLittleEndian32(length, static_cast<uint32_t>(block.Size()));
      WriteAll(*target, length, 4);
      WriteAll(*target, block.Data(), block.Size());
    } while (got == kProtectedChunkSize);

    // The header covers the last chunk only, which may be empty.
    const UFC::AnsiString hex = MD5HexString(MD5Digest(chunk.data(), static_cast<size_t>(got)));
    unsigned char header[kProtectedHeaderSize] = {};
    std::memcpy(header, hex.c_str(), kProtectedHeaderSize);
    if (target->Seek(0, 0) != 0) throw UFC::Exception("File Exception: Seek file failed.");
    WriteAll(*target, header, kProtectedHeaderSize);

    // Anyone who may read the source may read its stored form, nobody else;
    // its owner may always write it, as restoring and deleting it need.
    replacement->Replace((opened.st_mode & 0777) | S_IWUSR);
    source->Close();
    return true;
  } catch (...) {
    ShowFailure("加密錯誤", "不明的加密錯誤.", std::current_exception());
  }
  CloseQuietly(source);
  if (replacement) replacement->Discard();
  return false;
}

bool DecodeFile(const char* protectedPath, const char* targetPath) {
  std::unique_ptr<UFC::FileStream> source;
  std::unique_ptr<ReplacementFile> replacement;
  try {
    // Opened for writing too, so a file that could not be deleted afterwards
    // is refused before anything is restored.
    source = OpenProtectedFile(protectedPath);
    struct stat opened {};
    if (::fstat(source->Handle(), &opened) != 0) throw UFC::Exception("File Exception: Read file failed.");
    if (const auto existing = StatOf(targetPath); existing && SameFile(*existing, opened)) Fail(kRestoreOntoSelf);

    char header[kProtectedHeaderSize];
    if (ReadFully(*source, header, kProtectedHeaderSize) != kProtectedHeaderSize) Fail(kDamaged);
    VerifyCertificate(*source);

    replacement = std::make_unique<ReplacementFile>(targetPath);
    UFC::FileStream* const target = &replacement->Stream();

    std::vector<unsigned char> block(kProtectedBlockBufferSize);
    std::vector<unsigned char> output(kProtectedBlockBufferSize);
    UFC::BlockInflater inflater;  // one zlib state for every block
    ReadAhead blocks(*source);
    int lastProduced = -1;  // no block yet
    for (;;) {
      unsigned char lengthBytes[4];
      const int got = blocks.ReadFully(lengthBytes, 4);
      if (got == 0) break;
      // The store ends with the one block shorter than a chunk: nothing
      // follows it, and no block holds more than a chunk.
      if (got < 4 || (lastProduced >= 0 && lastProduced < kProtectedChunkSize)) Fail(kDamaged);
      const uint32_t length = GetLittleEndian32(lengthBytes);
      if (length < 4 || length > static_cast<uint32_t>(kProtectedBlockBufferSize)) Fail(kInflateFailed);
      const int blockLength = static_cast<int>(length);
      if (blocks.ReadFully(block.data(), blockLength) != blockLength) Fail(kInflateFailed);
      int produced = kProtectedOutputCapacity;
      if (!inflater.Uncompress(block.data(), blockLength, output.data(), produced)) Fail(kInflateFailed);
      if (produced > kProtectedChunkSize) Fail(kDamaged);
      WriteAll(*target, output.data(), produced);
      lastProduced = produced;
    }
    if (lastProduced < 0) Fail(kDamaged);

    const UFC::AnsiString hex = MD5HexString(MD5Digest(output.data(), static_cast<size_t>(lastProduced)));
    if (std::memcmp(hex.c_str(), header, kProtectedHeaderSize) != 0) Fail(kDamaged);

    // The stored file's permission bits travelled as the protected file's.
    replacement->Replace(opened.st_mode & 0777);
    source->Close();
    return true;
  } catch (...) {
    ShowFailure("解密錯誤", "不明的解密錯誤", std::current_exception());
  }
  if (replacement) replacement->Discard();
  CloseQuietly(source);
  return false;
}
