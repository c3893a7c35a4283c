// The folder proposal over a made-up machine: environment, existing folders
// and the stored value are all the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "destination/folder_proposal.h"

namespace {

struct FakeMachine {
  std::map<std::string, std::string> variables;  // absent: not set
  std::set<std::string> folders;
  std::optional<std::string> stored;
  std::vector<std::string> asked;  // folders whose existence was asked for
};

int readVariable(const char* name, char* buf, size_t size, void* context) {
  const auto& variables = static_cast<FakeMachine*>(context)->variables;
  buf[0] = '\0';
  const auto found = variables.find(name);
  if (found == variables.end()) return 0;
  if (found->second.size() >= size) return -1;
  std::memcpy(buf, found->second.c_str(), found->second.size() + 1);
  return 1;
}

bool folderExists(const char* path, void* context) {
  auto* machine = static_cast<FakeMachine*>(context);
  machine->asked.push_back(path);
  return machine->folders.count(path) != 0;
}

int readStored(char* buf, size_t size, void* context) {
  const std::optional<std::string>& stored = static_cast<FakeMachine*>(context)->stored;
  if (!stored) return 1;
  if (stored->size() >= size) return 0;
  std::memcpy(buf, stored->c_str(), stored->size() + 1);
  return 1;
}

const char kProgramFiles[] = "C:\\Program Files\\Zelvan7";

struct ProposalCase {
  const char* label;
  std::optional<std::string> homeDrive;
  std::optional<std::string> homePath;
  std::optional<std::string> stored;
  bool programFilesExists;
  std::string expected;
  int result;  // 0: the stored value was too long and the user must be asked
};

TEST(FolderProposal, StoredValueThenProgramFilesThenTheHomeFolder) {
  const std::string stored1023 = "C:\\zelvan7-test\\" + std::string(1023 - 16, 'a');
  const std::string stored1024 = "C:\\zelvan7-test\\" + std::string(1024 - 16, 'a');
  const std::string stored1100 = "C:\\zelvan7-test\\" + std::string(1100 - 16, 'a');
  const ProposalCase cases[] = {
      {"nothing exists, no variables", {}, {}, {}, false, "C:\\Zelvan7", 1},
      {"existing Program Files folder",
       std::string("C:"),
       std::string("\\zelvan7-test"),
       {},
       true,
       kProgramFiles,
       1},
      {"home folder",
       std::string("D:"),
       std::string("\\Users\\ann"),
       {},
       false,
       "D:\\Users\\ann\\Zelvan7",
       1},
      {"home folder with a trailing separator",
       std::string("C:"),
       std::string("\\zelvan7-test\\"),
       {},
       false,
       "C:\\zelvan7-test\\Zelvan7",
       1},
      {"HOMEDRIVE alone", std::string("D:"), {}, {}, false, "D:\\Zelvan7", 1},
      {"HOMEPATH alone", {}, std::string("\\Users\\ann"), {}, false, "C:\\Users\\ann\\Zelvan7", 1},
      {"drive letter in HOMEPATH",
       std::string("D:"),
       std::string("C:\\zelvan7-test\\home"),
       {},
       false,
       "C:\\zelvan7-test\\home\\Zelvan7",
       1},
      {"HOMEPATH with double separators",
       std::string(""),
       std::string("\\\\zelvan7-test\\home"),
       {},
       false,
       "\\zelvan7-test\\home\\Zelvan7",
       1},
      {"stored folder",
       {},
       {},
       std::string("C:\\zelvan7-test\\stored"),
       false,
       "C:\\zelvan7-test\\stored",
       1},
      {"stored value beats Program Files",
       {},
       {},
       std::string("C:\\zelvan7-test\\missing"),
       true,
       "C:\\zelvan7-test\\missing",
       1},
      {"stored value beats the home folder", std::string("D:"), std::string("\\home"),
       std::string("E:\\data"), false, "E:\\data", 1},
      {"stored empty value", {}, {}, std::string(""), true, "", 1},
      {"stored value with double separators",
       {},
       {},
       std::string("C://zelvan7-test//stored"),
       false,
       "C:\\zelvan7-test\\stored",
       1},
      // Whether a folder is usable is decided later; the proposal only
      // passes the stored text on, separators made single.
      {"stored relative value",
       {},
       {},
       std::string("\\\\zelvan7-test//stored"),
       false,
       "\\zelvan7-test\\stored",
       1},
      {"stored value of 1023 characters", {}, {}, stored1023, false, stored1023, 1},
      // Too long to be read whole: refused, and the user asked from the default.
      {"stored value of 1024 characters", {}, {}, stored1024, false, "C:\\Zelvan7", 0},
      {"stored value of 1100 characters", {}, {}, stored1100, false, "C:\\Zelvan7", 0},
      {"stored value too long, Program Files exists", {}, {}, stored1100, true, kProgramFiles, 0},
      // A home folder that does not fit is no proposal; never a cut one.
      {"HOMEPATH too long for the folder",
       std::string("C:"),
       "\\" + std::string(1019, 'h'),
       {},
       false,
       "",
       1},
      {"HOMEPATH too long to read",
       std::string("C:"),
       "\\" + std::string(5000, 'h'),
       {},
       false,
       "",
       1},
      {"HOMEDRIVE too long to read",
       std::string(5000, 'd'),
       std::string("\\home"),
       {},
       false,
       "",
       1},
      {"too long a home folder, stored value stands", std::string("C:"),
       "\\" + std::string(5000, 'h'), std::string("E:\\data"), false, "E:\\data", 1},
  };
  for (const ProposalCase& c : cases) {
    SCOPED_TRACE(c.label);
    FakeMachine machine;
    if (c.homeDrive) machine.variables["HOMEDRIVE"] = *c.homeDrive;
    if (c.homePath) machine.variables["HOMEPATH"] = *c.homePath;
    if (c.programFilesExists) machine.folders.insert(kProgramFiles);
    machine.stored = c.stored;
    const ProposalSeam seam{readVariable, folderExists, readStored, &machine};

    char folder[1024];
    std::memset(folder, 'x', sizeof folder);
    EXPECT_EQ(proposeFolder(seam, "Zelvan7", folder, sizeof folder), c.result);
    EXPECT_EQ(std::string(folder), c.expected);
    // Only the Program Files folder is looked for; the home folder and the
    // stored value are the later checks' to judge.
    EXPECT_EQ(machine.asked, std::vector<std::string>{kProgramFiles});
  }
}

TEST(FolderProposal, AGroupNameTooLongForTheBufferProposesNothingCut) {
  FakeMachine machine;
  const ProposalSeam seam{readVariable, folderExists, readStored, &machine};
  const std::string group(40, 'g');
  char folder[32];
  EXPECT_EQ(proposeFolder(seam, group.c_str(), folder, sizeof folder), 1);
  EXPECT_STREQ(folder, "");
  // The default did not fit, so no folder was looked for.
  EXPECT_TRUE(machine.asked.empty());
}

}  // namespace
