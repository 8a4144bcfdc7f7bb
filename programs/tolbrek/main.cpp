// tolbrek's entry point: an ICEM reference file to one assembly GCO viewer
// file. The run itself is the reference manager's (refman/).
#include "refman/refman.h"

int main(int argc, char **argv) { return refman::tolbrek_main(argc, argv); }
