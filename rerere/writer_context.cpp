// The RERERE writer's run-wide context: the statistics table that every
// writer counts into and the report prints, the working map lent to the
// topology writers, the error count and flags, and the common end of a
// creator call that every per-type writer shares. Not the driver: the
// driver owns the order of the writes and the lifetime of the map.
#include "rerere/writer.h"
#include "rerere/topology_writers.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"
#include "runtime/run_state.h"

Rerere_state rerere_state;
int (&rerere_entity_stats)[RERERE_STATS_ROWS][3] = rerere_state.entity_stats;
int *&rerere_id_map = rerere_state.id_map;
int &rerere_error_count = rerere_state.error_count;
int &rerere_writing_group = rerere_state.writing_group;

void reset_rerere_entity_stats(void)
{
    std::memset(rerere_entity_stats, 0, sizeof rerere_entity_stats);
    rerere_entity_stats[0][0] = RERERE_WRITE_MARK;
}

void reset_rerere_state(void)
{
    std::free(rerere_state.id_map);
    rerere_state = Rerere_state{};
    rerere_state.trace_edge_splits = plat_getenv("ICEM_TSURF_INFO") != nullptr;
    rerere_state.create_dummy_groups = plat_getenv("KS_RERERE_CREATE_DUMMY_GROUPS") != nullptr;
    rerere_error_flag = 0;
    rerere_warning_flag = 0;
}

namespace {
[[maybe_unused]] const int rerere_state_registered = register_layer_reset(RUN_LAYER_RERERE, reset_rerere_state);
}  // namespace

void count_rerere_written(int row)
{
    if (row < 1 || row >= RERERE_STATS_ROWS) return;
    // The group flag is 0 or 1 by construction; anything else would index
    // the failed column, so it counts as subordinate.
    rerere_entity_stats[row][rerere_writing_group ? RERERE_SUBORDINATE : RERERE_STANDALONE]++;
}

void count_rerere_failed(int row)
{
    rerere_error_flag = 1;
    if (row < 1 || row >= RERERE_STATS_ROWS) return;
    rerere_entity_stats[row][RERERE_FAILED]++;
}

// Every warning of the writer raises the flag, those that also fail their
// entity (a mirrored axis system, an invalid solid's fallback) included:
// the flag stands for "a warning was reported", and the end of the write
// says so once whatever else it says.
void print_rerere_warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = format_progress_text_v(format, args);
    va_end(args);
    print_progress_warn("%s", line.c_str());
    rerere_warning_flag = 1;
}

int finish_rerere_entity(const DbasisRelPtr &created, const DbasisErrorDescription &err, int row,
                         Gco_data *gco_data, int gco_id, int *written_id, DbasisRelPtr *handle)
{
    if (err.is_error() || created.is_null()) {
        print_progress_error("Error: %s\n", err.get_message());
        count_rerere_failed(row);
        return -1;
    }
    DbasisEntity entity = DbasisEntity::cast(created);
    *written_id = entity.get_id();
    write_rerere_name(entity, gco_data, gco_id);
    count_rerere_written(row);
    if (handle) *handle = created;
    return 0;
}
