// vinscar's entry point.
#include "programs/vinscar/vinscar.h"

int main(int argc, char **argv) { return vinscar::vinscar_main(argc, argv); }
