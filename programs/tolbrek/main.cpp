// tolbrek's entry point: an ICEM reference file to one assembly GCO viewer
// file. The run itself is the reference manager's (refman/); it fills the
// program's hook tables right after its reset.
#include "programs/tolbrek/tolbrek.h"
#include "refman/refman.h"

int main(int argc, char **argv) { return refman::tolbrek_main(argc, argv, tolbrek::fill_hook_tables); }
