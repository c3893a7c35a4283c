// The title half of telling a running copy, apart from the Win32 half so
// that it is tested natively. Deliberately literal: a case-sensitive prefix,
// with no loose matching that could take in another program's window.
#pragma once

// Whether a window title belongs to a running copy: its first
// strlen(displayName) bytes equal displayName, case-sensitively (strncmp).
// A null title or a null or empty displayName never matches.
bool titleMatchesProduct(const char* title, const char* displayName);
