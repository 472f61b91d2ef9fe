/*
 * Checks the tree's wire form, its lookup by name and the compressed blocks by comparing whole
 * encodings as hex text. Expected bytes are either written by hand with the wire helpers or taken
 * from a second tree built another way, then decoded and encoded again. Damaged input must end in
 * an Exception with the stream position still inside the data. Later tests reuse trees,
 * compressors and inflaters many times, since storage kept from earlier work must not show in
 * later results; the last one runs in a child process to watch teardown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tree/CompressedData.h"
#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/log/LogObject.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/tree/tests/WireBytes.h"

using namespace UFC;
using wire::Be32;
using wire::Bytes;
using wire::Hex;
using wire::Raw;
using wire::Str;

namespace {

// The 64 is only a starting size: trees that encode to far more than 64 bytes go through here too.
Bytes Encode(const MTree& tree) {
  MemoryStream s(64);
  tree.WriteTo(s);
  return wire::Of(s);
}

// Node header: name, size, type.
Bytes& NodeHead(Bytes& b, const std::string& name, uint32_t size, uint32_t type) {
  Str(b, name);
  Be32(b, size);
  return Be32(b, type);
}

// EXPECT_EQ does not stop the test, so a missing or non-integer value comes back as -12345 and the
// caller's own comparison normally fails as well.
int IntOf(const MTree& t, const char* name) {
  int v = -12345;
  EXPECT_EQ(1, t.GetInt(name, v)) << name;
  return v;
}

}  // namespace

// Each case pairs a way to fill a tree with the bytes it must give: a node count, then name, size,
// type and value for each node. The table is run in both directions, so a mistake made alike in
// writer and reader still shows against the handwritten bytes.
TEST(MTreeEncoding, GoldenBytesFromTheLayout) {
  struct Case {
    const char* what;
    std::function<void(MTree&)> fill;
    Bytes expected;
  };
  std::vector<Case> cases;
  {
    Bytes b;
    Be32(b, 0);
    cases.push_back({"empty tree", [](MTree&) {}, b});
  }
  {
    Bytes b;
    // Written without helpers, so it also vouches for them: count 1, name length 2, 'A' and NUL,
    // size 4, type 5, value 1, which makes 22 bytes.
    Raw(b, {0, 0, 0, 1, 0, 0, 0, 2, 0x41, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 1});
    cases.push_back({"integer A = 1", [](MTree& t) { t.AddInt("A", 1); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    // The size of a text counts its NUL, so "abc" declares 4.
    NodeHead(b, "s", 4, 3);
    Raw(b, {0x61, 0x62, 0x63, 0x00});
    cases.push_back({"text abc", [](MTree& t) { t.Add(new MNode("s", "abc")); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    NodeHead(b, "d", 8, 16);
    // 1.0 is 0x3FF0000000000000 as an IEEE double, sent with its highest byte first.
    Raw(b, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"double 1.0", [](MTree& t) { t.Add(new MNode("d", 1.0)); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    NodeHead(b, "n", 4, 5);
    Raw(b, {0xFF, 0xFF, 0xFF, 0xFE});
    cases.push_back({"negative integer", [](MTree& t) { t.AddInt("n", -2); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    // The size field says 2, yet the value still takes four bytes on the wire, padded with zeros
    // in front.
    NodeHead(b, "h", 2, 11);
    Raw(b, {0, 0, 0x12, 0x34});
    const uint16_t v = 0x1234;
    // The value is captured by copy because the lambda runs in the loop below, after this scope
    // has ended.
    cases.push_back({"16-bit value in the last two bytes", [v](MTree& t) { t.Add(new MNode("h", 11, 2, &v)); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    NodeHead(b, "u", 7, 99);
    // The size 7 and type 99 travel as given, but the seven characters do not: four zero bytes
    // stand in their place.
    Be32(b, 0);
    cases.push_back({"unknown type: four bytes whatever its size says", [](MTree& t) { t.Add(new MNode("u", 99, 7, "abcdefg")); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    NodeHead(b, "b", 3, 17);
    Raw(b, {1, 2, 3});
    const uint8_t v[] = {1, 2, 3};
    cases.push_back({"bytes", [v](MTree& t) { t.Add(new MNode("b", 17, 3, v)); }, b});
  }
  {
    Bytes b;
    Be32(b, 1);
    NodeHead(b, "", 4, 5);
    Be32(b, 7);
    cases.push_back({"empty name is the single length 0", [](MTree& t) { t.AddInt("", 7); }, b});
  }
  {
    Bytes b;
    // Three adds leave two nodes: X comes first with its later value 3, then Y with 2.
    Be32(b, 2);
    NodeHead(b, "X", 4, 5);
    Be32(b, 3);
    NodeHead(b, "Y", 4, 5);
    Be32(b, 2);
    cases.push_back({"overwrite keeps the first place",
                     [](MTree& t) {
                       t.AddInt("X", 1);
                       t.AddInt("Y", 2);
                       t.AddInt("X", 3);
                     },
                     b});
  }
  for (const Case& c : cases) {
    // A fresh tree for each case, since both filling and decoding add to what is already there.
    MTree t;
    c.fill(t);
    EXPECT_EQ(Hex(c.expected), Hex(Encode(t))) << c.what;
    // and the same bytes decode back to a tree that encodes identically
    MemoryStream in = wire::Stream(c.expected);
    MTree back;
    back.ReadFrom(in);
    EXPECT_EQ(Hex(c.expected), Hex(Encode(back))) << c.what;
  }
}

TEST(MTreeDecoding, DuplicateNameKeepsFirstPlaceAndLastValue) {
  Bytes b;
  // The count is the number of nodes on the wire, not of distinct names: three are read and two
  // remain.
  Be32(b, 3);
  NodeHead(b, "X", 4, 5);
  Be32(b, 1);
  NodeHead(b, "Y", 4, 5);
  Be32(b, 2);
  // The second X differs in type as well as value, so the replacement must change both.
  NodeHead(b, "X", 4, 3);
  Raw(b, {'z', 'z', 'z', 0});
  MemoryStream in = wire::Stream(b);
  MTree t;
  t.ReadFrom(in);
  ASSERT_EQ(2, t.Count());
  MTreeEnumerator& e = t.GetEnumerator();
  EXPECT_EQ(AnsiString("X"), e.Item(0)->Name());
  EXPECT_EQ(AnsiString("Y"), e.Item(1)->Name());
  // A getter that finds the wrong type returns 0 and leaves the output alone, so 99 must survive.
  int v = 99;
  EXPECT_EQ(0, t.GetInt("X", v)) << "X now holds text";
  EXPECT_EQ(99, v);
  AnsiString s;
  ASSERT_EQ(1, t.GetString("X", s));
  EXPECT_EQ(AnsiString("zzz"), s);
}

TEST(MTreeDecoding, AddsToWhatTheTreeHolds) {
  MTree src;
  src.AddInt("B", 2);
  MemoryStream s(16);
  src.WriteTo(s);
  // WriteTo leaves the position at the end; reading has to start at the count.
  s.Seek(0, 0);
  MTree t;
  t.AddInt("A", 1);
  // ReadFrom does not clear first, so A must still be there beside the decoded B. A caller wanting
  // only the received nodes has to call Clear itself.
  t.ReadFrom(s);
  EXPECT_EQ(2, t.Count());
  EXPECT_EQ(1, IntOf(t, "A"));
  EXPECT_EQ(2, IntOf(t, "B"));
}

TEST(MTreeDecoding, InlineSizeIsKeptAsReceived) {
  Bytes b;
  Be32(b, 1);
  // Type 6 is stored inline with four value bytes, whatever the size says; here the size claims
  // 1000.
  NodeHead(b, "v", 1000, 6);
  Be32(b, 0xDEADBEEF);
  MemoryStream in = wire::Stream(b);
  MTree t;
  t.ReadFrom(in);
  const MNode* n = t.Find("v");
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(1000, n->Size());
  EXPECT_EQ(static_cast<int32_t>(0xDEADBEEF), *static_cast<const int32_t*>(n->Value()));
  EXPECT_EQ(in.Size(), in.Position()) << "only four value bytes are read";
  // Read as raw bytes, the value is the four bytes held, not the size declared.
  const void* raw = nullptr;
  int size = -1;
  ASSERT_EQ(1, t.GetValue("v", raw, size));
  // The same pointer comes back, so GetValue exposes the node's own storage and the result must
  // not outlive the node.
  EXPECT_EQ(raw, n->Value());
  EXPECT_EQ(4, size);
}

TEST(MTreeDecoding, RawBytesOfAnInlineValueNeverExceedWhatItHolds) {
  struct Case {
    uint32_t declared;
    uint32_t type;
    int bytes;
  };
  // The expected length is the declared size limited to what the type holds: 3 stays 3, 4096 drops
  // to 4, and 1 << 20 drops to 8 for the double type 16. 0xFFFFFFFF is -1 as a signed size and
  // gives 0.
  const std::vector<Case> cases = {{0x7FFFFFFF, 5, 4}, {3, 5, 3},  {0xFFFFFFFF, 5, 0},
                                   {4096, 2, 4},       {64, 99, 4}, {1 << 20, 16, 8}};
  for (const Case& c : cases) {
    Bytes b;
    Be32(b, 1);
    NodeHead(b, "x", c.declared, c.type);
    // Type 16 reads eight value bytes and the other types here four, so the input must match or
    // decoding would run out of data.
    if (c.type == 16)
      Raw(b, {0x40, 0x04, 0, 0, 0, 0, 0, 0});
    else
      Be32(b, 7);
    MemoryStream in = wire::Stream(b);
    MTree t;
    t.ReadFrom(in);
    const void* raw = nullptr;
    int size = -1;
    ASSERT_EQ(1, t.GetValue("x", raw, size)) << c.type;
    EXPECT_EQ(c.bytes, size) << "type " << c.type << " declared " << c.declared;
  }
}

TEST(MTreeDecoding, NonPositiveCountReadsNothingMore) {
  // The count is signed: 0xFFFFFFFF is -1 and 0x80000000 is the lowest 32-bit integer, and both
  // behave like 0.
  for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    Bytes b;
    Be32(b, count);
    Raw(b, {1, 2, 3, 4, 5});
    MemoryStream in = wire::Stream(b);
    MTree t;
    t.ReadFrom(in);
    EXPECT_EQ(0, t.Count()) << count;
    // Only the four count bytes are consumed; the five after them stay for whoever reads the
    // stream next.
    EXPECT_EQ(4, in.Position()) << count;
  }
}

TEST(MTreeDecoding, TextWithoutNulStaysTerminatedAndTravelsUnchanged) {
  Bytes b;
  Be32(b, 1);
  // The size 3 covers just the letters, with no NUL among them. The node must end the text itself
  // for GetString, yet keep that extra byte out of its size, or encoding again would send 4 bytes.
  NodeHead(b, "t", 3, 3);
  Raw(b, {'a', 'b', 'c'});
  MemoryStream in = wire::Stream(b);
  MTree t;
  t.ReadFrom(in);
  AnsiString s;
  ASSERT_EQ(1, t.GetString("t", s));
  EXPECT_EQ(AnsiString("abc"), s);
  EXPECT_EQ(Hex(b), Hex(Encode(t)));
}

TEST(MTreeDecoding, EmptyTextValueReadsAsEmpty) {
  Bytes b;
  Be32(b, 1);
  NodeHead(b, "t", 0, 3);
  MemoryStream in = wire::Stream(b);
  MTree t;
  t.ReadFrom(in);
  // Starting from "x" shows that the getter really stored an empty text rather than leaving the
  // output untouched.
  AnsiString s("x");
  ASSERT_EQ(1, t.GetString("t", s));
  EXPECT_EQ(0, s.Length());
}

// The wire's string length counts the NUL, so 65535 characters is the
// longest name; one more is refused (below).
TEST(MTreeDecoding, NameOfTheLargestWireLengthRoundTrips) {
  const std::string longest(65535, 'n');
  MTree t;
  t.Add(new MNode(AnsiString(longest.c_str()), 7));
  const Bytes enc = Encode(t);
  // Bytes 4 to 7 follow the count and hold the name length: 65535 + 1 = 65536, or 00 01 00 00.
  EXPECT_EQ(Hex(Bytes{0, 1, 0, 0}), Hex(Bytes(enc.begin() + 4, enc.begin() + 8)));
  MemoryStream in = wire::Stream(enc);
  MTree back;
  back.ReadFrom(in);
  EXPECT_EQ(7, IntOf(back, longest.c_str()));
}

// A text or byte value must lie wholly within the received data: one byte
// short is refused, even where the buffer behind it is larger (a reused
// frame body). A tree with a compressed value is decoded node by node, one
// without in one block: both are checked.
TEST(MTreeDecoding, AValueOneBytePastTheDataIsRefused) {
  const char text[] = "abc";
  std::unique_ptr<CompressedData> packed(CompressedData::Compress(text, sizeof text));
  ASSERT_NE(packed, nullptr);
  for (const bool nodeByNode : {false, true}) {
    for (const uint32_t type : {3u, 17u}) {
      for (const uint32_t past : {0u, 1u}) {
        SCOPED_TRACE(std::string(nodeByNode ? "node by node" : "in one block") + ", type " + std::to_string(type) +
                     (past ? ", one byte past" : ", exactly up to the end"));
        Bytes b;
        Be32(b, nodeByNode ? 2 : 1);
        if (nodeByNode) {
          // The compressed node goes first, so A is reached on the node-by-node path.
          NodeHead(b, "Z", static_cast<uint32_t>(packed->Size()), 18);
          b.insert(b.end(), packed->Data(), packed->Data() + packed->Size());
        }
        // Three value bytes follow in either case. With past = 1 the header asks for 4, one more
        // than was written.
        NodeHead(b, "A", 3 + past, type);
        Raw(b, {'x', 'y', 0});
        // The capacity of 4096 is far above the bytes written, so a bound taken from the buffer
        // instead of the stream's size would let the extra byte through.
        MemoryStream in(4096);
        in.Write(b.data(), static_cast<int>(b.size()));
        in.Seek(0, 0);
        MTree t;
        if (past) {
          EXPECT_THROW(t.ReadFrom(in), Exception);
          // The refused node must not be left in the tree half read.
          EXPECT_EQ(nullptr, t.Find("A"));
        } else {
          t.ReadFrom(in);
          EXPECT_EQ(nodeByNode ? 2 : 1, t.Count());
          const MNode* node = t.Find("A");
          ASSERT_NE(node, nullptr);
          EXPECT_EQ(3, node->Size());
          // The literal "xy" has its own NUL, so comparing three bytes stays within it.
          EXPECT_EQ(0, std::memcmp(node->Value(), "xy", 3));
        }
        EXPECT_LE(in.Position(), in.Size());
      }
    }
  }
}

// Each case breaks one field of an otherwise plausible tree. All must raise Exception, whether the
// length at fault is negative, too large or merely longer than the data left.
TEST(MTreeDecoding, HostileInputsFailCleanly) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Gives each builder an empty vector, so the cases cannot affect one another.
  auto add = [&](const char* what, auto build) {
    Bytes b;
    build(b);
    cases.push_back({what, b});
  };
  add("no count", [](Bytes& b) { Raw(b, {0, 0}); });
  add("count without nodes", [](Bytes& b) { Be32(b, 1); });
  // The first node is complete; what fails is the count, 2147483647, which the remaining data
  // cannot back.
  add("huge count, one node", [](Bytes& b) {
    Be32(b, 0x7FFFFFFF);
    NodeHead(b, "A", 4, 5);
    Be32(b, 1);
  });
  add("name cut short", [](Bytes& b) {
    Be32(b, 1);
    // Ten name bytes are announced and two follow.
    Be32(b, 10);
    Raw(b, {'a', 'b'});
  });
  add("name length negative", [](Bytes& b) {
    Be32(b, 1);
    // As a signed length this is -1, which a check for too large alone would miss.
    Be32(b, 0xFFFFFFFF);
  });
  add("name length huge", [](Bytes& b) {
    Be32(b, 1);
    Be32(b, 0x7FFFFFFF);
    Raw(b, {'a', 0});
  });
  add("name longer than a string can be", [](Bytes& b) {
    Be32(b, 1);
    // One above 65536, the longest length allowed with its NUL. The name's bytes, size, type and
    // value are all present, so the length limit itself has to refuse it, not a shortage of data.
    Be32(b, 65537);
    b.resize(b.size() + 65537, 'a');
    Be32(b, 4);
    Be32(b, 5);
    Be32(b, 1);
  });
  add("no size", [](Bytes& b) {
    Be32(b, 1);
    Str(b, "A");
  });
  add("no type", [](Bytes& b) {
    Be32(b, 1);
    Str(b, "A");
    Be32(b, 4);
  });
  add("integer value cut short", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 4, 5);
    Raw(b, {0, 0});
  });
  add("double value cut short", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 8, 16);
    Raw(b, {0x3F, 0xF0, 0, 0});
  });
  add("text size negative", [](Bytes& b) {
    Be32(b, 1);
    // The size reads as -1, and a text's size decides how many bytes to take, so it must be
    // rejected before it is used as a length.
    NodeHead(b, "A", 0xFFFFFFFF, 3);
    Raw(b, {'x', 0});
  });
  add("text size past the end", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 100, 3);
    Raw(b, {'x', 0});
  });
  add("bytes size huge", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 0x7FFFFFFF, 17);
    Raw(b, {1, 2, 3});
  });
  add("compressed block shorter than its prefix", [](Bytes& b) {
    Be32(b, 1);
    // A block starts with a four-byte original length, which three bytes cannot hold.
    NodeHead(b, "A", 3, 18);
    Raw(b, {0, 0, 0});
  });
  add("compressed block past the end", [](Bytes& b) {
    Be32(b, 1);
    // The block claims 50 bytes, but only its four-byte prefix is there.
    NodeHead(b, "A", 50, 18);
    Be32(b, 10);
  });
  add("compressed block negative length", [](Bytes& b) {
    Be32(b, 1);
    // 0xFFFFFFF0 is -16 as a signed length.
    NodeHead(b, "A", 0xFFFFFFF0, 18);
    Be32(b, 10);
  });
  add("uncompressed length negative", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 12, 18);
    Be32(b, 0xFFFFFFFF);
    // These eight bytes are a complete zlib stream of no data, so the negative prefix is the only
    // thing wrong.
    Raw(b, {0x78, 0x9C, 3, 0, 0, 0, 0, 1});
  });
  add("uncompressed length beyond what the block can hold", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 12, 18);
    // Deflate yields at most about 1032 bytes for each input byte, so eight bytes can never give
    // 2147483647. The claim can be refused before any memory is set aside for it.
    Be32(b, 0x7FFFFFFF);
    Raw(b, {0x78, 0x9C, 3, 0, 0, 0, 0, 1});
  });
  add("block that is not zlib", [](Bytes& b) {
    Be32(b, 1);
    NodeHead(b, "A", 12, 18);
    Be32(b, 5);
    // The lengths are consistent here (4 + 8 = 12); the failure must come from the stream's
    // header.
    Raw(b, {1, 2, 3, 4, 5, 6, 7, 8});
  });
  add("block inflating to more than declared", [](Bytes& b) {
    const char text[] = "hello hello hello hello";
    std::unique_ptr<CompressedData> c(CompressedData::Compress(text, sizeof text));
    Bytes block(c->Data(), c->Data() + c->Size());
    // The text is 24 bytes with its NUL, so the prefix was 00 00 00 18. Now the stream gives 24
    // bytes where 4 are promised, and the inflater must stop at the promised room.
    block[3] = 4;  // declare 4 bytes
    Be32(b, 1);
    NodeHead(b, "A", static_cast<uint32_t>(block.size()), 18);
    b.insert(b.end(), block.begin(), block.end());
  });
  for (const Case& c : cases) {
    MemoryStream in = wire::Stream(c.bytes);
    MTree t;
    EXPECT_THROW(t.ReadFrom(in), Exception) << c.what;
    // Even after a failure the position may not pass the end of the data.
    EXPECT_LE(in.Position(), in.Size()) << c.what;
  }
}

TEST(MTreeCompressed, ThousandBytesTravelAsABlockAndComeBack) {
  std::vector<uint8_t> data(1000);
  // The values repeat every 13 bytes, so the block shrinks well.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 % 13);
  MTree t;
  t.Add(new MNode("z", MNode::kCompressed, 1000, data.data()));
  const Bytes enc = Encode(t);
  // count, name "z", block length, type 18, then the block
  ASSERT_GT(enc.size(), 4u + 6u + 8u + 6u);
  const size_t blockAt = 4 + 6 + 8;
  // For a compressed node the size field carries the length of the block, not the 1000 bytes it
  // stands for.
  const uint32_t blockLen = (uint32_t(enc[10]) << 24) | (uint32_t(enc[11]) << 16) | (uint32_t(enc[12]) << 8) | enc[13];
  EXPECT_EQ(enc.size() - blockAt, blockLen);
  EXPECT_EQ(Hex(Bytes{0, 0, 0, 18}), Hex(Bytes(enc.begin() + 14, enc.begin() + 18)));
  // The block's own prefix holds the original length: 0x03E8 is 1000.
  EXPECT_EQ(Hex(Bytes{0x00, 0x00, 0x03, 0xE8}), Hex(Bytes(enc.begin() + blockAt, enc.begin() + blockAt + 4)));
  EXPECT_EQ(0x78, enc[blockAt + 4]) << "a zlib header follows";
  // zlib makes its two header bytes, read as one big-endian number, a multiple of 31: 0x789C is
  // 30876, or 31 * 996.
  EXPECT_EQ(0, (enc[blockAt + 4] * 256 + enc[blockAt + 5]) % 31) << "zlib header check bits";

  MemoryStream in = wire::Stream(enc);
  MTree back;
  back.ReadFrom(in);
  const MNode* n = back.Find("z");
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(18, n->Type());
  // After decoding, the node reports the inflated size, not the block length that travelled.
  EXPECT_EQ(1000, n->Size());
  EXPECT_EQ(0, std::memcmp(data.data(), n->Value(), 1000));
}

// Already-compressed bytes grow a little in zlib; the block must still be
// built whole and read back.
TEST(MTreeCompressed, IncompressibleSixtyFourKiBTravelsAndComesBack) {
  std::vector<uint8_t> data(64 * 1024);
  // A fixed seed makes the bytes the same on each run. It must not be zero, as the xorshift below
  // would then stay at zero and the data would compress.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (uint8_t& byte : data) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    byte = static_cast<uint8_t>(x >> 32);
  }
  MTree t;
  t.Add(new MNode("z", MNode::kCompressed, static_cast<int>(data.size()), data.data()));
  const Bytes enc = Encode(t);
  EXPECT_GT(enc.size(), data.size()) << "random bytes do not shrink";

  MemoryStream in = wire::Stream(enc);
  MTree back;
  back.ReadFrom(in);
  const MNode* n = back.Find("z");
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(MNode::kCompressed, n->Type());
  ASSERT_EQ(static_cast<int>(data.size()), n->Size());
  EXPECT_EQ(0, std::memcmp(data.data(), n->Value(), data.size()));
}

TEST(MTreeCompressed, EmptyValueEncodesAndDecodes) {
  MTree t;
  // A null value goes with size 0. Both the size and the compressed type have to survive the trip.
  t.Add(new MNode("z", MNode::kCompressed, 0, nullptr));
  const Bytes enc = Encode(t);
  MemoryStream in = wire::Stream(enc);
  MTree back;
  back.ReadFrom(in);
  ASSERT_NE(nullptr, back.Find("z"));
  EXPECT_EQ(0, back.Find("z")->Size());
  EXPECT_EQ(18, back.Find("z")->Type());
}

TEST(MTreeCompressed, ShorterInflationTakesTheInflatedSize) {
  const char text[] = "abcabcabc";
  std::unique_ptr<CompressedData> c(CompressedData::Compress(text, 9));
  Bytes block(c->Data(), c->Data() + c->Size());
  // The prefix goes from 9 to 20. Declaring too much is accepted and the node takes the true 9;
  // declaring too little is refused, as tested above.
  block[3] = 20;  // declares more than the stream yields
  Bytes b;
  Be32(b, 1);
  NodeHead(b, "z", static_cast<uint32_t>(block.size()), 18);
  b.insert(b.end(), block.begin(), block.end());
  MemoryStream in = wire::Stream(b);
  MTree t;
  t.ReadFrom(in);
  ASSERT_NE(nullptr, t.Find("z"));
  EXPECT_EQ(9, t.Find("z")->Size());
  EXPECT_EQ(0, std::memcmp(text, t.Find("z")->Value(), 9));
}

// Many nodes, each within its own bound, must not inflate without limit
// together: decoding shares one budget across a tree's compressed values.
TEST(MTreeCompressed, CompressedValuesShareOneInflateBudget) {
  std::vector<uint8_t> data(1000, 'x');
  MTree t;
  t.Add(new MNode("a", MNode::kCompressed, 1000, data.data()));
  t.Add(new MNode("b", MNode::kCompressed, 1000, data.data()));
  const Bytes enc = Encode(t);

  MemoryStream in = wire::Stream(enc);
  unsigned char count[4];
  // Takes the tree's count off by hand, because the nodes are then read directly to observe the
  // budget.
  ASSERT_EQ(4, in.Read(count, 4));
  // Enough for one value of 1000 but not two: the first leaves 500, and the second needs 1000.
  int64_t budget = 1500;
  MNode first(in, &budget);
  EXPECT_EQ(1000, first.Size());
  EXPECT_EQ(500, budget);
  // Starts as an integer node so that a partial change by the failed read would show in its type.
  MNode second("b", 1);
  EXPECT_THROW(second.ReadFrom(in, &budget), Exception);
  EXPECT_EQ(MNode::kInt32, second.Type()) << "a refused node is left as it was";
}

TEST(MTreeNodes, AddFindGettersAndClear) {
  MTree t;
  // Adding null must add nothing, and Clear must accept a tree without nodes.
  t.Add(nullptr);
  t.Clear();
  EXPECT_EQ(0, t.Count());

  t.AddInt("i", 42);
  t.Add(new MNode("s", "text"));
  t.Add(new MNode("d", 2.5));
  EXPECT_EQ(3, t.Count());
  EXPECT_EQ(nullptr, t.Find("I")) << "names are case-sensitive";

  int i = 0;
  AnsiString s;
  EXPECT_EQ(1, t.GetInt("i", i));
  EXPECT_EQ(42, i);
  EXPECT_EQ(0, t.GetInt("s", i)) << "text is not an integer";
  EXPECT_EQ(0, t.GetInt("d", i));
  EXPECT_EQ(0, t.GetString("i", s));
  EXPECT_EQ(0, t.GetString("missing", s));
  EXPECT_EQ(1, t.GetString("s", s));
  EXPECT_EQ(AnsiString("text"), s);

  const void* v = nullptr;
  int size = 0;
  // GetValue ignores the type: it hands out the raw bytes of a double that GetInt refused.
  EXPECT_EQ(1, t.GetValue("d", v, size));
  EXPECT_EQ(8, size);
  EXPECT_EQ(2.5, *static_cast<const double*>(v));
  EXPECT_EQ(0, t.GetValue("missing", v, size));

  // the same name with another type replaces the type
  t.Add(new MNode("i", "now text"));
  EXPECT_EQ(3, t.Count());
  EXPECT_EQ(0, t.GetInt("i", i));
  EXPECT_EQ(AnsiString("i"), t.GetEnumerator().Item(0)->Name());

  t.Clear();
  EXPECT_EQ(0, t.Count());
  EXPECT_EQ(nullptr, t.Find("s"));
  // The enumerator is emptied along with the lookup by name, so its first position is null again.
  EXPECT_EQ(nullptr, t.GetEnumerator().Item(0));
}

TEST(MTreeNodes, AssignmentCopiesBuffersAndSurvivesSelfAssignment) {
  MNode a("a", "first");
  MNode b("b", 7);
  b = a;
  // Overwriting the source proves that b holds its own copy of the text and does not share a's
  // buffer.
  a = MNode("a", 3);
  EXPECT_EQ(AnsiString("a"), b.Name());
  EXPECT_EQ(3, b.Type());
  EXPECT_STREQ("first", static_cast<const char*>(b.Value()));
  MNode& self = b;
  // With source and target the same node, releasing the old buffer before copying would destroy
  // the text.
  b = self;
  EXPECT_STREQ("first", static_cast<const char*>(b.Value()));
  EXPECT_EQ(6, b.Size());
}

TEST(CompressedDataBlock, RoundTripAndTargetTooSmall) {
  std::string text(5000, 'q');
  std::unique_ptr<CompressedData> c(CompressedData::Compress(text.data(), static_cast<int>(text.size())));
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(5000, c->OriginalSize());
  // 5000 is 0x1388, stored with its highest byte first.
  EXPECT_EQ(Hex(Bytes{0, 0, 0x13, 0x88}), Hex(Bytes(c->Data(), c->Data() + 4)));
  std::vector<char> out(5000);
  // The length works both ways: the room available going in, the inflated length coming out.
  int len = 5000;
  EXPECT_EQ(1, c->Uncompress(out.data(), len));
  EXPECT_EQ(5000, len);
  EXPECT_EQ(text, std::string(out.data(), 5000));

  // 100 bytes of room cannot take 5000, so the call reports failure instead of a partial result.
  int small = 100;
  EXPECT_EQ(0, c->Uncompress(out.data(), small));

  MemoryStream s(c->Size());
  s.Write(c->Data(), c->Size());
  s.Seek(0, 0);
  CompressedData again(s, c->Size());
  EXPECT_EQ(5000, again.OriginalSize());
  EXPECT_EQ(c->Size(), again.Size());
}

TEST(CompressedDataBlock, ShortStreamOrBlockIsRefused) {
  Bytes b;
  Be32(b, 10);
  MemoryStream s = wire::Stream(b);
  // Three bytes are less than the prefix; the eight asked for next are more than the four the
  // stream holds.
  EXPECT_THROW(CompressedData(s, 3), Exception);
  EXPECT_THROW(CompressedData(s, 8), Exception);
  EXPECT_EQ(nullptr, CompressedData::Compress("x", -1));

  // A block of two bytes has no full length prefix, so Uncompress must answer 0 without reading
  // one.
  CompressedData empty(0, 2, new unsigned char[2]{0, 0});
  char out[4];
  int len = 4;
  EXPECT_EQ(0, empty.Uncompress(out, len));
}

// A decoded tree keeps its nodes in storage of its own: it must still behave
// like one built node by node when changed, re-encoded, added to and cleared.
TEST(MTreeDecoded, ChangesAfterDecodingBehaveAsOnABuiltTree) {
  MTree built;
  built.Add(new MNode("T", "text"));
  built.AddInt("I", 1);
  built.Add(new MNode("D", 2.5));
  built.Add(new MNode("B", MNode::kBytes, 3, "xyz"));
  // An empty name is an ordinary key: it is stored, found and listed like the others.
  built.Add(new MNode("", "empty name"));
  const Bytes encoded = Encode(built);

  MTree t;
  MemoryStream s = wire::Stream(encoded);
  t.ReadFrom(s);
  // Decoding must use up exactly the bytes of the tree, since other data may follow in a stream.
  EXPECT_EQ(static_cast<int>(encoded.size()), s.Position());
  EXPECT_EQ(Hex(encoded), Hex(Encode(t))) << "re-encoded unchanged";

  t.Add(new MNode("T", 7));  // another type in the same place
  t.Add(new MNode("I", "now text"));
  t.AddInt("NEW", 9);
  AnsiString text;
  EXPECT_EQ(0, t.GetString("T", text));
  EXPECT_EQ(7, IntOf(t, "T"));
  EXPECT_EQ(1, t.GetString("I", text));
  EXPECT_STREQ("now text", text.c_str());
  EXPECT_EQ(1, t.GetString("", text));
  EXPECT_STREQ("empty name", text.c_str());
  std::vector<std::string> names;
  MTreeEnumerator& e = t.GetEnumerator();
  for (int i = 0; i < e.Count(); ++i) names.emplace_back(SafeStr(e.Item(i)->Name()));
  // Nodes replaced after decoding keep their positions, and only NEW goes to the end.
  EXPECT_EQ((std::vector<std::string>{"T", "I", "D", "B", "", "NEW"}), names);

  MemoryStream again = wire::Stream(encoded);
  t.ReadFrom(again);  // the decoded values come back over the changed ones
  // Five decoded names land on existing nodes and NEW stays, so the count is 6, not 11.
  EXPECT_EQ(6, t.Count());
  EXPECT_EQ(1, t.GetString("T", text));
  EXPECT_STREQ("text", text.c_str());

  t.Clear();
  EXPECT_EQ(0, t.Count());
  EXPECT_EQ(nullptr, t.Find("T"));
  MemoryStream third = wire::Stream(encoded);
  t.ReadFrom(third);
  // An exact match after Clear shows that neither NEW nor a changed value lingers.
  EXPECT_EQ(Hex(encoded), Hex(Encode(t)));
}

TEST(MTreeDecoded, ManyNumericNamesAreEachFound) {
  MTree built;
  // Values of i * 3 tie each name to its own node, so a lookup that lands on a neighbour is
  // noticed.
  for (int i = 0; i < 5000; ++i) built.AddInt(AnsiString(i), i * 3);
  MTree t;
  MemoryStream s = wire::Stream(Encode(built));
  t.ReadFrom(s);
  ASSERT_EQ(5000, t.Count());
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(i * 3, IntOf(t, AnsiString(i).c_str())) << i;
  EXPECT_EQ(nullptr, t.Find("5000"));
}

TEST(MTreeDecoded, EncodedSizeIsWhatWriteToWrites) {
  MTree t;
  // An empty tree is just its count.
  EXPECT_EQ(4, t.EncodedSize());
  t.Add(new MNode("T", "text"));
  t.Add(new MNode("E", MNode::kBytes, 0, nullptr));
  t.Add(new MNode("D", 2.5));
  t.Add(new MNode("S", MNode::kInt16a, 2, "\x01\x02"));
  t.Add(new MNode("", 4));
  // By the layout this is 93: the count 4, then 19, 14, 22, 18 and 16 for T, E, D, S and the
  // unnamed node. S adds four value bytes although its size is 2.
  EXPECT_EQ(static_cast<int>(Encode(t).size()), t.EncodedSize());
  t.Add(new MNode("Z", MNode::kCompressed, 3, "abc"));
  // Once a compressed value is present the answer is -1, so callers must test for it before using
  // the result as a length.
  EXPECT_EQ(-1, t.EncodedSize());
}

TEST(MTreeNodes, PutByNameIsAddOfANewNode) {
  // Each step applied as Put on one tree and as Add of a new node on another.
  struct Step {
    const char* name;
    int kind;  // 0 int, 1 double, 2 text
    int i;
    double d;
    const char* text;
  };
  // The order matters: names change type, a null and an empty text are both put, and E goes from a
  // long text to a short one, so room already held must not leave old characters behind.
  const std::vector<Step> steps = {
      {"A", 0, 1, 0, nullptr},      {"B", 2, 0, 0, "bee"},     {"A", 2, 0, 0, "now text"},
      {"C", 1, 0, 2.5, nullptr},    {"B", 0, 7, 0, nullptr},   {"", 2, 0, 0, "empty name"},
      {"D", 2, 0, 0, nullptr},      {"C", 2, 0, 0, ""},        {"A", 1, 0, -1.25, nullptr},
      {"E", 2, 0, 0, "a longer text than the one before"}, {"E", 2, 0, 0, "short"},
  };
  // Both trees start from this decoded content. B is then replaced by the steps, while Z is never
  // touched and has to keep its value.
  const Bytes decoded = [] {
    MTree t;
    t.Add(new MNode("B", "from the wire"));
    t.AddInt("Z", 26);
    return Encode(t);
  }();
  MTree put;
  MTree added;
  for (MTree* t : {&put, &added}) {
    MemoryStream s = wire::Stream(decoded);
    t->ReadFrom(s);  // nodes that live in the decode block are replaced too
  }
  for (const Step& step : steps) {
    switch (step.kind) {
      case 0:
        put.PutInt(step.name, step.i);
        added.Add(new MNode(step.name, step.i));
        break;
      case 1:
        put.PutDouble(step.name, step.d);
        added.Add(new MNode(step.name, step.d));
        break;
      default:
        put.PutString(step.name, step.text);
        added.Add(new MNode(step.name, step.text));
        break;
    }
    // Comparing after each step names the first one that differs.
    ASSERT_EQ(Hex(Encode(added)), Hex(Encode(put))) << step.name;
  }
  AnsiString text;
  ASSERT_EQ(1, put.GetString("D", text));
  EXPECT_TRUE(text.IsEmpty()) << "a null text is the empty text";
  // A null name means the empty name, so both calls must reach the same node.
  EXPECT_EQ(put.Find(AnsiString()), put.Find(static_cast<const char*>(nullptr)));
  EXPECT_EQ(put.Find(AnsiString("E")), put.Find("E"));
  EXPECT_EQ(nullptr, put.Find("e"));

  // A node's own text put back under its name.
  put.PutString("E", static_cast<const char*>(put.Find("E")->Value()));
  ASSERT_EQ(1, put.GetString("E", text));
  EXPECT_STREQ("short", text.c_str());

  // A name is cut where a string would cut it.
  const std::string longName(70000, 'n');
  put.PutInt(longName.c_str(), 5);
  // The 70000 characters are stored under their first kMaxLength, so the shorter name finds the
  // value; the line below checks that the full name is cut alike on lookup.
  EXPECT_EQ(5, IntOf(put, std::string(AnsiString::kMaxLength, 'n').c_str()));
  EXPECT_EQ(put.Find(AnsiString(longName.c_str())), put.Find(longName.c_str()));
}

TEST(MTreeDecoded, TreesDecodedOneAfterAnotherKeepTheirOwnValues) {
  // Blocks freed by one tree are taken by the next decode: each tree must
  // still read only its own bytes, whatever the sizes before it.
  auto make = [](int nodes, const std::string& text) {
    MTree t;
    // Adding the index makes values differ within a tree, so swapped nodes would show.
    for (int i = 0; i < nodes; ++i) t.Add(new MNode(AnsiString(i), (text + std::to_string(i)).c_str()));
    return Encode(t);
  };
  // Large and small trees alternate (20, 2, 40, 20 and 1 nodes), so a reused block may be larger
  // or smaller than the next tree needs.
  const std::vector<Bytes> frames = {make(20, "first"), make(2, "x"), make(40, "a much longer value "),
                                     make(20, "again"), make(1, "")};
  std::vector<std::unique_ptr<MTree>> alive;
  for (int round = 0; round < 3; ++round) {
    for (size_t f = 0; f < frames.size(); ++f) {
      auto t = std::make_unique<MTree>();
      MemoryStream s = wire::Stream(frames[f]);
      t->ReadFrom(s);
      ASSERT_EQ(Hex(frames[f]), Hex(Encode(*t))) << "round " << round << " frame " << f;
      // Round 1's trees stay alive through round 2, whose decodes must not take over their blocks.
      // They are kept in frame order, which lets the check after the loops use f for both lists.
      if (round == 1) alive.push_back(std::move(t));  // several decoded trees at once
    }
  }
  for (size_t f = 0; f < alive.size(); ++f) EXPECT_EQ(Hex(frames[f]), Hex(Encode(*alive[f]))) << f;

  // A decoded tree grown well past its decoded size, cleared and decoded again.
  MTree grown;
  MemoryStream first = wire::Stream(frames[1]);
  grown.ReadFrom(first);
  for (int i = 100; i < 300; ++i) grown.PutInt(AnsiString(i).c_str(), i);
  // Two decoded nodes, "0" and "1", plus the 200 put here.
  EXPECT_EQ(202, grown.Count());
  EXPECT_EQ(299, IntOf(grown, "299"));
  AnsiString text;
  ASSERT_EQ(1, grown.GetString("1", text));
  // The decoded value must survive the growth caused by the 200 new nodes.
  EXPECT_STREQ("x1", text.c_str());
  grown.Clear();
  MemoryStream again = wire::Stream(frames[0]);
  grown.ReadFrom(again);
  EXPECT_EQ(Hex(frames[0]), Hex(Encode(grown)));
}

TEST(MTreeNodes, ValuesSetByNameAcrossBlocksKeepTheirBytes) {
  // Nodes set by name share growing blocks: values that fill a block to its
  // end, exceed any block, or are replaced, must each keep their own bytes,
  // in several trees at once, and again after a Clear.
  const std::vector<size_t> sizes = {0, 1, 7, 8, 400, 431, 4000, 5000, 70000, 3, 16, 2000};
  auto fill = [&](MTree& put, MTree& added, const std::string& tag) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = tag + std::to_string(i);
      // Each value repeats a letter of its own, 'a' to 'l', so bytes spilled from a neighbour
      // stand out.
      const std::string value(sizes[i], static_cast<char>('a' + i));
      put.PutString(name.c_str(), value.c_str());
      added.Add(new MNode(name.c_str(), value.c_str()));
      // A small node between the texts makes long and short values share blocks.
      put.PutInt((name + "n").c_str(), static_cast<int>(i));
      added.AddInt((name + "n").c_str(), static_cast<int>(i));
    }
    // Outgrows the one-character value stored before, so the node cannot simply keep its old room.
    put.PutString((tag + "1").c_str(), "replaced by a longer text");
    added.Add(new MNode((tag + "1").c_str(), "replaced by a longer text"));
  };
  MTree first;
  MTree second;
  MTree firstAdded;
  MTree secondAdded;
  for (int round = 0; round < 2; ++round) {
    fill(first, firstAdded, "f");
    fill(second, secondAdded, "s");
    EXPECT_EQ(Hex(Encode(firstAdded)), Hex(Encode(first))) << "round " << round;
    EXPECT_EQ(Hex(Encode(secondAdded)), Hex(Encode(second))) << "round " << round;
    // Only the first pair is cleared. In round two it fills again from nothing, while the second
    // pair puts the same names over nodes it still holds.
    first.Clear();
    firstAdded.Clear();
  }
}

namespace {

// Keeps the log lines written while it is installed.
class LogLines : public LogObject {
 public:
  LogLines() : previous_(SetLogObject(this)) {}
  ~LogLines() override { SetLogObject(previous_); }
  void Flush() override {}
  void Write(const AnsiString& line) override { Write(SafeStr(line), line.Length()); }
  void Write(const char* line) override { Write(line, static_cast<int>(std::strlen(line))); }
  // Drops the first 12 characters, the time, so that lines logged at different moments compare
  // equal. A line must therefore have at least 12.
  void Write(const char* line, int length) override { lines.emplace_back(line + 12, static_cast<size_t>(length - 12)); }
  std::vector<std::string> lines;  // without the time

 private:
  LogObject* previous_;
};

// Runs of 700 bytes alternate: 0 to 699 repeat a 13-character text and compress well, 700 to 1399
// are pseudo-random and do not. The start value is fixed, so the same n gives the same string.
std::string Mixed(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 7;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (i / 700) % 2 ? static_cast<char>(x >> 24) : "order filled "[i % 13];
  }
  return s;
}

}  // namespace

TEST(CompressedDataBlock, OneCompressorForManyBlocksGivesCompressBytes) {
  BlockCompressor compressor;
  // Dropping from 70000 to 0 and 3 checks that nothing of a larger block is left in the reused
  // compressor's output.
  for (const size_t n : {0u, 1u, 100u, 5000u, 65535u, 70000u, 0u, 3u}) {
    const std::string input = Mixed(n);
    std::unique_ptr<CompressedData> one(CompressedData::Compress(input.data(), static_cast<int>(n)));
    ASSERT_NE(nullptr, one);
    ASSERT_TRUE(compressor.Compress(input.data(), static_cast<int>(n))) << n;
    EXPECT_EQ(Hex(Bytes(one->Data(), one->Data() + one->Size())),
              Hex(Bytes(compressor.Data(), compressor.Data() + compressor.Size())))
        << n;
  }
  // A null input with a positive length and a negative length are refused, not treated as empty.
  EXPECT_FALSE(compressor.Compress(nullptr, 5));
  EXPECT_FALSE(compressor.Compress("x", -1));
}

TEST(CompressedDataBlock, OneInflaterForManyBlocksAnswersAsUncompress) {
  const std::string text = Mixed(5000);
  std::unique_ptr<CompressedData> good(CompressedData::Compress(text.data(), static_cast<int>(text.size())));
  std::unique_ptr<CompressedData> empty(CompressedData::Compress("", 0));
  ASSERT_NE(nullptr, good);
  ASSERT_NE(nullptr, empty);
  const Bytes goodBytes(good->Data(), good->Data() + good->Size());
  const Bytes emptyBytes(empty->Data(), empty->Data() + empty->Size());
  Bytes corrupt = goodBytes;
  // Index 4 is the first byte after the length prefix.
  corrupt[4] ^= 0xFF;  // the zlib header
  Bytes flipped = goodBytes;
  // Changes four bits in the middle of the block, leaving prefix and zlib header intact.
  flipped[goodBytes.size() / 2] ^= 0x55;
  const Bytes truncated(goodBytes.begin(), goodBytes.begin() + static_cast<long>(goodBytes.size() / 2));
  Bytes trailing = goodBytes;
  trailing.insert(trailing.end(), {1, 2, 3});
  // The prefix says 1. 0x78BB is 30907, or 31 * 997, so the header check passes, and bit 0x20 of
  // 0xBB asks for a preset dictionary, whose four-byte id follows.
  const Bytes dictionary = {0, 0, 0, 1, 0x78, 0xBB, 0, 0, 0, 1};  // FDICT set, a valid header check
  struct Case {
    const char* what;
    Bytes block;
    int capacity;
  };
  const std::vector<Case> cases = {
      {"whole", goodBytes, 131070},     {"exact room", goodBytes, 5000}, {"too little room", goodBytes, 4999},
      {"no room", goodBytes, 0},        {"empty", emptyBytes, 10},       {"empty, no room", emptyBytes, 0},
      {"bad header", corrupt, 131070},  {"flipped", flipped, 131070},    {"cut short", truncated, 131070},
      {"bytes after", trailing, 131070}, {"dictionary", dictionary, 100}, {"prefix only", Bytes{0, 0, 0, 0}, 10},
      {"whole again", goodBytes, 131070}, {"negative room", goodBytes, -1},
  };
  // One inflater serves all the cases in turn, so a failure must not disturb the next call; "whole
  // again" follows several failed blocks for that reason.
  BlockInflater inflater;
  for (const Case& c : cases) {
    // At least one byte is allocated, since data() of an empty vector may be null.
    std::vector<char> viaCopy(static_cast<size_t>(c.capacity > 0 ? c.capacity : 1), 'x');
    std::vector<char> viaInflater = viaCopy;
    int copyLength = c.capacity;
    int inflaterLength = c.capacity;
    int copyResult;
    int inflaterResult;
    std::vector<std::string> copyLog;
    std::vector<std::string> inflaterLog;
    {
      // The scope ends the capture before the second call, so each list holds the lines of one
      // call only.
      LogLines log;
      const CompressedData block(static_cast<int>(c.block.size()), c.block.data());
      copyResult = block.Uncompress(viaCopy.data(), copyLength);
      copyLog = log.lines;
    }
    {
      LogLines log;
      inflaterResult = inflater.Uncompress(c.block.data(), static_cast<int>(c.block.size()), viaInflater.data(), inflaterLength);
      inflaterLog = log.lines;
    }
    EXPECT_EQ(copyResult, inflaterResult) << c.what;
    EXPECT_EQ(copyLength, inflaterLength) << c.what;
    EXPECT_EQ(copyLog, inflaterLog) << c.what;
    // Output bytes are compared only on success, when the returned length says how many of them
    // count.
    if (copyResult == 1) {
      EXPECT_EQ(std::string(viaCopy.data(), static_cast<size_t>(copyLength)),
                std::string(viaInflater.data(), static_cast<size_t>(inflaterLength)))
          << c.what;
    }
  }
  int length = 10;
  EXPECT_EQ(0, inflater.Uncompress(nullptr, 10, nullptr, length));
  // On failure the length is set to 0, so the 10 passed in does not remain.
  EXPECT_EQ(0, length);
}

namespace {

// A decoded tree of about `nodes` small text nodes: its block grows with them.
Bytes TreeOfTexts(int nodes) {
  MTree t;
  for (int i = 0; i < nodes; ++i) t.Add(new MNode(AnsiString(i), "value"));
  return Encode(t);
}

void DecodeInto(MTree& tree, const Bytes& bytes) {
  MemoryStream s = wire::Stream(bytes);
  tree.ReadFrom(s);
}

}  // namespace

// A thread keeps the last small block a tree freed for its next decode. Trees
// freed once the thread's own objects are going (another thread-local object,
// or a static one after exit() has ended the main thread's) must still be
// freed once each: the kept block is freed once, never twice.
TEST(MTreeDecoded, TreesFreedAsAThreadOrTheProcessEndsAreFreedOnce) {
  // In this style the child starts the test binary anew, so it does not inherit threads or kept
  // blocks from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Freeing a block twice would normally abort the child, so a plain exit code 0 is the evidence.
  // The thread covers the end of thread-local objects, and the static tree covers exit() on the
  // main thread.
  EXPECT_EXIT(
      {
        struct Holder {
          MTree tree;
        };
        std::thread([] {
          // Thread-local objects are destroyed in reverse order of construction, so this tree
          // frees its block after the kept block's owner has gone.
          thread_local Holder late;  // its end is registered before the kept block's
          late.tree.Clear();
          { MTree small; DecodeInto(small, TreeOfTexts(2)); }  // kept for the next decode
          // The thread ends with this block still held by the tree, which leaves its release to
          // the late destructor.
          DecodeInto(late.tree, TreeOfTexts(40));  // larger, within what is kept
        }).join();
        { MTree small; DecodeInto(small, TreeOfTexts(2)); }
        static MTree kept;
        DecodeInto(kept, TreeOfTexts(40));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
