// setup.exe's command line, read natively: each switch accepted or refused
// as documented, and no line at all is the plain interactive run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"

namespace {

// One raw command line and what setup.exe must make of it.
struct Line {
  const char* line;
  bool accepted;
  bool silent, addStartup, usage;
  const char* folder;
  bool silentRequested;
  const char* problem;  // the start of out.problem when refused
};

constexpr Line kLines[] = {
    // As the shell starts it: nothing but the program, quoted or not.
    {"setup.exe", true, false, false, false, "", false, ""},
    {"\"C:\\Program Files\\Down loads\\setup.exe\"", true, false, false, false, "", false, ""},
    {"", true, false, false, false, "", false, ""},
    {"setup.exe   \t ", true, false, false, false, "", false, ""},
    // A quoted name with blanks is one name, whatever it holds.
    {"\"C:\\a /S b\\setup.exe\"", true, false, false, false, "", false, ""},
    {"\"C:\\a b\\setup.exe\" /S", true, true, false, false, "", true, ""},
    {"C:\\x\\setup.exe /S", true, true, false, false, "", true, ""},
    {"setup.exe\t/S\t/STARTUP", true, true, true, false, "", true, ""},
    // /D= takes the rest of the line, blanks and slashes included, without
    // the blanks at its end.
    {"setup.exe /S /D=C:\\a b", true, true, false, false, "C:\\a b", true, ""},
    {"setup.exe /STARTUP /S /D=C:\\Program Files\\My App  ", true, true, true, false,
     "C:\\Program Files\\My App", true, ""},
    {"setup.exe /S /D=C:\\odd /S name", true, true, false, false, "C:\\odd /S name", true, ""},
    {"setup.exe /?", true, false, false, true, "", false, ""},
    // Refused: never guessed.
    {"setup.exe /X", false, false, false, false, "", false, "unknown argument: /X"},
    {"setup.exe /s", false, false, false, false, "", false, "unknown argument: /s"},
    {"setup.exe /S /silent", false, false, false, false, "", true, "unknown argument: /silent"},
    {"setup.exe /bogus /S", false, false, false, false, "", true, "unknown argument: /bogus"},
    // A whole argument in quotes, as tools that quote arguments with blanks
    // write it.
    {"setup.exe \"/S\" \"/D=C:\\a b\"  ", true, true, false, false, "C:\\a b", true, ""},
    {"setup.exe \"/S\" \"/D=C:\\a b\" /X", false, false, false, false, "", true,
     "/D= must be the last argument"},
    {"setup.exe \"/S\"x", false, false, false, false, "", false,
     "quotes go around a whole argument"},
    {"setup.exe /S \"/D=C:\\a b", false, false, false, false, "", true,
     "quotes go around a whole argument"},
    {"setup.exe \"/X\"", false, false, false, false, "", false, "unknown argument: /X"},
    {"setup.exe /S /S", false, false, false, false, "", true, "an argument is given twice: /S"},
    {"setup.exe /S /STARTUP /STARTUP", false, false, false, false, "", true,
     "an argument is given twice: /STARTUP"},
    {"setup.exe /D=C:\\x", false, false, false, false, "", false, "/D= needs /S"},
    {"setup.exe /STARTUP", false, false, false, false, "", false, "/STARTUP needs /S"},
    {"setup.exe /S /D=", false, false, false, false, "", true, "no folder follows /D="},
    {"setup.exe /S /D=  ", false, false, false, false, "", true, "no folder follows /D="},
    {"setup.exe /S /D=\"C:\\a b\"", false, false, false, false, "", true,
     "the folder after /D= must not hold quotes"},
    // /D= is the last argument: a /S after it is part of the folder.
    {"setup.exe /D=C:\\x /S", false, false, false, false, "", false, "/D= needs /S"},
    {"setup.exe /? /S", false, false, false, false, "", true, "/? stands alone"},
    {"setup.exe /? /?", false, false, false, false, "", false, "an argument is given twice: /?"},
};

TEST(SetupCommandLine, EachLineIsReadOrRefusedAsDocumented) {
  for (const Line& expected : kLines) {
    SCOPED_TRACE(expected.line);
    SetupCommandLine out;
    std::memset(&out, 0x5A, sizeof out);  // nothing may be left from before
    EXPECT_EQ(expected.accepted ? 1 : 0, parseSetupCommandLine(expected.line, &out));
    EXPECT_EQ(expected.silent, out.silent);
    EXPECT_EQ(expected.addStartup, out.addStartup);
    EXPECT_EQ(expected.usage, out.usage);
    EXPECT_STREQ(expected.folder, out.folder);
    EXPECT_EQ(expected.silentRequested, out.silentRequested);
    if (expected.accepted) {
      EXPECT_STREQ("", out.problem);
    } else {
      EXPECT_EQ(0u, std::string(out.problem).rfind(expected.problem, 0)) << out.problem;
    }
  }
}

TEST(SetupCommandLine, NoLineIsNoArguments) {
  SetupCommandLine out;
  EXPECT_EQ(1, parseSetupCommandLine(nullptr, &out));
  EXPECT_FALSE(out.silent);
  EXPECT_STREQ("", out.folder);
}

TEST(SetupCommandLine, AFolderAsLongAsAPathBufferIsRefusedNotCut) {
  const std::string fits = "C:\\" + std::string(kPathBufferSize - 4, 'f');
  const std::string tooLong = fits + "g";
  SetupCommandLine out;
  ASSERT_EQ(1, parseSetupCommandLine(("setup.exe /S /D=" + fits).c_str(), &out));
  EXPECT_EQ(fits, out.folder);
  EXPECT_EQ(0, parseSetupCommandLine(("setup.exe /S /D=" + tooLong).c_str(), &out));
  EXPECT_STREQ("", out.folder);
  EXPECT_TRUE(out.silentRequested);
  // An unknown argument too long to show is still named as unknown.
  EXPECT_EQ(0, parseSetupCommandLine(("setup.exe /" + std::string(3000, 'x')).c_str(), &out));
  EXPECT_STREQ("unknown argument", out.problem);
}

TEST(SetupCommandLine, ARefusalIsToldWithTheUsageWhole) {
  SetupCommandLine out;
  ASSERT_EQ(0, parseSetupCommandLine(("setup.exe /" + std::string(190, 'x')).c_str(), &out));
  char message[2048];
  ASSERT_EQ(1, formatRefusedArguments(message, sizeof message, out.problem));
  const std::string text = message;
  EXPECT_EQ(0u, text.rfind("Setup cannot run with these arguments: unknown argument: /xxx", 0));
  EXPECT_NE(std::string::npos, text.find(kSetupUsage));
  char small[64];
  EXPECT_EQ(0, formatRefusedArguments(small, sizeof small, out.problem));
  EXPECT_STREQ("", small);
}

}  // namespace
