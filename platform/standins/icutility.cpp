// Stand-in for ICEM Surf's command-line utility icutility.exe:
//   -i <source> -o <output> -l <log> [-q]
// copies the source (a RERERE file here, whatever its extension: no IGES
// or EDF file is converted) to the output and writes the log. The knobs
// of standin_knobs.h apply (the confirm knob has no use here).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/standins/standin_knobs.h"

int main(int argc, char **argv)
{
    // Ended by tolbrek, the copy leaves no temporary file beside its output.
    standin_trap_interrupts();
    std::string source, output, log;
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::strcmp(argv[k], "-i") == 0) source = argv[++k];
        else if (std::strcmp(argv[k], "-o") == 0) output = argv[++k];
        else if (std::strcmp(argv[k], "-l") == 0) log = argv[++k];
    }
    if (source.empty() || output.empty()) {
        std::fprintf(stderr, "icutility stand-in: -i <source> -o <output> -l <log> [-q]\n");
        return 2;
    }
    standin_sleep(source);
    const char *forced = standin_knob("EXIT", source);
    const bool copied = !standin_knob("NO_OUTPUT", source) && plat_copy_file(source.c_str(), output.c_str()) == 0;
    if (!log.empty()) {
        if (FILE *file = std::fopen(log.c_str(), "w")) {
            std::fprintf(file, "icutility stand-in: %s -> %s %s\n", source.c_str(), output.c_str(),
                         copied ? "copied" : "not copied");
            std::fclose(file);
        }
    }
    if (forced) return std::atoi(forced);
    return copied ? 0 : 1;
}
