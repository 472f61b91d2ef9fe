/*
 * Resource tables are registered under the loaded image that contains them and are looked up by
 * module, type and name. A table object registers its entries when built and withdraws them when
 * destroyed, so the tests use scopes and an explicit reset to observe both ends. The module handle
 * is derived from an address, which is why the addresses of static arrays and functions serve as
 * inputs.
 */
#include "platform/core/Resources.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const unsigned char kFirst[] = {'[', 'A', ']', '\r', '\n'};
const unsigned char kSecond[] = {0xA5, 0x5C, 0x0D, 0x0A};  // a Big5 character whose trail byte is '\'
const unsigned char kOther[] = {'x'};

const platform::ResourceEntry kEntries[] = {
    {"INI", "#21001", kFirst, sizeof kFirst},
    {"INI", "#25002", kSecond, sizeof kSecond},
    {"INI", "#21001", kOther, sizeof kOther},  // a repeated name keeps the first
};

TEST(Resources, ModuleOfAddressIsTheImageHoldingIt) {
  const platform::ModuleHandle module = platform::ModuleOfAddress(kFirst);
  ASSERT_NE(module, nullptr);
  // Two functions of one library must give the same handle, while the test's own data belongs to a
  // different image.
  EXPECT_EQ(platform::ModuleOfAddress(reinterpret_cast<const void*>(&platform::ModuleOfAddress)),
            platform::ModuleOfAddress(reinterpret_cast<const void*>(&platform::FindModuleResource)));
  EXPECT_NE(platform::ModuleOfAddress(reinterpret_cast<const void*>(&platform::FindModuleResource)), module)
      << "the platform library is its own module";
  EXPECT_EQ(platform::ModuleOfAddress(nullptr), nullptr);
}

TEST(Resources, TableRegistersWhileAliveAndLooksUpByTypeAndName) {
  platform::ModuleHandle module = nullptr;
  {
    platform::ModuleResourceTable table(kEntries, 3);
    module = table.Module();
    ASSERT_EQ(module, platform::ModuleOfAddress(kEntries));

    const platform::ResourceEntry* first = platform::FindModuleResource(module, "#21001", "INI");
    ASSERT_NE(first, nullptr);
    // Comparing pointers shows two things: the entry refers to the original bytes, and the first
    // "#21001" wins over the later one.
    EXPECT_EQ(first->data, kFirst);
    EXPECT_EQ(first->size, sizeof kFirst);

    // The type is matched without regard to case.
    const platform::ResourceEntry* second = platform::FindModuleResource(module, "#25002", "ini");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->data[1], 0x5C);

    EXPECT_EQ(platform::FindModuleResource(module, "#21002", "INI"), nullptr);
    EXPECT_EQ(platform::FindModuleResource(module, "#21001", "BMP"), nullptr);
    EXPECT_EQ(platform::FindModuleResource(module, nullptr, "INI"), nullptr);
    EXPECT_EQ(platform::FindModuleResource(module, "#21001", nullptr), nullptr);
    // A stack address stands for a module that has no table.
    int local = 0;
    EXPECT_EQ(platform::FindModuleResource(&local, "#21001", "INI"), nullptr) << "another module";
  }
  EXPECT_EQ(platform::FindModuleResource(module, "#21001", "INI"), nullptr) << "unloaded with its table";
}

TEST(Resources, UnregisteringOneTableKeepsAnotherOfTheSameModule) {
  // Static storage places the array inside this image, so both tables get the same module handle.
  static const platform::ResourceEntry more[] = {{"INI", "#1", kOther, sizeof kOther}};
  platform::ModuleResourceTable kept(kEntries, 2);
  auto dropped = std::make_unique<platform::ModuleResourceTable>(more, 1);
  const platform::ModuleHandle module = kept.Module();
  ASSERT_EQ(dropped->Module(), module);
  ASSERT_NE(platform::FindModuleResource(module, "#1", "INI"), nullptr);
  // Destroying one table must take out its own entries and leave the rest of the module's.
  dropped.reset();
  EXPECT_EQ(platform::FindModuleResource(module, "#1", "INI"), nullptr);
  EXPECT_NE(platform::FindModuleResource(module, "#21001", "INI"), nullptr);
}

}  // namespace
