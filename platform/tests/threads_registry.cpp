/*
 * Several threads of one process write separate branches of the same hive at once, and the main
 * thread then reads every value back. Failures are counted inside the threads and checked after
 * the join, which keeps the assertions on the main thread.
 */
#include "TempRegistry.h"

#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform;

TEST(RegistryThreads, ThreadsOfOneProcessShareTheHives) {
  TempRegistry reg;
  constexpr int kThreads = 4;
  constexpr int kKeys = 20;
  std::vector<std::thread> threads;
  // Each thread has its own element, so the counts need no lock.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string path = "Software\\T" + std::to_string(t) + "\\K" + std::to_string(i);
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
          ++failures[t];
          // No key was opened, so there is nothing to close.
          continue;
        }
        // The value names its writer: thread 2 with key 7 stores 207. With 20 keys per thread the
        // ranges cannot overlap, so a mixed-up write would show.
        const uint32_t value = static_cast<uint32_t>(t * 100 + i);
        failures[t] += RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4) !=
                       ERROR_SUCCESS;
        RegCloseKey(key);
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (int i = 0; i < kKeys; ++i) {
      const std::string path = "Software\\T" + std::to_string(t) + "\\K" + std::to_string(i);
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << path;
      uint32_t value = 0, size = 4;
      EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<uint8_t*>(&value), &size), ERROR_SUCCESS);
      EXPECT_EQ(value, static_cast<uint32_t>(t * 100 + i));
      RegCloseKey(key);
    }
  }
}
