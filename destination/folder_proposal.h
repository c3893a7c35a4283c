// Which folder to propose first, decided without Win32: the machine is seen
// only through ProposalSeam, so the tests hand in an environment, folders and
// a stored value of their own. It never acts on the machine by itself.
#pragma once
#include <cstddef>

// What the folder proposal needs to know about the machine. Each function
// gets context back as its last argument.
struct ProposalSeam {
  // Reads environment variable name into buf (size bytes). Returns 1 when it
  // is set (possibly empty), 0 when it is absent, -1 when its value does not
  // fit buf.
  int (*readVariable)(const char* name, char* buf, size_t size, void* context);
  // Whether path names an existing folder.
  bool (*folderExists)(const char* path, void* context);
  // Replaces buf (size bytes, holding the proposal so far) with the stored
  // folder when one is stored, even an empty one. Returns 1, or 0 when the
  // stored value is too long to be read whole: buf then keeps the proposal.
  int (*readStored)(char* buf, size_t size, void* context);
  void* context;
};

// The folder to try first, into folder (size bytes): the stored folder, else
// "C:\Program Files\<groupName>" when it exists, else the home folder from
// HOMEDRIVE and HOMEPATH followed by groupName (empty when that does not fit
// or a variable is too long to read); separators made single "\". Returns 1
// when the folder may be accepted without asking, 0 when the stored value was
// too long to be read whole: the user is then asked, starting from the
// default proposal.
int proposeFolder(const ProposalSeam& seam, const char* groupName, char* folder, size_t size);
