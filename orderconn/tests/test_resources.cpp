/*
 * Checks that the four INI resources embedded in the order connection module are byte for byte the
 * files in the resource folder, looking up each resource by number and comparing it with the file
 * at the same index.
 */
#include "orderconn/OrderconnResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order matters: entry i is compared with resource 21001 + i, so FUT_C030.ini at index 2 must
// be "#21003".
const char* const kFiles[] = {
    "FUT_R010.ini", "FUT_R020.ini", "FUT_C030.ini", "FUT_C030CR.ini",
};

TEST(OrderconnResources, EmbeddedBytesEqualTheFiles) {
  const platform::ModuleHandle module = OrderconnResourceModule();
  ASSERT_NE(module, nullptr);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "#" + std::to_string(21001 + i);
    const platform::ResourceEntry* entry = platform::FindModuleResource(module, name.c_str(), "INI");
    ASSERT_NE(entry, nullptr) << name;
    const std::vector<unsigned char> file = ReadFile(std::string(ORDERCONN_RESOURCE_DIR) + "/" + kFiles[i]);
    // ReadFile gives an empty vector when the file cannot be opened, so a wrong folder stops here.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::vector<unsigned char>(entry->data, entry->data + entry->size), file) << name;
  }
}

}  // namespace
