/*
 * Reads user records from a small text file into memory and compares a given password with a
 * stored one. LoadUsersFile opens the path through platform::OpenCheckedFile, checks mode and size
 * on the open descriptor, and hands the text to ParseUsers, which needs no file itself. Problems
 * found on the way are thrown as UsersFileError, so a caller gets the whole list or none of it.
 */
#include "gateway/GatewayUsers.h"

#include "platform/core/CheckedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <unordered_map>

namespace gateway {

namespace {

constexpr off_t kMaxUsersFileBytes = 1 << 20;

// Closes the descriptor on every way out, the throws included; a copy would close it twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::vector<GatewayUser> LoadUsersFile(const std::string& path) {
  // Never through a link, never waiting on a FIFO or device; the checks are
  // about what was opened.
  platform::FileRule rule;
  rule.ownedByUser = true;
  const platform::CheckedFile checked = platform::OpenCheckedFile(path.c_str(), O_RDONLY, 0, rule);
  if (checked.fd < 0) throw UsersFileError("users file " + path + " " + platform::CheckedFileError(checked));
  Fd file;
  file.fd = checked.fd;
  struct stat st {};
  if (fstat(file.fd, &st) != 0) throw UsersFileError("users file " + path + ": " + std::strerror(errno));
  // The passwords are in it: nobody else may even read it.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw UsersFileError("users file " + path + " is open to others than its owner (chmod 600 it)");
  if (st.st_size > kMaxUsersFileBytes) throw UsersFileError("users file " + path + " is too large");
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw UsersFileError("users file " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Counted again while reading, because the file may have grown since fstat.
    if (text.size() > static_cast<size_t>(kMaxUsersFileBytes))
      throw UsersFileError("users file " + path + " is too large");
  }
  return ParseUsers(text, path);
}

std::vector<GatewayUser> ParseUsers(const std::string& text, const std::string& origin) {
  std::vector<GatewayUser> users;
  std::unordered_map<std::string, size_t> index;  // ID to its place in users
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    // Extraction yields only non-empty words, so fields[0][0] exists; a password may itself start
    // with "#".
    if (fields.empty() || fields[0][0] == '#') continue;
    const std::string where = origin + " line " + std::to_string(number);
    if (fields.size() < 2 || fields.size() > 3)
      throw UsersFileError(where + ": expected \"ID PASSWORD [ADMIN]\"");
    GatewayUser user{fields[0], fields[1], 0};
    if (fields.size() == 3) {
      if (fields[2] != "0" && fields[2] != "1") throw UsersFileError(where + ": ADMIN must be 0 or 1");
      user.admin = fields[2] == "1" ? 1 : 0;
    }
    // Indexed: a file of a hundred thousand users must not take quadratic time.
    const auto [at, added] = index.try_emplace(user.id, users.size());
    // For IDs A, B, A the third line finds place 0 and overwrites that record whole, so an ADMIN
    // flag left out there goes back to 0.
    if (added)
      users.push_back(std::move(user));
    else
      users[at->second] = std::move(user);
  }
  return users;
}

// Gathers differences as bits: "abc" against "abd" leaves 0x63 ^ 0x64 = 7, no match. The size test
// matters because the loop covers only expected's length, where "ab" and "abc" do not differ.
bool PasswordMatches(const std::string& expected, const std::string& given) {
  unsigned char diff = expected.size() == given.size() ? 0 : 1;
  const size_t n = expected.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(static_cast<unsigned char>(expected[i]) ^ g);
  }
  return diff == 0;
}

}  // namespace gateway
