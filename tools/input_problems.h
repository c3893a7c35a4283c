// How mksetup tells a product's author what to fix: every problem of one run
// on a line of its own ("files.list:12: reason"), up to a limit, and each
// refused character named with its position.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Lines shown before the rest are only counted.
inline constexpr size_t kShownProblems = 50;

// problems, one a line, as one text; past kShownProblems the rest are counted
// in a last line "and N more problems". "" when there are none.
std::string problemReport(const std::vector<std::string>& problems);

// problems, one a line, all of them.
std::string joinedProblems(const std::vector<std::string>& problems);

// Splits a text of problems ("\n" between them) back into lines.
std::vector<std::string> problemLines(std::string_view text);

// A text as a message shows it: control characters as \xNN, long ones cut after 60 characters with
// "...".
std::string shownText(std::string_view text);

// A text as a message shows it whole (a path the author must find): control
// characters as \xNN.
std::string escapedText(std::string_view text);

// The character of text at index, quoted, with its position counted from 1:
// "':' at position 14" (a control character or a byte above 127 as
// "byte 0x09").
std::string characterAt(std::string_view text, size_t index);
