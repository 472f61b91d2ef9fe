// The buffered frame reader: whole frames sliced out of whatever pieces the
// bytes arrive in, and its failures, fed by hand and through a real socket.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/bus/DataMessage.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/FrameReader.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/net/PClientSocket.h"
#include "foundation/io/SocketException.h"
#include "foundation/net/tests/LoopbackServer.h"
#include "foundation/tree/tests/WireBytes.h"

using namespace UFC;
using wire::Be32;
using wire::Bytes;

namespace {

// Builds a 20-byte header with sender 0. The checksum is passed in, not computed, so that a test
// can give a wrong one; the right one is act + size + id.
Bytes Header(uint32_t act, uint32_t id, uint32_t size, uint32_t checksum) {
  Bytes b;
  Be32(b, act);
  Be32(b, 0);
  Be32(b, id);
  Be32(b, size);
  return Be32(b, checksum);
}

Bytes DataFrame(const char* subject, int n, int padding = 0) {
  MTree t;
  t.AddInt("N", n);
  // The node adds its 16 bytes of name, size and type plus the padding itself, which lets a test
  // reach an exact frame size.
  if (padding > 0) t.Add(new MNode("PAD", MNode::kBytes, padding, nullptr));
  MemoryStream s(64);
  DataMessage::Encode(0, subject, "o", t, s);
  return Bytes(s.Data(), s.Data() + s.Size());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What the reader makes of frames: "act" for body-less ones, "act:subject:N"
// for data, "null" for a logged bad one.
std::string Describe(const std::unique_ptr<FerkHeader>& frame) {
  if (frame == nullptr) return "null";
  std::string out = std::to_string(frame->Act());
  if (auto* data = dynamic_cast<DataMessage*>(frame.get())) {
    MTree t;
    data->GetTree(t);
    int n = -1;
    t.GetInt("N", n);
    out += ":" + std::string(SafeStr(data->Subject())) + ":" + std::to_string(n);
  }
  return out;
}

std::vector<std::string> Drain(FrameReader& reader) {
  std::vector<std::string> out;
  // Next has two separate results: false means that no whole frame is buffered, while true with a
  // null frame means that a bad one was consumed. Drain keeps the nulls so that tests can count
  // them.
  std::unique_ptr<FerkHeader> frame;
  while (reader.Next(frame)) out.push_back(Describe(frame));
  return out;
}

}  // namespace

TEST(FrameReader, EveryFrameOfOneReadComesOutInOrder) {
  FrameReader reader;
  const Bytes bytes = Concat({Header(81, 0, 0, 81), DataFrame("A", 1), DataFrame("B", 2), Header(70, 0, 0, 70)});
  reader.Append(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ((std::vector<std::string>{"81", "64:A:1", "64:B:2", "70"}), Drain(reader));
  // Nothing may be left over, or the next read would start in the middle of a frame.
  EXPECT_EQ(0, reader.Buffered());
}

TEST(FrameReader, AFrameSplitAtAnyByteComesOutWhole) {
  // Splits fall inside the first header, its body, between frames and in the
  // last header: every offset of the stream is tried.
  const Bytes bytes = Concat({DataFrame("A", 1), Header(81, 0, 0, 81), DataFrame("B", 2)});
  const std::vector<std::string> expected{"64:A:1", "81", "64:B:2"};
  // Both ends are included, so at split 0 and at the full size one of the two appends brings no
  // bytes.
  for (size_t split = 0; split <= bytes.size(); ++split) {
    FrameReader reader;
    std::vector<std::string> got;
    reader.Append(bytes.data(), static_cast<int>(split));
    // Draining between the appends makes the reader stop on the partial frame and pick it up again
    // later.
    for (const auto& s : Drain(reader)) got.push_back(s);
    reader.Append(bytes.data() + split, static_cast<int>(bytes.size() - split));
    for (const auto& s : Drain(reader)) got.push_back(s);
    EXPECT_EQ(expected, got) << "split at " << split;
    EXPECT_EQ(0, reader.Buffered()) << "split at " << split;
  }
}

TEST(FrameReader, ByteByByteArrivalGivesTheSameFrames) {
  const Bytes bytes = Concat({DataFrame("A", 1), Header(81, 0, 0, 81), DataFrame("B", 2)});
  FrameReader reader;
  std::vector<std::string> got;
  for (unsigned char b : bytes) {
    reader.Append(&b, 1);
    // The reader is asked after every byte, so it has to answer "not yet" many times within one
    // header without losing its place.
    for (const auto& s : Drain(reader)) got.push_back(s);
  }
  EXPECT_EQ((std::vector<std::string>{"64:A:1", "81", "64:B:2"}), got);
}

TEST(FrameReader, ABadChecksumIsDroppedAndTheNextFrameInTheSameReadStands) {
  FrameReader reader;
  // The right checksum is 81 + 0 + 0 = 81, so 82 spoils the first frame alone.
  const Bytes bytes = Concat({Header(81, 0, 0, 82), DataFrame("A", 7)});
  reader.Append(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ((std::vector<std::string>{"null", "64:A:7"}), Drain(reader));
}

TEST(FrameReader, UnknownActsAreConsumedWholeAndReadingGoesOn) {
  FrameReader reader;
  // The checksum is right (99 + 10 + 0 = 109), so the act alone makes this frame null. Its ten
  // filler bytes must be skipped, or they would be read as the next header.
  Bytes unknown = Header(99, 0, 10, 109);
  unknown.resize(unknown.size() + 10, 0xEE);
  const Bytes bytes = Concat({unknown, Header(12, 0, 0, 12), DataFrame("A", 3)});
  reader.Append(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ((std::vector<std::string>{"null", "null", "64:A:3"}), Drain(reader));
}

namespace {

// A data frame with the body given byte for byte, so that names can be
// written as no encoder would.
Bytes RawData(uint32_t id, uint32_t sender, const Bytes& body) {
  Bytes b;
  Be32(b, FerkHeader::kData);
  Be32(b, sender);
  Be32(b, id);
  Be32(b, static_cast<uint32_t>(body.size()));
  // The sender is left out of the sum, so frames with senders 7 and 0 need no different checksum.
  Be32(b, FerkHeader::kData + static_cast<uint32_t>(body.size()) + id);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Lays out a data body as the subject, the object and then the encoded tree, with the names
// written outside the encoder.
Bytes Body(const std::string& subject, const std::string& object, int n) {
  MTree t;
  t.AddInt("N", n);
  MemoryStream tree(16);
  t.WriteTo(tree);
  Bytes b;
  wire::Str(b, subject);
  wire::Str(b, object);
  b.insert(b.end(), tree.Data(), tree.Data() + tree.Size());
  return b;
}

std::string DescribeAll(const std::unique_ptr<FerkHeader>& frame) {
  std::string out = Describe(frame);
  if (auto* data = dynamic_cast<DataMessage*>(frame.get())) {
    const AnsiString& o = data->Object();
    // Taking the object by its length shows stray bytes that a stop at the first zero would hide.
    // The id and sender tell apart frames with equal names.
    out += ":" + std::string(o.c_str(), static_cast<size_t>(o.Length())) + ":" + std::to_string(data->Id()) + ":" +
           std::to_string(data->Sender());
  }
  return out;
}

}  // namespace

// A frame refilled for the next data frame must come out exactly as a fresh
// one would, whatever the names before it were.
TEST(FrameReader, ARecycledDataFrameCarriesOnlyItsOwnFrameContent) {
  Bytes unterminated = Body("AB", "o", 9);
  // Four length bytes and two letters put the terminator at index 6. The subject must still come
  // out as AB, without the Z.
  unterminated[4 + 2] = 'Z';  // the subject's terminator byte holds a letter
  Bytes truncated;
  wire::Str(truncated, "AB");
  Be32(truncated, 40);  // the object runs past the body
  wire::Raw(truncated, "xy");
  // The order matters, as each data frame may be refilled from the one before: equal names, a
  // changed subject (AB to AC), a changed object (o to p), empty names, a body that fails to
  // parse, and a longer name. The last two subjects agree up to an inner zero byte; their length
  // is given because a plain literal would end there.
  const Bytes bytes = Concat({RawData(1, 7, Body("AB", "o", 1)), RawData(2, 7, Body("AB", "o", 2)),
                              RawData(9, 0, unterminated), RawData(3, 0, Body("AC", "o", 3)), RawData(4, 0, Body("AC", "p", 4)),
                              RawData(5, 0, Body("", "", 5)), RawData(6, 0, Body("AB", "o", 6)), Header(81, 0, 0, 81),
                              RawData(7, 0, truncated), RawData(8, 0, Body("ABC", "o", 8)),
                              RawData(10, 0, Body(std::string("A\0B", 3), "o", 10)),
                              RawData(11, 0, Body(std::string("A\0C", 3), "o", 11))});
  // This reader gets no spare frame, so its results are the reference for the recycling one.
  FrameReader fresh;
  fresh.Append(bytes.data(), static_cast<int>(bytes.size()));
  std::vector<std::string> expected;
  std::unique_ptr<FerkHeader> frame;
  while (fresh.Next(frame)) expected.push_back(DescribeAll(frame));
  ASSERT_EQ(12u, expected.size());
  EXPECT_EQ("64:AB:1:o:1:7", expected[0]);
  EXPECT_EQ("64:AB:9:o:9:0", expected[2]);
  // Index 8 is the truncated body. The frames after it must still parse, also when a spare was
  // offered for the bad one.
  EXPECT_EQ("null", expected[8]);

  FrameReader reader;
  reader.Append(bytes.data(), static_cast<int>(bytes.size()));
  DataMessage* spare = nullptr;
  std::vector<std::string> got;
  while (reader.Next(frame, spare)) {
    got.push_back(DescribeAll(frame));
    // Every data frame goes straight back to be refilled by the next one.
    if (auto* data = dynamic_cast<DataMessage*>(frame.get())) {
      // The frame has to leave the unique_ptr before it becomes the spare, or the next assignment
      // to frame would free it.
      frame.release();
      // Frees a spare that the reader left unused; deleting null does nothing.
      delete spare;
      spare = data;
    }
  }
  // The last data frame was kept as the spare and has no later frame to take it.
  delete spare;
  EXPECT_EQ(expected, got);
}

TEST(FrameReader, AFrameOfTheOneMebibyteLimitComesWholeAndTheBufferShrinksAfter) {
  // A published frame may be 1048576 bytes: far more than one read asks for.
  Bytes big = DataFrame("BIG", 5, 0);
  // The first build, without the PAD node, measures the fixed part. The 16 bytes are 8 for the
  // name with its length and terminator, 4 for the size and 4 for the type.
  const int padding = FerkHeader::kMaxFrameSize - static_cast<int>(big.size()) - 16;  // the PAD node: name, size, type
  big = DataFrame("BIG", 5, padding);
  ASSERT_EQ(static_cast<size_t>(FerkHeader::kMaxFrameSize), big.size());
  const Bytes bytes = Concat({big, DataFrame("A", 6)});
  FrameReader reader;
  std::vector<std::string> got;
  // The frame arrives in pieces of 4096 bytes, so the buffer has to grow step by step while Next
  // keeps answering that it is incomplete.
  for (size_t at = 0; at < bytes.size(); at += 4096) {
    reader.Append(bytes.data() + at, static_cast<int>(std::min<size_t>(4096, bytes.size() - at)));
    for (const auto& s : Drain(reader)) got.push_back(s);
    // Checked after every piece, so a short peak during growth would be caught too.
    EXPECT_LE(reader.Capacity(), 2 * FerkHeader::kMaxFrameSize + FrameReader::kReadSize);
  }
  EXPECT_EQ((std::vector<std::string>{"64:BIG:5", "64:A:6"}), got);
  // Room for the next read puts the grown buffer back to its usual size.
  const Bytes ping = Header(81, 0, 0, 81);
  // The buffer is empty by now, and it is this append that shrinks it.
  reader.Append(ping.data(), static_cast<int>(ping.size()));
  EXPECT_EQ(FrameReader::kReadSize, reader.Capacity());
}

TEST(FrameReader, ABodySizeOutOfRangeRaisesBeforeAnyBodyArrives) {
  // The sizes are -1 when read as signed, the largest positive int, and one byte above the limit.
  for (uint32_t size : {0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<uint32_t>(FerkHeader::kMaxReceivedBody) + 1}) {
    FrameReader reader;
    // The sum wraps at 32 bits, so 64 + 0xFFFFFFFF gives 63. The checksum is therefore right and
    // the size alone must raise.
    const Bytes bytes = Header(64, 0, size, 64 + size);
    reader.Append(bytes.data(), static_cast<int>(bytes.size()));
    std::unique_ptr<FerkHeader> frame;
    EXPECT_THROW(reader.Next(frame), SocketException) << size;
  }
}

TEST(FrameReader, ALyingSizeDoesNotAllocateWhatItAnnounces) {
  FrameReader reader;
  // The size is exactly at the limit and so is allowed; the reader has to wait for the body
  // instead of raising.
  const uint32_t size = static_cast<uint32_t>(FerkHeader::kMaxReceivedBody);
  Bytes bytes = Header(64, 0, size, 64 + size);
  bytes.resize(bytes.size() + 1000, 0);
  reader.Append(bytes.data(), static_cast<int>(bytes.size()));
  std::unique_ptr<FerkHeader> frame;
  EXPECT_FALSE(reader.Next(frame));
  // Only 1020 bytes have arrived, so the buffer may grow with what is there but not to the
  // announced size.
  EXPECT_LE(reader.Capacity(), 4 * FrameReader::kReadSize);
}

TEST(FrameReader, OneReceiveTakesEveryFrameWaitingOnTheSocket) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  Bytes bytes;
  for (int i = 0; i < 50; ++i) bytes = Concat({bytes, DataFrame("S", i)});
  ASSERT_TRUE(server.Send(bytes));
  FrameReader reader;
  std::vector<std::string> got;
  // TCP keeps the order of bytes but not the borders of a send, so the 50 frames may need more
  // than one Fill.
  while (got.size() < 50) {
    // A Fill without progress ends the test here instead of looping forever.
    ASSERT_GT(reader.Fill(socket), 0);
    for (const auto& s : Drain(reader)) got.push_back(s);
  }
  for (int i = 0; i < 50; ++i) EXPECT_EQ("64:S:" + std::to_string(i), got[static_cast<size_t>(i)]);
}

TEST(FrameReader, APeerClosingMidFrameRaisesAndYieldsNoFrame) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  const Bytes frame = DataFrame("S", 1);
  // The 30 bytes are the 20-byte header and 10 bytes of body: the size is known, but the body is
  // incomplete.
  ASSERT_TRUE(server.Send(Concat({DataFrame("S", 0), Bytes(frame.begin(), frame.begin() + 30)})));
  server.CloseClient();
  FrameReader reader;
  std::vector<std::string> got;
  try {
    // The loop has no exit of its own; the exception that Fill raises once the peer has closed
    // ends it.
    for (;;) {
      reader.Fill(socket);
      for (const auto& s : Drain(reader)) got.push_back(s);
    }
  } catch (const SocketException& e) {
    EXPECT_STREQ("the connection has been gracefully closed", e.what());
  }
  EXPECT_EQ((std::vector<std::string>{"64:S:0"}), got);
  // The partial frame stays in the buffer and was not handed out as a short one.
  EXPECT_EQ(30, reader.Buffered());
}
