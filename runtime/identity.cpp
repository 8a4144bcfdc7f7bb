// The run's identity, set once by the program's own start-up and read by the
// progress header, the leg elements and the messages of other subsystems.
#include "runtime/progress.h"

char program_code[12] = "";
char program_version[12] = "";
char source_id_label[24] = "";
const char *program_name = "";
