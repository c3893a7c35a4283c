// The templates were laid out in dialog units for 8-point "MS Sans Serif",
// whose units come to 6 x 13 pixels at 96 dpi. Every static text must fit
// its box as this prefix draws it: a wider font wraps "Folder Name" to
// "Folder" and pushes the end of the progress line out of its box.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "payload/progress_window.h"
#include "resources/resource_ids.h"

namespace {

INT_PTR CALLBACK passiveDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct Measured {
  SIZE client;  // the control's client area
  SIZE text;    // what the text needs, wrapped to the client width
};

// Measures text as a left-aligned static control draws it: its own font,
// its client width, word wrap, tabs expanded and "&" as a prefix.
Measured measure(HWND control, const std::string& text) {
  RECT client;
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  RECT needed = {0, 0, client.right, 0};
  DrawTextA(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK);
  SelectObject(dc, oldFont);
  ReleaseDC(control, dc);
  return Measured{{client.right, client.bottom},
                  {needed.right - needed.left, needed.bottom - needed.top}};
}

std::string textOf(HWND window) {
  char text[1024];
  GetWindowTextA(window, text, sizeof text);
  return text;
}

bool isStatic(HWND window) {
  char name[32];
  return GetClassNameA(window, name, sizeof name) > 0 && lstrcmpiA(name, "Static") == 0;
}

void expectFits(HWND control, const std::string& text) {
  SCOPED_TRACE(text);
  const Measured m = measure(control, text);
  EXPECT_LE(m.text.cx, m.client.cx) << "text width in pixels";
  EXPECT_LE(m.text.cy, m.client.cy) << "text height in pixels (a wrapped line shows as too tall)";
}

struct DialogUnits {
  int x, y;
};

DialogUnits baseUnits(HWND dialog) {
  RECT rect = {0, 0, 4, 8};
  MapDialogRect(dialog, &rect);
  return DialogUnits{rect.right, rect.bottom};
}

class TemplateLayout : public ::testing::TestWithParam<int> {};

TEST_P(TemplateLayout, EveryStaticTextFitsItsControl) {
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(GetParam()), nullptr,
                                   passiveDialogProc, 0);
  ASSERT_NE(dialog, nullptr);

  const DialogUnits units = baseUnits(dialog);
  EXPECT_EQ(units.x, 6) << "horizontal dialog base unit in pixels";
  EXPECT_EQ(units.y, 13) << "vertical dialog base unit in pixels";

  int statics = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!isStatic(child)) continue;
    ++statics;
    expectFits(child, textOf(child));
  }
  EXPECT_GT(statics, 0) << "no static text found in template " << GetParam();

  HWND percent = GetDlgItem(dialog, IDC_PERCENT_COMPLETE);
  if (percent != nullptr) {
    // The longest text the line ever shows, put there the way extraction does.
    ASSERT_TRUE(showProgress(dialog, "", 100));
    ASSERT_EQ(textOf(percent), "Percent Complete: 100%");
    expectFits(percent, textOf(percent));
  }
  DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(SetupDialogs, TemplateLayout,
                         ::testing::Values(IDD_SETUP_PROGRESS, IDD_CHOOSE_FOLDER));

}  // namespace
