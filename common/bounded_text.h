// Formatting into fixed buffers so that no text is ever used cut short: one
// that does not fit is refused whole. Needs no Win32, so it is tested
// natively.
#pragma once
#include <cstddef>

// Formats into buf, which holds size bytes. Returns 1 when the whole text and
// its NUL fit; otherwise returns 0 and leaves buf holding the empty text, so a
// text that did not fit can never be used cut short.
int formatText(char* buf, size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Copies text into buf (size bytes). Same result and guarantee as formatText.
int copyText(char* buf, size_t size, const char* text);
