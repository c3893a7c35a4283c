// The uninstaller's decisions natively: the removal plan, which files may go
// (only the installed bytes), the record check and the closing message.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/name_fold.h"
#include "common/payload_paths.h"
#include "tests/user_texts.h"
#include "uninstall/record_check.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstall_texts.h"

namespace {

// A folder on a disk that folds letter case like Windows.
struct FakeDisk {
  // Keys always pass through folded, so two spellings that foldPathChar maps to the same
  // characters find one entry; what stands at a path is kFile, kFolder or kOther, and an absent
  // key reads as kNone.
  std::map<std::string, DiskEntry> entries;  // folded "/"-path -> what stands there
  // Counts every probeFake call; PathsOutsideTheFolderRefuseEverything expects it to stay 0, which
  // shows a bad path is refused before the disk is asked about anything.
  int probes = 0;
};

// Maps each character through foldPathChar one at a time, so the result has the input's length and
// can serve directly as a FakeDisk key.
std::string folded(const std::string& path) {
  std::string out;
  for (char c : path) out += foldPathChar(c);
  return out;
}

// Matches the probe callback planRemoval takes: context is the FakeDisk, every call is counted,
// and a path never entered reports kNone.
DiskEntry probeFake(const char* relativePath, void* context) {
  FakeDisk& disk = *static_cast<FakeDisk*>(context);
  ++disk.probes;
  auto found = disk.entries.find(folded(relativePath));
  return found == disk.entries.end() ? DiskEntry::kNone : found->second;
}

// Every file of files on disk, with its folders.
FakeDisk diskWith(const std::vector<std::string>& files) {
  FakeDisk disk;
  for (const std::string& file : files) {
    // Marks each prefix before a "/" as a folder, so "a/b/c/y.txt" adds "a", "a/b" and "a/b/c"
    // before the file itself; a shared prefix is simply written again.
    for (size_t at = file.find('/'); at != std::string::npos; at = file.find('/', at + 1)) {
      disk.entries[folded(file.substr(0, at))] = DiskEntry::kFolder;
    }
    disk.entries[folded(file)] = DiskEntry::kFile;
  }
  return disk;
}

// The plan as one line: "file a/b.txt | folder a | self qxuninst.exe".
std::string planText(const std::vector<std::string>& list, FakeDisk* disk,
                     const char* selfName = "qxuninst.exe") {
  // The pointers point into list's strings, and a step's pathIndex indexes this vector, so list
  // must outlive the printing loop below.
  std::vector<const char*> paths;
  for (const std::string& path : list) paths.push_back(path.c_str());
  const uint32_t count = static_cast<uint32_t>(paths.size());
  // Sized by removalStepCapacity as planRemoval's callers size it; the 99 fillers are values
  // planRemoval has to overwrite in every step it counts.
  std::vector<RemovalStep> steps(removalStepCapacity(paths.data(), count),
                                 {RemovalKind::kFile, 99, 99});
  // Starts at 99 so a refusal shows whether planRemoval reset the count to 0; " (steps left)"
  // marks one that did not.
  uint32_t stepCount = 99;
  const char* problem = nullptr;
  if (!planRemoval(paths.data(), count, selfName, probeFake, disk, steps.data(),
                   static_cast<uint32_t>(steps.size()), &stepCount, &problem)) {
    return std::string("refused: ") + (problem != nullptr ? problem : "(no reason)") +
           (stepCount == 0 ? "" : " (steps left)");
  }
  std::string text;
  for (uint32_t i = 0; i < stepCount; ++i) {
    const RemovalStep& step = steps[i];
    if (!text.empty()) text += " | ";
    text += step.kind == RemovalKind::kFile     ? "file "
            : step.kind == RemovalKind::kFolder ? "folder "
                                                : "self ";
    // A step is a prefix of one listed path: pathIndex picks the path and length cuts it, so
    // "folder a/b" is the first 3 bytes of a path under it, in that path's own spelling.
    text += std::string(paths[step.pathIndex], step.length);
  }
  return text;
}

struct PlanCase {
  const char* what;
  std::vector<std::string> list;    // payload paths, in table order
  std::vector<std::string> onDisk;  // files (with their folders) that exist
  // Applied after onDisk and overriding it, for what diskWith cannot make: a folder where a
  // payload file is listed, a file where a payload folder is, or kOther for a link.
  std::vector<std::pair<std::string, DiskEntry>> alsoOnDisk;  // anything else
  const char* expected;
};

// The expected lines fix the order: files in table order, then folders deepest first, then the
// uninstaller itself; anything kNone, kOther or of the wrong kind is left out.
TEST(RemovalPlan, Table) {
  const PlanCase cases[] = {
      {"nested folders deepest first, the uninstaller last",
       {"qxuninst.exe", "a/x.txt", "a/b/c/y.txt", "d/e/z.txt", "top.txt"},
       {"qxuninst.exe", "a/x.txt", "a/b/c/y.txt", "d/e/z.txt", "top.txt"},
       {},
       "file a/x.txt | file a/b/c/y.txt | file d/e/z.txt | file top.txt | folder a/b/c | "
       "folder a/b | folder d/e | folder a | folder d | self qxuninst.exe"},
      {"a user's file among payload files is not in the plan",
       {"macros/a.rmc", "readme.txt"},
       {"macros/a.rmc", "readme.txt", "macros/mine.rmc", "notes.txt"},
       {},
       "file macros/a.rmc | file readme.txt | folder macros"},
      {"names that differ only in case are one file and one folder",
       {"Macros/A.rmc", "macros/a.RMC", "MACROS/b.rmc"},
       {"macros/a.rmc", "macros/b.rmc"},
       {},
       "file Macros/A.rmc | file MACROS/b.rmc | folder Macros"},
      {"the uninstaller in another case is still itself, and goes last",
       {"QXUNINST.EXE", "z.txt", "qxuninst.exe"},
       {"qxuninst.exe", "z.txt"},
       {},
       "file z.txt | self QXUNINST.EXE"},
      {"a file of the uninstaller's name in a subfolder is an ordinary file",
       {"bin/qxuninst.exe"},
       {"bin/qxuninst.exe"},
       {},
       "file bin/qxuninst.exe | folder bin"},
      {"what is not there is not planned",
       {"gone.txt", "gone/x.txt", "here.txt", "qxuninst.exe"},
       {"here.txt"},
       {},
       "file here.txt"},
      {"a folder where a payload file was, a file where a payload folder was",
       {"data.txt", "sub/x.txt"},
       {},
       {{"data.txt", DiskEntry::kFolder}, {"sub", DiskEntry::kFile}},
       ""},
      {"nothing beneath a link is touched, nor the link",
       {"linked/x.txt", "linked/deeper/y.txt", "plain.txt"},
       {"plain.txt"},
       {{"linked", DiskEntry::kOther},
        {"linked/x.txt", DiskEntry::kFile},
        {"linked/deeper", DiskEntry::kFolder},
        {"linked/deeper/y.txt", DiskEntry::kFile}},
       "file plain.txt"},
      {"a link standing for a payload file is left",
       {"x.txt"},
       {},
       {{"x.txt", DiskEntry::kOther}},
       ""},
  };
  for (const PlanCase& c : cases) {
    FakeDisk disk = diskWith(c.onDisk);
    // Written after diskWith, so these entries replace any kFile or kFolder that onDisk put at the
    // same folded path.
    for (const auto& [path, entry] : c.alsoOnDisk) disk.entries[folded(path)] = entry;
    EXPECT_EQ(planText(c.list, &disk), c.expected) << c.what;
  }
}

// Only a top-level path equal to selfName becomes the self step; with "renamed.exe" passed,
// qxuninst.exe is planned as an ordinary file, and nothing is planned last.
TEST(RemovalPlan, WithoutItsOwnNameTheUninstallerIsNotRemoved) {
  FakeDisk disk = diskWith({"qxuninst.exe", "a.txt"});
  EXPECT_EQ(planText({"qxuninst.exe", "a.txt"}, &disk, "renamed.exe"),
            "file qxuninst.exe | file a.txt");
}

// The room removalStepCapacity sets aside is enough for the largest plan; with
// any less, planning refuses rather than writing past the room it was given.
TEST(RemovalPlan, RoomForEveryStepAndNoStepBeyondIt) {
  // Every file on disk and every folder distinct: each path and each "/" is a
  // step of its own.
  const std::vector<std::vector<std::string>> lists = {
      {"a/b/c/x.txt", "d/y.txt", "z.txt"},
      {"top.txt", "p/q/r/s/t.txt"},
  };
  // Filler for steps planRemoval must not write; steps[room] holds it as a guard one place past
  // the room given.
  constexpr uint32_t kUntouched = 0xDEAD;
  for (const std::vector<std::string>& list : lists) {
    std::vector<const char*> paths;
    for (const std::string& path : list) paths.push_back(path.c_str());
    const uint32_t count = static_cast<uint32_t>(paths.size());
    const uint32_t capacity = removalStepCapacity(paths.data(), count);
    // Tries every room from 0 up to the capacity; only the full capacity may succeed.
    for (uint32_t room = 0; room <= capacity; ++room) {
      FakeDisk disk = diskWith(list);
      std::vector<RemovalStep> steps(room + 1, {RemovalKind::kFile, kUntouched, kUntouched});
      uint32_t stepCount = 99;
      const char* problem = nullptr;
      const int planned = planRemoval(paths.data(), count, "qxuninst.exe", probeFake, &disk,
                                      steps.data(), room, &stepCount, &problem);
      // For {"a/b/c/x.txt", "d/y.txt", "z.txt"}: 3 paths plus 4 slashes make 7 steps, and one
      // place for the uninstaller makes a capacity of 8; rooms 0 to 7 must refuse.
      EXPECT_EQ(planned, room == capacity ? 1 : 0) << list[0] << " room " << room;
      // One place is the uninstaller's, which this list does not name.
      EXPECT_EQ(stepCount, planned ? capacity - 1 : 0) << list[0] << " room " << room;
      if (!planned) {
        EXPECT_NE(problem, nullptr) << list[0] << " room " << room;
      }
      // The guard one past room is untouched whether planning succeeded or refused.
      EXPECT_EQ(steps[room].pathIndex, kUntouched) << list[0] << " room " << room;
    }
  }
}

// The list comes from a file anyone can edit: one path that could reach out
// of the folder refuses the whole plan before the disk is looked at.
TEST(RemovalPlan, PathsOutsideTheFolderRefuseEverything) {
  // One past the length limit kLongestPayloadPath... is not used here; this is a 1024-byte name of
  // one letter, refused for length alone.
  const std::string tooLong(1024, 'a');
  std::vector<const char*> refused = {"",        "/abs.txt", "\\abs.txt", "C:/x.txt",     "C:x.txt",
                                      "a/../b",  "..",       "a/./b",     "a//b",         "a/",
                                      "nul.txt", "sub/com1", "CON",       "a\\b.txt",     "x:y",
                                      "trail. ", "a?.txt",   "ctl\x01",   tooLong.c_str()};
  // setup's journal: the repair's to delete, never the plan's.
  refused.insert(refused.end(), {"~qxsetup.jnl", "~QXSETUP.JNL/x.txt"});
  // What mksetup and setup.exe refuse too: no table they accept names it.
  const std::string overLimit(kLongestPayloadPath + 1, 'a');
  // A byte above 0x7F and a name one byte over kLongestPayloadPath, both refused by
  // payloadPathProblem as the other tools refuse them.
  refused.insert(refused.end(), {"d\xFCr/x.txt", overLimit.c_str()});
  for (const char* bad : refused) {
    // payloadPathProblem and planRemoval must agree: each name refused here is also refused by the
    // plan.
    EXPECT_NE(payloadPathProblem(bad), nullptr) << bad;
    FakeDisk disk = diskWith({"good.txt"});
    // The bad path comes after a good one, so the refusal has to cover paths already accepted, not
    // just stop at the bad one.
    const std::string text = planText({"good.txt", bad}, &disk);
    EXPECT_EQ(text.rfind("refused: ", 0), 0u) << bad << ": " << text;
    // A refusal sets the step count to 0, so planText adds no " (steps left)".
    EXPECT_EQ(text.find("steps left"), std::string::npos) << bad;
    EXPECT_EQ(disk.probes, 0) << bad;
  }
  // Names that look close to refused ones but are allowed: spaces, a leading run of dots, the
  // uninstaller's name, and the journal's name inside a subfolder.
  for (const char* good :
       {"a.txt", "macros/x.rmc", "a b/c d.txt", "qxuninst.exe", "...x", "sub/~qxsetup.jnl"}) {
    EXPECT_EQ(payloadPathProblem(good), nullptr) << good;
  }
}

// A file as the uninstaller's reader sees it, piece by piece.
struct FakeFile {
  std::string bytes;
  // A failing read returns -1 and copies nothing, but still counts toward reads.
  int failAtRead = -1;       // the read (counted from 0) that fails; -1: none
  // Appended once, at the start of the read numbered growAtRead, so that read already sees the
  // longer file.
  std::string appendAtRead;  // bytes that appear at the end once a read starts
  int growAtRead = -1;       // the read after which appendAtRead appears
  // Read cursor into bytes; each successful read moves it by the bytes handed out.
  size_t at = 0;
  int reads = 0;
  // Largest room asked for by a read that did not fail; it must never exceed the room passed to
  // judgeInstalledFile.
  uint32_t largestRoom = 0;
};

int32_t readFake(void* context, unsigned char* buf, uint32_t room) {
  FakeFile& file = *static_cast<FakeFile*>(context);
  if (file.reads == file.growAtRead) file.bytes += file.appendAtRead;
  // The counter is raised even when this read fails, so reads counts every call.
  if (file.reads++ == file.failAtRead) return -1;
  if (room > file.largestRoom) file.largestRoom = room;
  // Once at reaches the end, count is 0, which is how the reader sees end of file.
  const size_t count = std::min<size_t>(room, file.bytes.size() - file.at);
  std::memcpy(buf, file.bytes.data() + file.at, count);
  file.at += count;
  return static_cast<int32_t>(count);
}

// Plain zlib CRC-32 starting from 0; for "" it is 0, the value used for the empty payload file
// below.
uint32_t zlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Turns a verdict into text so a failing EXPECT_STREQ prints a word; "?" covers any value outside
// the four cases.
const char* verdictName(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::kInstalled: return "installed";
    case FileVerdict::kChanged: return "changed";
    case FileVerdict::kGone: return "gone";
    case FileVerdict::kUnreadable: return "unreadable";
  }
  return "?";
}

TEST(InstalledFile, OnlyTheInstalledBytesMayGo) {
  // What was installed: longer than the reader's buffer, so it takes pieces.
  std::string installed;
  // 100 bytes cycling through a to z; with a room of 7 the judge needs 15 pieces to read it whole.
  for (int i = 0; i < 100; ++i) installed += static_cast<char>('a' + i % 26);
  std::string sameSizeOtherBytes = installed;
  // Flips the lowest bit of byte 57: same size, other bytes, so only reading and the CRC can tell.
  sameSizeOtherBytes[57] ^= 0x01;
  // The same CRC-32 as the installed bytes would need a crafted file; a size
  // that differs must not even be read.
  struct Row {
    const char* what;
    FileOpened opened;
    std::string onDisk;
    int failAtRead;
    int growAtRead;
    const char* expected;
    bool read;  // whether the file is read at all
  };
  const Row rows[] = {
      {"the same bytes", FileOpened::kOpened, installed, -1, -1, "installed", true},
      {"the same size, one bit other", FileOpened::kOpened, sameSizeOtherBytes, -1, -1, "changed",
       true},
      {"shorter", FileOpened::kOpened, installed.substr(0, 99), -1, -1, "changed", false},
      {"longer", FileOpened::kOpened, installed + "x", -1, -1, "changed", false},
      {"empty", FileOpened::kOpened, "", -1, -1, "changed", false},
      {"missing", FileOpened::kMissing, "", -1, -1, "gone", false},
      {"cannot be opened (held by another program)", FileOpened::kRefused, "", -1, -1, "unreadable",
       false},
      {"a read fails half-way", FileOpened::kOpened, installed, 3, -1, "unreadable", true},
      {"grows while it is read", FileOpened::kOpened, installed, -1, 5, "changed", true},
  };
  for (const Row& row : rows) {
    FakeFile file;
    file.bytes = row.onDisk;
    file.failAtRead = row.failAtRead;
    file.growAtRead = row.growAtRead;
    file.appendAtRead = "more";
    // 16 bytes are there but only 7 are offered below, so a read larger than the room shows in
    // largestRoom rather than corrupting the stack.
    unsigned char buffer[16];
    std::fill(buffer, buffer + sizeof buffer, 0);
    // Gets the open result, the size on disk and the recorded size and CRC; the rows with read
    // false show that a size mismatch decides "changed" without any read.
    const FileVerdict verdict = judgeInstalledFile(row.opened, row.onDisk.size(), installed.size(),
                                                   zlibCrc(installed), readFake, &file, buffer, 7);
    EXPECT_STREQ(verdictName(verdict), row.expected) << row.what;
    EXPECT_EQ(file.reads > 0, row.read) << row.what;
    EXPECT_LE(file.largestRoom, 7u) << row.what << ": read past the buffer it was given";
    // Read once: never more pieces than the recorded size needs, and the end.
    if (row.failAtRead < 0 && row.growAtRead < 0) {
      // At most ceil(100 / 7) = 15 reads for the bytes plus one that returns 0 at the end, 16 in
      // all; rows that are not read must make none.
      EXPECT_LE(file.reads, row.read ? static_cast<int>((installed.size() + 6) / 7) + 1 : 0)
          << row.what;
    }
  }
  // An empty payload file is empty on disk too.
  FakeFile empty;
  unsigned char buffer[4];
  // Size 0 recorded and 0 on disk, with the CRC of nothing: an empty installed file counts as
  // installed.
  EXPECT_EQ(judgeInstalledFile(FileOpened::kOpened, 0, 0, zlibCrc(""), readFake, &empty, buffer,
                               sizeof buffer),
            FileVerdict::kInstalled);
}

// The buffer is filled with 'x' first so text written past the message would show; the result
// reads "return value:text", and size lets callers offer less than the 2048 bytes.
std::string formatted(const RemovalReport& report, size_t size = 1024) {
  char buf[2048];
  std::fill(buf, buf + sizeof buf, 'x');
  const int result = formatFinalMessage(buf, size, report);
  return std::to_string(result) + ":" + buf;
}

// A report for an installation recorded here with no changed files; locked.data() is kept in it,
// so locked must outlive the report.
RemovalReport reportHere(const std::vector<const char*>& locked, bool folderRemains,
                         const char* folder = "C:\\Program Files\\Zelvan7") {
  return RemovalReport{"Zelvan 7.0",
                       folder,
                       RecordedInstallation::kHere,
                       nullptr,
                       nullptr,
                       0,
                       locked.data(),
                       static_cast<uint32_t>(locked.size()),
                       folderRemains};
}

std::string finalMessage(const std::vector<const char*>& kept, bool folderRemains,
                         size_t size = 1024, const char* folder = "C:\\Program Files\\Zelvan7") {
  return formatted(reportHere(kept, folderRemains, folder), size);
}

// The user's texts with up to four strings in their "%s" places.
std::string userText(const char* format, const char* a, const char* b = "", const char* c = "",
                     const char* d = "") {
  char buf[2048];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

TEST(FinalMessage, SaysWhatRemainsAndWhere) {
  // No files kept and no folder left gives the single plain sentence; a folder that remains only
  // adds the sentence naming it.
  EXPECT_EQ(finalMessage({}, false), "1:Zelvan 7.0 was removed.");
  EXPECT_EQ(finalMessage({}, true),
            "1:Zelvan 7.0 was removed. The folder C:\\Program Files\\Zelvan7 still holds files "
            "that were not installed with it; they were kept.");
  // Kept names are printed with "/" turned into "\" and each followed by CRLF, between blank
  // lines.
  EXPECT_EQ(finalMessage({"zelvang.exe", "macros/anova1.rmc"}, true),
            "1:Zelvan 7.0 was removed, except for these files, which could not be deleted:\r\n\r\n"
            "zelvang.exe\r\nmacros\\anova1.rmc\r\n\r\nThey were kept in the folder C:\\Program "
            "Files\\Zelvan7. Close any program that uses them, then delete them.");
}

TEST(FinalMessage, AListTooLongEndsInACountAndStaysInTheBuffer) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("macros/file" + std::to_string(i) + ".rmc");
  std::vector<const char*> kept;
  for (const std::string& name : names) kept.push_back(name.c_str());
  const std::string text = finalMessage(kept, true);
  ASSERT_EQ(text.substr(0, 2), "1:");
  // The message, not counting the "1:" prefix, stays below the 1024 bytes offered.
  EXPECT_LT(text.size() - 2, 1024u);
  EXPECT_NE(text.find("macros\\file0.rmc\r\n"), std::string::npos);
  const size_t more = text.find(" more\r\n");
  ASSERT_NE(more, std::string::npos) << text;
  const size_t and_ = text.rfind("and ", more);
  // N is read from the "and N more" line that stands for the names left out.
  const int shown = std::stoi(text.substr(and_ + 4, more - and_ - 4));
  // Every name is either listed or counted.
  EXPECT_EQ(text.find("macros\\file" + std::to_string(200 - shown) + ".rmc"), std::string::npos);
  EXPECT_NE(text.find("macros\\file" + std::to_string(199 - shown) + ".rmc\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("kept in the folder C:\\Program Files\\Zelvan7."), std::string::npos);
  // A folder that leaves no room even for the count: nothing rather than a cut.
  EXPECT_EQ(finalMessage(kept, true, 1024, std::string(1000, 'f').c_str()), "0:");
}

// The uninstaller acts on its record's group by name ([DeleteGroup(...)]):
// a hand-made record naming the shell's Startup group, or a name the shell
// trims into another product's, is refused like any other foreign record,
// with setup.exe's own reason.
const char* const kListedFiles[] = {"zelvang.exe", "qxuninst.exe"};

// The accessor ProductFileList calls: files is the array of C strings, and index picks one.
const char* listedFileAt(const void* files, uint32_t index) {
  return static_cast<const char* const*>(files)[index];
}

TEST(RecordCheck, RefusesWhatNoPackagedProductCanHave) {
  // The three reasons are compared as exact text, so they must match uninstallRecordProblem's
  // strings byte for byte.
  const char* const kGroupTaken = "the group name is one the shell keeps or trims";
  const char* const kNoFileName = "the group or settings file name is no usable file name";
  const char* const kBreaks = "a product text would break a Program Manager command";
  struct Case {
    const char* groupName;
    const char* displayName;
    const char* settingsFileName;
    const char* reason;  // null: usable
  } const cases[] = {
      {"Zelvan7", "Zelvan 7.0", "zelvan7.ini", nullptr},
      {"Startup Tools", "Zelvan 7.0", "zelvan7.ini", nullptr},
      {"Startup", "Zelvan 7.0", "zelvan7.ini", kGroupTaken},
      {"STARTUP", "Zelvan 7.0", "zelvan7.ini", kGroupTaken},
      {"Autostart", "Zelvan 7.0", "zelvan7.ini", kGroupTaken},
      {"D\xE9marrage", "Zelvan 7.0", "zelvan7.ini", kGroupTaken},
      {" Zelvan7", "Zelvan 7.0", "zelvan7.ini", kGroupTaken},
      {"Zelvan7 ", "Zelvan 7.0", "zelvan7.ini", kNoFileName},
      {"Zelvan7)][DeleteGroup(Other", "Zelvan 7.0", "zelvan7.ini", kBreaks},
      {"Zelvan7", "Zelvan, 7.0", "zelvan7.ini", nullptr},
      {"Acme, Inc. (Tools)", "Zelvan 7.0", "zelvan7.ini", nullptr},
      {"Zelvan7", "Zelvan \"7.0\"", "zelvan7.ini", kBreaks},
      {"Zelvan7", "Zelvan 7.0", "..\\win.ini", kNoFileName},
  };
  // Two listed files, read back through listedFileAt.
  const ProductFileList files{kListedFiles, 2, listedFileAt};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.groupName) + " | " + c.displayName + " | " + c.settingsFileName);
    // Only the group, display and settings file names vary; the other fields stay fixed for every
    // case.
    ProductConfig product = {c.groupName,
                             c.displayName,
                             c.settingsFileName,
                             1,
                             "Add it?",
                             "zelvang.exe",
                             "-icon",
                             1,
                             1,
                             "",
                             "",
                             1};
    const char* problem = uninstallRecordProblem(product, files);
    if (c.reason == nullptr) {
      // Streams the problem text when a usable record was refused, to show the reason.
      EXPECT_EQ(problem, nullptr) << problem;
    } else {
      ASSERT_NE(problem, nullptr);
      EXPECT_STREQ(problem, c.reason);
    }
  }
}

TEST(FinalMessage, ChangedFilesAndInstallationsElsewhere) {
  const char* const readme[] = {"readme.txt"};
  const char* const userFiles[] = {"readme.txt", "macros/ttest.rmc"};
  const char* const locked[] = {"zelvang.exe"};
  const char* program = "C:\\Program Files\\Zelvan7";
  const char* data = "C:\\Data";
  const auto elsewhere = RecordedInstallation::kElsewhere;
  const auto none = RecordedInstallation::kNone;
  const auto here = RecordedInstallation::kHere;
  struct Row {
    const char* what;
    RemovalReport report;
    std::string expected;
    bool wholly;
  };
  // Expected messages are built with userText from the shared format strings, in the order the
  // formatter must append them: main text, then the differing files, then the locked ones.
  const Row rows[] = {
      {"a changed file in the installation",
       {"Zelvan 7.0", program, here, nullptr, readme, 1, nullptr, 0, true},
       userText(kUninstallChangedKeptText, "Zelvan 7.0", "readme.txt\r\n", program),
       false},
      {"a changed file and one that could not be deleted",
       {"Zelvan 7.0", program, here, nullptr, readme, 1, locked, 1, false},
       userText(kUninstallChangedKeptText, "Zelvan 7.0", "readme.txt\r\n", program) +
           userText(kUninstallLockedTooText, "zelvang.exe\r\n"),
       false},
      {"a stray copy among the user's files",
       {"Zelvan 7.0", data, elsewhere, program, userFiles, 2, nullptr, 0, true},
       userText(kUninstallElsewhereText, "Zelvan 7.0", program, "Zelvan 7.0", data) +
           userText(kUninstallDifferText, "Zelvan 7.0", "readme.txt\r\nmacros\\ttest.rmc"),
       false},
      {"a stray copy that kept nothing",
       {"Zelvan 7.0", data, elsewhere, program, nullptr, 0, nullptr, 0, false},
       userText(kUninstallElsewhereText, "Zelvan 7.0", program, "Zelvan 7.0", data),
       false},
      {"no installation recorded, a file held open",
       {"Zelvan 7.0", data, none, nullptr, nullptr, 0, locked, 1, true},
       userText(kUninstallNoneRecordedText, "Zelvan 7.0", "Zelvan 7.0", data) +
           userText(kUninstallLockedTooText, "zelvang.exe\r\n"),
       false},
      {"no installation recorded, nothing kept",
       {"Zelvan 7.0", data, none, nullptr, nullptr, 0, nullptr, 0, true},
       userText(kUninstallNoneRecordedText, "Zelvan 7.0", "Zelvan 7.0", data),
       true},
      {"no installation recorded, changed and locked files",
       {"Zelvan 7.0", data, none, nullptr, readme, 1, locked, 1, false},
       userText(kUninstallNoneRecordedText, "Zelvan 7.0", "Zelvan 7.0", data) +
           userText(kUninstallDifferText, "Zelvan 7.0", "readme.txt") +
           userText(kUninstallLockedTooText, "zelvang.exe\r\n"),
       false},
  };
  for (const Row& row : rows) {
    // Every row must format successfully, with the result 1.
    EXPECT_EQ(formatted(row.report), "1:" + row.expected) << row.what;
    // In these rows only the case with no installation recorded and nothing kept counts as wholly
    // removed.
    EXPECT_EQ(productWhollyRemoved(row.report), row.wholly) << row.what;
  }
  // A folder left behind with the user's files still counts as wholly removed; one file that could
  // not be deleted does not.
  EXPECT_TRUE(productWhollyRemoved(reportHere({}, true)));
  EXPECT_FALSE(productWhollyRemoved(reportHere({"zelvang.exe"}, true)));
}

// Two long lists share the room: each shows some names and counts the rest,
// and the message stays in its buffer.
TEST(FinalMessage, TwoLongListsShareTheRoom) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("macros/file" + std::to_string(i) + ".rmc");
  std::vector<const char*> list;
  for (const std::string& name : names) list.push_back(name.c_str());
  // 200 changed names and the same 200 as locked, so both lists have to give up room within one
  // 1024-byte message.
  const RemovalReport report{"Zelvan 7.0",
                             "C:\\Data",
                             RecordedInstallation::kElsewhere,
                             "C:\\Program Files\\Zelvan7",
                             list.data(),
                             200,
                             list.data(),
                             200,
                             true};
  const std::string text = formatted(report);
  ASSERT_EQ(text.substr(0, 2), "1:") << text;
  EXPECT_LT(text.size() - 2, 1024u);
  const size_t differ = text.find("These files differ");
  const size_t locked = text.find("These files could not be deleted");
  ASSERT_NE(differ, std::string::npos) << text;
  ASSERT_NE(locked, std::string::npos) << text;
  // Each section lists file0 and has its own " more" count; the differing section's count has to
  // come before the locked section starts.
  for (const size_t from : {differ, locked}) {
    EXPECT_NE(text.find("macros\\file0.rmc\r\n", from), std::string::npos) << text;
    const size_t more = text.find(" more", from);
    ASSERT_NE(more, std::string::npos) << text;
    EXPECT_LT(more, from == differ ? locked : text.size());
  }
  const std::string end = "then delete them.";
  // The closing sentence survives at the very end, so cutting the lists never cuts the tail.
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

}  // namespace
