#pragma once
// The simulator's users: IDs, passwords and administrator flags, read from a
// file that only its owner may read or write.
//
// File format, one user a line, fields split by blanks or tabs:
//   ID PASSWORD [ADMIN]
// ADMIN is 1 for an administrator, 0 (the default) otherwise. Blank lines and
// lines whose first non-blank character is "#" are skipped. A later line of
// the same ID replaces the earlier one.
#include <stdexcept>
#include <string>
#include <vector>

namespace gateway {

struct GatewayUser {
  std::string id;
  std::string password;
  int admin = 0;
};

class UsersFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises UsersFileError (naming the file and the line, never a password) when
// the file cannot be read, is not a regular file, is readable or writable by
// others than its owner, is not owned by this user, or holds a bad line.
std::vector<GatewayUser> LoadUsersFile(const std::string& path);

// The same parse, from text (the file's contents).
std::vector<GatewayUser> ParseUsers(const std::string& text, const std::string& origin);

// Compares without an early exit, so the time taken does not tell how many
// leading characters matched.
bool PasswordMatches(const std::string& expected, const std::string& given);

}  // namespace gateway
