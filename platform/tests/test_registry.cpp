/*
 * Exercises the registry calls against a temporary registry that each test creates first, so no
 * test sees another's keys. Two helpers do a complete open, transfer and close per call, which
 * lets most tests compare plain strings; the tests about handles, sizes and enumeration make the
 * calls themselves. Together they fix the rules for name matching, replacing and deleting, for
 * handles that outlive their key, and for several processes writing at once.
 */
#include "TempRegistry.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace platform;

namespace {

// Failures come back as the marker texts "<no key>" and "<no value>", so a test can compare one
// string for either outcome. A value that does not fit the 256-byte buffer also reads as "<no
// value>".
std::string ReadString(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[256];
  uint32_t size = sizeof buf;
  uint32_t type = 0;
  const LSTATUS st = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(buf), &size);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS) return "<no value>";
  // The stored size counts the terminator: 7 bytes for "second" give 6 characters. The test for
  // zero keeps a value without bytes from wrapping the unsigned size around.
  return std::string(buf, size ? size - 1 : 0);
}

// Creates the key along with any parents it lacks, then stores the text with its terminator, which
// ReadString strips again. The key is closed whether or not the value could be set, and the first
// failing status is returned.
LSTATUS WriteString(HKEY root, const char* path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  LSTATUS st = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (st != ERROR_SUCCESS) return st;
  st = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                      static_cast<uint32_t>(value.size() + 1));
  RegCloseKey(key);
  return st;
}

}  // namespace

TEST(Registry, NamesIgnoreCaseAndKeepTheirSpelling) {
  TempRegistry reg;
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "Apartment"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "clsid\\{abc}\\INPROCSERVER32", "threadingmodel"), "Apartment");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
  char name[64];
  uint32_t len = sizeof name;
  // Lookup ignores case, but enumeration has to give back the spelling used at creation, here
  // "{ABC}" and not the lower-case form just used for reading.
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "{ABC}");
  // The length is passed by address and may have been changed, so the full capacity is restored
  // before the next call.
  len = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
  // Hives are separate.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "CLSID\\{ABC}\\InprocServer32", "ThreadingModel"), "<no key>");
}

TEST(Registry, ValuesReplaceKeepDefaultAndSizeProtocol) {
  TempRegistry reg;
  HKEY key = nullptr;
  uint32_t disp = 0;
  // The backslashes at both ends do not count as part of the path: the last line of this test
  // finds the same key without them.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software\\Qunx\\Dorwick\\1.0\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  const uint32_t on = 1;
  ASSERT_EQ(RegSetValueExA(key, "DeleteAfterEncode", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&on), 4),
            ERROR_SUCCESS);
  // A REG_DWORD has to be exactly 4 bytes, so 2 are refused. The enumeration further down shows
  // that no "Bad" value was left behind.
  EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&on), 2),
            ERROR_INVALID_PARAMETER);
  // A null name and an empty name both mean the key's default value, so the second write replaces
  // the first instead of adding another value.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>("first"), 6), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const uint8_t*>("second"), 7), ERROR_SUCCESS);

  uint32_t type = 0, size = 0;
  // Without a data buffer the call succeeds and reports just the type and the size needed.
  ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u);  // "second" and its terminator
  char small[3];
  size = sizeof small;
  // With 3 bytes for a 7-byte value the call fails, yet still reports the size that a retry needs.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<uint8_t*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  uint32_t dw = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExA(key, "deleteafterencode", nullptr, &type, reinterpret_cast<uint8_t*>(&dw), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(dw, 1u);

  // Enumeration order is the order of first writing.
  char name[64];
  uint32_t len = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &len, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "DeleteAfterEncode");
  len = sizeof name;
  // The default value was written twice but takes one place, so it is at index 1 and index 2 is
  // already past the end.
  ASSERT_EQ(RegEnumValueA(key, 1, name, &len, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "");
  len = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &len, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(RegDeleteValueA(key, "DELETEAFTERENCODE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "DeleteAfterEncode"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Qunx\\Dorwick\\1.0", ""), "second");
}

TEST(Registry, DeletingKeysAndStaleHandles) {
  TempRegistry reg;
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "A\\B\\C", "", "c"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "A\\B2", "", "b2"), ERROR_SUCCESS);
  HKEY c = nullptr;
  // This handle stays open while its key is deleted, to see what it answers afterwards.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A\\B\\C", 0, KEY_READ, &c), ERROR_SUCCESS);

  // The plain delete refuses a key with subkeys, and the tree delete takes B together with C. B2
  // merely shares the leading characters of the name, so it must survive.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "A\\B"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "a\\b"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "A\\B"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "A\\B2", ""), "b2");  // the sibling stays

  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExA(c, "", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  // A new key of the same name is not the deleted one.
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "A\\B\\C", "", "again"), ERROR_SUCCESS);
  // The handle is bound to the key it opened and not to the path, so recreating the path does not
  // revive it.
  EXPECT_EQ(RegQueryValueExA(c, "", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(c);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A\\Missing", 0, KEY_READ, &c), ERROR_FILE_NOT_FOUND);
  // The variable still held the closed handle, so null here shows that a failed open clears its
  // output.
  EXPECT_EQ(c, nullptr);
}

TEST(Registry, TheEnvironmentPlacesTheHives) {
  TempRegistry reg;
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "X", "", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::HiveFolder(), reg.dir);
  EXPECT_EQ(::access((reg.dir + "/HKEY_CLASSES_ROOT.db").c_str(), F_OK), 0);
  // From here on the newer folder is the one in use, although the first object is still alive.
  TempRegistry other;  // a new folder: an empty registry
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "X", ""), "<no key>");
}

// The parent uses the registry before it forks, so the children start with whatever state that
// left in the process. Each child writes 25 keys under its own branch, and all 100 must be there
// at the end beside the parent's value.
TEST(Registry, SeveralProcessesWriteWithoutLosingChanges) {
  TempRegistry reg;
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Shared", "", "start"), ERROR_SUCCESS);  // the parent has a connection
  constexpr int kChildren = 4;
  constexpr int kWrites = 25;
  pid_t pids[kChildren];
  for (int c = 0; c < kChildren; ++c) {
    pids[c] = ::fork();
    ASSERT_GE(pids[c], 0);
    // The child leaves through _exit, so it neither goes on with the parent's part of the test nor
    // runs exit handlers and static destructors. Its exit status tells the parent whether a write
    // failed.
    if (pids[c] == 0) {
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        const std::string path = "Shared\\P" + std::to_string(c) + "\\K" + std::to_string(i);
        failures += WriteString(HKEY_CURRENT_USER, path.c_str(), "v", std::to_string(i)) != ERROR_SUCCESS;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    // Waiting for the children before reading makes sure that their writes are finished.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int c = 0; c < kChildren; ++c)
    for (int i = 0; i < kWrites; ++i) {
      const std::string path = "Shared\\P" + std::to_string(c) + "\\K" + std::to_string(i);
      EXPECT_EQ(ReadString(HKEY_CURRENT_USER, path.c_str(), "v"), std::to_string(i)) << path;
    }
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Shared", ""), "start");
}

TEST(Registry, BadArgumentsAreRefused) {
  TempRegistry reg;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(nullptr, "X", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "X", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  // Null data is refused here because the size claims 5 bytes.
  EXPECT_EQ(RegSetValueExA(HKEY_CLASSES_ROOT, "v", 0, REG_SZ, nullptr, 5), ERROR_INVALID_PARAMETER);
  // An empty path would mean the root itself, which cannot be deleted this way.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_INVALID_PARAMETER);
}
