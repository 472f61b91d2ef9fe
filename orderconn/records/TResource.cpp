/*
 * Maps resource numbers to file names and writes a module's built-in bytes out to a file. The
 * names sit in consecutive runs, each with its own first number, so a name's position in its array
 * decides its number. A TResource checks its entry once, in the constructor, and SaveToFile then
 * relies on a non-null pointer and a size above zero that fits an int.
 */
#include "orderconn/records/TResource.h"

#include <fcntl.h>

#include "foundation/io/Exception.h"
#include "foundation/io/FileException.h"
#include "foundation/io/FileStream.h"

namespace UFC {
namespace {

struct FileNameRange {
  int first;
  int count;
  const char* const* names;
};

// Order matters in these arrays: a name inserted before the end would shift the number of each one
// after it.
constexpr const char* kFutures[] = {"FUT_R010.ini", "FUT_R020.ini", "FUT_C030.ini", "FUT_C030CR.ini"};
constexpr const char* kOptions[] = {"OPT_R010.ini",  "OPT_R020.ini", "OPT_C030.ini", "OPT_C030M.ini",
                                    "OPT_C030CR.ini", "OPT_R070.ini", "OPT_R080.ini", "OPT_R090.ini",
                                    "OPT_R100.ini",  "OPT_C030QCR.ini"};
constexpr const char* kTse[] = {"TSE_T010.ini", "TSE_O010.ini",  "TSE_P010.ini",  "TSE_T020.ini", "TSE_O020.ini",
                                "TSE_P020.ini", "TSE_R030.ini",  "TSE_A010.ini",  "TSE_A020.ini", "TSE_V010.ini",
                                "TSE_V020.ini", "TSE_E010.ini",  "TSE_E020.ini",  "TSE_Ex010.ini", "TSE_Ex020.ini"};
constexpr const char* kOtc[] = {"OTC_T010.ini", "OTC_O010.ini", "OTC_P010.ini", "OTC_T020.ini", "OTC_O020.ini",
                                "OTC_P020.ini", "OTC_R030.ini", "OTC_V010.ini", "OTC_V020.ini", "OTC_E010.ini",
                                "OTC_E020.ini", "OTC_Ex010.ini", "OTC_Ex020.ini"};
constexpr const char* kTables[] = {"DunmarErrorEN.ini", "DunmarErrorCH.ini", "FUTSymbol.ini", "OPTSymbol.ini"};

// N is deduced from the array, so the count follows by itself when a name is added.
template <int N>
constexpr FileNameRange Range(int first, const char* const (&names)[N]) {
  return {first, N, names};
}

constexpr FileNameRange kRanges[] = {
    Range(21001, kFutures), Range(22001, kOptions), Range(23001, kTse), Range(24001, kOtc), Range(25001, kTables),
};

}  // namespace

bool ResourceFileName(int id, AnsiString& out) {
  for (const FileNameRange& range : kRanges) {
    // For example, 22003 lies in the run of ten from 22001 and gives index 2, OPT_C030.ini; 22011
    // is past its end and matches no run.
    if (id >= range.first && id < range.first + range.count) {
      out = range.names[id - range.first];
      return true;
    }
  }
  return false;
}

TResource::TResource(platform::ModuleHandle module, const char* name, const char* type)
    : handle_(platform::FindModuleResource(module, name, type)) {
  if (handle_ == nullptr || handle_->data == nullptr || handle_->size == 0 || handle_->size > 0x7FFFFFFF) {
    throw Exception("null resource");
  }
  size_ = static_cast<int>(handle_->size);
  data_ = handle_->data;
}

TResource::~TResource() = default;

void TResource::SaveToFile(const char* path) const {
  // Truncated: a longer file left behind must not trail the new content.
  FileStream file(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int written = 0;
  while (written < size_) {
    const int n = file.Write(data_ + written, size_ - written);
    // A short write just continues from where it stopped, but zero must count as a failure, or the
    // loop could repeat without end.
    if (n <= 0) throw FileException("File Exception: Write file failed.");
    written += n;
  }
  file.Commit();
  file.Close();  // a failed close is a failed write: raise it, unlike the destructor
}

}  // namespace UFC
