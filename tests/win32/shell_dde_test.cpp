// The DDE client and the command sequence against a recording "PROGMAN"
// server of our own, and against a service nobody answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/progman_client.h"
#include "shell/progman_commands.h"
#include "shell/progman_sequence.h"
#include "shell_test_support.h"
#include "tests/sample_product.h"

namespace {

constexpr const InstallPaths& kPaths = kSamplePaths;

const char kNobodyServes[] = "ZelvanNobodyServesThis";

std::vector<std::string> productGroupThenStartup(bool withStartup) {
  const size_t count = withStartup ? kLastStartupCommand : kLastGroupCommand;
  return std::vector<std::string>(kSampleCommands, kSampleCommands + count);
}

void expectReceived(const std::vector<RecordedExecute>& received,
                    const std::vector<std::string>& expected) {
  ASSERT_EQ(received.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The NUL is part of the data: length is the text's length plus one.
    EXPECT_EQ(received[i].bytes, expected[i] + std::string(1, '\0')) << "execute " << i + 1;
    EXPECT_EQ(received[i].length, expected[i].size() + 1) << "execute " << i + 1;
  }
}

// Wine's shell is answering too, so the recording server has to win.
class RecordingProgman : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(waitForShellService());
    ASSERT_TRUE(server.start("PROGMAN"));
  }
  void TearDown() override { server.stop(); }
  RecordingServer server;
};

TEST_F(RecordingProgman, SequenceSendsTheTableInOrderAndAsksAboutStartup) {
  struct Case {
    const char* name;
    bool offerStartup;
    int answer;
    bool expectQuestion;
    bool expectStartupCommands;
  } const cases[] = {
      {"offered, Yes", true, IDYES, true, true},
      {"offered, No", true, IDNO, true, false},
      {"not offered", false, IDYES, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.stop();
    ASSERT_TRUE(server.start("PROGMAN"));
    ProductConfig config = sampleConfig();
    config.offerStartup = c.offerStartup ? 1 : 0;

    BoxWatcher watcher;
    watcher.start(GetCurrentThreadId(), c.answer);
    const int accepted = registerWithProgman(config, kPaths);
    const std::vector<SeenBox> boxes = watcher.stop();

    const std::vector<std::string> expected = productGroupThenStartup(c.expectStartupCommands);
    expectReceived(server.executes(), expected);
    EXPECT_EQ(accepted, static_cast<int>(expected.size()));
    EXPECT_EQ(ddeClientInstance(), 0u) << "client left initialised";
    ASSERT_EQ(boxes.size(), c.expectQuestion ? 1u : 0u);
    if (c.expectQuestion) {
      EXPECT_EQ(boxes[0].caption, "Add To Startup Group");
      EXPECT_EQ(boxes[0].text, config.startupQuestion);
      EXPECT_FALSE(boxes[0].hasOwner);
      EXPECT_EQ(boxes[0].icon, nullptr);
      EXPECT_TRUE(boxes[0].hasYes && boxes[0].hasNo);
      EXPECT_FALSE(boxes[0].hasOk);
    }
  }
}

TEST_F(RecordingProgman, CommandsThatDoNotFitAreNotSent) {
  const OversizeInstallPaths oversize;
  const InstallPaths longPaths = oversize.paths();
  BoxWatcher watcher;
  watcher.start(GetCurrentThreadId(), IDYES);
  const int accepted = registerWithProgman(sampleConfig(), longPaths);
  watcher.stop();
  // 4, 6 and 10 hold the folder twice and exceed 1024 bytes; the rest go.
  const std::vector<std::string> expected = {kSampleCommands[0], kSampleCommands[1],
                                             kSampleCommands[2], kSampleCommands[4],
                                             kSampleCommands[6], kSampleCommands[7],
                                             kSampleCommands[8]};
  expectReceived(server.executes(), expected);
  EXPECT_EQ(accepted, 7);
}

// Waits, with a deadline, until the server has seen every conversation end.
bool conversationsClosed(const RecordingServer& server) {
  const DWORD start = GetTickCount();
  while (server.openConversations() != 0) {
    if (elapsedSince(start) > 10000) return false;
    Sleep(10);
  }
  return true;
}

TEST_F(RecordingProgman, EachCommandHasAConversationOfItsOwn) {
  initDdeClient();
  ASSERT_NE(ddeClientInstance(), 0u);
  for (int i = 0; i < kLastGroupCommand; ++i) {
    const char* command = kSampleCommands[i];
    EXPECT_NE(sendProgmanCommand(command), nullptr) << command;
    EXPECT_TRUE(conversationsClosed(server)) << "conversation outlived " << command;
  }
  closeDdeClient();
  EXPECT_EQ(ddeClientInstance(), 0u);
  EXPECT_EQ(server.conversationsOpened(), 6);
  expectReceived(server.executes(), productGroupThenStartup(false));
}

TEST(RefusingProgman, RefusalGivesZeroAndTheNextCommandStillGoes) {
  ASSERT_TRUE(waitForShellService());
  RecordingServer server;
  ASSERT_TRUE(server.start("PROGMAN", reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED)));
  initDdeClient();
  EXPECT_EQ(sendProgmanCommand("[ReplaceItem(Zelvan 7.0)]"), nullptr);
  EXPECT_EQ(sendProgmanCommand("[ReplaceItem(Uninstall)]"), nullptr);
  closeDdeClient();
  server.stop();
  expectReceived(server.executes(), {"[ReplaceItem(Zelvan 7.0)]", "[ReplaceItem(Uninstall)]"});
  EXPECT_EQ(server.conversationsOpened(), 2);
}

TEST(SlowProgman, TransactionGivesUpAfterTwoSeconds) {
  ASSERT_TRUE(waitForShellService());
  RecordingServer server;
  // Answers after 2.6 s: in time for any longer time-out, too late for 2 s,
  // so a zero result bounds the time-out from above and the wait from below.
  ASSERT_TRUE(server.start("PROGMAN", reinterpret_cast<HDDEDATA>(DDE_FACK), 2600));
  initDdeClient();
  const DWORD start = GetTickCount();
  const HDDEDATA result = sendProgmanCommand("[CreateGroup(Zelvan7)]");
  const DWORD elapsed = elapsedSince(start);
  closeDdeClient();
  server.stop();
  std::printf("slow server: sendProgmanCommand returned after %lu ms\n",
              static_cast<unsigned long>(elapsed));
  EXPECT_EQ(result, nullptr);
  EXPECT_GE(elapsed, 1900u);
  EXPECT_EQ(server.executes().size(), 1u);
}

// Wine's desktop always answers "PROGMAN", so the absent server is a service
// name nobody registers, sent through the same code as "PROGMAN".
TEST(NoServer, EveryCommandFailsAtConnectionWithoutMessages) {
  initDdeClient();
  ASSERT_NE(ddeClientInstance(), 0u);
  char command[1024];
  DWORD total = 0;
  for (int number = 1; number <= 10; ++number) {
    ASSERT_TRUE(formatProgmanCommand(number, sampleConfig(), kPaths, command, sizeof command));
    const DWORD start = GetTickCount();
    EXPECT_EQ(sendDdeExecute(kNobodyServes, command), nullptr) << number;
    total += elapsedSince(start);
    // Failed at the connection: no transaction was made and none timed out.
    EXPECT_EQ(DdeGetLastError(ddeClientInstance()), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED))
        << number;
  }
  closeDdeClient();
  EXPECT_EQ(ddeClientInstance(), 0u);
  std::printf("no server: ten commands failed in %lu ms in all\n",
              static_cast<unsigned long>(total));
}

TEST(NoServer, SequenceStillAsksOnlyItsQuestionAndClosesTheClient) {
  BoxWatcher watcher;
  watcher.start(GetCurrentThreadId(), IDYES);
  const int accepted = registerWithService(kNobodyServes, sampleConfig(), kPaths);
  const std::vector<SeenBox> boxes = watcher.stop();
  EXPECT_EQ(accepted, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Add To Startup Group");
  EXPECT_EQ(ddeClientInstance(), 0u);
}

TEST(NoServer, UninitialisedClientSendsNothing) {
  ASSERT_EQ(ddeClientInstance(), 0u);
  ASSERT_TRUE(waitForShellService());
  RecordingServer server;
  ASSERT_TRUE(server.start("PROGMAN"));
  EXPECT_EQ(sendProgmanCommand("[CreateGroup(Zelvan7)]"), nullptr);
  server.stop();
  EXPECT_TRUE(server.executes().empty());
  EXPECT_EQ(server.conversationsOpened(), 0);
}

}  // namespace
