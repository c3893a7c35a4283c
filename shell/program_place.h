// Whether a program belongs to the product, decided on its path alone: the
// part of closing running copies that needs no Win32, so it is tested
// natively. It never looks at the disk; the callers resolve both paths first.
#pragma once

// Whether program names a file inside folder: in it or in any folder below
// it. Both are full paths ("C:\x" or "\\server\share\x"), compared component
// by component with ASCII letter case ignored; "\" and "/" and runs of them
// are one separator and "." components are skipped. A ".." component, a path
// that is not full, or a null or empty text decides false: the program is
// not proven to be the product's.
bool programInFolder(const char* program, const char* folder);

// Whether a and b, full paths by the same rules, name the same file.
bool sameProgramPath(const char* a, const char* b);
