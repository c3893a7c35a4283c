// One verdict on a product record, whoever reads it: mksetup's input check
// (description and file list), the setup engine's loader and the
// uninstaller's record check refuse the same records, for the same field and
// in the same words, and mksetup adds where the author wrote it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/product_record.h"
#include "payload/payload_loader.h"
#include "tests/file_contents.h"
#include "tests/host/payload_section_packer.h"
#include "tools/payload_builder.h"
#include "uninstall/record_check.h"

namespace fs = std::filesystem;

namespace {

// A sound product; each row below changes one field of it.
const char* const kFields[][2] = {
    {"groupName", "Grp"},          {"displayName", "Grp 1.0"},     {"settingsFileName", "grp.ini"},
    {"offerStartup", "1"},         {"startupQuestion", "Add it?"}, {"mainProgram", "bin/main.exe"},
    {"startupArguments", "-icon"}, {"askUserToClose", "0"},        {"startupMinimized", "1"},
    {"displayVersion", "1.0.2"},   {"publisher", "Grp Ltd"},
};

int fieldNumber(const std::string& key) {
  for (int f = 0; f < product_field::kCount; ++f)
    if (key == kProductFields[f].key) return f;
  ADD_FAILURE() << "no field " << key;
  return 0;
}

// A text as the description writes it, in double quotes with its escapes.
std::string described(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

const char* pathAt(const void* files, uint32_t index) {
  return (*static_cast<const std::vector<ListEntry>*>(files))[index].payloadPath.c_str();
}

struct Allocations {
  std::vector<void*> blocks;
  ~Allocations() {
    for (void* block : blocks) std::free(block);
  }
};

void* allocate(size_t size, void* context) {
  void* block = std::malloc(size);
  static_cast<Allocations*>(context)->blocks.push_back(block);
  return block;
}

// Gives a block back early: it leaves the list the destructor frees.
void release(void* block, void* context) {
  auto& blocks = static_cast<Allocations*>(context)->blocks;
  for (void*& held : blocks)
    if (held == block) held = nullptr;
  std::free(block);
}

class ProductRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("product-record-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeFile((dir_ / "main").string(), "main program");
    writeFile((dir_ / "uninst").string(), "uninstaller");
    writeFile((dir_ / "readme").string(), "Read me.\r\n");
    writeFile((dir_ / "files.list").string(),
              "bin/main.exe main\nqxuninst.exe uninst\ndocs/readme.txt readme\n");
    for (const char* const* field : kFields) values_.push_back(field[1]);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // mksetup's whole input check, as mksetup runs it: 1, or 0 with the
  // problems in *printed; the description as read in *parsed.
  int mksetupCheck(ProductDescription* parsed, std::string* printed) {
    std::string text;
    for (size_t f = 0; f < values_.size(); ++f) {
      const bool flag = kProductFields[f].kind == kFieldFlag;
      text +=
          std::string(kFields[f][0]) + " = " + (flag ? values_[f] : described(values_[f])) + "\n";
    }
    writeFile((dir_ / "p.desc").string(), text);
    const std::string description = (dir_ / "p.desc").string();
    const std::string list = (dir_ / "files.list").string();
    std::vector<ListEntry> files;
    printed->clear();
    return parseDescription(readFile(description), description, parsed, printed) &&
           parseFileList(readFile(list), list, dir_.string(), &files, printed) &&
           checkProductFiles(*parsed, files, list, printed);
  }

  // The record with the same values, packed into a section with the list's
  // files and loaded by the engine's loader: its reason, or "" when it loads.
  std::string loaderReason(const ProductConfig& product) {
    std::vector<ListEntry> files = {{"bin/main.exe", (dir_ / "main").string(), 1},
                                    {"qxuninst.exe", (dir_ / "uninst").string(), 2},
                                    {"docs/readme.txt", (dir_ / "readme").string(), 3}};
    const std::vector<unsigned char> section = packPayloadSection(product, files);
    Allocations allocations;
    LoadedPayload payload{};
    const char* reason = nullptr;
    const int loaded = loadPayloadSection(section.data(), section.size(), allocate, &allocations,
                                          &payload, &reason, release);
    if (loaded == kPayloadLoaded) return "";
    EXPECT_EQ(kPayloadDamaged, loaded);
    return reason != nullptr ? reason : "(no reason)";
  }

  // The uninstaller's check over the same record and paths.
  std::string uninstallerReason(const ProductConfig& product) {
    const std::vector<ListEntry> files = {
        {"bin/main.exe", "", 1}, {"qxuninst.exe", "", 2}, {"docs/readme.txt", "", 3}};
    const ProductFileList list{&files, static_cast<uint32_t>(files.size()), pathAt};
    const char* reason = uninstallRecordProblem(product, list);
    return reason != nullptr ? reason : "";
  }

  ProductConfig record() {
    ProductConfig product{};
    for (int f = 0; f < product_field::kCount; ++f) {
      if (kProductFields[f].presence == kFieldPacker) continue;
      if (kProductFields[f].kind == kFieldText) product.*kProductTexts[f] = values_[f].c_str();
    }
    product.offerStartup = values_[fieldNumber("offerStartup")] == "1";
    product.askUserToClose = values_[fieldNumber("askUserToClose")] == "1";
    product.startupMinimized = values_[fieldNumber("startupMinimized")] == "1";
    product.shipsUninstaller = 1;
    return product;
  }

  fs::path dir_;
  std::vector<std::string> values_;
};

TEST_F(ProductRecordTest, EveryReaderRefusesTheSameRecordsForTheSameReason) {
  // Command 10 with a group name that a command sends in quotes: the two
  // quotes are what make it one byte too long.
  const ProductTextUse& command10 =
      kProductTextUses[sizeof kProductTextUses / sizeof kProductTextUses[0] - 1];
  ASSERT_STREQ(kProductTextUseNames[sizeof kProductTextUses / sizeof kProductTextUses[0] - 1],
               "Program Manager command 10");
  const std::string quotedGroup = "Grp, Ltd";
  const std::string longArguments(
      command10.buffer - command10.fixed - quotedGroup.size() - 2 - std::strlen("bin/main.exe"),
      'a');
  const char* const kNoFileName = "the group or settings file name is no usable file name";
  const char* const kNotAFile = "the main program is none of the payload's files";
  const char* const kNotListable = "a text of the installed-programs entry is refused";
  const char* const kTooLong = "a product text is too long";
  struct Row {
    std::vector<std::pair<const char*, std::string>> change;
    const char* reason;  // what the loader and the uninstaller say
    const char* where;   // how mksetup's message starts, after the folder
    const char* says;    // and what it holds
  } const rows[] = {
      {{{"groupName", "Grp)][DeleteGroup(Other"}},
       "a product text would break a Program Manager command",
       "p.desc:1: field groupName",
       "has ']' at position 5, which would end"},
      {{{"groupName", "Autostart"}},
       "the group name is one the shell keeps or trims",
       "p.desc:1: field groupName",
       "the shell's Startup group"},
      {{{"groupName", "Grp "}},
       kNoFileName,
       "p.desc:1: field groupName",
       "ends in a dot or a blank"},
      {{{"displayName", ""}},
       "a product name is empty",
       "p.desc:2: field displayName \"\"",
       "it is empty"},
      {{{"settingsFileName", "..\\win.ini"}},
       kNoFileName,
       "p.desc:3: field settingsFileName",
       "which Windows does not allow in names"},
      {{{"startupQuestion", ""}},
       "the Startup question is empty",
       "p.desc:5: field startupQuestion",
       "must not be empty"},
      {{{"mainProgram", "../main.exe"}},
       kNotAFile,
       "p.desc:6: field mainProgram",
       "\"..\" component"},
      {{{"mainProgram", "bin/other.exe"}},
       kNotAFile,
       "files.list: the main program \"bin/other.exe\"",
       "is not among the payload files"},
      // mksetup once took a spelling that differs in letter case only, and
      // then setup.exe refused the record it wrote.
      {{{"mainProgram", "BIN/main.exe"}},
       kNotAFile,
       "files.list: the main program \"BIN/main.exe\"",
       "line 1 spells it \"bin/main.exe\""},
      {{{"startupArguments", "-a,b"}},
       "the startup arguments hold ( ) or ,",
       "p.desc:7: field startupArguments",
       "',' at position 3"},
      {{{"startupArguments", "-a]"}},
       "a product text would break a Program Manager command",
       "p.desc:7: field startupArguments",
       "']' at position 3"},
      {{{"publisher", "Grp\r\nLtd"}},
       kNotListable,
       "p.desc:11: field publisher",
       "it holds a control character"},
      {{{"displayVersion", std::string(256, 'v')}},
       kNotListable,
       "p.desc:10: field displayVersion",
       "longer than 255"},
      // The uninstaller once held only the display name to a length.
      {{{"groupName", std::string(243, 'g')}},
       kTooLong,
       "p.desc:1: too long for the default folder",
       "needs 261 bytes"},
      // setup.exe's loader once counted no quotes around such a name.
      {{{"groupName", quotedGroup}, {"startupArguments", longArguments}},
       kTooLong,
       "p.desc:1: too long for Program Manager command 10",
       "it needs 1025 bytes"},
  };
  // The sound product passes everywhere.
  ProductDescription parsed;
  std::string printed;
  ASSERT_EQ(1, mksetupCheck(&parsed, &printed)) << printed;
  ASSERT_EQ("", loaderReason(record()));
  ASSERT_EQ("", uninstallerReason(record()));

  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.change[0].first) + " = " + row.change[0].second.substr(0, 40));
    const std::vector<std::string> sound = values_;
    for (const auto& change : row.change) values_[fieldNumber(change.first)] = change.second;
    const ProductConfig product = record();
    EXPECT_EQ(row.reason, loaderReason(product));
    EXPECT_EQ(row.reason, uninstallerReason(product));
    // mksetup: one problem, where the author wrote the field, and the
    // record it read from the description is refused in the same words.
    EXPECT_EQ(0, mksetupCheck(&parsed, &printed));
    EXPECT_EQ(std::string::npos, printed.find('\n')) << printed;
    EXPECT_EQ(0u, printed.rfind((dir_ / row.where).string(), 0)) << printed;
    EXPECT_NE(std::string::npos, printed.find(row.says)) << printed;
    EXPECT_EQ(row.reason, loaderReason(productRecordOf(parsed, true)));
    values_ = sound;
  }
}

}  // namespace
