// Whether a path inside the installation folder leads anywhere but to the
// plain file or folder it appears to be, so that nothing is written or
// deleted through it. It only looks; it never changes what it finds.
#pragma once

// Whether relativePath ("/" or "\" separated, inside folder), or a folder on
// the way from folder to it, is a link, a junction, a device or anything else
// that ends elsewhere than folder\relativePath. folder is a full path or "."
// (the current folder); links on the way to folder itself are the user's
// business and count for nothing. An absent entry leads nowhere: the result
// is false when the walk meets one. True as well when the path does not fit
// the 1024-byte work text or cannot be opened to be looked at.
bool leadsThroughLink(const char* folder, const char* relativePath);
