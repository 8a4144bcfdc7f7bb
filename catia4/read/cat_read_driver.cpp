// The read of one CATIA V4 model into an empty GCO block: the model's
// standards and comment page, the debug level and the unit-dependent
// tolerances, the element count that sizes the block and the
// element-to-entity map, the named layer filter of the mask file, the design
// entity that stands for the model in slot 0, and the traversal.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_traverse.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brep/brep.h"
#include "brep/output_prep.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "gco/dumps.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"
#include "runtime/utils.h"

namespace {

// Turns the open model into entities in a GCO block, with get_cat_gco running the steps in a fixed
// order. Reports and settings come first, since the later steps test the debug level. The element
// count then bounds the layer filter search and sizes the slots, and the filter writes laymask
// ahead of the traversal. Slot 0 is filled and read_cat_gco called only once both the element map
// and the slots are allocated; the map is freed at the end, while the slots stay with the block.
// The comment page functions fetch the page anew on each call and keep nothing in between.
constexpr int COMMENT_LINE = 80;
constexpr int COMMENT_LABEL = 9;
constexpr int COMMENT_TEXT = 70;
constexpr int DESIGN_CODE_CATIA_V4 = 6;
constexpr int DESIGN_HE_ID = 10;
constexpr int COMMENT_ATTRIBUTE = 11002;
constexpr int GETCATDEBUG_OFFSET = 20000;

// ---- standards and comment page -------------------------------------------------------------------

void print_standards(void)
{
    const double d = cat_model_state.model_dimension;
    const double curve = cat_model_state.curve_tolerance;
    const double point = cat_model_state.point_tolerance;
    print_progress_info("Model dimension           %-18g\n", d);
    // The recommended values follow from the model dimension: for 10000 the curve tolerance is 0.1
    // and the point tolerance 0.001. A difference of up to 1e-5 passes without the remark.
    print_progress_info("Identical Curve Tolerance %-18g %s\n", curve,
                        std::fabs(curve - d / 100000.0) > 1e-5 ? "(Non recommended)" : "");
    print_progress_info("Identical Point Tolerance %-18g %s\n", point,
                        std::fabs(point - d / 10000000.0) > 1e-5 ? "(Non recommended)" : "");
    print_progress_info("\n");
}

// The comment page's bytes, null (code -2) when the model has none.
unsigned char *comment_page(int *length, int *code)
{
    *length = 0;
    *code = 0;
    // The page hangs off the record after the one that IRA entry 0 names. A step that cannot be
    // resolved carries -1 forward, so the single test on data catches a failure at any stage.
    const int head = get_model_ira(0);
    const int record = head >= 0 ? pointer_address(static_cast<long long>(head) + 1) : -1;
    const int data = record >= 0 ? get_index_data_addr(record) : -1;
    if (data <= 0) {
        *code = -2;
        return nullptr;
    }
    int status = 0;
    // The caller owns the returned bytes and releases them with std::free. If the fetch gives
    // nothing, code stays 0 and the length is 0, so callers see a page without lines, not an
    // error.
    unsigned char *bytes = get_elem_subrecord(data, CAT_COMMENT_SUBRECORD, 1, length, &status);
    if (!bytes) *length = 0;
    return bytes;
}

// Prints the comment page when show_info is on and gives its text lines.
std::string read_comment_page(int model)
{
    const bool show = translator_options.show_info != 0;
    int count = 0, code = 0;
    get_comment_line_count(model, &count, &code);
    if (code != 0) return {};
    std::string comment;
    // An upper bound: each line adds at most 70 characters of text and a newline, against the 81
    // reserved for it.
    comment.reserve(static_cast<size_t>(count) * (COMMENT_LINE + 1));
    const std::string stars(80, '*');
    if (show) {
        print_progress_info("\n");
        print_progress_info("Info: Catia Comment Page\n");
        print_progress_info("%s\n", stars.c_str());
        print_progress_info("%s\n", stars.c_str());
    }
    for (int i = 1; i <= count; ++i) {
        char text[COMMENT_TEXT + 1], label[COMMENT_LABEL + 1];
        int length = 0;
        get_comment_line(model, i, &length, text, label, &code);
        if (code != 0 || length == 0) continue;
        // An MVS part holds its text in EBCDIC, so both fields are converted in place before they
        // are printed or collected.
        if (cat_mvs_part == 1) {
            convert_ebcdic_ascii(label, COMMENT_LABEL, 0);
            convert_ebcdic_ascii(text, COMMENT_TEXT, 0);
        }
        if (show) print_progress_info("%s %s\n", label, text);
        // Only the text goes into the result; the label is printed but not kept.
        comment += text;
        comment += '\n';
    }
    if (show) {
        print_progress_info("%s\n", stars.c_str());
        print_progress_info("%s\n", stars.c_str());
    }
    return comment;
}

// ---- settings that depend on the run --------------------------------------------------------------

void settle_debug_level(void)
{
    // A level that is already set wins over the environment variable.
    if (cat_debug_level != 0) return;
    const char *value = cat_read_state.env.debug_level.get();
    if (!value) return;
    long level = std::strtol(value, nullptr, 10);
    // Where long is wider than int, this keeps the later casts within range.
    if (level > INT_MAX) level = INT_MAX;
    if (level < INT_MIN) level = INT_MIN;
    // A value above the offset also announces itself on the screen and in the debug output: 20005
    // is printed as such and then sets level 5. Exactly 20000 is not above the offset and is used
    // unchanged.
    if (level > GETCATDEBUG_OFFSET) {
        print_screen_message("Debug: get catia debug level %d\n", static_cast<int>(level));
        print_progress_debug("Debug: get catia debug level %d\n", static_cast<int>(level));
        level -= GETCATDEBUG_OFFSET;
    }
    cat_debug_level = static_cast<int>(level);
}

// Fills in only tolerances that are still negative, which stands for "not set", so a value given
// by the user or settled for an earlier model is kept. Units within 0.1 of 25.4 give a cont_tol of
// 0.001 and units within 0.1 of 1 give 0.025; others scale, so units of 10 give 0.0025. Units of
// zero or less count as 1.
void settle_tolerances(void)
{
    Translator_options &o = translator_options;
    const double units = o.units > 0.0 ? o.units : 1.0;
    if (o.cont_tol < 0.0) {
        if (std::fabs(units - 25.4) <= 0.1) o.cont_tol = 0.001;
        else if (std::fabs(units - 1.0) <= 0.1) o.cont_tol = 0.025;
        else o.cont_tol = 0.025 / units;
    }
    if (o.pdegen && o.pdegen_tol < 0.0) o.pdegen_tol = 0.001 / units;
}

// ---- block and element-to-entity map ----------------------------------------------------------------

// The map covers element numbers 1 .. E. No element of a loaded model lies
// beyond its blocks, so a data end past them (a damaged header) does not
// size the map; it still sizes the slot estimate, as the header says.
int bounded_data_end(void)
{
    int e = 0;
    get_model_data_end(&e);
    // Element numbers count 8-byte steps, so a block of 800 bytes has room for 100 of them. The
    // larger of the two blocks sets the limit, here 101 with the one added.
    const int data = get_block_size(CAT_BLOCK_DATA) / 8;
    const int index = get_block_size(CAT_BLOCK_INDEX) / 8;
    const int limit = (data > index ? data : index) + 1;
    if (e > limit) e = limit;
    return e < 0 ? 0 : e;
}

// Estimates the slots for count elements, with more per element as the data end grows: 1000
// elements with a data end of 12000000 give 5 * 1000 + 100 = 5100. A factor from the environment
// replaces these steps; text that is not a number reads as 0 and falls back to 3 per element.
long long slot_count(int count, int data_end)
{
    const long long c = count;
    if (const char *value = cat_read_state.env.slot_factor.get()) {
        const long long n = std::strtoll(value, nullptr, 10);
        if (n <= 0) return 3 * c + 100;
        // A factor too large to size any block saturates the estimate: the
        // allocation then cannot be made and the smaller tries follow, as
        // for any estimate the memory does not hold.
        if (c > 0 && n > (LLONG_MAX - 100) / c) return LLONG_MAX;
        return n * c + 100;
    }
    if (data_end > 15000000) return 8 * c + 100;
    if (data_end > 10000000) return 5 * c + 100;
    if (data_end > 6000000) return 4 * c + 100;
    return 3 * c + 100;
}

// Tries ever smaller slot arrays until one can be made; for 1000 elements and a small model these
// are 3100, 1000, 250 and 62 slots. The block is written only on success, so after false it is as
// it was.
bool allocate_slots(GCO_block_struct *block, int count, int data_end)
{
    const long long tries[4] = {slot_count(count, data_end), count, count / 4, count / 16};
    for (long long n : tries) {
        // Skips tries that come out as zero, such as 10 / 16, and those whose byte size would not
        // fit an int. This also keeps nalloc and the size in the debug line within range.
        if (n <= 0 || n > INT_MAX / static_cast<long long>(sizeof(Gco_data))) continue;
        if (cat_debug_level == 20)
            print_progress_debug("Malloc: gco_block->gco_data %d\n", static_cast<int>(n * sizeof(Gco_data)));
        Gco_data *slots = static_cast<Gco_data *>(std::malloc(sizeof(Gco_data) * static_cast<size_t>(n)));
        if (!slots) continue;
        // malloc leaves the memory undefined, so every slot is marked vacant with null pointers
        // before the block gets the array.
        for (long long k = 0; k < n; ++k) slots[k] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
        block->gco_data = slots;
        block->nalloc = static_cast<int>(n);
        block->num_ents = 0;
        return true;
    }
    return false;
}

// The element of the master workspace record, whose attributes are the model's.
int master_workspace_element(void)
{
    const int address = pointer_address(cat_model_state.current_workspace);
    const int data = address >= 0 ? get_index_data_addr(address) : -1;
    // Turns a DATA byte address into an element number, counted from 1 in 8-byte steps: address
    // 800 is element 101. The result is 0 when the workspace record leads to no data.
    return data > 0 ? data / 8 + 1 : 0;
}

// Slot 0: the design entity named after the model file.
void make_design_entity(int model, GCO_block_struct *block, const std::string &comment)
{
    const char *path = get_current_model_path();
    // The splitter takes a writable buffer, so it works on a copy and path stays whole for
    // add_file_attributes below. The copy must live as long as name is used.
    std::string copy = path;
    char *dir = nullptr, *name = nullptr, *ext = nullptr;
    // Without a usable name part, the design is named by the buffer itself.
    if (split_file_path(copy.data(), &dir, &name, &ext) != 0 || !name) name = copy.data();
    Gco_data *gco_data = block->gco_data;
    gco_data[0].header = create_entity_header(600, 13, 0, 'm', 'n', 'n', 'n');
    gco_data[0].entity = create_design(900, name, DESIGN_CODE_CATIA_V4, 0, 0, translator_options.units);
    read_cat_attributes(model, master_workspace_element(), 13, &gco_data[0]);
    if (!comment.empty()) add_text_attribute(gco_data, 0, COMMENT_ATTRIBUTE, "CATIA Comment", comment.c_str());
    add_tag_attribute(gco_data, 0, name);
    add_file_attributes(path, gco_data, 0);
    gco_data[0].he_id = DESIGN_HE_ID;
    gco_data[0].tg_id = 0;
    block->num_ents = 1;
}

// Does nothing when no file is open, and clearing the pointer makes a second call harmless. Each
// way out of get_cat_gco goes through here.
void close_feature_audit_file(void)
{
    if (!feature_audit_file) return;
    std::fclose(feature_audit_file);
    feature_audit_file = nullptr;
}

}  // namespace

// ---- comment page ----------------------------------------------------------------------------------------

void get_comment_line_count(int model, int *count, int *code)
{
    (void)model;
    int length = 0;
    // The page is fetched only for its length. Whole lines alone count, so 165 bytes make 2 lines,
    // and freeing a null page is harmless.
    unsigned char *bytes = comment_page(&length, code);
    std::free(bytes);
    *count = *code == 0 ? length / COMMENT_LINE : 0;
}

// Lines are numbered from 1. The caller's text needs 71 bytes and label 10, terminators included.
// A line outside the page leaves both strings empty and length 0, with code as comment_page set
// it.
void get_comment_line(int model, int line, int *length, char *text, char *label, int *code)
{
    (void)model;
    *length = 0;
    text[0] = '\0';
    label[0] = '\0';
    int size = 0;
    unsigned char *bytes = comment_page(&size, code);
    if (bytes && line >= 1 && line <= size / COMMENT_LINE) {
        const unsigned char *p = bytes + static_cast<size_t>(COMMENT_LINE) * (line - 1);
        std::memcpy(label, p, COMMENT_LABEL);
        label[COMMENT_LABEL] = '\0';
        std::memcpy(text, p + COMMENT_LABEL + 1, COMMENT_TEXT);
        text[COMMENT_TEXT] = '\0';
        *length = COMMENT_TEXT;
    }
    std::free(bytes);
}

// ---- layer filter -------------------------------------------------------------------------------------------

void dr_cat_filter(int model, int count, int *code)
{
    *code = 0;
    // A negative value means no filter is wanted. Otherwise this is the value written to laymask
    // for each flagged layer.
    const int value = entmask[MASK_FILTER];
    if (value < 0) return;
    unsigned char flags[CAT_LAYER_FLAG_CAPACITY] = {};
    char name[LAYER_FILTER_NAME_SIZE];
    // Works on a terminated copy, because the name is overwritten below for the printed message.
    std::memcpy(name, layer_filter_name, LAYER_FILTER_NAME_SIZE);
    name[LAYER_FILTER_NAME_SIZE - 1] = '\0';
    bool found = false;
    if (std::strncmp(name, "CURRENT_LAYER_FILTER", 20) == 0 || std::strncmp(name, "current_layer_filter", 20) == 0) {
        const int zero = 0;
        int mode = 0;
        circfi(&model, &zero, &mode, flags, code);
        if (*code != 0) return;
        std::strcpy(name, "CURRENT WORK SPACE");
        found = true;
    } else {
        int element = 0;
        // At most count steps, so the search ends even if the chain of filters never reports its
        // end.
        for (int k = 0; k < count && !found; ++k) {
            int filter = 0, end = 0;
            next_layer_filter(&model, &element, &filter, &end, code);
            if (*code != 0 || end) return;
            char ident[CAT_TITLE_SIZE];
            int length = 0, ier = 0;
            get_ent_ident(&filter, &length, ident, &ier);
            // The comparison covers only the length of ident, so a filter called WALL also matches
            // the requested name WALL_A, and the first match wins. An empty ident would match
            // anything and is passed over.
            if (length <= 0 || std::strncmp(name, ident, std::strlen(ident)) != 0 || !ident[0]) continue;
            read_layer_filter_flags(&model, &filter, flags, code);
            if (*code != 0) return;
            found = true;
        }
    }
    if (!found) return;
    print_progress_info("Layer filter %s applied\n", name);
    print_progress_info(value != 0 ? "On layers\n" : "Off layers\n");
    print_progress_info("\n");
    int on_line = 0;
    for (int layer = 0; layer < CAT_LAYER_COUNT; ++layer) {
        // Layers that are not flagged keep the mask they had.
        if (flags[layer] != 1) continue;
        laymask[layer] = value;
        print_progress_continue("%d ", layer);
        if (++on_line == 11) {
            print_progress_continue(" \n");
            print_progress_info("\n");
            on_line = 0;
        }
    }
    if (on_line > 0) print_progress_continue(" \n");
}

// ---- the model read ---------------------------------------------------------------------------------------

int get_cat_gco(GCO_block_struct *block)
{
    Translator_options &o = translator_options;
    const int model = o.model;
    // Moves to the end of the audit file so that writing goes on after what it already holds.
    if (open_feature_audit_file() == 0 && feature_audit_file) std::fseek(feature_audit_file, 0, SEEK_END);
    detail_reading = 1;
    component_found = 0;

    print_standards();
    const std::string comment = read_comment_page(model);
    settle_debug_level();
    clear_face_geom_lays();
    settle_tolerances();

    int highest = 0;
    const int count = count_ents_catia(model, &highest);
    if (cat_debug_level == 5) print_progress_debug("Debug: count_ents_catia() final count = %d\n", count);
    if (count <= 0) {
        close_feature_audit_file();
        return -1;
    }
    int code = 0;
    dr_cat_filter(model, count, &code);
    if (cat_debug_level == 4) print_progress_debug("Debug: in get_cat_gco after dr_cat_filter()\n");
    if (code != 0) {
        close_feature_audit_file();
        return -1;
    }

    // Two ends are kept apart: the header's own value picks the slot factor, while the bounded one
    // sizes the map and limits the loop that fills it.
    int header_data_end = 0;
    get_model_data_end(&header_data_end);
    const int data_end = bounded_data_end();
    if (cat_debug_level == 20) print_progress_debug("Malloc: gco_ids %d\n", static_cast<int>(sizeof(int)) * (data_end + 1));
    int *gco_ids = static_cast<int *>(std::malloc(sizeof(int) * (static_cast<size_t>(data_end) + 1)));
    if (!gco_ids) {
        print_screen_message("Memory allocation error for ids array size %d\n", data_end);
        print_progress_error("Memory allocation error for ids array size %d\n", data_end);
        close_feature_audit_file();
        return 0;
    }
    if (!allocate_slots(block, count, header_data_end)) {
        print_progress_error("Error: in memory allocation for gco read - insufficient memory\n");
        std::free(gco_ids);
        close_feature_audit_file();
        return -1;
    }
    // Each element starts as not mapped (-1), and entry 0 carries the negated size so that the
    // array tells its own range. With a data end of 3 it holds -3, -1, -1, -1.
    for (int k = 1; k <= data_end; ++k) gco_ids[k] = -1;
    gco_ids[0] = -data_end;

    // Comes before the traversal because the design entity has to occupy slot 0.
    make_design_entity(model, block, comment);
    // A read that stopped has reported why; the model is finished from what it read.
    (void)read_cat_gco(model, gco_ids, block, count);

    // Once per model, here after the traversal: the traversal itself does
    // not run it again, so no face is split twice.
    if (o.pdegen) {
        int fixes = 0;
        fix_partial_degeneracies(block, &fixes);
        if (fixes > 0) print_progress_error("Found checking for partial degeneracies ... continuing\n");
    }
    if (cat_debug_level == 3) {
        print_progress_debug("Debug: in get_cat_gco after read_cat_gco()\n");
        print_progress_debug("Debug: in get_cat_gco gco_block->num_ents %d\n", block->num_ents);
        print_progress_debug("Debug: ***** DEBUG PRINT ***** \n");
        for (int id = 0; id < block->num_ents; ++id) print_gco_data(&block->gco_data[id]);
    }
    // Left until the degeneracy pass and the dump are done with the slots.
    trim_gco_block_slots(block);
    std::free(gco_ids);
    close_feature_audit_file();
    return 0;
}
