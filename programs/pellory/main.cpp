// pellory's entry point.
#include "programs/pellory/pellory.h"

int main(int argc, char **argv) { return pellory::pellory_main(argc, argv); }
