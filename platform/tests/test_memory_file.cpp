/*
 * Bytes held in memory are offered through a file path that ordinary readers can open as often as
 * they like, for as long as the owning object lives.
 */
#include "platform/core/MemoryFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MemoryFile, EachOpenReadsTheWholeContentFromItsStart) {
  // The length is passed because a plain C string would end at the embedded zero byte.
  const std::string bytes("[A]\r\nk=\xA5\x5C\r\n\0tail", 15);
  platform::MemoryFile file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(ReadAll(file.Path()), bytes);
  EXPECT_EQ(ReadAll(file.Path()), bytes) << "a second reader starts at the beginning too";
}

TEST(MemoryFile, EmptyContentIsAnEmptyFile) {
  platform::MemoryFile file(nullptr, 0);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(ReadAll(file.Path()), "");
}

TEST(MemoryFile, PathIsGoneOnceDestroyed) {
  std::string path;
  {
    platform::MemoryFile file("x", 1);
    path = file.Path();
  }
  std::ifstream in(path);
  // The path might lead elsewhere by now, so just finding the old content counts as a failure.
  EXPECT_FALSE(in.is_open() && in.peek() == 'x');
}

}  // namespace
