/*
 * Checks the start-up results and the wire codecs against fixed bytes, then through a memory
 * stream. Comparing with literal bytes matters because a round trip alone would also pass if both
 * directions used the wrong order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetDouble.h"
#include "foundation/system/NetInt32.h"
#include "foundation/system/Startup.h"

using namespace UFC;

TEST(Startup, RecordsByteOrderAndHostName) {
  EXPECT_EQ(IsLittleEndian(), 1);  // x86-64 and arm64 Linux
  EXPECT_GT(std::strlen(LocalHostName), 0u);
  EXPECT_LT(std::strlen(LocalHostName), sizeof LocalHostName);
}

TEST(Startup, LongHostNameIsCut) {
  const std::string saved = LocalHostName;
  internal::StoreHostName(std::string(100, 'h'));
  EXPECT_EQ(std::string(LocalHostName), std::string(63, 'h'));
  // The name is a global that other cases read, so the real one is put back.
  internal::StoreHostName(saved);
  EXPECT_EQ(std::string(LocalHostName), saved);
}

TEST(Codecs, Int32Table) {
  struct Case {
    int32_t value;
    unsigned char wire[4];
  };
  // 0x12345678 has four different bytes, so any misplaced byte shows; -2 and INT32_MIN cover the
  // sign bit.
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {1, {0, 0, 0, 1}},
      {-2, {0xFF, 0xFF, 0xFF, 0xFE}},
      {0x12345678, {0x12, 0x34, 0x56, 0x78}},
      {INT32_MIN, {0x80, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    unsigned char out[4];
    EncodeInt32(out, c.value);
    EXPECT_EQ(0, std::memcmp(out, c.wire, 4)) << c.value;
    EXPECT_EQ(DecodeInt32(c.wire), c.value);
    NetInt32 n;
    n.Set(c.value);
    EXPECT_EQ(0, std::memcmp(n.Bytes(), c.wire, 4));
    EXPECT_EQ(n.Value(), c.value);
  }
}

TEST(Codecs, StreamsRoundTrip) {
  MemoryStream stream;
  NetInt32(1).WriteTo(stream);
  NetDouble(1.0).WriteTo(stream);
  const std::vector<unsigned char> bytes(stream.Data(), stream.Data() + stream.Size());
  // The integer takes the first 4 bytes; 1.0 follows as 0x3FF0000000000000.
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 1, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  // Reading starts over from the front and must follow the order of writing, as the stream carries
  // no type marks.
  stream.Seek(0, 0);
  NetInt32 i;
  NetDouble d;
  EXPECT_EQ(i.ReadFrom(stream), 4);
  EXPECT_EQ(d.ReadFrom(stream), 8);
  EXPECT_EQ(i.Value(), 1);
  EXPECT_EQ(d.Value(), 1.0);
  // A short stream keeps the old value.
  NetInt32 keep(7);
  // The two reads above used up all 12 bytes, so none is left here.
  EXPECT_EQ(keep.ReadFrom(stream), 0);
  EXPECT_EQ(keep.Value(), 7);
  EXPECT_EQ(NetInt32().Value(), 0);
  EXPECT_EQ(NetDouble().Value(), 0.0);
  // -12.25 is exact in binary, so plain equality holds.
  EXPECT_EQ(NetDouble(-12.25).Value(), -12.25);
}
