// The run's identity, set once by the program's own start-up and read by the
// progress header, the leg elements and the messages of other subsystems.
#include "runtime/progress.h"
#include "runtime/program_options.h"

#include <cstring>

char program_code[12] = "";
char program_version[12] = "";
char source_id_label[24] = "";
const char *program_name = "";

int decode_program_code(const char *code)
{
    // Product prefix (6), source and target system characters, two version
    // characters: anything shorter names no system pair.
    if (!code || std::strlen(code) < 10) return -1;
    return 0;
}
