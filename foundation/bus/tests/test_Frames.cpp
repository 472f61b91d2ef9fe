/*
 * Checks bus frames byte by byte: what messages put on the wire, what received or stored bytes
 * turn into, and how bad input is treated. Socket tests use Wire, whose server end sends handmade
 * frames or reads what the client sent, while the storage tests go through a memory stream or a
 * file. Header and Frame build bytes without the encoder, so a mistake shared by encoder and
 * decoder still shows. On the socket an unusable frame gives null and reading goes on, but an
 * impossible size or a body cut short raises SocketException.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/bus/AdminMessage.h"
#include "foundation/bus/ConnectMessage.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/io/FileStream.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/net/PClientSocket.h"
#include "foundation/bus/QarnConnectMessage.h"
#include "foundation/bus/RegistMessage.h"
#include "foundation/io/SocketException.h"
#include "foundation/bus/UnregistMessage.h"
#include "foundation/net/tests/LoopbackServer.h"
#include "foundation/tree/tests/WireBytes.h"

using namespace UFC;
using wire::Be32;
using wire::Bytes;
using wire::Hex;
using wire::Raw;
using wire::Str;

namespace {

// Writes the five header fields in wire order, 20 bytes in all. Size and checksum are free
// parameters, so a test can announce a body that does not follow or spoil the sum.
Bytes Header(uint32_t act, uint32_t sender, uint32_t id, uint32_t size, uint32_t checksum) {
  Bytes b;
  Be32(b, act);
  Be32(b, sender);
  Be32(b, id);
  Be32(b, size);
  return Be32(b, checksum);
}

Bytes Frame(uint32_t act, uint32_t id, const Bytes& body, uint32_t sender = 0) {
  // The checksum is act + body size + id, without the sender: act 71 with a 12-byte body and id 0
  // gives 83.
  Bytes b = Header(act, sender, id, static_cast<uint32_t>(body.size()), act + static_cast<uint32_t>(body.size()) + id);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A client socket connected to a loopback listener, without a receive thread,
// so the test reads frames on its own thread.
struct Wire {
  LoopbackServer server;
  PClientSocket socket{"127.0.0.1", 0, 0};
  Wire() {
    // The server is declared first and is already listening, so its port is known here. The
    // connect can finish before Accept is called because the system queues the connection.
    socket.Connect("127.0.0.1", server.port(), 10);
    EXPECT_TRUE(server.Accept());
  }
  // The bytes that one send on our side puts on the wire.
  Bytes Sent(size_t n) { return server.Read(n); }
};

// Load returns a frame that the caller must free, or null, and the unique_ptr takes it over.
std::unique_ptr<FerkHeader> LoadOne(MemoryStream& s) { return std::unique_ptr<FerkHeader>(FerkHeader::Load(s)); }

}  // namespace

TEST(Frames, PingArrivesAndItsAnswerLeavesAsLaidOut) {
  Wire w;
  // 0x51 is act 81, and with no body and id 0 the checksum equals the act. The answer below
  // follows the same rule with 0x5B, which is 91.
  const Bytes ping = Header(0x51, 0, 0, 0, 0x51);
  ASSERT_TRUE(w.server.Send(ping));
  std::unique_ptr<FerkHeader> in(FerkHeader::Receive(w.socket));
  ASSERT_NE(nullptr, in);
  EXPECT_EQ(81, in->Act());

  FerkHeader answer(FerkHeader::kPingAnswer, 0, 0);
  answer.Send(w.socket);
  EXPECT_EQ(Hex(Header(0x5B, 0, 0, 0, 0x5B)), Hex(w.Sent(20)));
}

TEST(Frames, ConnectMessageWithEmptyNameCarriesQarnApp) {
  Wire w;
  ConnectMessage m(0, AnsiString());
  m.Send(w.socket);
  Bytes body;
  // The length counts the terminator: seven letters and a zero make 8. With the length field the
  // body is 12 bytes and the frame 32.
  Be32(body, 8);
  Raw(body, std::string("QarnApp"));
  body.push_back(0);
  EXPECT_EQ(Hex(Concat({Header(71, 0, 0, 12, 71 + 12), body})), Hex(w.Sent(32)));
}

TEST(Frames, SentBodiesMatchTheLayout) {
  Wire w;
  struct Case {
    const char* what;
    std::unique_ptr<FerkHeader> message;
    Bytes expected;
  };
  std::vector<Case> cases;
  {
    Bytes body;
    // Flag 0, count 1, then length 2 with "A" and its zero, and the same for "B". That makes 20
    // bytes and a checksum of 32 + 20 = 52.
    Raw(body, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0x41, 0, 0, 0, 0, 2, 0x42, 0});
    cases.push_back({"registration of A, B", std::make_unique<RegistMessage>(0, "A", "B", 0), Frame(32, 0, body)});
  }
  {
    Bytes body;
    // The flag and a count of zero are still written when there are no pairs.
    Raw(body, {0, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"registration without pairs", std::make_unique<RegistMessage>(0, 0), Frame(32, 0, body)});
  }
  {
    Bytes body;
    Str(body, "S");
    Str(body, "");
    cases.push_back({"unregistration", std::make_unique<UnregistMessage>(0, "S", ""), Frame(33, 0, body)});
  }
  {
    MTree t;
    t.AddInt("A", 1);
    Bytes body;
    Str(body, "obj");
    // One node: count 1, name "A" with length 2, size 4, type 5, value 1. An admin body has an
    // object but no subject before the tree.
    Raw(body, {0, 0, 0, 1, 0, 0, 0, 2, 0x41, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 1});
    cases.push_back({"admin message", std::make_unique<AdminMessage>(0, "obj", t), Frame(8, 0, body)});
  }
  {
    MTree t;
    Bytes body;
    Str(body, "SUBJ");
    Str(body, "all");
    // An empty tree is still four bytes, a node count of zero.
    Be32(body, 0);
    cases.push_back({"data message", std::make_unique<DataMessage>(0, "SUBJ", "all", t), Frame(64, 0, body)});
  }
  cases.push_back({"disconnect notice", std::make_unique<FerkHeader>(72, 0, 0), Header(72, 0, 0, 0, 72)});
  for (Case& c : cases) {
    c.message->Send(w.socket);
    // Exactly the expected number of bytes is read, so a surplus byte from one message would turn
    // up at the start of the next case and fail it.
    EXPECT_EQ(Hex(c.expected), Hex(w.Sent(c.expected.size()))) << c.what;
  }
}

TEST(Frames, RegistrationListAddsAndRemovesInOrder) {
  RegistMessage r(0, 0);
  r.Add("a", "1");
  r.Add("b", "2");
  r.Add("a", "1");
  EXPECT_EQ(3, r.Count());
  EXPECT_EQ(0, r.Remove("a", "1"));
  // The first removal took index 0 and moved the rest down, so the second equal pair, added at
  // index 2, is now found at 1.
  EXPECT_EQ(1, r.Remove("a", "1"));
  EXPECT_EQ(-1, r.Remove("a", "1"));
  ASSERT_EQ(1, r.Count());
  EXPECT_EQ(AnsiString("b"), r.Item(0).first);
}

TEST(Frames, PublishSendsUpToTheSizeLimitAndRefusesOneByteMore) {
  Wire w;
  // frame = 20 header + 6 subject + 6 object + 4 count + 6 name + 8 size/type + N
  const int exact = FerkHeader::kMaxFrameSize - 50;
  // One byte more than fits, so the same buffer can back both the frame at the limit and the one
  // above it.
  std::vector<uint8_t> payload(static_cast<size_t>(exact) + 1, 0x5A);
  MTree fits;
  fits.Add(new MNode("b", MNode::kBytes, exact, payload.data()));
  MTree over;
  over.Add(new MNode("b", MNode::kBytes, exact + 1, payload.data()));

  Bytes got;
  // A second thread has to read while Publish sends: a frame of one mebibyte can exceed the socket
  // buffers, and the send would then wait forever for a reader.
  std::thread reader([&] { got = w.Sent(static_cast<size_t>(FerkHeader::kMaxFrameSize)); });
  DataMessage::Publish(0, "S", "O", fits, w.socket);
  reader.join();
  ASSERT_EQ(static_cast<size_t>(FerkHeader::kMaxFrameSize), got.size());
  EXPECT_EQ(Hex(Header(64, 0, 0, FerkHeader::kMaxFrameSize - 20, 64 + FerkHeader::kMaxFrameSize - 20)),
            Hex(Bytes(got.begin(), got.begin() + 20)));

  // The socket exception has its own handler ahead of the general one, so that it cannot pass for
  // the expected size error. The message gives the whole frame size, one byte above the limit.
  try {
    DataMessage::Publish(0, "S", "O", over, w.socket);
    FAIL() << "no size-cap exception";
  } catch (const SocketException&) {
    FAIL() << "the size cap is not a socket failure";
  } catch (const Exception& e) {
    EXPECT_STREQ("MTree size too large.(Max:1048576 This:1048577)", e.what());
  }
  // nothing of the refused frame went out: the next frame is the first byte seen
  FerkHeader(72, 0, 0).Send(w.socket);
  EXPECT_EQ(Hex(Header(72, 0, 0, 0, 72)), Hex(w.Sent(20)));
}

TEST(Frames, BadChecksumIsDroppedAndTheNextHeaderRead) {
  Wire w;
  // The first header should carry 81, not 82. It has no body, so the next frame starts right after
  // its 20 bytes.
  ASSERT_TRUE(w.server.Send(Concat({Header(81, 0, 0, 0, 82), Header(81, 0, 0, 0, 81)})));
  EXPECT_EQ(nullptr, FerkHeader::Receive(w.socket));
  std::unique_ptr<FerkHeader> next(FerkHeader::Receive(w.socket));
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(81, next->Act());
}

TEST(Frames, UnknownActsAreDroppedWithTheirBodies) {
  Wire w;
  Bytes ten(10, 0xEE);
  // Checksums are right throughout, so the unknown acts 99 and 5 are the sole reason for the
  // nulls. The ten bytes of 0xEE must be consumed, or they would be taken for the next header.
  ASSERT_TRUE(w.server.Send(Concat({Frame(99, 0, ten), Header(5, 0, 0, 0, 5), Header(70, 0, 0, 0, 70)})));
  EXPECT_EQ(nullptr, FerkHeader::Receive(w.socket)) << "unknown data";
  EXPECT_EQ(nullptr, FerkHeader::Receive(w.socket)) << "unknown header";
  std::unique_ptr<FerkHeader> ack(FerkHeader::Receive(w.socket));
  ASSERT_NE(nullptr, ack);
  EXPECT_EQ(70, ack->Act());
}

TEST(Frames, ReceivedDataFrameKeepsSenderAndDecodesItsTreeOnDemand) {
  Wire w;
  MTree t;
  t.AddInt("N", 5);
  t.Add(new MNode("S", "text"));
  MemoryStream frame(64);
  // The largest positive id pushes act + size + id beyond the signed range, so the checksum has to
  // wrap alike on both sides.
  DataMessage::Encode(0x7FFFFFFF, "SUB", "OBJ", t, frame);
  Bytes b = wire::Of(frame);
  // the broker fills in the sender; the checksum does not cover it
  b[4] = 0x80;
  // Bytes 4 to 7 hold the sender, most significant first. With 0x80 in front and 0x02 at the end
  // it is 0x80000002, a negative int.
  b[7] = 0x02;
  ASSERT_TRUE(w.server.Send(b));
  std::unique_ptr<FerkHeader> in(FerkHeader::Receive(w.socket));
  ASSERT_NE(nullptr, in);
  auto* data = dynamic_cast<DataMessage*>(in.get());
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(static_cast<int>(0x80000002u), data->Sender());
  EXPECT_EQ(0x7FFFFFFF, data->Id());
  EXPECT_EQ(AnsiString("SUB"), data->Subject());
  EXPECT_EQ(AnsiString("OBJ"), data->Object());
  // Decoding twice shows that GetTree starts from the beginning of the tree each time and does not
  // use up the body.
  for (int round = 0; round < 2; ++round) {
    MTree back;
    data->GetTree(back);
    int n = 0;
    EXPECT_EQ(1, back.GetInt("N", n));
    EXPECT_EQ(5, n);
    EXPECT_EQ(2, back.Count());
  }
}

TEST(Frames, ReceivedBodiesOfEveryKindParse) {
  Wire w;
  Bytes reg;
  Be32(reg, 0);
  Be32(reg, 2);
  Str(reg, "s1");
  Str(reg, "o1");
  Str(reg, "s2");
  Str(reg, "all");
  Bytes conn;
  // A name of length zero.
  Be32(conn, 0);
  Bytes qc;
  Str(qc, "hello");
  Bytes unreg;
  Str(unreg, "s");
  Str(unreg, "o");
  ASSERT_TRUE(w.server.Send(Concat({Frame(32, 1, reg), Frame(71, 2, conn), Frame(69, 3, qc), Frame(33, 4, unreg),
                                    Header(69, 0, 5, 0, 74)})));
  std::unique_ptr<FerkHeader> m1(FerkHeader::Receive(w.socket));
  // The cast succeeds only if the act in the header led to the right message class.
  auto* r = dynamic_cast<RegistMessage*>(m1.get());
  ASSERT_NE(nullptr, r);
  ASSERT_EQ(2, r->Count());
  EXPECT_EQ(AnsiString("all"), r->Item(1).second);
  std::unique_ptr<FerkHeader> m2(FerkHeader::Receive(w.socket));
  auto* c = dynamic_cast<ConnectMessage*>(m2.get());
  ASSERT_NE(nullptr, c);
  // The empty name reads as the default, just as a message built with an empty name sends it.
  EXPECT_EQ(AnsiString("QarnApp"), c->Name());
  std::unique_ptr<FerkHeader> m3(FerkHeader::Receive(w.socket));
  auto* q = dynamic_cast<QarnConnectMessage*>(m3.get());
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(AnsiString("hello"), q->Text());
  std::unique_ptr<FerkHeader> m4(FerkHeader::Receive(w.socket));
  auto* u = dynamic_cast<UnregistMessage*>(m4.get());
  ASSERT_NE(nullptr, u);
  EXPECT_EQ(AnsiString("o"), u->Object());
  // This frame has no body at all, not even a length field, and its checksum is 69 + 5 = 74. It
  // still parses and gives an empty text.
  std::unique_ptr<FerkHeader> m5(FerkHeader::Receive(w.socket));
  auto* e = dynamic_cast<QarnConnectMessage*>(m5.get());
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0, e->Text().Length());
}

TEST(Frames, MalformedBodiesGiveNullAndKeepTheStreamInStep) {
  Wire w;
  struct Case {
    const char* what;
    Bytes frame;
  };
  std::vector<Case> cases;
  {
    Bytes body;
    Be32(body, 0);
    Be32(body, 0x7FFFFFFF);  // pair count far beyond the body
    Str(body, "a");
    cases.push_back({"registration count too large", Frame(32, 0, body)});
  }
  {
    Bytes body;
    Be32(body, 0);
    // Read as signed this count is -1, which a check against the upper bound alone would let
    // through.
    Be32(body, 0xFFFFFFFF);
    cases.push_back({"registration count negative", Frame(32, 0, body)});
  }
  {
    Bytes body;
    Be32(body, 1000);  // subject longer than the body
    Raw(body, {'a', 'b'});
    cases.push_back({"data subject past the end", Frame(64, 0, body)});
  }
  {
    Bytes body;
    // The body ends where the object's length should begin.
    Str(body, "s");
    cases.push_back({"data without object", Frame(64, 0, body)});
  }
  {
    Bytes body;
    // Adding this length to a position in a signed int would overflow, so a bounds check has to
    // avoid that sum.
    Be32(body, 0x7FFFFFFF);
    cases.push_back({"connect name length huge", Frame(71, 0, body)});
  }
  {
    Bytes body;
    Be32(body, 0xFFFFFFFF);
    cases.push_back({"admin object length negative", Frame(8, 0, body)});
  }
  // Headers, sizes and checksums are right here; the fault lies within the bodies. The frame
  // borders stay known, so null is enough and the connection can go on.
  for (const Case& c : cases) {
    ASSERT_TRUE(w.server.Send(c.frame)) << c.what;
    EXPECT_EQ(nullptr, FerkHeader::Receive(w.socket)) << c.what;
  }
  // Had a bad body been left partly unread, this ping would not be found at the start of a header.
  ASSERT_TRUE(w.server.Send(Header(81, 0, 0, 0, 81)));
  std::unique_ptr<FerkHeader> ping(FerkHeader::Receive(w.socket));
  ASSERT_NE(nullptr, ping) << "the stream stayed in step";
  EXPECT_EQ(81, ping->Act());
}

TEST(Frames, ReceivedTreeThatDoesNotDecodeRaisesOnGetTree) {
  Wire w;
  Bytes body;
  Str(body, "s");
  Str(body, "o");
  Be32(body, 3);  // three nodes announced, none present
  ASSERT_TRUE(w.server.Send(Frame(64, 0, body)));
  std::unique_ptr<FerkHeader> in(FerkHeader::Receive(w.socket));
  auto* data = dynamic_cast<DataMessage*>(in.get());
  // Receiving succeeds because the subject and object are sound; the missing nodes come to light
  // when the tree is decoded.
  ASSERT_NE(nullptr, data);
  MTree t;
  EXPECT_THROW(data->GetTree(t), Exception);
}

TEST(Frames, ImpossibleBodySizeEndsTheConnection) {
  for (uint32_t size : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    // A new connection for each size, since the stream cannot be used further once the size has
    // been refused.
    Wire w;
    // The sum wraps, so the checksum is right and the size alone is at fault. With no believable
    // size there is no way to skip to a next frame, hence an exception and not null.
    ASSERT_TRUE(w.server.Send(Header(64, 0, 0, size, 64 + size)));
    EXPECT_THROW(FerkHeader::Receive(w.socket), SocketException) << size;
  }
}

TEST(Frames, BodyCutShortByThePeerRaises) {
  Wire w;
  // The header promises 100 bytes (64 + 100 = 164), but ten follow.
  ASSERT_TRUE(w.server.Send(Header(64, 0, 0, 100, 164)));
  ASSERT_TRUE(w.server.Send(Bytes(10, 1)));
  // Without the close the receiver would wait for the other 90 bytes.
  w.server.CloseClient();
  EXPECT_THROW(FerkHeader::Receive(w.socket), SocketException);
}

TEST(Frames, StoredFrameLoadsBackWithTheSameContent) {
  MTree t;
  t.AddInt("qty", 10);
  t.Add(new MNode("px", 12.5));
  DataMessage m(0, "TO.X", "user", t);
  MemoryStream file(16);
  m.Store(file);
  // The second store goes behind the first, giving two frames in a row with nothing between them.
  m.Store(file);
  // stored bytes are exactly the wire bytes
  MemoryStream wireForm(16);
  DataMessage::Encode(0, "TO.X", "user", t, wireForm);
  const Bytes stored = wire::Of(file);
  // Compares the first of the two stored frames, cut off at the length of one encoded frame.
  EXPECT_EQ(Hex(wire::Of(wireForm)), Hex(Bytes(stored.begin(), stored.begin() + wireForm.Size())));

  // Storing left the position at the end, so loading has to rewind first.
  file.Seek(0, 0);
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<FerkHeader> in = LoadOne(file);
    auto* d = dynamic_cast<DataMessage*>(in.get());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(AnsiString("TO.X"), d->Subject());
    EXPECT_EQ(AnsiString("user"), d->Object());
    MTree back;
    d->GetTree(back);
    int q = 0;
    EXPECT_EQ(1, back.GetInt("qty", q));
    EXPECT_EQ(10, q);
  }
  // Null at the end of the data is what tells a loading loop to stop.
  EXPECT_EQ(nullptr, LoadOne(file)) << "end of the file";
}

TEST(Frames, ShortOrHostileStoredFramesGiveNull) {
  MTree t;
  DataMessage m(0, "S", "O", t);
  MemoryStream full(16);
  m.Store(full);
  const Bytes whole = wire::Of(full);
  // A header takes 20 bytes, so 12 are too few. Both bad sizes carry a right checksum (64 +
  // 0xFFFFFFFF wraps to 63), so the size itself must turn them down. In the last case 65 stands
  // where 64 is right.
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty file", {}},
      {"header cut short", Bytes(whole.begin(), whole.begin() + 12)},
      {"body cut short", Bytes(whole.begin(), whole.end() - 1)},
      {"negative size", Header(64, 0, 0, 0xFFFFFFFF, 63)},
      {"huge size", Header(64, 0, 0, 0x7FFFFFF0u, 64u + 0x7FFFFFF0u)},
      {"bad checksum", Header(64, 0, 0, 0, 65)},
  };
  for (auto& [what, bytes] : cases) {
    MemoryStream s = wire::Stream(bytes);
    // Load answers null here even for an impossible size, where Receive on a socket raises.
    EXPECT_EQ(nullptr, LoadOne(s)) << what;
  }
}

TEST(Frames, DataMessageBuiltToSendAlsoGivesItsTree) {
  MTree t;
  t.AddInt("a", 1);
  DataMessage m(0, "S", "O", t);
  MTree back;
  m.GetTree(back);
  // Filling the same tree again must leave one node, so GetTree replaces the content and does not
  // append to it.
  m.GetTree(back);
  EXPECT_EQ(1, back.Count());
}

TEST(Frames, FramesStoredInAFileLoadBackUntilACutShortTail) {
  // A writable array, because mkdtemp puts the chosen name in place of the X characters.
  char dir[] = "/tmp/frames-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(dir));
  const std::string path = std::string(dir) + "/App.que";
  MTree t;
  t.Add(new MNode("DATA", "record"));
  {
    // The inner block closes the file before it is opened again for reading.
    FileStream file(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_BINARY);
    DataMessage(0, "TO.TSE", "u1", t).Store(file);
    DataMessage(0, "TO.OTC", "u2", t).Store(file);
    const Bytes tail = Header(64, 0, 0, 100, 164);  // a frame whose body never got written
    file.Write(tail.data(), static_cast<int>(tail.size()));
  }
  FileStream file(path.c_str(), O_RDONLY | O_BINARY);
  std::vector<std::string> subjects;
  // Ends at the first null, which here comes from the header without its body and not from the end
  // of the file.
  while (std::unique_ptr<FerkHeader> f = std::unique_ptr<FerkHeader>(FerkHeader::Load(file))) {
    auto* d = dynamic_cast<DataMessage*>(f.get());
    ASSERT_NE(nullptr, d);
    subjects.push_back(SafeStr(d->Subject()));
  }
  // Both whole records ahead of the cut tail are still loaded, in the order they were stored.
  EXPECT_EQ((std::vector<std::string>{"TO.TSE", "TO.OTC"}), subjects);
  ::unlink(path.c_str());
  ::rmdir(dir);
}
