// The progress window is updated while nothing pumps its messages, so these
// tests never pump either: what they read from the screen must already be
// there when showProgress returns.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/progress_window.h"
#include "tests/user_texts.h"

namespace {

constexpr int kPercentId = 1002;

std::string controlText(HWND dialog, int id) {
  char text[256];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// The pixels of control as the screen shows them now.
std::vector<COLORREF> screenPixels(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(screen, rect.left + x, rect.top + y));
  }
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The pixels a left-aligned static control of the dialog shows for text,
// drawn here into memory with the dialog's own colours and font.
std::vector<COLORREF> expectedPixels(HWND dialog, HWND control, const char* text) {
  RECT rect;
  GetClientRect(control, &rect);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, rect.right, rect.bottom);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(dialog, WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(memory),
                                                       reinterpret_cast<LPARAM>(control)));
  FillRect(memory, &rect, brush);
  HGDIOBJ oldFont =
      SelectObject(memory, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  DrawTextA(memory, text, -1, &rect, DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < rect.bottom; ++y) {
    for (int x = 0; x < rect.right; ++x) pixels.push_back(GetPixel(memory, x, y));
  }
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = createProgressWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

TEST_F(ProgressWindowTest, ShowsItselfUnownedWithTheTemplateText) {
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(GetWindow(window_, GW_OWNER), nullptr);
  char caption[64];
  GetWindowTextA(window_, caption, sizeof caption);
  EXPECT_STREQ(caption, kProgressCaption);
  EXPECT_EQ(controlText(window_, kPercentId), "Percent Complete:   0%");
}

TEST_F(ProgressWindowTest, EveryUpdateIsOnScreenAtOnce) {
  struct Case {
    int percent;
    const char* text;
    const char* other;  // a text the screen must not match, or the check proves nothing
  };
  const Case cases[] = {
      {0, "Percent Complete: 0%", "Percent Complete:   0%"},
      {42, "Percent Complete: 42%", "Percent Complete: 41%"},
      {100, "Percent Complete: 100%", "Percent Complete: 10%"},
  };
  HWND line = GetDlgItem(window_, kPercentId);
  HWND intro = GetWindow(window_, GW_CHILD);
  ASSERT_NE(line, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(showProgress(window_, "macros/report.mac", c.percent), 0);
    EXPECT_EQ(controlText(window_, kPercentId), c.text);
    const std::vector<COLORREF> onScreen = screenPixels(line);
    EXPECT_TRUE(onScreen == expectedPixels(window_, line, c.text)) << "the screen lags behind";
    EXPECT_FALSE(onScreen == expectedPixels(window_, line, c.other));
  }
  // The rest of the window was painted too, though nothing pumped WM_PAINT.
  EXPECT_TRUE(screenPixels(intro) ==
              expectedPixels(window_, intro, "The application is now being installed."));
}

// Counts the texts set on the percentage line, through a subclass of it.
int textsSet = 0;
WNDPROC lineProc = nullptr;
LRESULT CALLBACK countingLineProc(HWND line, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) ++textsSet;
  return CallWindowProcA(lineProc, line, message, wParam, lParam);
}

// Extraction reports before every file; the line is set (and repainted)
// only when what it shows changes, the template's "   0%" included.
TEST_F(ProgressWindowTest, TheLineIsSetOnlyWhenItsTextChanges) {
  HWND line = GetDlgItem(window_, kPercentId);
  ASSERT_NE(line, nullptr);
  lineProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(line, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingLineProc)));
  ASSERT_NE(lineProc, nullptr);
  textsSet = 0;
  const struct {
    int percent;
    int textsSetSoFar;
    const char* text;
  } steps[] = {
      {0, 1, "Percent Complete: 0%"},     {0, 1, "Percent Complete: 0%"},
      {0, 1, "Percent Complete: 0%"},     {1, 2, "Percent Complete: 1%"},
      {1, 2, "Percent Complete: 1%"},     {100, 3, "Percent Complete: 100%"},
      {100, 3, "Percent Complete: 100%"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.percent);
    EXPECT_NE(showProgress(window_, "macros/report.mac", step.percent), 0);
    EXPECT_EQ(textsSet, step.textsSetSoFar);
    EXPECT_EQ(controlText(window_, kPercentId), step.text);
  }
  SetWindowLongPtrA(line, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(lineProc));
}

TEST_F(ProgressWindowTest, TheCloseBoxOnlyHidesTheWindow) {
  SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_FALSE(IsWindowVisible(window_));
  // Extraction goes on updating it.
  EXPECT_NE(showProgress(window_, "zelvang.exe", 50), 0);
  EXPECT_EQ(controlText(window_, kPercentId), "Percent Complete: 50%");
}

}  // namespace
