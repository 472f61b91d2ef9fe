/*
 * Pins how the memory stream sizes its buffer, clamps its position and copies its bytes. Reads and
 * writes share one position, so a test that reads back what it wrote moves the position first.
 * Capacity, the allocated room, is checked apart from Size, the bytes held.
 */
#include "foundation/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

using UFC::MemoryStream;

TEST(MemoryStream, GrowthSequence) {
  MemoryStream s(0, 0);
  EXPECT_EQ(s.Capacity(), 0);
  const char one = 'x';
  s.Write(&one, 1);
  EXPECT_EQ(s.Capacity(), 24);  // 8 + 16
  std::vector<char> bytes(2000, 'b');
  s.Write(bytes.data(), 599);  // total 600
  // 600 plus 128 is 728, while the next step doubles 2000 to 4000, so the growth depends on the
  // size needed.
  EXPECT_EQ(s.Capacity(), 728);
  s.Write(bytes.data(), 1400);  // total 2000
  EXPECT_EQ(s.Capacity(), 4000);
  EXPECT_EQ(s.Size(), 2000);
  EXPECT_EQ(MemoryStream(13, 13).Capacity(), 16);
}

TEST(MemoryStream, SeekClamps) {
  MemoryStream s;
  s.Write("abcdefghij", 10);
  s.Seek(4, 0);
  EXPECT_EQ(s.Seek(5, 2), 4);  // a positive offset from the end changes nothing
  EXPECT_EQ(s.Seek(-3, 0), 0);
  EXPECT_EQ(s.Seek(100, 1), 10);
  EXPECT_EQ(s.Seek(-2, 2), 8);
  char buf[4] = {};
  // From 8 of 10, two bytes are left, so a request for four is cut short.
  EXPECT_EQ(s.Read(buf, 4), 2);
  EXPECT_EQ(s.Read(buf, 4), 0);
}

TEST(MemoryStream, SkipReservesAndCopyIsDeep) {
  MemoryStream s;
  EXPECT_EQ(s.Skip(20), 20);
  EXPECT_EQ(s.Size(), 20);
  s.Seek(0, 0);
  // Overwriting three bytes inside the 20 moves the position and leaves the size.
  s.Write("hdr", 3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.Size(), 20);
  MemoryStream copy(s);
  EXPECT_EQ(copy.Position(), 3);
  copy.Seek(0, 0);
  copy.Write("XYZ", 3);
  EXPECT_EQ(s.Data()[0], 'h');
  MemoryStream assigned;
  assigned = copy;
  EXPECT_EQ(assigned.Data()[0], 'X');
  EXPECT_EQ(assigned.Size(), 20);
}

TEST(MemoryStream, PreSizedForReading) {
  // The second argument makes eight bytes count as content at once, with the position at 0, so
  // they can be filled through Data and read without a Seek.
  MemoryStream s(8, 8);
  EXPECT_EQ(s.Size(), 8);
  for (int i = 0; i < 8; ++i) s.Data()[i] = static_cast<unsigned char>(i);
  unsigned char out[8];
  EXPECT_EQ(s.Read(out, 8), 8);
  EXPECT_EQ(out[7], 7);
  EXPECT_EQ(s.Write("", 0), 0);
  EXPECT_EQ(s.Read(out, -1), 0);
}

TEST(MemoryStream, AssignReplacesTheContentAndKeepsABufferLargeEnough) {
  MemoryStream s(4, 0);
  s.Write("abcdef", 6);
  const std::vector<unsigned char> longer(100, 'x');
  s.Assign(longer.data(), 100);
  EXPECT_EQ(s.Size(), 100);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_GE(s.Capacity(), 100);
  EXPECT_EQ(s.Data()[99], 'x');
  const int capacity = s.Capacity();
  s.Assign("hi", 2);  // shorter: the buffer stays
  EXPECT_EQ(s.Capacity(), capacity);
  EXPECT_EQ(s.Size(), 2);
  unsigned char out[4] = {};
  EXPECT_EQ(s.Read(out, 4), 2);
  EXPECT_EQ(out[0], 'h');
  s.Assign(nullptr, 0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Read(out, 4), 0);
}
