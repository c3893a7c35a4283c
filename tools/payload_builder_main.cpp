/*
 * Runs the payload builder on standard output and error, returning its exit code.
 */
#include <cstdio>

#include "tools/payload_builder.h"

int main(int argc, char** argv) { return runPayloadBuilder(argc, argv, stdout, stderr); }
