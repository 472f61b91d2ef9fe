#pragma once
// The protected file (".qv"): a stored file compressed in 65535-byte chunks,
// bound to the certificate of type 2 on the user's citizen card.
//
//   0   32 bytes  MD5 of the last chunk, 32 lowercase hex characters
//   32  4 bytes   certificate length N, little-endian
//   36  N bytes   the certificate's DER bytes
//   ... blocks    each a 4-byte little-endian length L and a CompressedData
//                 block of L bytes; the last (shorter) chunk is always there
#include <cstdint>
#include <memory>

#include "foundation/io/PStream.h"

namespace UFC {
class FileStream;
}

inline constexpr int kProtectedChunkSize = 65535;
inline constexpr int kProtectedHeaderSize = 32;
inline constexpr int kProtectedBlockBufferSize = 131072;
inline constexpr int kProtectedOutputCapacity = 131070;
inline constexpr int kCardCertificateType = 2;

// Set by the first successful size query of the card's certificate; every
// later read uses it as its buffer's capacity.
extern int32_t CachedCertificateSize;

// Raises UFC::Exception "請插入自然人憑證!錯誤碼(0x%x)\n" when the card library
// does not answer the size query with GPKI_CERT_SIZE_RETURNED.
void EnsureCardCertificateSize();

// Appends the card's certificate block (little-endian length, DER bytes).
void WriteCertificate(UFC::PStream& target);
// Reads the stored certificate block and raises unless it equals the card's;
// on success the stream stands at the first data block.
void VerifyCertificate(UFC::PStream& source);

// Opens a protected file for reading and writing. Anything but a regular
// file (a folder, a pipe, a device, a link) is refused with the open error,
// before a read could wait on it forever.
std::unique_ptr<UFC::FileStream> OpenProtectedFile(const char* path);

// Store and restore. The new file is written beside the target and renamed
// over it only on success, with the permission bits of the file it comes
// from (a protected file always with its owner's write bit). A folder or a
// file that may not be written at the target is refused, as an open error.
// Errors are shown in a message box and answered false; whatever was at the
// target then stays as it was.
bool EncodeFile(const char* sourcePath, const char* targetPath);
bool DecodeFile(const char* protectedPath, const char* targetPath);
