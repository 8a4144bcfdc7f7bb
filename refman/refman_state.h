// Every run-wide value of the reference manager in one record, so that a
// fresh record is a fresh manager: the run's assembly block, the name
// tables of the reference file being read, the part runs' folder and
// environment, the assembly's conversion result and the settings the option
// rows fill.
#pragma once

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "refman/refman.h"
#include "runtime/progress.h"

namespace refman {

// A name to the gco id of its first entry, looked up by hashing so that a
// file costs in proportion to its References; a later entry of the same
// name never hides the first, as with a search from the front.
struct Name_table {
    std::unordered_map<std::string, int> ids;
    bool made = false;

    void add(int gco_id, const char *name, const char *failure)
    {
        try {
            made = true;
            ids.emplace(name ? name : "", gco_id);
        } catch (const std::bad_alloc &) {
            print_progress_error("%s", failure);
        }
    }
    int find(const char *name) const
    {
        auto it = ids.find(name ? name : "");
        return it == ids.end() ? -1 : it->second;
    }
};

// The tables of one reference file: details by MPARTNAME, dittos by TAG.
struct Reference_names {
    Name_table details;
    Name_table dittos;
};

// The part runs of one assembly: the private folder their confirm files go
// to and the environment that names it as their TEMP.
struct Part_runs {
    std::string confirm_dir;
    std::vector<std::string> environment;
    std::vector<const char *> envp;
    int timeout_seconds = PART_RUN_TIMEOUT_DEFAULT;
    int timed_out = 0;  // waited-for runs ended at the limit
    // The screen logs of the runs going on, by process id: each takes its
    // name when its run has ended.
    std::vector<std::pair<int, FILE *>> screen_logs;
};

// The run's side files between their making and the end of the run.
struct Side_files {
    std::vector<FILE *> kept;             // written, open, waiting to take their names
    std::vector<std::string> placed;      // put under their names during the run
    std::vector<std::string> removed_at_end;
    std::vector<std::string> refused;     // names already said not to be writable
};

// The environment the manager reads, once at the start of the run; a text
// is "" when the variable is unset or empty, which the manager treats alike.
struct Refman_environment {
    std::string ks_inst;          // KS_INST: the installation
    std::optional<std::string> catia5_version;  // KS_CATIA5_VERSION, handed on as it is
    std::string progress_file;    // KSC_PROG_FILE
    bool free_block = false;      // KS_GCO_BLOCK_FREE
    std::string temp;             // TEMP: where the confirm folder is made
    std::string surf_acn;         // SURF_ACN: the ICEM Surf installation
    std::string material_file;    // KS_IRM_MATERIAL_FILE
    std::string part_timeout;     // KSC_ICEM_REFMAN_TIMEOUT
    std::string poll_sleep;       // KSC_ICEM_REFMAN_SLEEP
};

struct Refman_state {
    // The run's block. It is freed only when KS_GCO_BLOCK_FREE asks for it
    // (the process's end releases it otherwise), or at the start of the
    // next run in the same process.
    GCO_block_struct run_block{nullptr, 0, 0, 0};
    Reference_names names;
    Part_runs runs;
    Side_files side_files;
    int conversion_result = 0;
    Refman_settings *parsing = nullptr;  // the settings the option rows fill, while they are parsed
    Refman_environment environment;
};
extern Refman_state refman_state;

}  // namespace refman
