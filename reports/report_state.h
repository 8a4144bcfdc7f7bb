// The reports' run-wide values, kept in one record so that the start of a
// run puts every one of them back with one assignment: a value added here
// later is reset without anyone having to remember it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/containers.h"

struct Report_state {
    // Set by the readers when an element gave a warning worth telling at the
    // end (read_warnings_found).
    int read_warnings_found = 0;
    // The bill of materials is made at most once per run.
    int bom_made = 0;
    // Set by the first colour change of the run, which announces the colour
    // (or reports invalid components) once.
    int colour_change_announced = 0;
    // Details whose dittos are being walked: a detail that places itself,
    // directly or through others, is walked once and reported.
    std::vector<int> details_on_path;
    // The names of the attribute filter file, kept for the whole run; made
    // at the first use. The list refuses duplicates, so a second read of the
    // file adds nothing.
    std::unique_ptr<Generic_Char_List> attribute_filter;

    // Environment, read once at the start of the run.
    int listing_level = 0;         // LIST_ENTITIES as a listing level
    Env_text time_date;            // KS_TIME_DATE
    Env_text feature_audit_name;   // KS_FEATURE_AUDIT_FILE
    Env_text search_path;          // KS_SEARCH_PATH
    Env_text pdn_path;             // PDN_PATH
    // The read legs' own search path variables, which get_search_path finds
    // by the name its caller gives.
    Env_text catia_search_path;    // KS_CATIA_SEARCH_PATH
};

extern Report_state report_state;
