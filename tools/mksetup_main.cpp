#include <cstdio>

#include "tools/mksetup.h"

int main(int argc, char** argv) { return runMksetup(argc, argv, stdout, stderr); }
