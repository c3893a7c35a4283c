// The dialog templates as windres compiled them into this executable, read
// back byte by byte and compared with what the dialogs must look like.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/user_texts.h"

namespace {

// Predefined window-class atoms that a dialog item stores after a 0xFFFF marker in place of a
// class name: 0x0080 is a button, 0x0081 an edit control and 0x0082 a static control.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;
// Each compiled item carries these two styles, so every expected item style ORs them in.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// One expected control. The fields follow the order the test reads them from the item template,
// and an id of 0xFFFF is compared as it is stored for the unnumbered labels.
struct Item {
  WORD id;
  WORD classAtom;
  DWORD style;
  short x, y, cx, cy;
  const char* text;
};

// resourceId is the integer name looked up under RT_DIALOG. The items must be listed in template
// order, because the test reads them one after another and asserts their count.
struct Dialog {
  int resourceId;
  DWORD style;
  short x, y, cx, cy;
  const char* caption;
  WORD pointSize;
  const char* font;
  std::vector<Item> items;
};

// DS_SETFONT in both dialog styles is what puts the point size and font name into the template,
// right after the caption, where the test reads them.
const Dialog kDialogs[] = {
    {109,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
     0,
     0,
     186,
     54,
     kProgressCaption,
     8,
     "MS Sans Serif",
     {
         {0xFFFF, kStatic, kChild | SS_LEFT | WS_GROUP, 30, 14, 123, 12,
          "The application is now being installed."},
         {1002, kStatic, kChild | SS_LEFT | WS_GROUP, 53, 34, 87, 8, "Percent Complete:   0%"},
     }},
    {113,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
     0,
     0,
     237,
     110,
     kFolderDialogCaption,
     8,
     "MS Sans Serif",
     {
         {IDOK, kButton, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 89, 50, 14, "OK"},
         {IDCANCEL, kButton, kChild | BS_PUSHBUTTON | WS_TABSTOP, 180, 89, 50, 14, "Cancel"},
         {0xFFFF, kStatic, kChild | SS_LEFT | WS_GROUP, 7, 7, 222, 34,
          "This application requires a folder in which to store its data files. The location "
          "below is recommended and should work fine for most users. If you wish to select a "
          "different parent folder, however, you may locate one by clicking on the Browse "
          "button."},
         {1097, kEdit, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 61, 49, 112, 14, ""},
         {1098, kButton, kChild | BS_PUSHBUTTON | WS_TABSTOP, 180, 49, 50, 14, "Browse..."},
         {0xFFFF, kStatic, kChild | SS_LEFT | WS_GROUP, 7, 51, 48, 10, "Parent Folder"},
         {0xFFFF, kStatic, kChild | SS_LEFT | WS_GROUP, 7, 71, 41, 8, "Folder Name"},
         {1099, kEdit, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 61, 68, 112, 14, ""},
     }},
};

// Walks a template; every read checks the bounds of the resource.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }

  // take leaves value at 0 on a short read, so a failed read yields 0 and ok() stays false from
  // then on.
  WORD word() {
    WORD value = 0;
    take(&value, sizeof value);
    return value;
  }
  DWORD dword() {
    DWORD value = 0;
    take(&value, sizeof value);
    return value;
  }
  // Dialog coordinates are signed 16-bit values, so reinterpreting the WORD keeps negative
  // numbers; for example, 0xFFFF reads as -1.
  short coordinate() { return static_cast<short>(word()); }
  // A NUL-terminated UTF-16 text, narrowed (the templates are plain ASCII).
  std::string text() {
    std::string result;
    // The loop ends at the terminating 0 or at the first failed read, because word() also returns
    // 0 on failure. Non-ASCII units become '?', so such a text can never equal an expected ASCII
    // text.
    for (WORD c = word(); ok_ && c != 0; c = word())
      result += c < 0x80 ? static_cast<char>(c) : '?';
    return result;
  }
  // Name or ordinal: 0 none, 0xFFFF then an ordinal, else a text.
  std::string nameOrOrdinal(WORD* ordinal) {
    *ordinal = 0;
    const WORD first = word();
    // A single 0 WORD means the field is absent. The result is then "" with the ordinal left at 0,
    // which is how the menu and class checks pass.
    if (first == 0) return std::string();
    if (first == 0xFFFF) {
      *ordinal = word();
      return std::string();
    }
    // The WORD was neither marker, so it is the first character of the text. Step back and read
    // the whole text from there.
    offset_ -= sizeof(WORD);
    return text();
  }
  // Items begin on 4-byte boundaries; for example, offset 30 becomes 32 and offset 32 stays 32.
  // The next read's bounds check catches a step past the end.
  void alignDword() { offset_ = (offset_ + 3) & ~static_cast<size_t>(3); }
  // Unlike take, this marks the reader failed but still moves the offset on. Every later read then
  // fails because ok_ is false.
  void skip(size_t count) {
    if (offset_ + count > size_) ok_ = false;
    offset_ += count;
  }

 private:
  // All-or-nothing: a read that would go past size_ copies nothing and leaves the offset where it
  // was.
  void take(void* out, size_t count) {
    if (!ok_ || offset_ + count > size_) {
      ok_ = false;
      return;
    }
    memcpy(out, data_ + offset_, count);
    offset_ += count;
  }
  const BYTE* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

// This is the callback for EnumResourceLanguagesA. The LONG_PTR carries an int*, and returning
// TRUE keeps the enumeration going, so each language is counted.
BOOL CALLBACK countLanguage(HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TEST(DialogTemplates, AreCompiledExactlyAsDesigned) {
  HMODULE module = GetModuleHandleA(nullptr);
  for (const Dialog& expected : kDialogs) {
    SCOPED_TRACE(expected.caption);
    const LPCSTR name = MAKEINTRESOURCEA(expected.resourceId);
    // Only the US English template is accepted here; a template in another language alone would
    // leave resource null.
    HRSRC resource = FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_DIALOG), name,
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(resource, nullptr) << "no English (United States) template " << expected.resourceId;
    int languages = 0;
    EnumResourceLanguagesA(module, reinterpret_cast<LPCSTR>(RT_DIALOG), name, countLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    // Exactly one language means no other-language copy of the dialog can be loaded in place of
    // the one checked.
    EXPECT_EQ(languages, 1);

    HGLOBAL loaded = LoadResource(module, resource);
    ASSERT_NE(loaded, nullptr);
    // The reader's bounds come from SizeofResource, so a truncated template shows up as ok() being
    // false.
    Reader reader(static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(module, resource));

    // A plain DLGTEMPLATE, not the extended form.
    EXPECT_EQ(reader.dword(), expected.style);
    EXPECT_EQ(reader.dword(), 0u) << "extended style";
    // The item count is read here in header order but is checked only after the rest of the
    // header, so header mismatches are still reported.
    const WORD itemCount = reader.word();
    EXPECT_EQ(reader.coordinate(), expected.x);
    EXPECT_EQ(reader.coordinate(), expected.y);
    EXPECT_EQ(reader.coordinate(), expected.cx);
    EXPECT_EQ(reader.coordinate(), expected.cy);
    WORD ordinal = 0;
    EXPECT_EQ(reader.nameOrOrdinal(&ordinal), "") << "menu";
    EXPECT_EQ(ordinal, 0) << "menu";
    EXPECT_EQ(reader.nameOrOrdinal(&ordinal), "") << "class";
    EXPECT_EQ(ordinal, 0) << "class";
    EXPECT_EQ(reader.text(), expected.caption);
    EXPECT_EQ(reader.word(), expected.pointSize);
    EXPECT_EQ(reader.text(), expected.font);
    // ASSERT stops before the item loop when the counts differ, because the items are read by
    // walking the expected list and would otherwise fall out of step.
    ASSERT_EQ(itemCount, expected.items.size());

    for (const Item& item : expected.items) {
      SCOPED_TRACE(item.text);
      // Each item template starts on a DWORD boundary, whatever length the previous texts left.
      reader.alignDword();
      EXPECT_EQ(reader.dword(), item.style);
      EXPECT_EQ(reader.dword(), 0u) << "extended style";
      EXPECT_EQ(reader.coordinate(), item.x);
      EXPECT_EQ(reader.coordinate(), item.y);
      EXPECT_EQ(reader.coordinate(), item.cx);
      EXPECT_EQ(reader.coordinate(), item.cy);
      // In the plain item form the id is a WORD that follows the four coordinates.
      EXPECT_EQ(reader.word(), item.id);
      WORD classAtom = 0;
      // The class must be an ordinal (an empty name) equal to the expected atom.
      EXPECT_EQ(reader.nameOrOrdinal(&classAtom), "");
      EXPECT_EQ(classAtom, item.classAtom);
      WORD textOrdinal = 0;
      // The item text must be a string, never a resource ordinal.
      EXPECT_EQ(reader.nameOrOrdinal(&textOrdinal), item.text);
      EXPECT_EQ(textOrdinal, 0);
      // The WORD gives the byte count of the creation data, which is passed over so the next item
      // can be aligned.
      reader.skip(reader.word());  // creation data
    }
    // Any read past the end of the resource, in the header or in any item, is reported once here.
    EXPECT_TRUE(reader.ok()) << "template shorter than its contents";
  }
}

}  // namespace
