// The bus transport adapter and its subscriptions over the real qarn, and
// the process-wide debug log that connection cores share.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "broker/tests/QarnProcess.h"
#include "foundation/io/FileException.h"
#include "foundation/log/Log.h"
#include "foundation/bus/MApp.h"
#include "foundation/tree/MTree.h"
#include "messages/TMdMessage.h"
#include "orderconn/DebugLogOwner.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/TMdListener.h"
#include "orderconn/TMdTransport.h"
#include "orderconn/tests/RecordingListener.h"
#include "testing/fakebroker/BusTestSupport.h"

using std::chrono::milliseconds;
using UFC::TMdListener;
using UFC::TMdTransport;

namespace {

// An upper bound for waits on something that must happen. Checks that nothing more happens pump
// for a fixed 100 ms instead.
constexpr auto kPatience = milliseconds(30000);

// Listens for both the transport's status and its subscriptions, on this thread.
struct Events : UFC::MAppListener, UFC::MessageListener {
  void OnConnected() override { ++connected; }
  void OnStatus(int code) override { statuses.push_back(code); }
  void OnDisconnected() override { ++disconnected; }
  void OnMessage(const UFC::AnsiString& subject, const UFC::AnsiString& object, UFC::MTree* tree) override {
    // Starts at a number no test publishes, so it cannot be mistaken for a received N.
    int n = -1;
    tree->GetInt("N", n);
    // One string per message, such as "S|o|7", lets a test compare subject, object, number and
    // arrival order at once.
    messages.push_back(std::string(UFC::SafeStr(subject)) + "|" + UFC::SafeStr(object) + "|" + std::to_string(n));
  }
  int connected = 0;
  int disconnected = 0;
  std::vector<int> statuses;
  std::vector<std::string> messages;
};

class TransportTest : public ::testing::Test {
 protected:
  // Must run before a test uses port_, which is 0 until then.
  void StartBroker() {
    qarn_ = std::make_unique<bustest::QarnProcess>(dir_.Path());
    port_ = qarn_->WaitListening();
    ASSERT_GT(port_, 0) << qarn_->Log();
  }
  // The broker never sends a client's own messages back to it: a second
  // transport publishes.
  std::unique_ptr<TMdTransport> Publisher(int port, Events& events) {
    // The events object must be fresh, because the wait is for a count of exactly 1, and must
    // outlive the returned transport, which holds its address. Failure is reported as null since
    // ASSERT macros cannot be used in a function that returns a value; callers assert on the
    // pointer.
    auto publisher = std::make_unique<TMdTransport>(nullptr, &events, "Publisher", 1);
    if (publisher->Connect("127.0.0.1", port) != 1) return nullptr;
    if (!coretest::PumpUntil([&] { return events.connected == 1; }, kPatience)) return nullptr;
    return publisher;
  }
  // Passes on the transport's own result, which the tests expect to be 1 with a connection and 0
  // without one.
  static int Publish(TMdTransport& transport, const char* subject, const char* object, int n) {
    TMdMessage message;
    message.SetInt("N", n);
    return transport.Publish(subject, object, &message);
  }

  // Declared before the broker, so it is destroyed after it: the broker is gone before its folder
  // goes.
  bustest::TempDir dir_;
  std::unique_ptr<bustest::QarnProcess> qarn_;
  int port_ = 0;
};

TEST_F(TransportTest, ConnectsRightAfterConstruction) {
  StartBroker();
  // Each round uses a new transport and connects with no pumping in between, giving a start-up
  // race five chances to show. Events is declared first so that it outlives the transport calling
  // it.
  for (int i = 0; i < 5; ++i) {
    Events events;
    TMdTransport transport(nullptr, &events, "Quick", 1);
    ASSERT_EQ(transport.Connect("127.0.0.1", port_), 1) << i;
    ASSERT_TRUE(coretest::PumpUntil([&] { return events.connected == 1; }, kPatience));
  }
}

TEST_F(TransportTest, DisconnectWithoutAConnectionDoesNothing) {
  Events events;
  TMdTransport transport(nullptr, &events, "Never", 1);
  transport.Disconnect();
  // Gives a callback that was queued by mistake time to arrive before the counts are checked.
  coretest::PumpFor(milliseconds(100));
  EXPECT_EQ(events.disconnected, 0);
  EXPECT_TRUE(events.statuses.empty());
  EXPECT_EQ(transport.IsConnected(), 0);
}

TEST_F(TransportTest, AConnectWithoutAPumpFailsWithTheStatusOfAFailedConnect) {
  StartBroker();
  Events events;
  TMdTransport transport(nullptr, &events, "NoPump", 1);
  transport.GetApp()->Stop();  // as when the pump did not start in time
  EXPECT_EQ(transport.Connect("127.0.0.1", port_), 0);
  // The return value reports the failure at once, but the status comes through the listener, so
  // this thread has to pump before it can be seen.
  ASSERT_TRUE(coretest::PumpUntil([&] { return !events.statuses.empty(); }, kPatience));
  EXPECT_EQ(events.statuses, std::vector<int>{UFC::MApp::kStatusConnect});
  EXPECT_EQ(events.connected, 0);
  EXPECT_EQ(transport.IsConnected(), 0);
}

TEST_F(TransportTest, ConnectWhileConnectedMovesToTheNewBroker) {
  StartBroker();
  auto second = std::make_unique<bustest::QarnProcess>(dir_.Path());
  const int secondPort = second->WaitListening();
  ASSERT_GT(secondPort, 0);
  Events events;
  TMdTransport transport(nullptr, &events, "Mover", 1);
  // Created once, before either connection, so the delivery at the end shows that the transport
  // carries the subscription from one broker to the next.
  TMdListener listener(&transport, &events, "S", "all");
  ASSERT_EQ(transport.Connect("127.0.0.1", port_), 1);
  ASSERT_TRUE(coretest::PumpUntil([&] { return events.connected == 1; }, kPatience));
  ASSERT_EQ(transport.Connect("127.0.0.1", secondPort), 1);
  // The counter keeps running across connections: 2 means the new broker has answered, not that
  // the first connection is still up.
  ASSERT_TRUE(coretest::PumpUntil([&] { return events.connected == 2; }, kPatience));
  EXPECT_EQ(events.disconnected, 1) << "the first connection was closed first";
  // Subscribed again at the new broker.
  Events publisherEvents;
  auto publisher = Publisher(secondPort, publisherEvents);
  ASSERT_NE(publisher, nullptr);
  ASSERT_EQ(Publish(*publisher, "S", "o", 7), 1);
  ASSERT_TRUE(coretest::PumpUntil([&] { return !events.messages.empty(); }, kPatience));
  // The message was published with object "o", so a listener made with "all" is not limited to an
  // object of that name.
  EXPECT_EQ(events.messages[0], "S|o|7");
}

TEST_F(TransportTest, SubscriptionsDeliverUntilTheyAreDestroyed) {
  StartBroker();
  Events events;
  TMdTransport transport(nullptr, &events, "Subs", 1);
  auto a = std::make_unique<TMdListener>(&transport, &events, "S", "x");
  auto b = std::make_unique<TMdListener>(&transport, &events, "T", "x");
  EXPECT_NE(a->Name(), b->Name());
  TMdListener same(&transport, &events, "U", "x");
  // Same subject and object as the one before, and both are alive at once, so their addresses, and
  // with them their names, must differ.
  auto twin = std::make_unique<TMdListener>(&transport, &events, "U", "x");
  EXPECT_NE(same.Name(), twin->Name()) << "named after their addresses";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The rest of the name is the address and changes from run to run.
  EXPECT_EQ(std::string(a->Name().c_str()).rfind("Subscriber_S_x_", 0), 0u) << a->Name().c_str();
  twin.reset();
  ASSERT_EQ(transport.Connect("127.0.0.1", port_), 1);
  ASSERT_TRUE(coretest::PumpUntil([&] { return events.connected == 1; }, kPatience));
  Events publisherEvents;
  auto publisher = Publisher(port_, publisherEvents);
  ASSERT_NE(publisher, nullptr);
  ASSERT_EQ(Publish(*publisher, "S", "x", 1), 1);
  // Receiving the first message proves that the subscription works; without this, its later
  // silence would prove nothing.
  ASSERT_TRUE(coretest::PumpUntil([&] { return events.messages.size() == 1; }, kPatience));
  a.reset();
  // Whether or not the broker has handled the unsubscribe yet, nothing
  // reaches the destroyed subscription; "T" marks the end.
  ASSERT_EQ(Publish(*publisher, "S", "x", 2), 1);
  ASSERT_EQ(Publish(*publisher, "T", "x", 3), 1);
  ASSERT_TRUE(coretest::PumpUntil([&] { return events.messages.size() == 2; }, kPatience));
  // Message 3 makes the count 2, and this extra pumping would let a late message 2 show up as a
  // third entry.
  coretest::PumpFor(milliseconds(100));
  EXPECT_EQ(events.messages, (std::vector<std::string>{"S|x|1", "T|x|3"}));
}

TEST_F(TransportTest, APublishWithoutAConnectionIsNotKeptForLater) {
  StartBroker();
  Events events;
  TMdTransport transport(nullptr, &events, "Offline", 1);
  ASSERT_EQ(transport.Connect("127.0.0.1", port_), 1);  // opens the queue file
  ASSERT_TRUE(coretest::PumpUntil([&] { return events.connected == 1; }, kPatience));
  transport.Disconnect();
  EXPECT_EQ(Publish(transport, "S", "x", 1), 0);
  ASSERT_TRUE(coretest::PumpUntil([&] { return !events.statuses.empty(); }, kPatience));
  EXPECT_EQ(events.statuses[0], UFC::MApp::kStatusNotConnected);
  struct stat st {};
  // The call must succeed, so the queue file exists; its size of 0 then shows that the refused
  // message was not stored there for the next connection.
  ASSERT_EQ(::stat(transport.GetApp()->QueuePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

// Both names contain a slash, which would place the files made from them in another folder. The
// constructors throw, so no broker is needed.
TEST_F(TransportTest, AnApplicationNameThatLeavesTheFolderIsRefused) {
  Events events;
  EXPECT_THROW(TMdTransport(nullptr, &events, "../x", 1), UFC::FileException);
  coretest::RecordingListener listener;
  EXPECT_THROW(UFC::TDunmarConnection(nullptr, OrderconnResourceModule(), "a/b", &listener, 1), UFC::FileException);
}

// Its queue file and every day counter must be nameable: 225 bytes leave
// room for a point and the longest counter ending, ".QuoteCancel.NID.Seq."
// and the day, in a 255-byte file name.
TEST_F(TransportTest, AnApplicationNameTooLongToNameItsFilesIsRefused) {
  coretest::RecordingListener listener;
  try {
    // The first length over the limit. 225 + 1 for the point + 21 for the ending is 247, which
    // leaves 8 bytes of the 255 for the day. The exception is caught by hand because its text is
    // checked too.
    UFC::TDunmarConnection(nullptr, OrderconnResourceModule(), std::string(226, 'n').c_str(), &listener, 1);
    ADD_FAILURE() << "a name of 226 bytes was taken";
  } catch (const UFC::FileException& e) {
    EXPECT_NE(std::string(e.what()).find("is too long to name its day counters"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(
      UFC::TDunmarConnection(nullptr, OrderconnResourceModule(), std::string(225, 'n').c_str(), &listener, 1));
  Events events;
  // 252 bytes would fit a file name on their own, yet the transport refuses them, as its queue
  // file needs an ending as well.
  EXPECT_THROW(TMdTransport(nullptr, &events, std::string(252, 'n').c_str(), 1), UFC::FileException);
  // The second argument counts against the same limit: 222 + 3 is 225 and passes, 222 + 4 is 226
  // and does not.
  EXPECT_TRUE(UFC::OrderSequences::CanNameCounters(std::string(225 - 3, 'n').c_str(), 3));
  EXPECT_FALSE(UFC::OrderSequences::CanNameCounters(std::string(225 - 3, 'n').c_str(), 4));
}

// A file that cannot be opened reads as empty text, so a check that a line is absent also passes
// when there is no file.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TransportTest, TheDebugLogIsSharedAndOutlivesTheCoreThatOpenedIt) {
  // The log object is shared by the whole process: it is set aside here and put back at the end,
  // so other tests keep theirs.
  UFC::LogObject* before = UFC::SetLogObject(nullptr);
  coretest::RecordingListener listener;
  {
    auto first = std::make_unique<UFC::TDunmarConnection>(nullptr, OrderconnResourceModule(), "LogA", &listener, 1);
    auto second = std::make_unique<UFC::TDunmarConnection>(nullptr, OrderconnResourceModule(), "LogB", &listener, 1);
    first->SetDebugLog("first.log");
    UFC::WriteDebugLog(" line one");
    second->SetDebugLog("second.log");  // the first log is flushed and closed
    EXPECT_NE(FileText("first.log").find(" line one"), std::string::npos);
    first.reset();  // must not take the log of the second with it
    UFC::WriteDebugLog(" line two");
    second->SetDebugLog("no-such-folder/x.log");  // cannot open: no log file from here on
    UFC::WriteDebugLog(" line three");
  }
  const std::string text = FileText("second.log");  // flushed when it was closed
  EXPECT_NE(text.find(" line two"), std::string::npos);
  EXPECT_EQ(text.find(" line three"), std::string::npos);
  // The second log replaced the first for the whole process, so a later line must not reach the
  // earlier file.
  EXPECT_EQ(FileText("first.log").find(" line two"), std::string::npos);
  {
    coretest::LogLines theirs;  // another installer's log is left where it is
    auto core = std::make_unique<UFC::TDunmarConnection>(nullptr, OrderconnResourceModule(), "LogC", &listener, 1);
    // The open fails as above, but the installed log does not belong to this core, so the failure
    // must leave it in place and receiving lines.
    core->SetDebugLog("no-such-folder/y.log");
    UFC::WriteLog(" line four");
    EXPECT_TRUE(theirs.Contains(" line four"));
  }
  UFC::SetLogObject(before);
}

}  // namespace

namespace {

// The debug log's file is named by the client: never a link (whose target
// would be written), a FIFO (which would hang the open) or a device.
TEST_F(TransportTest, ADebugLogThatIsALinkAFifoOrADeviceIsRefusedAndTouchesNothing) {
  UFC::LogObject* before = UFC::SetLogObject(nullptr);
  coretest::RecordingListener listener;
  {
    std::ofstream("victim") << "keep me\n";
  }
  // Both symlink and mkfifo fail when the name already exists, so the test needs a folder without
  // these names and stops if one cannot be made.
  ASSERT_EQ(::symlink("victim", "linked.log"), 0);
  ASSERT_EQ(::mkfifo("pipe.log", 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", "device.log"), 0);
  auto core = std::make_unique<UFC::TDunmarConnection>(nullptr, OrderconnResourceModule(), "LogD", &listener, 1);
  // device.log is a link that leads to a device, and the reason expected is the link: the path
  // itself is judged, not what it points to.
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"linked.log", "is a symbolic link"},
      {"pipe.log", "is not a regular file"},
      {"/dev/null", "is not a regular file"},
      {"device.log", "is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(core->SetDebugLog(c.path, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // Had a refused path been opened all the same, this line would end up in its target, and the
    // check of victim below would show it.
    UFC::WriteDebugLog(" a line for nowhere");
  }
  // Destroyed before victim is read, so that a log it might still hold is closed and its text
  // written out.
  core.reset();
  EXPECT_EQ(FileText("victim"), "keep me\n");
  UFC::SetLogObject(before);
}

}  // namespace
