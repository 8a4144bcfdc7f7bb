// reference_only: the referenced part files gathered in one folder (the
// reference directory, else the output file's) instead of converted, so
// that the assembly viewer file can refer to them there. CATIA V5, IGES,
// EDF and STL part files are copied; ICEM part files are converted to EDF
// by ICEM Surf's icutility. Each part handled records its new file in
// "EXT_REF_PART" on its detail.
//
// A copy or EDF file is named after the last component of the part's path
// only, so no name from the reference file reaches outside the folder.
#include "refman/refman.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "refman/refman_state.h"
#include "reports/reports.h"

namespace refman {

namespace {

constexpr int EXT_REF_PART_CODE = 21002;

std::string joined(const std::string &folder, const std::string &name)
{
    if (folder.empty()) return name;
    return plat_is_separator(folder.back()) ? folder + name : folder + plat_path_separator() + name;
}

std::string text_of(GCO_block_struct *block, int index, const char *name)
{
    char *t = get_named_text_attribute(block->gco_data, index, name);
    std::string s = t ? t : "";
    std::free(t);
    return s;
}

bool copied_type(const std::string &type)
{
    return type == ".CATPart" || type == ".CATProduct" || type == ".igs" || type == ".edf" || type == ".stl";
}

}  // namespace

int part_run_timeout(void)
{
    const char *value = refman_state.environment.part_timeout.c_str();
    const int seconds = *value ? std::atoi(value) : PART_RUN_TIMEOUT_DEFAULT;
    return seconds < 0 ? PART_RUN_TIMEOUT_DEFAULT : seconds;
}

int copy_reference_parts(const char *input_directory, const char *output_directory, GCO_block_struct *block,
                         const Refman_settings *options, const int *pending, int pending_count)
{
    if (!block || !options) return 0;
    const std::string target = options->reference_directory && *options->reference_directory
                                   ? options->reference_directory
                                   : (output_directory ? output_directory : "");
    int failed = 0;
    for (int k = 0; pending && k < pending_count; ++k) {
        const int detail = pending[k];
        char *held = get_named_text_attribute(block->gco_data, detail, "REFASSYNAME");
        if (!held) continue;
        std::string source = held;
        std::free(held);
        const std::string leaf = source.substr(path_name_offset(source.c_str()));
        if (!plat_is_regular_file(source.c_str())) source = joined(input_directory ? input_directory : "", source);
        if (leaf.empty() || leaf == "." || leaf == ".." || !plat_is_regular_file(source.c_str())) {
            progress_always("Error: Referenced file could not be accessed: %s\n", source.c_str());
            failed = 1;
            continue;
        }
        const std::string type = text_of(block, detail, "REFASSYTYPE");
        const std::string base = leaf.substr(0, leaf.find('.'));
        if (copied_type(type)) {
            if (options->dont_copy_parts) continue;
            const std::string destination = joined(target, leaf);
            progress_always("Info: Copying %s\n", source.c_str());
            if (plat_copy_file(source.c_str(), destination.c_str()) == 0) {
                progress_always("Info: File copy successful\n");
                add_text_attribute(block->gco_data, detail, EXT_REF_PART_CODE, "EXT_REF_PART", destination.c_str());
            } else {
                progress_always("Error: Failed to copy %s to %s\n", source.c_str(), target.c_str());
                failed = 1;
            }
        } else if (type == ".icem") {
            const char *surf_acn = refman_state.environment.surf_acn.c_str();
            if (!*surf_acn) {
                progress_always("Warn: SURF_ACN not set\n");
                progress_always("Error: Could not access icutility.exe for EDF conversion\n");
                failed = 1;
                continue;
            }
            const std::string program = joined(surf_acn, "code/bin/icutility.exe");
            const std::string edf = joined(target, base + ".edf");
            const std::string log = joined(target, base + "_icutility.log");
            // An EDF file left by an earlier run must not pass for this
            // run's result.
            plat_remove_file(edf.c_str());
            const char *words[] = {program.c_str(), "-i", source.c_str(), "-o", edf.c_str(), "-l", log.c_str(), nullptr};
            progress_always("Info: Converting %s to EDF...\n", source.c_str());
            // The part runs' time limit holds here too: a hanging icutility
            // must not hold the whole run.
            run_command_and_wait(words, part_run_timeout());
            if (plat_is_regular_file(edf.c_str())) {
                progress_always("Info: Conversion successful\n");
                add_text_attribute(block->gco_data, detail, EXT_REF_PART_CODE, "EXT_REF_PART", edf.c_str());
                plat_remove_file(log.c_str());
            } else {
                progress_always("Error: Failed to convert ICEM file to EDF: %s\n", source.c_str());
                failed = 1;
            }
        } else {
            progress_always("Error: File type not recognised: %s\n", source.c_str());
            failed = 1;
        }
    }
    return failed;
}

}  // namespace refman
