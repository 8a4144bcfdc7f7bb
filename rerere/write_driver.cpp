// The RERERE write driver: write_rerere stores the run's GCO model as a new
// ICEM Surf database file. It prepares the model, writes the materials in
// one transaction, then every standalone solid and every other standalone
// entity each in a transaction of its own (groups with their members),
// stops after max_nerr failures, saves the database in binary or ASCII form
// and reports what it wrote. The per-type writers, the dispatch table, the
// groups and the preparation are elsewhere; this file only orders them.
#include "rerere/rerere.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "rerere/driver.h"
#include "rerere/writer.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/platform.h"

namespace {

constexpr int READ_LEG_NX = 5;

// The three application identity texts belong to the write from here on.
void release_identity_texts()
{
    Translator_options &o = translator_options;
    std::free(o.app_name);
    std::free(o.app_vendor);
    std::free(o.app_version);
    o.app_name = o.app_vendor = o.app_version = nullptr;
}

void release_id_map()
{
    std::free(rerere_id_map);
    rerere_id_map = nullptr;
}

// The end of the write on every path: the map and the identity texts go;
// the application (and with it the database) is released by its owner.
int end_write(int result)
{
    release_id_map();
    release_identity_texts();
    return result;
}

bool too_many_errors()
{
    const int max_nerr = translator_options.max_nerr;
    return max_nerr > 0 && rerere_error_count > max_nerr;
}

// Both passes stop before the next entity once this holds.
bool stop_passes() { return translator_options.max_nerr < 0 || too_many_errors(); }

// An end message: to the screen and as information to the progress file.
void print_end_message(const char *text)
{
    print_screen_message("%s", text);
    print_progress_info("%s", text);
}

void write_materials(DbasisDatabase *db, GCO_block_struct *block)
{
    print_progress_info("Info: Writing Materials\n");
    DbasisMTransaction::begin_transaction(db, false, 0);
    {
        IcDBasisDbObj database_object(nullptr, IcDBasisDbDBKey(db));
        write_rerere_materials(translator_options.write_material, db, block);
    }
    DbasisMTransaction::end_transaction(db, 1, true, 0);
    print_progress_info("Info: Committed Materials\n");
}

// Standalone closed and open solids, before everything else.
int write_solids_pass(DbasisEntry &entry, GCO_block_struct *block)
{
    int written = 0;
    for (int id = 0; id < block->num_ents; ++id) {
        if (stop_passes()) break;
        const Gco_data &r = block->gco_data[id];
        if (r.he_id == -2 || !r.header || r.header->usage == 'g') continue;
        int result = write_rerere_solid_entity(entry, id, block->gco_data, block->num_ents, rerere_id_map, 0);
        if (result > 0) written++;
    }
    return written;
}

// A standalone group: its members go into the database's active group,
// which takes the group's name; a model from UG or NX gets a database group
// of its own for it. 1 written, 0 not, -1 when that database group cannot
// be created (the write ends).
int write_standalone_group(DbasisEntry &entry, int id, GCO_block_struct *block)
{
    Gco_data *gco_data = block->gco_data;
    DbasisDatabase *db = entry.get_db();
    DbasisMTransaction::begin_transaction(db, false, 0);
    entry.set_layer_number(gco_data[id].header->layer_number);
    const DbasisRelPtr active = db->get_active_group();
    DbasisEntity active_entity = DbasisEntity::cast(active);
    int written_id = active_entity.get_id();
    write_rerere_name(active_entity, gco_data, id);
    DbasisMTransaction::end_transaction(db, 1, true, 0);
    rerere_writing_group = 1;

    if (block->read_leg_code == READ_LEG_NX && !entry.is_valid()) {
        DbasisMTransaction::begin_transaction(db, false, 0);
        DbasisRelPtr created = create_rerere_db_group(db, entry, id);
        if (created.is_null()) {
            rerere_writing_group = 0;
            return -1;
        }
        DbasisEntity group = DbasisEntity::cast(created);
        write_rerere_name(group, gco_data, id);
        written_id = group.get_id();
        DbasisMTransaction::end_transaction(db, 1, true, 0);
        entry.set_group(created);
    }

    int result = write_rerere_group(db, entry, id, gco_data, rerere_id_map, block->num_ents);
    rerere_entity_stats[DBASIS_GROUP][result != 0 ? RERERE_FAILED : RERERE_STANDALONE]++;
    rerere_writing_group = 0;
    if (block->read_leg_code == READ_LEG_NX) entry.set_group(active);
    return finish_rerere_write(db, id, "group", result, written_id, 1, 0, 1);
}

// Every other standalone entity through the dispatch table. A kind the
// database has no place for is passed over without a message: the read
// listing has counted it, and the table of what was written shows it
// missing. The number written, or -1 when the write must end.
int write_entity_pass(DbasisEntry &entry, GCO_block_struct *block)
{
    int written = 0;
    for (int id = 0; id < block->num_ents; ++id) {
        if (stop_passes()) break;
        const Gco_data &r = block->gco_data[id];
        if (r.he_id < 0 || !r.header || r.header->usage == 'g') continue;
        const int type = r.header->entity_type;
        if (type == GCO_GROUP) {
            int result = write_standalone_group(entry, id, block);
            if (result < 0) return -1;
            written += result;
            continue;
        }
        const Rerere_dispatch *writer = find_rerere_writer(type);
        if (writer) written += write_rerere_dispatched(entry, id, block->gco_data, writer, 1);
    }
    return written;
}

// The end messages; the result they stand for.
int report_write_end(int written)
{
    int result = RERERE_WRITTEN;
    if (written == 0) {
        result = RERERE_NOTHING_WRITTEN;
        print_end_message("  Failure to write any entities to RERERE file\n");
        if (too_many_errors()) print_end_message("  Too many errors encountered\n");
    } else if (rerere_error_count > 0) {
        result = RERERE_WRITTEN_WITH_ERRORS;
        print_end_message("  RERERE write errors during part conversion\n");
        if (too_many_errors()) print_end_message("  Too many errors encountered\n");
        print_end_message("  Not all of part has been converted\n");
    }
    if (rerere_warning_flag) print_end_message("  RERERE write warnings during part conversion\n");
    return result;
}

}  // namespace

// The temporary file the database is written into: made before the write
// starts, on the scratch list that the signal handler removes, and removed
// on every way out unless it was published under the output's name.
struct Temporary_output {
    char path[4352] = "";
    bool published = false;
    ~Temporary_output()
    {
        if (path[0] && !published) plat_remove_file(path);
    }
};

int write_rerere(GCO_block_struct *block, const char *output_path)
{
    Translator_options &o = translator_options;
    if (o.explode_nx_groups && block->read_leg_code == READ_LEG_NX) prepare_nx_groups(block);

    reset_rerere_entity_stats();
    rerere_error_count = 0;

    DbasisAllocationScheme scheme;
    scheme.scheme_type = 0;
    auto application = std::make_unique<DbasisMApplication>(nullptr, scheme, o.app_name ? o.app_name : "",
                                                            o.app_vendor ? o.app_vendor : "",
                                                            o.app_version ? o.app_version : "", nullptr, nullptr);
    Temporary_output temporary;
    const int made = plat_create_temp_beside(output_path, temporary.path, sizeof temporary.path);
    if (made != 0) {
        report_run_error("Error whilst saving file: no temporary file can be made beside %s\n", output_path);
        rerere_error_flag = 1;
        return end_write(RERERE_NOT_SAVED);
    }
    DbasisErrorDescription open_err;
    DbasisDatabase *db =
        application->open_database(&open_err, nullptr, temporary.path, DBASIS_OPEN_RESERVED, nullptr);
    if (!db) {
        // Nothing can be written without a database; the run must not go on
        // as if it had been.
        report_run_error("Error: %s\n", open_err.get_message());
        rerere_error_flag = 1;
        return end_write(RERERE_WRITE_FAILED);
    }
    DbasisEntry entry;
    entry.set_db(db);

    if (prepare_rerere_model(block, &rerere_error_count) != 0) {
        report_run_error("Error in processing of data for RERERE write\n");
        rerere_error_flag = 1;
        return end_write(RERERE_WRITE_FAILED);
    }
    if (too_many_errors()) {
        rerere_error_flag = 1;
    } else {
        remove_pcurve_zero_segments(block->gco_data, block->num_ents);
        const size_t n = block->num_ents > 0 ? static_cast<size_t>(block->num_ents) : 1;
        rerere_id_map = static_cast<int *>(std::calloc(n, sizeof(int)));
        if (!rerere_id_map) {
            print_progress_error("Memory allocation error\n");
            rerere_error_flag = 1;
            return end_write(RERERE_WRITE_FAILED);
        }
    }

    if (o.write_material != 0) write_materials(db, block);

    int written = write_solids_pass(entry, block);
    int entities = write_entity_pass(entry, block);
    if (entities < 0) return end_write(RERERE_WRITE_FAILED);
    written += entities;

    if (rerere_error_count == 0) rerere_error_count = rerere_error_flag;
    int result = report_write_end(written);

    DbasisErrorDescription err;
    if (!application->save_and_close_database(&err, db, true, true, o.ascii != 0, nullptr, nullptr, false) ||
        err.is_error()) {
        report_run_error("Error whilst saving file: %s\n", err.get_message());
        rerere_error_flag = 1;
        result = RERERE_NOT_SAVED;
    } else if (progress_file_write_error() != 0) {
        // The log is lost (a full file system): the run ends with the
        // progress file's code, and a failed run keeps no output.
        rerere_error_flag = 1;
        result = RERERE_NOT_SAVED;
    } else if (result == RERERE_NOTHING_WRITTEN) {
        // A database holding nothing is no output: the run fails, so it is
        // not put in place, and a batch that looks for the output never
        // counts the run as done. The table of what was written (failures
        // included) is still information; the line says why the file the
        // user named is missing.
        print_rerere_entity_report();
        report_run_error("Error: no entity written to RERERE file %s, no file saved\n", output_path);
    } else {
        const int published = plat_publish_file(temporary.path, output_path);
        if (published == 0) {
            temporary.published = true;
            print_rerere_entity_report();
        } else if (published == 1) {
            print_progress_error(RERERE_OUTPUT_TAKEN_LINE, output_path);
            rerere_error_flag = 1;
            return end_write(RERERE_OUTPUT_TAKEN);
        } else {
            report_run_error("Error whilst saving file: unable to store %s\n", output_path);
            rerere_error_flag = 1;
            result = RERERE_NOT_SAVED;
        }
    }

    print_translator_footer("RERERE", "", output_path, 1, result);
    return end_write(result);
}
