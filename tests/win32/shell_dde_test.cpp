// The DDE client and the runs of Program Manager commands (setup's and the
// uninstaller's) against a recording "PROGMAN" server of our own, and against
// a service nobody answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/fixed_names.h"
#include "shell/progman_client.h"
#include "shell/progman_sequence.h"
#include "shell_test_support.h"
#include "tests/sample_product.h"

namespace {

constexpr const InstallPaths& kPaths = kSamplePaths;

const char kNobodyServes[] = "ZelvanNobodyServesThis";

// kSampleCommands numbered first..last (1..10).
std::vector<std::string> sampleCommands(int first, int last) {
  return std::vector<std::string>(kSampleCommands + first - 1, kSampleCommands + last);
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
    ASSERT_TRUE(server.start(kProgramManagerService));
  }
  void TearDown() override { server.stop(); }
  RecordingServer server;
};

TEST_F(RecordingProgman, EachGroupSendsItsCommandsInOrder) {
  struct Case {
    const char* name;
    bool productGroup;
    bool startupGroup;
    int first, last;  // the commands expected, by number
  } const cases[] = {
      {"product group (the Startup question answered No)", true, false, 1, 6},
      {"Startup group alone", false, true, 7, 10},
      {"product group, then Startup group on one client", true, true, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.stop();
    ASSERT_TRUE(server.start(kProgramManagerService));
    int accepted = 0;
    initDdeClient();
    if (c.productGroup) {
      accepted += sendProductGroupCommands(kProgramManagerService, kSampleProduct, kPaths);
    }
    if (c.startupGroup) {
      accepted += sendStartupGroupCommands(kProgramManagerService, kSampleProduct, kPaths);
    }
    closeDdeClient();
    const std::vector<std::string> expected = sampleCommands(c.first, c.last);
    expectReceived(server.executes(), expected);
    EXPECT_EQ(accepted, static_cast<int>(expected.size()));
  }
}

TEST_F(RecordingProgman, CommandsThatDoNotFitAreNotSent) {
  const OversizeInstallPaths oversize;
  const InstallPaths longPaths = oversize.paths();
  initDdeClient();
  const int productAccepted =
      sendProductGroupCommands(kProgramManagerService, kSampleProduct, longPaths);
  const int startupAccepted =
      sendStartupGroupCommands(kProgramManagerService, kSampleProduct, longPaths);
  closeDdeClient();
  // 4, 6 and 10 hold the folder twice and exceed 1024 bytes; the rest go.
  const std::vector<std::string> expected = {
      kSampleCommands[0], kSampleCommands[1], kSampleCommands[2], kSampleCommands[4],
      kSampleCommands[6], kSampleCommands[7], kSampleCommands[8]};
  expectReceived(server.executes(), expected);
  EXPECT_EQ(productAccepted, 4);
  EXPECT_EQ(startupAccepted, 3);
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
  for (const std::string& command : sampleCommands(1, 6)) {
    EXPECT_NE(sendDdeExecute(kProgramManagerService, command.c_str()), nullptr) << command;
    EXPECT_TRUE(conversationsClosed(server)) << "conversation outlived " << command;
  }
  closeDdeClient();
  EXPECT_EQ(server.conversationsOpened(), 6);
  expectReceived(server.executes(), sampleCommands(1, 6));
}

// Nothing goes before the client starts or after it is closed.
TEST_F(RecordingProgman, OnlyAStartedClientSends) {
  EXPECT_EQ(sendDdeExecute(kProgramManagerService, kSampleCommands[0]), nullptr);
  initDdeClient();
  EXPECT_NE(sendDdeExecute(kProgramManagerService, kSampleCommands[0]), nullptr);
  closeDdeClient();
  EXPECT_EQ(sendDdeExecute(kProgramManagerService, kSampleCommands[1]), nullptr);
  EXPECT_EQ(sendProductGroupCommands(kProgramManagerService, kSampleProduct, kPaths), 0);
  expectReceived(server.executes(), sampleCommands(1, 1));
  EXPECT_EQ(server.conversationsOpened(), 1);
}

// The uninstaller's run: the product group, then the Startup item, which is
// deleted only from the group that ShowGroup made active.
TEST(RemovalProgman, DeleteItemGoesOnlyAfterStartupWasShown) {
  ASSERT_TRUE(waitForShellService());
  const std::string deleteGroup = "[DeleteGroup(Zelvan7)]";
  const std::string showStartup = "[ShowGroup(Startup,5)]";
  const std::string deleteItem = "[DeleteItem(Zelvan7)]";
  struct Case {
    const char* what;
    HDDEDATA answer;
    bool withStartupItem;
    std::vector<std::string> received;
    int accepted;
  } const cases[] = {
      {"accepted",
       reinterpret_cast<HDDEDATA>(DDE_FACK),
       true,
       {deleteGroup, showStartup, deleteItem},
       3},
      {"refused",
       reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED),
       true,
       {deleteGroup, showStartup},
       0},
      {"no Startup item offered", reinterpret_cast<HDDEDATA>(DDE_FACK), false, {deleteGroup}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingServer server;
    ASSERT_TRUE(server.start(kProgramManagerService, c.answer));
    initDdeClient();
    const int accepted =
        sendProductRemovalCommands(kProgramManagerService, kSampleProduct, c.withStartupItem);
    closeDdeClient();
    server.stop();
    EXPECT_EQ(accepted, c.accepted);
    expectReceived(server.executes(), c.received);
  }
}

TEST(RefusingProgman, RefusedCommandsCountNothingAndTheNextStillGoes) {
  ASSERT_TRUE(waitForShellService());
  RecordingServer server;
  ASSERT_TRUE(server.start(kProgramManagerService, reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED)));
  initDdeClient();
  const int accepted = sendProductGroupCommands(kProgramManagerService, kSampleProduct, kPaths);
  closeDdeClient();
  server.stop();
  EXPECT_EQ(accepted, 0);
  expectReceived(server.executes(), sampleCommands(1, 6));
  EXPECT_EQ(server.conversationsOpened(), 6);
}

TEST(SlowProgman, TransactionGivesUpAfterTwoSeconds) {
  ASSERT_TRUE(waitForShellService());
  RecordingServer server;
  // Answers after 2.6 s: in time for any longer time-out, too late for 2 s,
  // so a zero result bounds the time-out from above and the wait from below.
  ASSERT_TRUE(server.start(kProgramManagerService, reinterpret_cast<HDDEDATA>(DDE_FACK), 2600));
  initDdeClient();
  const DWORD start = GetTickCount();
  const HDDEDATA result = sendDdeExecute(kProgramManagerService, "[CreateGroup(Zelvan7)]");
  const DWORD elapsed = elapsedSince(start);
  closeDdeClient();
  server.stop();
  std::printf("slow server: sendDdeExecute returned after %lu ms\n",
              static_cast<unsigned long>(elapsed));
  EXPECT_EQ(result, nullptr);
  EXPECT_GE(elapsed, 1900u);
  EXPECT_EQ(server.executes().size(), 1u);
}

// Wine's desktop always answers "PROGMAN", so the absent server is a service
// name nobody registers, sent through the same code as "PROGMAN". A recording
// "PROGMAN" listens meanwhile: nothing may reach it instead.
TEST_F(RecordingProgman, ServiceNobodyAnswersAcceptsNothing) {
  initDdeClient();
  const DWORD start = GetTickCount();
  const int productAccepted = sendProductGroupCommands(kNobodyServes, kSampleProduct, kPaths);
  const int startupAccepted = sendStartupGroupCommands(kNobodyServes, kSampleProduct, kPaths);
  std::printf("no server: ten commands failed in %lu ms in all\n",
              static_cast<unsigned long>(elapsedSince(start)));
  closeDdeClient();
  EXPECT_EQ(productAccepted, 0);
  EXPECT_EQ(startupAccepted, 0);
  EXPECT_EQ(server.conversationsOpened(), 0);
  EXPECT_TRUE(server.executes().empty());
}

}  // namespace
