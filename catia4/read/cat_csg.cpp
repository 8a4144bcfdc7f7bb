// CSG solids: the pass over a workspace that selects the solid elements,
// the reading of one solid's history into a csol whose nodes name the
// entities its primitives became, the splicing of nested csols (flattening),
// the limit-trim rewriting and the table of local solids of feature mode, the
// feature audit record, the history table of the debug trace and the
// detail-tree mode that shows a history as details and dittos.
//
// A history comes from the file: a step may only refer to a step before it,
// every ring and splice is bounded, and a solid that fails leaves nothing
// behind (its records freed, the element map entries that named them reset).
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_read_state.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"

// The two values together name one entry of the local-solid table: while operand ord of step k is
// being read they hold 3 * k and ord, and the entry is their sum. Step 4, second operand, gives 12
// + 2 = 14.
int &csg_step_position = cat_read_state.solids.csg_step_position;
int &csg_operand_ordinal = cat_read_state.solids.csg_operand_ordinal;

namespace {

// A subrecord of this kind chained to a solid makes build_local_solid_table report its history as
// not updated.
constexpr int HISTORY_NOT_UPDATED_KIND = 202;
constexpr int FILLET_OPERATION = 11;
// Nested csols spliced into one solid at most; more is a damaged tree.
constexpr int MAX_SPLICES = 4096;

// ---- local-solid tables ------------------------------------------------------------------------------

std::vector<Local_table> &local_tables = cat_read_state.solids.local_tables;
// CSG solids being read, one inside the other: a macro primitive reads the
// CSG solids of its detail inside the history of the solid that holds it.
// An inner solid keeps a table of its own and frees only that, so that the
// outer solid's table stays where its history loop points.
int &csg_solid_depth = cat_read_state.solids.csg_solid_depth;

// ---- operation names ------------------------------------------------------------------------------

const char *const OPERATION_NAMES[33] = {
    "Unknown", "Union", "Intersect", "Subtract", "Split+ve", "Split-ve", "Assembly", "Unknown", "Unknown",
    "Unknown", "Unknown", "Fillet", "Draft", "Chamfer", "Shell", "Unknown", "Unknown", "Unknown",
    "Sew+ve", "Sew-ve", "Until", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
    "Unknown", "Thick", "Unknown", "Transform", "Unknown", "Limit trim"};

// The step-line name: second forms by their first form's name.
const char *step_name(int code)
{
    // The step line is printed before the code is normalised, so it shows the raw number beside
    // the base name: 103 prints as Subtract with 103 in the code column.
    if (code >= 101 && code <= 106) return OPERATION_NAMES[code - 100];
    if (code == 108) return "Split+ve";
    if (code == 109) return "Split-ve";
    return csg_operation_name(code);
}

// Folds the second forms onto their first forms: 103 becomes 3, 108 becomes 4 and 109 becomes 5.
// The values 100 and 107 have no mapping and come back unchanged.
int normalised_code(int code)
{
    if (code >= 101 && code <= 106) return code - 100;
    if (code == 108) return 4;
    if (code == 109) return 5;
    return code;
}

// Asked only for a step that has a primitive operand. Codes 21, 22 and 32 are not accepted, so
// limit trims have to go through rewrite_limit_trims first, and second forms such as 101 through
// normalised_code.
bool supported_code(int code)
{
    return (code >= 0 && code <= 6) || (code >= 11 && code <= 14) || (code >= 18 && code <= 20) || code == 28 ||
           code == 30;
}

// ---- block bookkeeping ----------------------------------------------------------------------------

// Everything made from n_saved on goes: the records are freed and the map
// entries that named them go back to unread, so that later passes may read
// those elements and no entry names a reused slot.
void discard_entities(GCO_block_struct *block, int *gco_ids, int n_saved, int *num_ents)
{
    // Stops at nalloc as well as at the count, so a count that ran ahead of the block cannot reach
    // past its slots.
    for (int s = n_saved; s < *num_ents && s < block->nalloc; ++s) release_gco_slot(block->gco_data, s);
    // Entry 0 of the map holds its size as a negative number: with -500 there, the entries are 1
    // to 500. An id below n_saved belongs to an entity made earlier and is kept.
    if (gco_ids)
        for (int e = 1; e <= -gco_ids[0]; ++e)
            if (gco_ids[e] >= n_saved) gco_ids[e] = -1;
    *num_ents = n_saved;
    // Both counts have to fall back together, as the next reader copies one into the other and
    // appends from there.
    block->num_ents = n_saved;
}

// Puts a fresh header into the slot, or null with a false result when none could be made. The
// usage passed in is 'n' for an entity that stands by itself and 'g' for one that another entity
// uses.
bool set_header(Gco_data *gco_data, int slot, int type, int layer, char usage)
{
    gco_data[slot].header = create_entity_header(GCO_CREATE_HEADER, type, layer, 'm', 'y', 'y', usage);
    return gco_data[slot].header != nullptr;
}

// The history of a solid into a zeroed array of 5 x steps + 2 ints; the
// status of the read.
int read_history(int model, int solid, int steps, std::vector<int> *history)
{
    // The first 3 x steps ints are one triple per step: code, first operand, second operand. A
    // positive operand is a primitive's element number, 0 is no operand, and -(j + 1) is the
    // result of step j. The zero fill means that steps the read does not reach look like blank
    // ones.
    history->assign(5 * static_cast<size_t>(steps) + 2, 0);
    // Owner 0 asks for the history of the solid itself; build_local_solid_table passes the owning
    // solid here when it reads a local solid.
    const int solid_and_owner[2] = {solid, 0};
    int ier = 0;
    get_csg_operations(&model, solid_and_owner, &steps, history->data(), &ier);
    return ier;
}

// The step a negative operand of step k names; -1, reported as an error of
// the solid, when it does not lie before step k.
int referenced_step(int operand, int k, int solid)
{
    // Operand -1 names step 0 and -3 names step 2. At step 2 the operand -3 gives j = 2, which is
    // not before k and is refused; this keeps a step from depending on itself or on a later
    // result.
    const int j = -operand - 1;
    if (j >= 0 && j < k) return j;
    print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
    translator_options.read_errors = 1;
    return -1;
}

// Tallies the step statuses for the audit: 0 for a step that was read, -1 for one that failed and
// -2 for an unsupported operation. Solids without a history are recorded with 0 steps and so with
// three zero counts.
void write_audit_record(int solid, std::time_t start, int steps, const std::vector<int> &statuses)
{
    if (!feature_audit_file) return;
    int counts[3] = {0, 0, 0};
    for (int k = 0; k < steps; ++k) {
        const int s = statuses[static_cast<size_t>(k)];
        if (s == 0) ++counts[0];
        else if (s == -1) ++counts[1];
        else if (s == -2) ++counts[2];
    }
    const char *path = get_current_model_path();
    write_body_record(path ? path : "", solid, static_cast<int>(std::time(nullptr) - start), steps, counts[0],
                      counts[1], counts[2]);
}

// The Isol class reads a solid without history as an isolated solid.
void read_solid_without_history(int model, int solid, int *gco_ids, GCO_block_struct *block, int *num_ents)
{
    // With the Isol class masked off the solid is passed over without setting the error flag.
    if (entmask[MASK_ISOL] <= 0) return;
    block->num_ents = *num_ents;
    if (!reserve_isol_slots(block, solid, 1)) {
        translator_options.read_errors = 1;
        return;
    }
    // The slot array is fetched from the block after the reserve, since growing a block may move
    // its slots.
    if (RD_isol_CATIA(model, solid, block->gco_data, gco_ids, num_ents) != 0) translator_options.read_errors = 1;
    block->num_ents = *num_ents;
}

void print_step_line(int k, const int *step)
{
    if (cat_debug_level != 21) return;
    // The minus sign in the text makes the printed number the one that later operands use: step 0
    // prints as -1, the value that refers to its result.
    print_progress_debug("<FEAT> : History step -%d ", k + 1);
    print_progress_continue("%-12s", step_name(step[0]));
    print_progress_continue("%4d %4d %4d\n", step[0], step[1], step[2]);
}

void warn_table(int solid, int updated, int status)
{
    // A history that is not updated is reported in preference to a solid that is not smart.
    // Neither warning stops the read.
    if (updated == 0) {
        read_warnings_found = 1;
        print_progress_debug("<FEAT> : Warning solid %d history not updated\n", solid);
    } else if (status == CAT_IER_NOT_SMART) {
        read_warnings_found = 1;
        print_progress_debug("<FEAT> : Warning solid %d is not a smart solid\n", solid);
    }
}

// A limit trim (32) is taken by the first later union (21) or subtraction
// (22) trim that refers to it, which becomes a plain union or subtraction.
bool rewrite_limit_trims(std::vector<int> &h, int steps)
{
    // Example: step 0 is (32, 500, 0) and step 2 is (21, -2, -1). The reference -1 names step 0,
    // so step 2 becomes (1, -2, 500) and primitive 500 is then read as an operand of a plain
    // union.
    bool rewritten = false;
    for (int k = 0; k < steps; ++k) {
        int *step = &h[3 * static_cast<size_t>(k)];
        if (step[0] != 32) continue;
        for (int j = k + 1; j < steps; ++j) {
            int *later = &h[3 * static_cast<size_t>(j)];
            if (later[0] != 21 && later[0] != 22) continue;
            // The number by which a later step names step k, the reverse of what referenced_step
            // computes.
            const int ref = -(k + 1);
            int *operand = later[1] == ref ? &later[1] : later[2] == ref ? &later[2] : nullptr;
            if (!operand) continue;
            *operand = step[1];
            if (later[0] == 21) {
                later[0] = 1;
                print_progress_debug("<FEAT> : Warning Unable to process union limit trim converting to union\n");
            } else {
                later[0] = 3;
                print_progress_debug(
                    "<FEAT> : Warning Unable to process subtract limit trim converting to subtraction\n");
            }
            // The break leaves the trim to its first taker, and the result tells the caller that
            // the history changed and is worth printing again.
            rewritten = true;
            break;
        }
        // The step is blanked in place, not removed, whether or not a later step took it. Removing
        // it would shift the steps behind it and make their negative references name the wrong
        // results.
        step[0] = step[1] = step[2] = 0;
    }
    return rewritten;
}

}  // namespace

// Leaves a terminated string in every case, empty when the element has no ident, so callers can
// test ident[0]. The last byte is closed before the blanks are stripped, because a full-length
// ident might otherwise run past the buffer.
void read_solid_ident(int element, char ident[CAT_TITLE_SIZE], int *ier)
{
    int length = 0;
    ident[0] = '\0';
    get_ent_ident(&element, &length, ident, ier);
    if (length <= 0) ident[0] = '\0';
    ident[CAT_TITLE_SIZE - 1] = '\0';
    strip_trailing_blanks(ident);
}

void add_solid_ident_tag(int element, Gco_data *gco_data, int slot)
{
    if (!use_ident_tags()) return;
    char ident[CAT_TITLE_SIZE];
    int ier = 0;
    read_solid_ident(element, ident, &ier);
    if (ier == 0 && ident[0]) add_tag_attribute(gco_data, slot, ident);
}

const char *csg_operation_name(int code)
{
    // The range test guards the array index; second forms such as 103 are outside it and give
    // Unknown here, unlike in step_name.
    return code >= 0 && code <= 32 ? OPERATION_NAMES[code] : "Unknown";
}

// Puts the state shared between solids back to its start. Pointers handed out from the local-solid
// tables are dead afterwards.
void reset_csg_reader(void)
{
    csg_step_position = 0;
    csg_operand_ordinal = 0;
    free_local_solid_tables();
    free_fillet_chamfer_records();
    forget_isol_bodies();
}

// ---- the pass ---------------------------------------------------------------------------------------

int read_csg_gco(int model, int count, int detail, int *context, int *gco_ids, GCO_block_struct *block,
                 int *num_ents)
{
    Translator_options &o = translator_options;
    if (cat_debug_level == 4) print_progress_debug("Debug: in read_csg_gco()\n");
    // Smart mode and the detail-tree mode (csg_entity -1) run the pass even when the CSG mask is
    // off. A pass that is not wanted counts as success.
    if (entmask[MASK_CSG] <= 0 && !o.smart && o.csg_entity != -1) return 0;
    // Drafts are masked off for the whole pass. The loop is left only by break or by its
    // condition, so the restore at the end is reached on every way out; a return inside the loop
    // would leave the mask changed for later passes.
    const int kept_draft = entmask[MASK_DRAFT];
    entmask[MASK_DRAFT] = 0;
    block->num_ents = *num_ents;
    // Carries the position of the walk from one next_element call to the next, so it has to live
    // outside the loop.
    Cat_element_props e{};
    int result = 0;
    for (int walked = 0; walked < count; ++walked) {
        const int previous = e.jent;
        // Cleared so that a failed call cannot leave the previous element's type behind and have
        // its fault reported as that of a solid.
        e.type = 0;
        const int code = next_element(model, &e);
        if (code != 0) {
            // An element that was found but cannot be described is that
            // element's fault: the walk goes on past it (the element walk
            // reports the ones it reads), so that one damaged curve does not
            // cost the model every solid. A failed search ends the pass.
            const bool found = e.jent > 0 && e.jent != previous;
            // A damaged element of another type is passed over without a message; one of the three
            // solid types is reported and sets the error flag.
            if (!found || e.type == 17 || e.type == 117 || e.type == 317) {
                print_progress_error("Error: CSG solids processsing - locating next entity - %d\n", code);
                if (!found) {
                    result = -1;
                    break;
                }
                o.read_errors = 1;
            }
            continue;
        }
        if (e.jent < 0) break;
        // An unread element of type 317 is handled as type 117 from here on, including in the mask
        // check.
        if (e.type == 317) {
            if (!gco_ids_has(gco_ids, e.jent) || gco_ids[e.jent] >= 0) continue;
            e.type = 117;
        }
        if (e.jent <= 0 || (e.type != 17 && e.type != 117)) {
            if (cat_debug_level == 4) print_progress_debug("Debug: in read_csg_gco() type %d not reqd\n", e.type);
            continue;
        }
        // As every solid pass, only elements not read yet: a solid that the
        // exact-solid pass made (the smart order runs it first) is not made
        // again as a csol.
        if (!gco_ids_has(gco_ids, e.jent) || gco_ids[e.jent] >= 0) continue;
        cat_csg_read_mode = 1;
        // The solid mask is forced on just for this check, so that a solid can be picked for its
        // history while exact solids are masked off. Layer and show status still count. It is put
        // back at once, before any reading depends on it.
        const int kept_solid = entmask[MASK_SOLID];
        entmask[MASK_SOLID] = MASK_ON;
        int layer = e.layer;
        const bool selected = gcheck_mask_cat(e.type, e.subtype, &layer, e.sho) > 0;
        entmask[MASK_SOLID] = kept_solid;
        if (selected && check_set_mask(model, e.jent) != 0 && check_tag_mask(model, e.jent) != 0) {
            if (cat_debug_level == 4) print_progress_debug("Debug: in read_csg_gco() ichk==1\n");
            // The slot the solid's csol will take if the read succeeds. A failed read brings the
            // count back to this value, which is how the test below tells the two apart.
            const int before = *num_ents;
            if (o.csg_entity == 0)
                RD_csg_solid_CATIA(model, e.jent, e.layer, detail, context, gco_ids, block, num_ents);
            else if (o.csg_entity == -1)
                RD_csg_details_CATIA(model, e.jent, e.layer, detail, context, gco_ids, block, num_ents);
            block->num_ents = *num_ents;
            // Fetched anew because reading the solid may have grown the block.
            Gco_data *gco_data = block->gco_data;
            // Only a csol (entity type 30) gets the mass properties, ident and colour here. An
            // isolated solid or the detail-tree mode can also raise the count, but neither puts a
            // csol in this slot.
            if (*num_ents > before && gco_data[before].header && gco_data[before].header->entity_type == 30) {
                char ident[CAT_TITLE_SIZE];
                int ident_ier = 0;
                read_solid_ident(e.jent, ident, &ident_ier);
                if (o.mprops && !add_solid_mass_props(model, e.jent, ident, gco_data, before))
                    print_progress_warn("Warning: No mass props available for solid %s catia id %d\n", ident, e.jent);
                if (use_ident_tags() && ident[0] && ident_ier == 0) add_tag_attribute(gco_data, before, ident);
                add_colour_attribute(gco_data, before, 100, colour_as_rgb(model, e.colour));
            }
        }
        cat_csg_read_mode = 0;
    }
    cat_csg_read_mode = 0;
    entmask[MASK_DRAFT] = kept_draft;
    return result;
}

// ---- one solid ---------------------------------------------------------------------------------------

int RD_csg_solid_CATIA(int model, int solid, int layer, int detail, int *context, int *gco_ids,
                       GCO_block_struct *block, int *num_ents)
{
    Translator_options &o = translator_options;
    const std::time_t start = feature_audit_file ? std::time(nullptr) : 0;
    // The rollback point: on failure, everything from this slot on is discarded.
    const int n_saved = *num_ents;
    // Tables from this index on belong to this solid and the solids read inside it, which lets an
    // inner solid drop its own and keep the outer one's.
    const size_t tables_before = local_tables.size();
    ++csg_solid_depth;
    // Lowers the depth on each of the many returns. A return that missed it would make later
    // outermost solids look nested, and their tables would no longer be reused.
    struct Depth_guard {
        ~Depth_guard() { --csg_solid_depth; }
    } depth_guard;
    free_fillet_chamfer_records();
    int steps = 0, ier = 0;
    count_csg_operations(&model, &solid, &steps, &ier);
    // A count that fails is handled as no history, so the solid goes to the isolated-solid reader.
    if (ier != 0) steps = 0;
    if (cat_debug_level == 21) print_progress_debug("<FEAT> : csol %d  lhistory %d\n", solid, steps);
    // Sized to at least two entries, so statuses[0] exists for every number of steps.
    std::vector<int> history, statuses(static_cast<size_t>(steps > 0 ? steps : 1) + 1, 0);
    if (steps <= 0) {
        read_solid_without_history(model, solid, gco_ids, block, num_ents);
        write_audit_record(solid, start, 0, statuses);
        return 0;
    }
    // When only isolated solids are wanted, one with a history is left unread and is not an error.
    if (entmask[MASK_ISOL] == MASK_ONLY) {
        write_audit_record(solid, start, 0, statuses);
        return 0;
    }
    block->num_ents = *num_ents;
    if (!reserve_block_slots(block, 1)) {
        print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
        o.read_errors = 1;
        return -1;
    }
    // The csol takes its slot before its primitives are read. That puts it where read_csg_gco
    // looks for it, and it gives each entity made for a primitive an id of at least 1, which
    // cannot be mistaken for the 0 that means no operand.
    const int csol_id = *num_ents;
    *num_ents += 1;
    block->num_ents = *num_ents;
    const bool history_read = read_history(model, solid, steps, &history) == 0;
    if (!history_read) {
        // A history that cannot be read is one damaged step.
        print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
        o.read_errors = 1;
        // The reading loop is skipped in this case, and this status is what makes the solid fail
        // further down.
        statuses[0] = -1;
    }

    // Stays null outside smart mode or when the history was not read, so each use below tests it
    // first.
    int *table = nullptr;
    if (o.smart && history_read) {
        int updated = 1, status = 0;
        table = build_local_solid_table(model, solid, &updated, &status);
        warn_table(solid, updated, status);
        if (cat_debug_level == 21) print_csg_history_table(model, solid, steps, history.data(), table);
        // The rewrite stands to the left of the && because it has to run at every debug level;
        // only the second printing depends on the level.
        if (rewrite_limit_trims(history, steps) && cat_debug_level == 21)
            print_csg_history_table(model, solid, steps, history.data(), table);
    }

    // Keeps the type of the last primitive read after the loop ends, for the error report of a
    // one-step solid.
    int prim_type = -1;
    for (int k = 0; k < steps && history_read; ++k) {
        int *step = &history[3 * static_cast<size_t>(k)];
        print_step_line(k, step);
        if (o.smart) step[0] = normalised_code(step[0]);
        for (int ord = 1; ord <= 2; ++ord) {
            // A reference into the history, so that element numbers are replaced in place by
            // entity ids. When the loop is done the history is the node array that create_csol
            // takes.
            int &operand = step[ord];
            if (operand == 0) continue;
            if (operand < 0) {
                const int j = referenced_step(operand, k, solid);
                if (j < 0) {
                    statuses[static_cast<size_t>(k)] = -1;
                    continue;
                }
                // The operand's local solid is the one that holds the result of step j. The
                // operand itself stays negative in the csol, where flattening renumbers it.
                if (table) table[3 * k + ord] = table[3 * j];
                continue;
            }
            if (!supported_code(step[0])) {
                print_progress_error("ERROR  : Unsupported csg operation form %d %s\n", step[0],
                                     csg_operation_name(step[0]));
                o.read_errors = 1;
                statuses[static_cast<size_t>(k)] = -2;
                continue;
            }
            const int primitive = operand;
            // The first slot the primitive can fill; all it adds from here on is marked as used by
            // the solid.
            const int n_prim = *num_ents;
            if (cat_debug_level == 21) print_progress_debug("<FEAT> : prim %d no ident\n", primitive);
            // For Until the reader is also given the first operand. While the first operand is
            // being read this is still its element number; by the second, a primitive there has
            // been replaced by its entity id.
            int gco_id = step[0] == 20 ? step[1] : 0;
            // Set before the call, as this shared state is how code further down learns which
            // table entry the primitive belongs to.
            csg_step_position = 3 * k;
            csg_operand_ordinal = ord;
            int inactive = 0, active_ier = 0;
            get_primitive_active(&model, &primitive, &inactive, &active_ier);
            int status = 0;
            RD_csg_primitive_CATIA(model, solid, primitive, detail, context, gco_ids, block, num_ents, &gco_id,
                                   &prim_type, &status);
            if (status != 0) {
                // The failed operand is blanked and the loop goes on, so that the errors of the
                // other primitives are reported too before the whole solid is discarded. Code 0
                // counts as supported, so a second operand is still read.
                step[0] = 0;
                operand = 0;
                statuses[static_cast<size_t>(k)] = -1;
                o.read_errors = 1;
                print_progress_error("ERROR  : CSG solid primitive not read\n");
            } else {
                Gco_data *gco_data = block->gco_data;
                // The entity of an Until's first operand gets the primitive's element number as
                // its he_id. The range test covers an id that names no slot.
                if (step[0] == 20 && ord == 1 && gco_id >= 0 && gco_id < *num_ents) gco_data[gco_id].he_id = primitive;
                operand = gco_id;
                for (int s = n_prim; s < *num_ents; ++s)
                    if (gco_data[s].header) gco_data[s].header->usage = 'g';
            }
            // Only a primitive as first operand gets this far, since references have left by
            // continue, so prim_type is the type of the operand just read.
            if (step[0] == 5 && ord == 1 && prim_type == PRIM_SPLIT_PLANE) step[0] = 4;
            if (cat_debug_level == 21) print_progress_debug("<FEAT> : prim ier %d  ngco %d\n", status, *num_ents);
        }
        if (table && table[3 * k + 1] == 0 && table[3 * k + 2] == 0)
            print_progress_debug("<FEAT> : Unable to get local solid for\n");
    }

    bool failed = false;
    // One bad step fails the whole solid; a csol is never made from part of a history.
    for (int k = 0; k < steps; ++k)
        if (statuses[static_cast<size_t>(k)] != 0) failed = true;
    // A single step with neither code nor first operand holds nothing to build from. This is
    // tested before the failed flag so that the report can name the primitive's type.
    if (steps == 1 && history[0] == 0 && history[1] == 0) {
        discard_entities(block, gco_ids, n_saved, num_ents);
        print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
        report_cat_ent_error(model, solid, prim_type);
    } else if (steps == 1 && history[0] == 4 && history[2] == 0) {
        // A lone split with no second operand has nothing to split. A code 5 step that was turned
        // into 4 above ends here as well.
        discard_entities(block, gco_ids, n_saved, num_ents);
        print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
        report_cat_ent_error(model, solid, 17);
        // Every other failed solid sets the flag too; a run that dropped this
        // one must not end reporting no read errors.
        o.read_errors = 1;
    } else if (!failed) {
        Gco_data *gco_data = block->gco_data;
        Gco_csol *csol = create_csol(2800, steps, history.data(), statuses.data(), 0, nullptr);
        if (!csol || !set_header(gco_data, csol_id, 30, layer, 'n')) {
            // The csol is not in its slot yet, so it has to be freed here; discard_entities would
            // not find it.
            free_csol(&csol);
            print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
            statuses[0] = -1;
            failed = true;
        } else {
            gco_data[csol_id].entity = csol;
            gco_data[csol_id].he_id = solid;
            gco_data[csol_id].tg_id = 0;
            print_cat_ent_processed(model, solid, layer, "csg solid", csol_id);
            set_gco_id(gco_ids, solid, csol_id);
            int status = 0;
            // Flattening comes before the fillet work, which is skipped when flattening gives up.
            // Each splice is finished before the next begins, so the tree is consistent even then.
            flatten_csg_solid(csol_id, gco_data, &status);
            int post = 0;
            // The post-processing appends to the block and works from the block's own count, so
            // that count is brought up to date first and read back afterwards.
            block->num_ents = *num_ents;
            if (status == 0) post_process_fillets_chamfers(block, csol_id, &post);
            free_fillet_chamfer_records();
            post_process_thickness(block, csol_id, &post);
            // The divided operations' copies were appended to the block.
            *num_ents = block->num_ents;
        }
    }
    // An inner solid removes just its own tables, because the loop of the solid around it still
    // holds a pointer into an earlier one.
    if (csg_solid_depth > 1)
        local_tables.erase(local_tables.begin() + static_cast<std::ptrdiff_t>(tables_before), local_tables.end());
    else
        free_local_solid_tables();
    // Written once the statuses are final, so a csol that could not be created shows up as a
    // failed step.
    write_audit_record(solid, start, steps, statuses);
    if (failed) {
        report_cat_ent_error(model, solid, 17);
        discard_entities(block, gco_ids, n_saved, num_ents);
        return -1;
    }
    block->num_ents = *num_ents;
    return 0;
}

// ---- flattening --------------------------------------------------------------------------------------

void flatten_csg_solid(int csol_id, Gco_data *gco_data, int *status)
{
    *status = 0;
    if (csol_id < 0 || !gco_data[csol_id].entity) return;
    auto *csol = static_cast<Gco_csol *>(gco_data[csol_id].entity);
    int splices = 0;
    // The count is read anew on each turn because a splice makes the list longer.
    for (int j = 0; j < csol->count; ++j) {
        int *step = &csol->nodes[3 * j];
        // Only these six operations have their nested csols spliced in; an operand of any other
        // step goes on naming the nested csol as a whole.
        if (step[0] < 1 || step[0] > 6) continue;
        for (int ord = 1; ord <= 2; ++ord) {
            // Negative operands are results of earlier steps and fail the tests below, as does a
            // csol that names itself.
            const int id = step[ord];
            if (id <= 0 || id == csol_id || !gco_data[id].header || gco_data[id].header->entity_type != 30 ||
                !gco_data[id].entity)
                continue;
            const auto *nested = static_cast<const Gco_csol *>(gco_data[id].entity);
            const int m = nested->count;
            if (m < 1) continue;
            // A tree that nests without end is damaged input, not a solid.
            if (++splices > MAX_SPLICES) {
                *status = -1;
                return;
            }
            // The nested csol keeps its own nodes, which are copied and not moved, and is marked
            // as used by another entity.
            gco_data[id].header->usage = 'g';
            // A nested csol of one step with code 0 only wraps an entity, so the operand can name
            // that entity directly and no steps are added. Stepping j back visits the same step
            // again, in case the entity is itself a csol.
            if (m == 1 && nested->nodes[0] == 0) {
                step[ord] = nested->nodes[1];
                --j;
                break;
            }
            // Added in 64 bits so that two large counts cannot overflow an int. One extra row is
            // allocated for the blank step that closes the list.
            const long long total = static_cast<long long>(csol->count) + m;
            int *nodes = static_cast<int *>(std::malloc(sizeof(int) * 3 * static_cast<size_t>(total + 1)));
            int *values = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(total + 1)));
            if (!nodes || !values) {
                std::free(nodes);
                std::free(values);
                *status = -1;
                return;
            }
            // Shifts a reference that names step `from` or a later one by `by` places and leaves
            // ids and earlier references alone. With from 0 and by 1, -1 becomes -2; with from 1,
            // -1 stays as it is.
            auto move_ref = [](int r, int from, int by) { return r < 0 && -r - 1 >= from ? r - by : r; };
            long long out = 0;
            // Example with j = 1 and m = 2: the list (1,10,11) (3,-1,20), where 20 holds (1,30,31)
            // (2,-1,32), becomes (1,10,11) (1,30,31) (2,-2,32) (3,-1,-3). The nested steps go in
            // front of the step that uses them, so references still point backwards.
            for (int q = 0; q < j; ++q, ++out) {
                for (int c = 0; c < 3; ++c) nodes[3 * out + c] = csol->nodes[3 * q + c];
                values[out] = csol->node_values[q];
            }
            for (int q = 0; q < m; ++q, ++out) {
                nodes[3 * out] = nested->nodes[3 * q];
                for (int c = 1; c < 3; ++c) nodes[3 * out + c] = move_ref(nested->nodes[3 * q + c], 0, j);
                values[out] = nested->node_values ? nested->node_values[q] : 0;
            }
            for (int q = j; q < csol->count; ++q, ++out) {
                nodes[3 * out] = csol->nodes[3 * q];
                // Later steps that named step j or one behind it now have to name it m places
                // further on; results before j have not moved.
                for (int c = 1; c < 3; ++c) nodes[3 * out + c] = move_ref(csol->nodes[3 * q + c], j, m);
                values[out] = csol->node_values[q];
            }
            // Overwrites the nested csol's id with a reference to its last step. That step now
            // sits at index j + m - 1, which is written as -(j + m).
            nodes[3 * (j + m) + ord] = -(j + m);
            nodes[3 * total] = nodes[3 * total + 1] = nodes[3 * total + 2] = 0;
            values[total] = 0;
            // Freed only after all rows are copied. From here the step pointer is dangling, which
            // is why the operand loop has to be left by break.
            std::free(csol->nodes);
            std::free(csol->node_values);
            csol->nodes = nodes;
            csol->node_values = values;
            csol->count = static_cast<int>(total);
            // The walk resumes at index j, now the first nested step, so csols inside the nested
            // one are spliced too. The original step is met again at j + m, where its other
            // operand gets its turn.
            --j;
            break;
        }
    }
}

// ---- local solids -----------------------------------------------------------------------------------

bool get_local_solid_table(const int **slots, int *nslots, const Local_solid_record **records, int *nrecords)
{
    *slots = nullptr;
    *records = nullptr;
    *nslots = *nrecords = 0;
    // On a match the caller gets pointers into the table itself, which hold until that table is
    // rebuilt, extended or freed. Without a match they stay null with zero counts.
    const int workspace = cat_model_state.current_workspace;
    // The innermost solid being read with this workspace: a macro's solids
    // keep their own tables behind the outer solid's.
    for (auto t = local_tables.rbegin(); t != local_tables.rend(); ++t) {
        if (t->workspace != workspace) continue;
        *slots = t->triples.data();
        *nslots = static_cast<int>(t->triples.size());
        *records = t->records.data();
        *nrecords = static_cast<int>(t->records.size());
        return true;
    }
    return false;
}

void free_local_solid_tables(void)
{
    local_tables.clear();
    local_tables.shrink_to_fit();
}

// Finds which local solid holds each step's result and each operand, by comparing the histories of
// the solid's local solids with its own. The returned array belongs to local_tables and is never
// null: a solid that is not smart gets one filled with zeros.
int *build_local_solid_table(int model, int solid, int *updated, int *status)
{
    *status = 0;
    Cat_subrecord_head head{};
    *updated = find_chained_subrecord(solid, HISTORY_NOT_UPDATED_KIND, -1, &head) == 0 ? 0 : 1;
    int steps = 0, ier = 0;
    count_csg_operations(&model, &solid, &steps, &ier);
    if (ier != 0 || steps < 0) steps = 0;
    // The history is read again here and not taken from the caller, whose copy may be rewritten or
    // hold entity ids in place of the element numbers needed for the comparison.
    std::vector<int> history;
    if (steps > 0 && read_history(model, solid, steps, &history) != 0) steps = 0;

    const int workspace = cat_model_state.current_workspace;
    Local_table *entry = nullptr;
    // An outermost solid reuses the entry of its workspace; an inner one always adds a new entry,
    // because overwriting would destroy the table the outer solid is still using.
    if (csg_solid_depth <= 1)
        for (Local_table &t : local_tables)
            if (t.workspace == workspace) entry = &t;
    if (!entry) {
        local_tables.push_back(Local_table{workspace, {}, {}});
        entry = &local_tables.back();
    }
    // Entry 3 * k is the local solid of step k's result, and 3 * k + 1 and 3 * k + 2 are those of
    // its operands; 0 means none was found.
    entry->triples.assign(5 * static_cast<size_t>(steps) + 2, 0);
    entry->records.clear();
    entry->records.reserve(3 * static_cast<size_t>(steps));
    // Points into the entry's own buffer. If a nested solid adds a table and local_tables has to
    // grow, the entries move but their buffers stay where they are.
    int *triples = entry->triples.data();

    const int i = get_elem_index_word(solid);
    const int ring_head = i < 0 ? -1 : get_index_ptr(i, 10);
    // The solid counts as smart only when its pointer leads to an element of this type and
    // subtype, the head of the ring of local solids.
    if (ring_head < 0 || get_elem_type(ring_head) != -2 || get_elem_subtype(ring_head) != 2) {
        *status = CAT_IER_NOT_SMART;
        return triples;
    }
    int m = get_index_ptr(i, 11);
    const int bound = cat_walk_bound();
    int walked = 0;
    while (m >= 0 && m != ring_head) {
        // A ring that never comes back to its head is no ring of local solids.
        if (++walked > bound) {
            // Whatever was collected so far is wiped, so a damaged ring gives the same empty table
            // as a solid that is not smart.
            std::fill(entry->triples.begin(), entry->triples.end(), 0);
            entry->records.clear();
            *status = CAT_IER_NOT_SMART;
            return triples;
        }
        // Advanced before the element is looked at, so that each continue below returns to the
        // loop test with the walk already moved on.
        m = get_index_ptr(m, 11);
        if (m < 0) break;
        // The local solid's number from its DATA address, the flag byte of
        // the pointer masked under KS_QRN_FULL_DRA; no DATA record (a null
        // or unreadable pointer) is no local solid.
        const int data = get_index_data_addr(4 * m);
        if (data <= 0) continue;
        // Turns the address into a number that counts from 1 in units of 8: address 80 gives 10 +
        // 1 = 11.
        const int local = data / 8 + 1;
        int b = 0;
        count_csg_operations(&model, &local, &b, &ier);
        if (ier != 0 || b <= 0) continue;
        std::vector<int> own(5 * static_cast<size_t>(b) + 2, 0);
        const int local_and_owner[2] = {local, solid};
        get_csg_operations(&model, local_and_owner, &b, own.data(), &ier);
        if (ier != 0) continue;
        // A local solid of one step with code 0 stands for a single primitive. It goes to the
        // first step that uses the primitive: as second operand of step 4 it fills entry 14, and
        // the record keeps primitive, local solid and entry together.
        if (b == 1 && own[0] == 0) {
            const int primitive = own[1];
            for (int k = 0; k < steps; ++k) {
                const int ord = history[3 * k + 1] == primitive ? 1 : history[3 * k + 2] == primitive ? 2 : 0;
                if (ord == 0) continue;
                triples[3 * k + ord] = local;
                entry->records.push_back({primitive, local, 3 * k + ord});
                break;
            }
            continue;
        }
        auto matches = [&](int k, int t) {
            const int *a = &history[3 * static_cast<size_t>(k)];
            const int *c = &own[3 * static_cast<size_t>(t)];
            if (a[0] != c[0]) return false;
            // Any two references match, because each history counts its steps from its own start:
            // (3, -5, 700) in the solid is the same step as (3, -1, 700) in the local solid. Ids
            // must be equal, and 0 matches only 0.
            for (int q = 1; q < 3; ++q)
                if (a[q] != c[q] && !(a[q] < 0 && c[q] < 0)) return false;
            return true;
        };
        int start = -1;
        // Only the first step that fits is tried as the starting point.
        for (int k = 0; k < steps && start < 0; ++k)
            if (matches(k, 0)) start = k;
        if (start < 0) continue;
        int t = 1;
        bool rejected = false;
        // The local solid has to follow the solid's steps one by one from the start. The second
        // condition keeps the comparison inside the history when the local solid has more steps
        // than remain.
        for (; t < b && start + t < steps; ++t)
            if (!matches(start + t, t)) {
                rejected = true;
                break;
            }
        if (rejected) continue;
        // The last step compared, whose result the local solid holds. With start 2 and three
        // matching steps t ends at 3, so k is 4 and entry 12 is filled.
        const int k = start + t - 1;
        triples[3 * k] = local;
        // For these operations the operand that acts on the solid is recorded as well, so that its
        // element number leads to the result. It is the second operand for 20 and 30 and the first
        // for the splits.
        const int code = history[3 * static_cast<size_t>(k)];
        if (code == 20 || code == 30)
            entry->records.push_back({history[3 * k + 2], local, 3 * k + 2});
        else if (code == 4 || code == 5 || code == 104 || code == 105)
            entry->records.push_back({history[3 * k + 1], local, 3 * k + 1});
    }
    // Fillet steps whose fillet has no local solid of its own: the fillet
    // primitive gets the local solid that holds the step's result, so that
    // a later reference to the fillet's faces finds that result and, as
    // partner, the solid before the fillet. Only steps whose result a local
    // solid holds are visited: for the others there is nothing to name.
    for (int k = 0; k < steps; ++k) {
        const int primitive = history[3 * k + 2];
        if (history[3 * k] != FILLET_OPERATION || primitive <= 0 || triples[3 * k + 2] != 0 || triples[3 * k] == 0)
            continue;
        // Only a record is added. The fillet's own table entry stays 0, so the table still shows
        // that it has no local solid.
        entry->records.push_back({primitive, triples[3 * k], 3 * k + 2});
    }
    return triples;
}

// ---- the history table --------------------------------------------------------------------------------

namespace {

// How one primitive type appears: a label padded to the table column, the format of its ID (null
// when it has none), the flag in the last column, and the format of its name in the detail tree,
// which takes the local solid's number.
struct Prim_label {
    int type;
    const char *label, *id_format;
    char flag;
    const char *detail_name;
};
const Prim_label PRIM_LABELS[] = {
    {0, "Isolate      ", "$ISOL%-5d", 'F', "isolate %d"},
    {1, "Split plane  ", "$PLN%-5d ", 'F', "split_plane %d"},
    {3, "Skin         ", "$SKIN%-5d", 'F', "skin %d"},
    {9, "Cuboid       ", "$CUBE%-5d", 'F', "cuboid %d"},
    {16, "Sphere       ", "$SPHE%-5d", 'F', "sphere %d"},
    {17, "Cylinder     ", "$CYLN%-5d", 'F', "cylinder %d"},
    {18, "Cone         ", "$CONE%-5d", 'F', "cone %d"},
    {19, "Torus        ", "$TORU%-5d", 'F', "torus %d"},
    {23, "Sweep        ", "$SWEP%-5d", 'F', "sweep %d"},
    {24, "Prism        ", "$PRSM%-5d", 'F', "prism %d"},
    {25, "Pyramid      ", "$PYRA%-5d", 'F', "pyramid %d"},
    {26, "Fillet       ", "$FILL%-5d", 'F', "fillet %d"},
    {27, "Draft        ", "$DRAF%-5d", 'F', "draft %d"},
    {28, "Chamfer      ", "$CHAM%-5d", 'F', "chamfer %d"},
    {29, "Shell        ", "$SHEL%-5d", 'F', "shell %d"},
    {31, "Sprt (until) ", "$SPRT%-5d", 'F', "until %d"},
    {32, "Pipe         ", "$PIPE%-5d", 'F', "pipe %d"},
    {33, "Thickness    ", "$THIC%-5d", 'X', "thickness %d"},
    {35, "Transform    ", "$TRAN%-5d", 'F', "transform %d"},
    {36, "Import       ", nullptr, 'X', "import %d"},
    {40, "Vase         ", "$REVO%-5d", 'F', "vase %d"},
    {44, "Limit trim   ", "$LMTR%-5d", 'X', "limit trim %d"},
    {48, "Volume       ", "$VOLM%-5d", 'F', "volume %d"},
    {49, "Poly surface ", "$PSUR%-5d", 'F', "polyhedral_surface_face %d"},
    {50, "Planar face  ", "$FACE%-5d", 'F', "planar face %d"},
    {51, "Offset       ", "$OFFS%-5d", 'F', "offset %d"},
    {52, "Project      ", "$PRJN%-5d", 'F', "project %d"},
    {53, "Close        ", "$CLOS%-5d", 'F', "close %d"},
    {100, "Macro        ", "$DITT%-5d", 'F', "macro %d"},
};
const Prim_label UNSUPPORTED_LABEL = {-1, "Unsupported  ", "$UNSP%-5d", 'X', "unknown %d"};

const Prim_label &prim_label(int type)
{
    // A type that is not listed, including the -1 of a failed query, gets the unsupported label,
    // so callers always have a row to print.
    for (const Prim_label &l : PRIM_LABELS)
        if (l.type == type) return l;
    return UNSUPPORTED_LABEL;
}

const char *const TABLE_OPERATIONS[33] = {
    "Unknown      ", "Union        ", "Intersect    ", "Subtract     ", "Split+ve     ", "Split-ve     ",
    "Assembly     ", "Unknown      ", "Unknown      ", "Unknown      ", "Unknown      ", "Fillet       ",
    "Draft        ", "Chamfer      ", "Shell        ", "Unknown      ", "Unknown      ", "Unknown      ",
    "Sew+ve       ", "Sew-ve       ", "Until        ", "Union trim   ", "Sub   trim   ", "Unknown      ",
    "Unknown      ", "Unknown      ", "Unknown      ", "Unknown      ", "Thickness    ", "Unknown      ",
    "Transform    ", "Unknown      ", "Limit trim   "};

char step_flag(int code)
{
    // Second forms are judged by their first form, so 103 counts as 3 and gives F, while 100
    // counts as 0 and gives X.
    const int c = code >= 100 && code <= 109 ? code - 100 : code;
    return ((c >= 1 && c <= 6) || (c >= 11 && c <= 13)) ? 'F' : 'X';
}

const char *step_kind(int code)
{
    const bool boolean = (code >= 0 && code <= 6) || (code >= 100 && code <= 106) || code == 108 || code == 109;
    return boolean ? "boolean  " : "operation";
}

int primitive_type_of(int model, int solid, int primitive)
{
    // Only the type is kept; the colour and the two transforms are fetched because the call
    // delivers them together. A failed query gives -1.
    int type = -1, colour = 0, ier = 0;
    double trasfc[12], traspa[12];
    get_primitive_catia(&model, &solid, &primitive, &type, &colour, trasfc, traspa, &ier);
    return ier == 0 ? type : -1;
}

}  // namespace

// Prints the primitives of a step before the step itself. A single step (1, 200, 201) gives rows 1
// and 2 for the primitives and row 3 for the union, shown as -1. The table may be null, in which
// case its columns are left blank.
void print_csg_history_table(int model, int solid, int steps, const int *history, const int *table)
{
    static const char RULER[] = "+------------+----------+-------+-------+-------+-----------+------+--------+\n";
    print_progress_info(RULER);
    int row = 0, counter = 0;
    for (int k = 0; k < steps; ++k) {
        const int *step = &history[3 * k];
        for (int ord = 1; ord <= 2; ++ord) {
            if (step[ord] <= 0) continue;
            print_progress_info("| %4d : ", ++row);
            const Prim_label &l = prim_label(primitive_type_of(model, solid, step[ord]));
            print_progress_continue("%s", l.label);
            if (table)
                print_progress_continue(" %6d primitive %6d", step[ord], table[3 * k + ord]);
            else
                print_progress_continue(" %6d primitive       ", step[ord]);
            char id[32];
            // Counts primitives alone, unlike row, so the IDs run on without gaps for the
            // operation rows. A primitive without an ID format still uses up a number.
            ++counter;
            if (l.id_format)
                std::snprintf(id, sizeof id, l.id_format, counter);
            else
                std::snprintf(id, sizeof id, "          ");
            print_progress_continue("             ID= %s %c |\n", id, l.flag);
        }
        // A one-step history with code 0 is just its primitive, so there is no operation row to
        // print.
        if (steps == 1 && step[0] == 0) continue;
        const int code = step[0];
        ++row;
        // The tests on the code also guard the array index: 0 to 32 index directly, 100 to 106
        // after subtracting 100, and the rest is printed without the array.
        if (code >= 0 && code <= 32)
            print_progress_info("| %4d : %s %6d %s (%5d) - %6d %6d ", row, TABLE_OPERATIONS[code], code,
                                step_kind(code), -(k + 1), step[1], step[2]);
        else if (code >= 100 && code <= 106)
            print_progress_info("| %4d : %s %6d %s (%5d) - %6d %6d ", row, TABLE_OPERATIONS[code - 100], code,
                                step_kind(code), -(k + 1), step[1], step[2]);
        else if (code == 108 || code == 109)
            print_progress_info("| %4d : Split%cve ASSOC%6d %s (%5d) - %6d %6d ", row, code == 108 ? '+' : '-', code,
                                step_kind(code), -(k + 1), step[1], step[2]);
        else
            print_progress_info("| %4d : %s %6d Operation (%5d) - %6d %6d ", row, "Unknown      ", code, -(k + 1),
                                step[1], step[2]);
        if (table)
            print_progress_continue("%6d    %c |\n", table[3 * k], step_flag(code));
        else
            print_progress_continue("          %c |\n", step_flag(code));
    }
    print_progress_info(RULER);
}

// ---- the detail-tree mode ------------------------------------------------------------------------------

namespace {

// A detail of the given members in slot n and its ditto in n + 1; the
// ditto's id, or -1 when either cannot be made.
int make_detail_pair(Gco_data *gco_data, int *num_ents, int count, const int *members, int he_id,
                     const char *tag)
{
    // Nine values of a 3 x 3 identity matrix followed by a zero translation: the ditto shows its
    // detail unmoved and, with the factor 1.0, at its own size.
    static const double IDENTITY_PLACEMENT[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const int n = *num_ents;
    // For a primitive the caller passes a count of 0 and no members, so the detail is an empty one
    // that shows only through its tag.
    Gco_detail *detail = create_detail(GCO_CREATE_DETAIL, count, members);
    if (!detail || !set_header(gco_data, n, 35, 0, 'g')) {
        // The detail is not in the slot yet and is freed by hand, while the release clears a
        // header that may have been made. The count has not moved, so the slot is used again for
        // the next pair.
        free_detail(&detail);
        release_gco_slot(gco_data, n);
        return -1;
    }
    gco_data[n].entity = detail;
    gco_data[n].he_id = he_id;
    gco_data[n].tg_id = 0;
    add_tag_attribute(gco_data, n, tag);
    Gco_ditto *ditto = create_ditto(GCO_CREATE_DITTO, n, 1.0, IDENTITY_PLACEMENT);
    if (!ditto || !set_header(gco_data, n + 1, 36, 0, 'n')) {
        free_ditto(&ditto);
        // By now slot n owns the detail, so releasing both slots takes back the whole pair.
        release_gco_slot(gco_data, n + 1);
        release_gco_slot(gco_data, n);
        return -1;
    }
    gco_data[n + 1].entity = ditto;
    gco_data[n + 1].he_id = he_id;
    gco_data[n + 1].tg_id = 0;
    *num_ents = n + 2;
    // Never 0, as n is at least 0, so callers can store 0 for a pair that could not be made.
    return n + 1;
}

}  // namespace

int RD_csg_details_CATIA(int model, int solid, int layer, int detail, int *context, int *gco_ids,
                         GCO_block_struct *block, int *num_ents)
{
    (void)layer;
    (void)detail;
    (void)context;
    free_fillet_chamfer_records();
    int steps = 0, ier = 0;
    count_csg_operations(&model, &solid, &steps, &ier);
    if (ier != 0) steps = 0;
    if (cat_debug_level == 21) print_progress_debug("<FEAT> : csol %d  lhistory %d\n", solid, steps);
    if (steps <= 0) {
        read_solid_without_history(model, solid, gco_ids, block, num_ents);
        return 0;
    }
    if (entmask[MASK_ISOL] == MASK_ONLY) return 0;
    block->num_ents = *num_ents;
    // A step makes at most three pairs, one for each operand and one for itself, which is six
    // slots. Three steps reserve 20. Reserving it all at once matters because make_detail_pair
    // does not reserve and the slot pointer is held through the whole loop.
    if (!reserve_block_slots(block, 6 * steps + 2)) {
        print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
        translator_options.read_errors = 1;
        return 0;
    }
    *num_ents += 1;
    std::vector<int> history;
    if (read_history(model, solid, steps, &history) != 0) {
        print_progress_error("ERROR  : in csg solid read - entity %d\n", solid);
        translator_options.read_errors = 1;
        block->num_ents = *num_ents;
        return 0;
    }
    int updated = 1, status = 0;
    // Used below without a null test, since a table comes back even for a solid that is not smart;
    // the local solid numbers in the names are then 0.
    int *table = build_local_solid_table(model, solid, &updated, &status);
    warn_table(solid, updated, status);
    if (cat_debug_level == 21) print_csg_history_table(model, solid, steps, history.data(), table);
    char ident[CAT_TITLE_SIZE];
    int ident_ier = 0;
    read_solid_ident(solid, ident, &ident_ier);

    Gco_data *gco_data = block->gco_data;
    for (int k = 0; k < steps; ++k) {
        int *step = &history[3 * static_cast<size_t>(k)];
        print_step_line(k, step);
        step[0] = normalised_code(step[0]);
        for (int ord = 1; ord <= 2; ++ord) {
            int &operand = step[ord];
            if (operand == 0) continue;
            if (operand < 0) {
                const int j = referenced_step(operand, k, solid);
                if (j < 0) {
                    // Here a bad reference only drops that operand. The error is reported, but the
                    // rest of the tree is still built.
                    operand = 0;
                    continue;
                }
                table[3 * k + ord] = table[3 * j];
                // By the time step k is reached, the code of step j has been replaced by the id of
                // its ditto, or by 0 if that failed. The reference therefore turns into an entity
                // id, which works only because it names an earlier step.
                operand = history[3 * static_cast<size_t>(j)];
                continue;
            }
            if (cat_debug_level == 21) print_progress_debug("<FEAT> : prim %d no ident\n", operand);
            const int type = primitive_type_of(model, solid, operand);
            char name[64];
            // The name carries the number of the operand's local solid: a cuboid held by local
            // solid 57 becomes "cuboid 57".
            std::snprintf(name, sizeof name, prim_label(type).detail_name, table[3 * k + ord]);
            const int ditto = make_detail_pair(gco_data, num_ents, 0, nullptr, operand, name);
            operand = ditto > 0 ? ditto : 0;
        }
        int members[2], count = 0;
        for (int ord = 1; ord <= 2; ++ord)
            if (step[ord] > 0) {
                members[count++] = step[ord];
                // A ditto is made with usage 'n' and changes to 'g' once a step takes it as a
                // member. The ditto of the last step has no step after it and keeps 'n', which
                // leaves it as the top of the tree.
                if (gco_data[step[ord]].header) gco_data[step[ord]].header->usage = 'g';
            }
        print_progress_debug("<FEAT> : hist %s %4d %4d %4d\n", csg_operation_name(step[0]), step[0], step[1],
                             step[2]);
        char tag[CAT_TITLE_SIZE + 16];
        // The last step stands for the whole solid and takes its ident; the others are named by
        // their operation. Both end in the number of the local solid that holds the result.
        std::snprintf(tag, sizeof tag, "%s %d", k == steps - 1 ? ident : csg_operation_name(step[0]), table[3 * k]);
        const int ditto = make_detail_pair(gco_data, num_ents, count, members, step[0], tag);
        // Replaces the operation code, which has served its purpose as he_id and in the tag, with
        // the ditto's id for later steps to pick up.
        step[0] = ditto > 0 ? ditto : 0;
        if (table[3 * k + 1] == 0 && table[3 * k + 2] == 0)
            print_progress_debug("<FEAT> : Unable to get local solid for\n");
    }
    // The numbers have been written into the tags, so this mode leaves no table behind for other
    // readers.
    free_local_solid_tables();
    block->num_ents = *num_ents;
    return 0;
}
