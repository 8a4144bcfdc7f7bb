// The run's identity, set once by the program's own start-up and read by the
// progress header, the leg elements and the messages of other subsystems.
#include "runtime/progress.h"
#include "runtime/program_options.h"

#include <cstring>

#include "runtime/runtime_state.h"

char (&program_code)[12] = runtime_state.program_code;
char (&program_version)[12] = runtime_state.program_version;
char (&source_id_label)[24] = runtime_state.source_id_label;
const char *&program_name = runtime_state.program_name;

int decode_program_code(const char *code)
{
    // Product prefix (6), source and target system characters, two version
    // characters: anything shorter names no system pair.
    if (!code || std::strlen(code) < 10) return -1;
    return 0;
}

void append_system_name(char system, char *text, size_t size)
{
    const char *name = "Undefined";
    switch (system) {
    case '0': name = "Cadds"; break;
    case '1': name = "Catia"; break;
    case '5': name = "UG"; break;
    case '6': name = "Parasolid"; break;
    case 'a': name = "GCO"; break;
    case 'c': name = "IDEAS"; break;
    case 'i': name = "DirectModel"; break;
    case 'j': name = "ProductView"; break;
    case 'm': name = "ProE"; break;
    case 'v': name = "RERERE"; break;
    case 'w': name = "Inventor"; break;
    case 'y': name = "Catia5"; break;
    case 'D': name = "DGN"; break;
    case 'Y': name = "Catia6"; break;
    default: break;
    }
    size_t used = std::strlen(text);
    if (used + 1 >= size) return;
    std::strncat(text, name, size - used - 1);
}
