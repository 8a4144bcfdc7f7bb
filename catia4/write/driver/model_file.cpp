// The life of one model file: allocation, the writer state and temporary
// record files of a new model, the passes over the block and the close. A
// model that cannot be finished leaves nothing behind: its temporary record
// files and its unfinished model file are removed.
#include "catia4/write/driver/model_file.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/model_file_records.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/driver/tgid_map.h"
#include "gco/attributes.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The header characters in EBCDIC; -1 for a character outside them.
int header_to_ebcdic(char *text, int length)
{
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned char e;
        if (c >= '0' && c <= '9') e = 0xF0 + (c - '0');
        else if (c >= 'A' && c <= 'I') e = 0xC1 + (c - 'A');
        else if (c >= 'J' && c <= 'R') e = 0xD1 + (c - 'J');
        else if (c >= 'S' && c <= 'Z') e = 0xE2 + (c - 'S');
        else if (c == ' ') e = 0x40;
        else if (c == '.') e = 0x4B;
        else if (c == '/') e = 0x61;
        else return -1;
        text[i] = static_cast<char>(e);
    }
    return 0;
}

void screen_and_error(const char *format, const char *text)
{
    print_screen_message(format, text);
    print_progress_error(format, text);
}

}  // namespace

char *system_temp_directory(char *out, size_t size)
{
    // A unique name made in the system's directory, cut back to that
    // directory: characters go from the end until a separator is last or
    // five are left, and then that last one.
    char name[MODEL_TEMP_PATH_SIZE];
    snprintf(name, sizeof name, "%s/kstXXXXXX", plat_system_temp_dir());
    if (plat_make_unique_name(name) != 0) snprintf(name, sizeof name, "%s/kst000000", plat_system_temp_dir());
    size_t n = strlen(name);
    while (n > 5 && name[n - 1] != '/' && name[n - 1] != '\\') --n;
    if (n > 0) --n;
    name[n] = '\0';
    snprintf(out, size, "%s", name);
    return out;
}

void set_logon_user(const char *user)
{
    memset(catia_writer.logon_user, ' ', sizeof catia_writer.logon_user);
    size_t n = std::min(strlen(user), sizeof catia_writer.logon_user);
    memcpy(catia_writer.logon_user, user, n);
}

int open_binary_output(const char *path, FILE **slot)
{
    *slot = plat_fopen_write_nofollow(path, "wb");
    return *slot ? 0 : -1;
}

// This writer never allocates a catalogued data set nor replaces a model in
// place: the two calls only report that they are not available.
void dataset_allocate_stub(int *status) { *status = -1; }
void replace_model_stub(int *status) { *status = -1; }

void get_model_tolerances(double *tolcv, double *tolpt, double *tolin, double *sag, double *dist, int *status)
{
    *tolcv = *tolpt = *tolin = *sag = *dist = 0.0;
    *status = 0;
}

void end_model_session(int *status) { *status = -1; }

int open_model_output(const char *path)
{
    Catia_writer &w = catia_writer;
    if (snprintf(w.model_final_path, sizeof w.model_final_path, "%s", path) >= int(sizeof w.model_final_path) ||
        plat_create_temp_beside(path, w.model_temp_path, sizeof w.model_temp_path) != 0) {
        w.model_temp_path[0] = '\0';
        return -1;
    }
    // A name that is taken already is no place for a new model: another
    // file took it since the run's start, as at the publishing.
    if (plat_path_exists(path)) {
        plat_remove_file(w.model_temp_path);
        w.model_temp_path[0] = '\0';
        model_output_taken = 1;
        print_progress_error("Error: %s exists already, the new model is not stored\n", path);
        return -1;
    }
    if (open_binary_output(w.model_temp_path, &w.model_file) != 0) {
        plat_remove_file(w.model_temp_path);
        w.model_temp_path[0] = '\0';
        return -1;
    }
    // A signal that ends the run removes the unfinished model: the
    // temporary file is on the platform's scratch list until published.
    return 0;
}

namespace {

// The system's reason (a full file system ...) for the model file's failed
// write, named once: the first failed write is the reason.
void report_model_write_error(int error)
{
    print_progress_error("Error writing CATIA file %s: %s\n", catia_writer.model_final_path, plat_error_text(error));
}

}  // namespace

int publish_model_output(void)
{
    Catia_writer &w = catia_writer;
    if (!w.model_file) return -1;
    int error = plat_sync_file(w.model_file) != 0 ? plat_last_error() : 0;
    // The first failed write is the reason, before the sync's echo of it.
    const int closed = plat_close_stream(w.model_file);
    if (closed != 0) error = closed;
    w.model_file = nullptr;
    if (error != 0) report_model_write_error(error);
    // A run whose log is lost (a full file system) ends with the progress
    // file's code, and a failed run keeps no model.
    int published = error != 0 || progress_file_write_error() != 0
                        ? -1
                        : plat_publish_file(w.model_temp_path, w.model_final_path);
    if (published == 1) {
        model_output_taken = 1;
        print_progress_error("Error: %s exists already, the new model is not stored\n", w.model_final_path);
    }
    if (published != 0) {
        discard_model_output();
        return -1;
    }
    w.model_temp_path[0] = '\0';
    return 0;
}

void discard_model_output(void)
{
    Catia_writer &w = catia_writer;
    if (w.model_file) fclose(w.model_file);
    w.model_file = nullptr;
    if (w.model_temp_path[0]) plat_remove_file(w.model_temp_path);
    w.model_temp_path[0] = '\0';
}

int allocate_model_file(const char *kind, const char *path, char *file_name, size_t size)
{
    (void)kind;
    set_logon_user("catia");
    std::string p(path);
    size_t cut = p.find_last_of("/\\");
    std::string base = cut == std::string::npos ? p : p.substr(cut + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    snprintf(file_name, size, "%s", base.c_str());
    if (open_model_output(path) != 0) {
        if (model_output_taken) return -1;
        screen_and_error("Failure to allocate model file %s\n", path);
        screen_and_error("%s", "Check file and directory access permissions\n");
        return -1;
    }
    return 0;
}

// Test builds let a test bring the model's position limit within reach of
// a small model: KS_TEST_POSITION_LIMIT gives it in words. Release builds
// keep the format's own.
static int test_position_limit(void)
{
#ifndef NDEBUG
    const char *n = catia_write_env(CW_ENV_KS_TEST_POSITION_LIMIT);
    const long words = n && *n ? std::strtol(n, nullptr, 10) : 0;
    if (words > 0 && words < RECORD_POSITION_LIMIT) return int(words);
#endif
    return 0;
}

int init_model_writer(double unit_factor, double model_dimension)
{
    Catia_writer &w = catia_writer;
    const Catia_write_options &wo = catia_write_options;
    const char *dir = catia_write_env(CW_ENV_KSC_TEMP_DIR);
    if (!dir || !*dir) dir = catia_write_env(CW_ENV_TEMP);
    char system_dir[MODEL_TEMP_PATH_SIZE];
    if (!dir || !*dir) dir = system_temp_directory(system_dir, sizeof system_dir);
    print_progress_info("Using temporary directory : %s\n", dir);
    w.n_temp_paths = 0;
    for (int i = 0; i <= MODEL_TEMP_FILES; ++i) {
        char *path = w.temp_paths[i];
        if (snprintf(path, MODEL_TEMP_PATH_SIZE, "%s/T%dXXXXXX", dir, i + 1) >= MODEL_TEMP_PATH_SIZE ||
            plat_make_unique_name(path) != 0 || !path[0])
            return 203;
        w.n_temp_paths = i + 1;
    }

    memcpy(w.format_tag, wo.mvs ? "DATA" : "ASCI", 4);
    memcpy(w.blank_field, "  ", 2);
    struct tm t;
    plat_local_time_fields(&t);
    int year = t.tm_year > 99 ? t.tm_year - 100 : t.tm_year;
    char date[32];
    snprintf(date, sizeof date, "%02d.%03d%02d.%02d.%02d", year, t.tm_yday + 1, t.tm_hour, t.tm_min, t.tm_sec);
    memcpy(w.creation_date, date, 14);
    memcpy(w.creation_date_copy, date, 14);
    char version[64];
    if (wo.mvs) {
        snprintf(version, sizeof version, "%s",
                 wo.catiav3 == CATIAV3_ON ? "CATIA/MVS VERSION 3     RELEASE 2.1          "
                                          : "CATIA SOLUTIONS V4      RELEASE 1.5 FR 4.1.5 ");
    } else if (wo.catiav3 == CATIAV3_ON) {
        snprintf(version, sizeof version, "%s", "  CATIA VERSION 3           RELEASE 2.1         ");
    } else {
        const char *v = wo.version && strlen(wo.version) == 3 && atof(wo.version) > 1.5 ? wo.version : "1.5";
        snprintf(version, sizeof version, "CATIA SOLUTIONS V4      RELEASE %3s 4.%3s ", v, v);
    }
    w.version_length = int(strlen(version));
    memcpy(w.version_text, version, size_t(w.version_length) + 1);
    if (header_to_ebcdic(w.format_tag, 4) || header_to_ebcdic(w.blank_field, 2) ||
        header_to_ebcdic(w.creation_date, 14) || (wo.mvs && header_to_ebcdic(w.creation_date_copy, 14)) ||
        (wo.mvs && header_to_ebcdic(w.version_text, 14)))
        return 201;

    w.unit_factor = unit_factor;
    w.scale = 1.0;
    w.model_size = model_dimension;
    w.data_words = 1;
    w.index_words = 1;
    w.position_limit = test_position_limit();
    w.record_failure = 0;
    for (Element_flags_copy &c : w.recent_flags) c.element = 0;
    w.sequence_number = 4;
    for (int &c : w.counters) c = 1;
    w.counters[MODEL_AXES] = w.counters[MODEL_SETS] = 2;
    memset(w.initial_positions, 0, sizeof w.initial_positions);
    w.last_view_sequence = 0;
    w.model_dimension_given = wo.mdim == MDIM_ON && wo.mdim_value > 0;
    w.mvs = wo.mvs ? 1 : 0;
    w.current_layer = 0;
    w.show = 1;
    w.pick = 1;
    // Armed (negative) from the options until a solid's elements are written.
    w.solide = wo.catiav3 == CATIAV3_ON ? 0 : wo.solide;
    w.last_curve_display_total = 0;
    w.drafts_written = entmask[MASK_DRAFT] > 0 ? 1 : 0;
    w.override_colour = wo.colour_table ? 1 : 0;
    w.graphic_table_data = 0;
    w.last_chain_element = -1;
    w.current_view_number = w.current_view_data = 0;
    // Without a view fitted to the model, the view of an empty box.
    if (w.view_scale <= 0) w.view_scale = 250.0 / (10.0 * unit_factor);
    // Symbol names are the model's own: every model names its first symbol
    // from 0 (SYM0), whatever the models before it in the run held.
    set_symbol_counter(0);
    free_model_writer();
    if (init_record_pointer_lists() != 0) return 202;
    return 0;
}

int open_model_temp_files(void)
{
    Catia_writer &w = catia_writer;
    // The element writers read back and patch words of the records they
    // wrote, every element several times: the files' bytes stay in memory
    // until the model is framed, so that costs no system call.
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
        w.files[i] = i < w.n_temp_paths ? plat_fopen_held_rw(w.temp_paths[i]) : nullptr;
        if (!w.files[i]) return 311 + i;
    }
    return 0;
}

int open_temp_files_and_records(void)
{
    int status = open_model_temp_files();
    if (status == 0) status = write_initial_model_records(data_stream(), index_stream());
    return status;
}

int create_new_model(double unit_factor, double model_dimension)
{
    int status = init_model_writer(unit_factor, model_dimension);
    if (status == 0) status = open_temp_files_and_records();
    return status;
}

int open_catia_model(const char *path, const char *title, double model_dimension, double unit_factor,
                     int *replaced)
{
    (void)path;
    *replaced = 0;
    snprintf(catia_writer.title, sizeof catia_writer.title, "%.80s", title ? title : "");
    int status = create_new_model(unit_factor, model_dimension);
    if (catia_write_options.debug_level == 21) {
        double tolcv, tolpt, tolin, sag, dist;
        int tolerance_status = 0;
        get_model_tolerances(&tolcv, &tolpt, &tolin, &sag, &dist, &tolerance_status);
        print_progress_debug("tolcv %f tolpt %f tolin %f sag %f dist %f\n", tolcv, tolpt, tolin, sag, dist);
    }
    return status;
}

// Test builds let a test end the run by a signal while a model is open:
// KS_TEST_RAISE_SIGNAL names the signal. Release builds have no such hook.
static void raise_test_signal(void)
{
#ifndef NDEBUG
    const char *n = catia_write_env(CW_ENV_KS_TEST_RAISE_SIGNAL);
    if (n && *n) std::raise(int(std::strtol(n, nullptr, 10)));
#endif
}

// The model abandoned: nothing of it stays. A write into it that failed
// (a model larger than the stream's buffer meets a full file system while
// its records are copied in, before any close) is named first.
static void abandon_model(void)
{
    if (catia_writer.model_file) {
        const int error = plat_stream_write_error(catia_writer.model_file);
        if (error != 0) report_model_write_error(error);
    }
    remove_temp_record_files();
    discard_model_output();
}

int write_catia_model(const char *path, char *title, double model_dimension, int kind, int detail_switch,
                      GCO_block_struct *block, int *written, int *errors, int *replaced)
{
    *errors = 0;
    *replaced = 0;
    const int saved_draft = entmask[MASK_DRAFT];
    if (kind == 1) entmask[MASK_DRAFT] = 0;
    // A sub-part turns drawings off for itself alone: every way out, the
    // early ones too, gives the run its draft setting back.
    const auto restore_draft = [&] {
        if (kind == 1) entmask[MASK_DRAFT] = saved_draft;
    };
    char file_name[MODEL_TEMP_PATH_SIZE];
    if (allocate_model_file("MODEL   ", path, file_name, sizeof file_name) != 0) {
        print_screen_message("  Error opening the required CATIA file %s - error %d\n", path, -1);
        print_progress_error("  Error opening the required CATIA file %s - error %d\n", path, -1);
        restore_draft();
        return -1;
    }
    if (!title[0]) {
        // The title field holds 80 characters.
        size_t n = std::min(strlen(file_name), size_t(80));
        memcpy(title, file_name, n);
        title[n] = '\0';
    }
    double model_box[6];
    fit_model_view(block->gco_data, block->num_ents, model_box);
    const double u = translator_options.units > 0 ? translator_options.units : 1.0;
    int status = open_catia_model(path, title, model_dimension, u, replaced);
    if (status != 0) {
        print_screen_message("  Error opening the model - error %d\n", status);
        print_progress_error("  Error opening the model - error %d\n", status);
        if (status > 410 && status < 495) {
            print_screen_message("  File system may be full\n");
            print_progress_error("File system may be full\n");
        } else if (status > 310 && status < 320) {
            print_screen_message("  Check file and directory access permissions\n");
            print_progress_error("Check file and directory access permissions\n");
        }
        abandon_model();
        restore_draft();
        return -2;
    }
    raise_test_signal();
    prepare_model_colours(block);
    status = 0;
    if (catia_write_options.debug_level == 4) print_progress_debug("ier = %d \n", status);
    const bool drawings = entmask[MASK_DRAW] == 1 && entmask[MASK_DRAFT] > 0 && catia_write_options.catiav3 != CATIAV3_ON;
    if (kind == 0 && drawings) status = put_drafts(block, written);
    if (status == 0) status = write_model_details(kind, detail_switch, block, written, errors);
    if (catia_write_options.debug_level == 4) print_progress_debug("ier = %d, nct %d\n", status, *written);
    if (kind == 0) {
        if (status == 0 && drawings) {
            status = put_draft_contents(block, written);
        } else if (catia_write_options.catiav3 == CATIAV3_ON && entmask[MASK_DRAW] == 1 && entmask[MASK_DRAFT] > 0) {
            status = 1;
            print_progress_error("Error - Unable to translate drawings to Catia V3 model\n");
        }
    }
    if (status != 0 && *written == 0) {
        // This report is the model's only result box, whatever its kind.
        print_model_write_report(title, *written, 0, status, *errors, *replaced);
        abandon_model();
        restore_draft();
        last_model_status = status;
        return 0;
    }
    // A record refused on the way (the model full, a failed write) leaves
    // the model without it: closing it would make an invalid file look
    // complete, so it is given up as a failed close is.
    if (const int refused = catia_writer.record_failure; refused != 0) {
        abandon_model();
        restore_draft();
        if (kind == 1) print_model_write_report(title, *written, refused, refused, *errors, *replaced);
        last_model_status = refused;
        return 0;
    }
    int session_status = 0;
    end_model_session(&session_status);
    const int closed = close_model_file(path, title, 1, *replaced);
    if (closed != 0) abandon_model();
    restore_draft();
    // A sub-part whose close failed is removed: its box reports a file
    // that could not be written, not an incomplete one.
    if (kind == 1 && (*written > 0 || closed != 0))
        print_model_write_report(title, *written, closed, closed, *errors, *replaced);
    last_model_status = closed;
    return 0;
}

namespace {

// An opened detail: its addresses, gco id and name, in the order opened.
struct Opened_detail {
    int det, axis, set, gco_id;
    char name[20];
};

}  // namespace

int write_model_details(int kind, int detail_switch, GCO_block_struct *block, int *written, int *errors)
{
    (void)kind;
    const int max_nerr = translator_options.max_nerr;
    std::vector<Opened_detail> details;
    int result = 0;
    bool table_failed = false;
    if (detail_switch) {
        Gco_data *data = block->gco_data;
        for (int i = 0; i < block->num_ents; ++i) {
            if (result == 7 || result == 4 || (max_nerr != 0 && *errors >= max_nerr)) break;
            Gco_data &r = data[i];
            if (r.he_id < 0 || !r.header) continue;
            const int type = r.header->entity_type;
            if (type != GCO_DETAIL && type != GCO_GROUP) continue;
            if (r.header->realm == 'd' && translator_options.validate) {
                r.tg_id = -3;
                continue;
            }
            if (r.header->realm != 'm') continue;
            // The whole TAG text is shortened, so that its blanks and
            // underscores go before the name is cut to its 16 characters.
            char tag[1024];
            if (copy_tag_attribute(data, i, tag, sizeof tag) != 0) tag[0] = '\0';
            normalise_detail_name(tag);
            char name[20];
            snprintf(name, sizeof name, "%.16s", tag);
            for (const Opened_detail &d : details)
                if (name[0] && strcmp(d.name, name) == 0) {
                    print_progress_info("Detail name clash %s: name cannot be used\n", name);
                    name[0] = '\0';
                    break;
                }
            const double saved_scale = catia_writer.view_scale;
            double saved_centre[3];
            memcpy(saved_centre, catia_writer.view_centre, sizeof saved_centre);
            double box[6], view[4];
            fit_detail_view(data, i, box, view);
            Opened_detail d{};
            long patch = 0;
            result = open_detail_records(1, name, &d.det, &d.axis, &d.set, &patch);
            catia_writer.view_scale = saved_scale;
            memcpy(catia_writer.view_centre, saved_centre, sizeof saved_centre);
            if (result != 0) {
                ++*errors;
                continue;
            }
            ++*written;
            r.tg_id = tgid_map_add(i, int(patch));
            d.gco_id = i;
            snprintf(d.name, sizeof d.name, "%.16s", name);
            try {
                details.push_back(d);
            } catch (...) {
                table_failed = true;
                break;
            }
        }
    }
    if (!table_failed) {
        make_ditto_names_unique(block->gco_data, block->num_ents);
        std::vector<int> ids, dets;
        for (const Opened_detail &d : details) {
            ids.push_back(d.gco_id);
            dets.push_back(d.det);
        }
        const int n = int(details.size());
        for (const Opened_detail &d : details) {
            print_progress_info("Begin processing for detail %s\n", d.name);
            int w = 0, e = 0;
            result = write_detail_entities(1, block, d.gco_id, 2, 2, d.set, d.det, d.axis, n, detail_switch,
                                           ids.data(), dets.data(), &w, &e);
            *written += w;
            *errors += e;
            if (result == 0) print_progress_info("End of processing for detail %s\n", d.name);
        }
        int w = 0, e = 0;
        result = write_detail_entities(1, block, 0, 1, 1, 0, 0, 0, n, detail_switch, ids.data(), dets.data(), &w,
                                       &e);
        *written += w;
        *errors += e;
    }
    if (table_failed) return -101;
    return *written > 0 && *errors < 200 ? 0 : result;
}

int close_model_file(const char *path, const char *title, int switch_on, int replaced)
{
    (void)path;
    (void)switch_on;
    (void)replaced;
    char field[81];
    memset(field, ' ', 80);
    field[80] = '\0';
    const size_t n = std::min(strlen(title ? title : ""), size_t(80));
    for (size_t i = 0; i < n; ++i) field[i] = title[i] >= 'a' && title[i] <= 'z' ? char(title[i] - 'a' + 'A') : title[i];
    int status = 0;
    close_catia_model(1, field, &status);
    return status;
}
