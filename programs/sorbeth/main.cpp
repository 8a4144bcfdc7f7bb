// sorbeth's entry point.
#include "programs/sorbeth/sorbeth.h"

int main(int argc, char **argv) { return sorbeth::run(argc, argv); }
