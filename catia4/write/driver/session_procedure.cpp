// The session construction procedure of the session write mode: the master
// model and every sub-part model, each at the place its dittos give it, in
// an IUA procedure that a CATIA V4 user runs to build the session.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/session_files.h"
#include "catia4/write/write_options.h"
#include "gco/block_ops.h"
#include "gco/entities.h"
#include "gco/vector.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/text_file.h"

namespace {

// Reference to the shared write state, so the number runs on across the recursive walk.
// write_session_procedure sets it back to 1 before the master entry, and write_session_model_entry
// advances it once for each entry it really writes.
constexpr int &session_entry_counter = catia_write_state.driver.session_entry_counter;

// Same layout as the other transforms here: nine matrix values row by row, then the translation.
// The master model is entered with it, so it stays where it is and the sub-parts are placed
// relative to it.
const double identity_transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The result points into path and is no copy, so it lives only as long as path does.
const char *file_part(const char *path) { return path + last_dir_separator(path) + 1; }

bool is_detail(Gco_data *gco_data, int num_ents, int id)
{
    return live_record_of_type(gco_data, num_ents, id, GCO_DETAIL) != 0;
}

// The ditto's placement as 12 doubles: the matrix row by row, then the
// translation.
void ditto_transform(const Gco_ditto *ditto, double out[12])
{
    // k / 3 is the row and k % 3 the column, so out[5] is matrix[1][2].
    for (int k = 0; k < 9; ++k) out[k] = ditto->matrix[k / 3][k % 3];
    for (int k = 0; k < 3; ++k) out[9 + k] = ditto->translation[k];
}

// The determinant's sign of the transform's 3 x 3 part.
int mirror_sign(const double t[12])
{
    const double m[3][3] = {{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}};
    double det = 0;
    mat3_determinant(m, &det);
    // A zero determinant counts as not mirrored. A matrix with the diagonal 1, 1, -1 gives -1, and
    // the sign goes into the file name request together with the scale.
    return det < 0 ? -1 : 1;
}

// The reason first, while the system's code of a failed call still holds.
void report_open_failure(const std::string &path, int status)
{
    report_side_file_refusal("Session file", path.c_str(), status);
    print_progress_error("Error: Unable to open IUA session procedure file\n");
    print_progress_error("       %s\n", path.c_str());
}

// Walks one placement; path holds the details being placed above it, so
// that a detail that places itself ends there instead of recursing on.
int detail_entries(FILE *file, const char *output, Gco_data *gco_data, int num_ents, int detail,
                   const double transform[12], double scale, Subpart_node *subparts, std::vector<int> &path)
{
    // An id that is no live detail is warned about and skipped with 0, so the rest of the session
    // is still built. Only a nonzero result stops the walk.
    if (!is_detail(gco_data, num_ents, detail)) {
        print_progress_warn("Warn: Failed to build name for gco_id %d\n", detail);
        return 0;
    }
    char file_name[SUBPART_FILE_NAME_SIZE + 8] = "";
    // The names are asked again to find the sub-part pass's; a name made
    // now names no sub-part of this run and is dropped at once.
    Subpart_node *list = subparts;
    int kept = 0;
    // The count of nodes before the name request marks where the caller's part of the list ends.
    // With 3 nodes before and 4 after, tail steps over three links and only the fourth node is
    // freed. This relies on new nodes being added behind the old ones.
    for (Subpart_node *n = list; n; n = n->next) ++kept;
    const int named = name_subpart_file(output, gco_data, detail, mirror_sign(transform), scale, file_name, &list);
    Subpart_node **tail = &list;
    for (int k = 0; k < kept && *tail; ++k) tail = &(*tail)->next;
    free_subpart_list(tail);
    // Returning here leaves out the detail's nested dittos as well, since they are visited further
    // down.
    if (named == 1) {
        print_progress_warn("Warn: Failed to build name for gco_id %d\n", detail);
        return 0;
    }
    // The entry will name this file, so a sub-part that was not written to disk is left out of the
    // session together with everything nested in it.
    if (!plat_path_exists(file_name)) {
        print_progress_warn("Warn: Detail submodel %s doesn't exist\n", file_name);
        return 0;
    }
    print_progress_continue("%-51s |\n", file_part(file_name));
    GCO_block_struct scratch{nullptr, 0, 0, 1};
    GCO_block_struct source{gco_data, num_ents, num_ents, 1};
    // A failed copy is an error and no skip: its code travels up through each level, because the
    // loops above run only while their result is 0.
    const int copied = copy_detail_to_block(&source, detail, &scratch);
    if (copied != 0) {
        print_progress_error("Error copying detail to gco block\n");
        free_gco_block(&scratch);
        return copied;
    }
    // Pushed only after the early returns, so that this push is matched by the pop below the loop,
    // which is reached on success and failure alike.
    path.push_back(detail);
    const Gco_detail *d = static_cast<const Gco_detail *>(gco_data[detail].entity);
    int result = 0, others = 0;
    for (int k = 0; k < d->num_ents && result == 0; ++k) {
        // A detail without an id list yields -1 here, and the range test then skips it. Skipped
        // ids are not counted in others.
        const int id = d->gco_ids ? d->gco_ids[k] : -1;
        if (id < 0 || id >= num_ents || !gco_data[id].header || !gco_data[id].entity) continue;
        if (gco_data[id].header->entity_type != GCO_DITTO) {
            // Anything that is not a ditto counts as the detail's own content, which later decides
            // whether the tidy option may drop its entry.
            ++others;
            continue;
        }
        const Gco_ditto *ditto = static_cast<const Gco_ditto *>(gco_data[id].entity);
        // Only the details above this one are looked up, not those already finished. Under details
        // 5 and 9 a ditto of 5 is passed over, while two dittos of 7 side by side are both
        // followed.
        if (std::find(path.begin(), path.end(), ditto->detail) != path.end()) {
            print_progress_error("Error: ditto %d places detail %d inside itself; not followed\n", id, ditto->detail);
            continue;
        }
        print_progress_info("| %5d | %6d | %5g | ", id, ditto->detail, ditto->scale);
        double own[12];
        ditto_transform(ditto, own);
        double placed[12];
        // The nested ditto's own transform is applied first and the placement handed down second.
        // The result is the nested detail's place in the session, not its place within this
        // detail.
        compose_ditto_transform(transform, own, placed);
        // Scales multiply down the levels: a ditto of scale 0.5 inside a placement of scale 2 asks
        // for the sub-part of scale 1. The scale travels beside the matrix because
        // compose_ditto_transform removes it from the rows.
        result = detail_entries(file, output, gco_data, num_ents, ditto->detail, placed, ditto->scale * scale,
                                subparts, path);
        if (result != 0) print_progress_error("Error Creating Scaled Detail \n");
    }
    path.pop_back();
    const Catia_write_options &wo = catia_write_options;
    bool entered = false;
    if (result == 0) {
        // The nested entries are already written at this point, so a detail follows its children
        // in the procedure. A detail with no entities at all also has others at 0; the leaf_nodes
        // option keeps such a detail from being dropped by tidy.
        const bool only_dittos = others == 0 && !(wo.leaf_nodes && d->num_ents == 0);
        if (!(wo.tidy && only_dittos)) {
            int error_flag = 0;
            write_session_model_entry(file, 0, file_name, transform, &error_flag);
            // A refused name becomes result 1, which ends the walk and makes
            // write_session_procedure abandon the output.
            if (error_flag != 0) result = 1;
            entered = true;
        }
        if (!entered) print_progress_info("Info: %s doesn't contain any entities so not added\n", file_part(file_name));
    } else {
        print_progress_error("Error: Adding %s to session file\n", file_part(file_name));
    }
    free_gco_block(&scratch);
    return result;
}

}  // namespace

int last_extension_dot(const char *path)
{
    if (!path) return -1;
    // The search starts behind the last separator, so a dot in a directory name is not taken for
    // an extension: a.b/part gives -1 and a.b/part.model gives 8.
    const int s = last_dir_separator(path);
    const char *dot = strrchr(path + s + 1, '.');
    return dot ? int(dot - path) : -1;
}

void compose_ditto_transform(const double p[12], const double d[12], double out[12])
{
    // Rows 0 to 2 hold the matrix and row 3 the translation, so row i starts at index 3 * i. Both
    // inputs are copied before out is written, so out may be the same array as p or d.
    double a[4][3], b[4][3], r[4][3];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = p[3 * i + j];
            b[i][j] = d[3 * i + j];
        }
    compose_transforms(a, b, r);
    const bool debug = catia_write_options.debug_level == 25;
    if (debug)
        for (int i = 0; i < 4; ++i)
            print_progress_debug("%6g %6g %6g   %6g %6g %6g   %6g %6g %6g\n", a[i][0], a[i][1], a[i][2], b[i][0],
                                 b[i][1], b[i][2], r[i][0], r[i][1], r[i][2]);
    // Only the three matrix rows are normalised; the translation in row 3 keeps its length. A row
    // (3, 0, 4) becomes (0.6, 0, 0.8), and a zero row is left as it is to avoid dividing by zero.
    for (int i = 0; i < 3; ++i) {
        const double length = std::sqrt(r[i][0] * r[i][0] + r[i][1] * r[i][1] + r[i][2] * r[i][2]);
        if (length > 0)
            for (double &v : r[i]) v /= length;
    }
    if (debug)
        for (int i = 0; i < 4; ++i) print_progress_debug("%16.13g %10.8g %10.8g\n", r[i][0], r[i][1], r[i][2]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) out[3 * i + j] = r[i][j];
}

void write_session_model_entry(FILE *file, int master, const char *model_file, const double transform[12],
                               int *error_flag)
{
    *error_flag = 0;
    // The limit covers the whole path, not just the title: 121 characters pass and 122 are
    // refused. Both refusals come before the first write, so no partial entry is left in the file.
    if (strlen(model_file) >= 122) {
        print_progress_error("Error: Model name is to long\n%s\n", model_file);
        *error_flag = -1;
        return;
    }
    std::string title = file_part(model_file);
    const size_t dot = title.rfind('.');
    // Only the last extension goes, so a.b.model becomes a.b. A dot in first place is kept, since
    // cutting there would leave an empty title.
    if (dot != std::string::npos && dot > 0) title.resize(dot);
    // The title stands between quotes in a statement the user runs: a quote
    // or a control character in it would change the procedure.
    for (unsigned char c : title)
        if (c == '\'' || c == '"' || c < 0x20 || c == 0x7f) {
            print_progress_error("Error: Model name cannot stand in a session file\n%s\n", model_file);
            *error_flag = -1;
            return;
        }
    std::fprintf(file, " LET SIZE = %d\n", 0);
    std::fprintf(file, " LET IMODE = %d\n", master ? 3 : 1);
    // With 57 characters the statement fills exactly 72 columns: 14 before the title, the title,
    // and the closing quote. A longer title moves to a continuation line, which starts with a
    // percent sign.
    if (title.size() <= 57) std::fprintf(file, " LET TITLE = '%s'\n", title.c_str());
    else std::fprintf(file, " LET TITLE = \n%% '%s'\n", title.c_str());
    // XMAT counts from 1, so XMAT(1) to XMAT(9) are the matrix row by row and XMAT(10) to XMAT(12)
    // the translation.
    for (int k = 0; k < 12; ++k) std::fprintf(file, " LET XMAT(%d) = %-30.25f\n", k + 1, transform[k]);
    std::fprintf(file, " EXEC KSCSAD XMAT, SIZE, IMODE, SOLID, DDNAME, TITLE, TMP2,\n");
    std::fprintf(file, "%%     JMMDLO, NMODEL, NMODS, NMODF, NSOLC, NSOLF\n");
    std::fprintf(file, "\n IF (KODE EQ NO) STOP\n\n");
    std::fprintf(file, "*--- %8d ----------------------------------------------------------\n\n",
                 session_entry_counter++);
}

int write_session_detail_entries(FILE *file, const char *output, Gco_data *gco_data, int num_ents, int detail,
                                 const double transform[12], double scale, Subpart_node *subparts)
{
    // Each top-level placement starts with an empty path, so a detail placed by several dittos of
    // the model is walked again for each of them.
    std::vector<int> path;
    return detail_entries(file, output, gco_data, num_ents, detail, transform, scale, subparts, path);
}

// Writes the three companion files first, then the main procedure: head, master entry, one walk
// per top-level ditto, tail. The first failure is carried in result, and only a result of 0 lets
// the main file be finished under its name. Returns 0 or a nonzero code.
int write_session_procedure(const char *output, GCO_block_struct *block, Subpart_node *subparts, int errors,
                            char *title, int subpart_count, int written)
{
    (void)title;
    (void)subpart_count;
    (void)written;
    const Catia_write_options &wo = catia_write_options;
    session_entry_counter = 1;
    std::string base;
    const char *dsname = wo.session_dsname;
    if (dsname && *dsname) {
        if (plat_is_directory(dsname)) {
            const char *name = file_part(output);
            const char *dot = strrchr(name, '.');
            // In a directory the procedure is named after the output, without extension and cut to
            // eight characters: gearbox_left.model gives gearbox_.
            const size_t n = std::min<size_t>(dot ? size_t(dot - name) : strlen(name), 8);
            base = std::string(dsname) + plat_path_separator() + std::string(name, n);
        } else {
            base = dsname;
        }
    } else {
        const int dot = last_extension_dot(output);
        base = dot > 0 ? std::string(output, size_t(dot)) : std::string(output);
    }
    // The trailing separator stays in dir, so the companion names can be appended directly. They
    // land beside the main procedure, not necessarily beside the output model.
    const std::string dir = base.substr(0, size_t(last_dir_separator(base.c_str()) + 1));
    const int update = wo.solide == SOLIDE_ON || wo.solide == SOLIDV_ON;

    int result = 0;
    struct Companion {
        const char *name;
        void (*write)(FILE *);
    };
    const Companion companions[] = {{"KSCSAD.iuaproc", write_model_read_procedure},
                                    {"KSCOUT.iuapanel", write_session_report_panel},
                                    {update ? "UPDATE.iuaproc" : "SOLIDE.iuaproc",
                                     update ? write_update_procedure : write_solide_procedure}};
    for (const Companion &c : companions) {
        const std::string path = dir + c.name;
        FILE *f = nullptr;
        if (const int status = start_text_output(path.c_str(), 0, &f); status != 0) {
            report_open_failure(path, status);
            // The loop goes on after a failure so that each companion gets its attempt and its own
            // message. The nonzero result still keeps the main procedure from being completed.
            result = 1;
            continue;
        }
        c.write(f);
        if (const int status = finish_text_output(f); status != 0) {
            report_open_failure(path, status);
            result = 1;
            continue;
        }
        print_progress_info("Created Session IUA : %s\n\n", path.c_str());
    }

    const std::string path = base + ".iuaproc";
    FILE *f = nullptr;
    if (const int status = start_text_output(path.c_str(), 0, &f); status != 0) {
        report_open_failure(path, status);
        return 1;
    }
    print_progress_info("Created Session IUA : %s\n\n", path.c_str());
    print_screen_message("    Session IUA  : %s\n\n", path.c_str());
    write_session_head(f, update);
    Subpart_node *list = subparts;
    if (result == 0) {
        print_progress_info("--------------------------------------------------------------------------------\n");
        print_progress_info("| Ditto | Detail | Scale | Model name                                          |\n");
        int error_flag = 0;
        write_session_model_entry(f, 1, output, identity_transform, &error_flag);
        if (error_flag != 0) result = 1;
        const int max_nerr = translator_options.max_nerr;
        for (int i = 0; i < block->num_ents && result == 0; ++i) {
            // A limit of 0 switches this test off. Neither value changes inside the loop, so a
            // reached limit stops it before the first ditto; result stays 0 and the procedure is
            // finished with the master model alone.
            if (max_nerr != 0 && errors >= max_nerr) break;
            const Gco_data &r = block->gco_data[i];
            // Only dittos with usage 'n' start a walk here. Dittos inside details are reached
            // through detail_entries, which does not look at the usage.
            if (r.he_id < 0 || !r.header || !r.entity || r.header->entity_type != GCO_DITTO ||
                r.header->usage != 'n')
                continue;
            const Gco_ditto *ditto = static_cast<const Gco_ditto *>(r.entity);
            print_progress_info("|-------+--------+-------+-----------------------------------------------------|\n");
            print_progress_info("| %5d | %6d | %5g | ", i, ditto->detail, ditto->scale);
            double placement[12];
            ditto_transform(ditto, placement);
            const int code = write_session_detail_entries(f, output, block->gco_data, block->num_ents,
                                                          ditto->detail, placement, ditto->scale, list);
            if (code != 0) {
                print_progress_error("Error creating scaled detail \n");
                // The code ends the loop through its condition and is handed to the caller
                // unchanged.
                result = code;
            }
        }
        print_progress_info("--------------------------------------------------------------------------------\n\n");
    }
    // Only a whole procedure takes the name; without its tail it would stop
    // the user's session half-built.
    if (result == 0) {
        write_session_tail(f);
        // Finishing can still fail after all entries were written, so success is known only once
        // this returns 0.
        if (const int status = finish_text_output(f); status != 0) {
            report_open_failure(path, status);
            result = 1;
        }
    } else {
        abandon_text_output(f);
    }
    return result;
}
