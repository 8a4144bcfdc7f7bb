// haldrin's entry point.
#include "programs/haldrin/haldrin.h"

int main(int argc, char **argv) { return haldrin::run(argc, argv); }
