// mksetup's entry point and nothing more: all the work is runMksetup's, so
// that the tests can run the whole command in-process.
#include <cstdio>

#include "tools/mksetup.h"

int main(int argc, char** argv) { return runMksetup(argc, argv, stdout, stderr); }
