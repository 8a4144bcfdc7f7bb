// The ICEM reference file and the assembly skeleton it gives: a design, one
// detail per referenced part file, one ditto per placed instance, and a
// detail and a ditto per assembly node, linked by member lists and named by
// attributes. The file is untrusted text: lines are read whole whatever
// their length, a value block holding what the grammar does not allow is
// passed over to its closing brace, the end of the file closes every open
// block, and no node is ever placed inside itself.
//
// Not here: what a Variant or CurrentVariant block says, the materials and
// the per-part conversions (their routines are called at the first Variant).
#include "refman/refman.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gco/block_ops.h"
#include "platform/platform.h"
#include "refman/refman_state.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

namespace refman {

// ---- name tables -----------------------------------------------------------------------------------

namespace {

Name_table &detail_names = refman_state.names.details;
Name_table &ditto_names = refman_state.names.dittos;

// Before a table exists the block is searched: details by MPARTNAME,
// dittos by TAG.
int scan_block(GCO_block_struct *block, int type, const char *attribute, const char *name)
{
    if (!block || !block->gco_data || !name) return -1;
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_data &r = block->gco_data[i];
        if (r.he_id < 0 || !r.header || r.header->entity_type != type) continue;
        char *text = get_named_text_attribute(block->gco_data, i, attribute);
        const bool same = text && std::strcmp(text, name) == 0;
        std::free(text);
        if (same) return i;
    }
    return -1;
}

}  // namespace

int find_detail_by_name(GCO_block_struct *block, const char *name)
{
    if (!detail_names.made) return scan_block(block, GCO_DETAIL, "MPARTNAME", name);
    return detail_names.find(name);
}

int find_ditto_by_name(GCO_block_struct *block, const char *name)
{
    if (!ditto_names.made) return scan_block(block, GCO_DITTO, "TAG", name);
    return ditto_names.find(name);
}

void add_detail_name(int gco_id, const char *name) { detail_names.add(gco_id, name, "Error: Realloc of gco_detail_names\n"); }

void add_ditto_name(int gco_id, const char *name) { ditto_names.add(gco_id, name, "Error: Realloc of gco_ditto_names\n"); }

Refman_state refman_state;

namespace {

std::string environment_text(const char *name)
{
    const char *value = plat_getenv(name);
    return value ? value : "";
}

void read_refman_environment(Refman_environment *e)
{
    e->ks_inst = environment_text("KS_INST");
    if (const char *version = plat_getenv("KS_CATIA5_VERSION")) e->catia5_version = version;
    e->progress_file = environment_text("KSC_PROG_FILE");
    e->free_block = !environment_text("KS_GCO_BLOCK_FREE").empty();
    e->temp = environment_text("TEMP");
    e->surf_acn = environment_text("SURF_ACN");
    e->material_file = environment_text("KS_IRM_MATERIAL_FILE");
    e->part_timeout = environment_text("KSC_ICEM_REFMAN_TIMEOUT");
    e->poll_sleep = environment_text("KSC_ICEM_REFMAN_SLEEP");
}

}  // namespace

void reset_reference_names(void) { refman_state.names = Reference_names{}; }

void reset_refman_state(void)
{
    free_gco_block(&refman_state.run_block);
    // A confirm folder the last run did not remove is not left behind.
    if (!refman_state.runs.confirm_dir.empty()) plat_remove_tree(refman_state.runs.confirm_dir.c_str());
    // Side files a run left kept back (a read that was not a whole run) go.
    end_side_files(0);
    for (const auto &log : refman_state.runs.screen_logs) plat_drop_side_file(log.second);
    refman_state = Refman_state{};
    read_refman_environment(&refman_state.environment);
}

namespace {
[[maybe_unused]] const int refman_state_registered = register_layer_reset(RUN_LAYER_REFMAN, reset_refman_state);
}  // namespace

// ---- the text of the file -----------------------------------------------------------------------------

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The next line, whole, without its line end; a NUL byte reads as a blank
// so that no scan of the line stops short of its end. false at the end of
// the file.
bool read_whole_line(Reference_text *t)
{
    t->line.clear();
    t->cursor = 0;
    int c = std::fgetc(t->file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(t->file)) t->line.push_back(c == '\0' ? ' ' : static_cast<char>(c));
    return true;
}

const char *rest_of_line(const Reference_text *t) { return t->line.c_str() + t->cursor; }

}  // namespace

bool at_keyword(const char *token, const char *keyword) { return std::strncmp(token, keyword, std::strlen(keyword)) == 0; }

void advance(Reference_text *t, size_t n) { t->cursor = std::min(t->cursor + n, t->line.size()); }

namespace {

void skip_line(Reference_text *t) { t->cursor = t->line.size(); }

}  // namespace

// A token not allowed where it stands: the debug line, and the rest of its
// line is passed over.
void pass_over_line(Reference_text *t)
{
    print_progress_debug("Debug: Processing %s\n", rest_of_line(t));
    skip_line(t);
}

// Takes an opening brace at the reading position; false (nothing taken)
// when another token or the end of the file comes first.
bool take_open_brace(Reference_text *t)
{
    const char *token = next_reference_token(t);
    if (!token || *token != '{') return false;
    advance(t, 1);
    return true;
}

// The next item of a block whose opening brace has been taken; null at its
// closing brace (taken) or at the end of the file. A nested block without a
// keyword is passed over whole.
const char *next_block_item(Reference_text *t)
{
    while (const char *token = next_reference_token(t)) {
        if (*token == '}') {
            advance(t, 1);
            return nullptr;
        }
        if (*token != '{') return token;
        advance(t, 1);
        skip_to_block_end(t);
    }
    return nullptr;
}

// Passes over the rest of a block whose opening brace has been taken, up to
// and past its closing brace, nested blocks and quoted texts included; the
// end of the file ends it too.
void skip_to_block_end(Reference_text *t)
{
    int depth = 1;
    while (next_reference_token(t)) {
        while (t->cursor < t->line.size()) {
            const char c = t->line[t->cursor++];
            if (c == '"') {
                const size_t close = t->line.find('"', t->cursor);
                t->cursor = close == std::string::npos ? t->line.size() : close + 1;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return;
            }
        }
    }
}

// The quoted text at the reading position (which is a double quote): up to
// the next double quote of the line, or the line's end when none follows.
std::string take_quoted(Reference_text *t)
{
    advance(t, 1);
    const size_t close = t->line.find('"', t->cursor);
    const size_t end = close == std::string::npos ? t->line.size() : close;
    std::string text = t->line.substr(t->cursor, end - t->cursor);
    t->cursor = close == std::string::npos ? end : end + 1;
    return text;
}

// A value block of one quoted text: { "text" }. Anything else inside passes
// the block over to its closing brace. false when no text was found.
bool take_quoted_block(Reference_text *t, std::string *value)
{
    if (!take_open_brace(t)) {
        if (next_reference_token(t)) pass_over_line(t);
        return false;
    }
    bool found = false;
    while (const char *token = next_reference_token(t)) {
        if (*token == '}') {
            advance(t, 1);
            return found;
        }
        if (*token == '"' && !found) {
            *value = take_quoted(t);
            found = true;
            continue;
        }
        print_progress_debug("Debug: Processing %s\n", token);
        skip_to_block_end(t);
        return found;
    }
    return found;
}

// One decimal number at the reading position: it ends at a blank, a brace
// or the line's end. false (nothing taken) for anything else.
std::string take_word(Reference_text *t)
{
    size_t end = t->cursor;
    while (end < t->line.size() && !is_blank(t->line[end]) && t->line[end] != '{' && t->line[end] != '}' &&
           t->line[end] != '"')
        ++end;
    std::string word = t->line.substr(t->cursor, end - t->cursor);
    t->cursor = end;
    return word;
}

namespace {

bool take_number(Reference_text *t, double *value)
{
    size_t end = t->cursor;
    while (end < t->line.size() && !is_blank(t->line[end]) && t->line[end] != '}' && t->line[end] != '{') ++end;
    const std::string word = t->line.substr(t->cursor, end - t->cursor);
    if (word.empty() || word.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char *stop = nullptr;
    const double v = std::strtod(word.c_str(), &stop);
    if (!stop || *stop != '\0' || !std::isfinite(v)) return false;
    *value = v;
    t->cursor = end;
    return true;
}

// The Matrix block: up to twelve numbers in file order; further numbers are
// passed over with a warning, a word that is not a number passes the rest of
// the block over. The count of numbers read.
int take_matrix(Reference_text *t, double values[12], int reference_number)
{
    if (!take_open_brace(t)) {
        if (next_reference_token(t)) pass_over_line(t);
        return 0;
    }
    int n = 0;
    bool warned = false;
    while (const char *token = next_reference_token(t)) {
        if (*token == '}') {
            advance(t, 1);
            break;
        }
        double v;
        if (!take_number(t, &v)) {
            print_progress_debug("Debug: Processing %s\n", token);
            skip_to_block_end(t);
            break;
        }
        if (n < 12) {
            values[n++] = v;
        } else if (!warned) {
            print_progress_info("Warn: Matrix of Reference %d holds more than 12 numbers; the rest are passed over\n",
                        reference_number);
            warned = true;
        }
    }
    return n;
}

// ---- entities of the skeleton -----------------------------------------------------------------------

// Room for at least 100 more records, as every block of the file may add a
// few; 0, or -1 when the block cannot grow.
int keep_room(GCO_block_struct *block)
{
    if (block->nalloc - block->num_ents >= 100) return 0;
    return grow_gco_data(block, 100);
}

void free_entity(int type, void *data)
{
    switch (type) {
    case GCO_DESIGN: free_design(reinterpret_cast<Gco_design **>(&data)); break;
    case GCO_DETAIL: free_detail(reinterpret_cast<Gco_detail **>(&data)); break;
    case GCO_DITTO: free_ditto(reinterpret_cast<Gco_ditto **>(&data)); break;
    default: std::free(data); break;
    }
}

// Appends the entity with a header of the type and flags (layer 0, realm
// 'm'); its gco id, or -1 (its data freed) when it cannot be made.
int append_entity(GCO_block_struct *block, int type, char status, char visible, char usage, void *data)
{
    if (!data) return -1;
    if ((block->num_ents >= block->nalloc && grow_gco_data(block, 100) != 0) || !block->gco_data) {
        free_entity(type, data);
        return -1;
    }
    Gco_entity_header *header = create_entity_header(600, type, 0, 'm', status, visible, usage);
    if (!header) {
        free_entity(type, data);
        return -1;
    }
    const int id = block->num_ents;
    block->gco_data[id] = Gco_data{id, GCO_ID_VACANT, header, nullptr, nullptr, data};
    ++block->num_ents;
    return id;
}

int make_design(GCO_block_struct *block, const char *input, const char *catia5_release)
{
    const int id = append_entity(block, GCO_DESIGN, 'n', 'n', 'n', create_design(900, input, 6, 0, 0, 1.0));
    if (id < 0) return -1;
    add_tag_attribute(block->gco_data, id, path_stem(input).c_str());
    add_named_text_attribute(0, block->gco_data, id, "Quorvanta Version", catia5_release ? catia5_release : "");
    add_named_int_attribute(block->gco_data, id, "KS_ATTR_READ_LEG_CODE", block->read_leg_code, ATTR_KNOWN);
    return id;
}

int make_part_detail(GCO_block_struct *block, const std::string &path)
{
    const int id = append_entity(block, GCO_DETAIL, 'y', 'y', 'g', create_detail(0));
    if (id < 0) return -1;
    const std::string extension = path_extension(path.c_str());
    if (!extension.empty()) add_named_text_attribute(0, block->gco_data, id, "REFASSYTYPE", extension.c_str());
    add_tag_attribute(block->gco_data, id, path_stem(path.c_str()).c_str());
    add_named_text_attribute(0, block->gco_data, id, "REFASSYNAME", path.c_str());
    add_named_text_attribute(0, block->gco_data, id, "MPARTNAME", path.c_str() + path_name_offset(path.c_str()));
    add_detail_name(id, path.c_str());
    return id;
}

int make_ditto(GCO_block_struct *block, int detail, const double twelve[12], const std::string &tag)
{
    const int id = append_entity(block, GCO_DITTO, 'y', 'y', 'n', create_ditto(2710, detail, 1.0, twelve));
    if (id < 0) return -1;
    add_tag_attribute(block->gco_data, id, tag.c_str());
    add_ditto_name(id, tag.c_str());
    return id;
}

const double IDENTITY_PLACEMENT[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A node's detail (no members) and its ditto; the ditto's gco id, or -1.
int make_node(GCO_block_struct *block, const std::string &name, int *detail)
{
    *detail = append_entity(block, GCO_DETAIL, 'y', 'y', 'g', create_detail(0));
    if (*detail < 0) return -1;
    add_tag_attribute(block->gco_data, *detail, name.c_str());
    add_detail_name(*detail, name.c_str());
    const int ditto = make_ditto(block, *detail, IDENTITY_PLACEMENT, name);
    if (ditto < 0) print_progress_error("Error Failed to malloc memory for ditto\n");
    return ditto;
}

Gco_detail *detail_at(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return nullptr;
    const Gco_data &r = block->gco_data[id];
    if (!r.header || r.header->entity_type != GCO_DETAIL || !r.entity) return nullptr;
    return static_cast<Gco_detail *>(r.entity);
}

int ditto_detail(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return -1;
    const Gco_data &r = block->gco_data[id];
    if (!r.header || r.header->entity_type != GCO_DITTO || !r.entity) return -1;
    return static_cast<Gco_ditto *>(r.entity)->detail;
}

// true when placing the ditto in the detail would make the detail contain
// itself: the detail is the ditto's own or lies below it. A file that
// names a node as its own ancestor would otherwise give a structure that
// every walk of the assembly follows forever.
// The walk costs what lies below the ditto (nothing for a part instance).
bool would_contain_itself(GCO_block_struct *block, int ditto, int detail)
{
    std::unordered_set<int> seen;
    std::vector<int> open{ditto_detail(block, ditto)};
    while (!open.empty()) {
        const int d = open.back();
        open.pop_back();
        if (d == detail) return true;
        Gco_detail *data = detail_at(block, d);
        if (!data || !data->gco_ids || data->num_ents <= 0 || !seen.insert(d).second) continue;
        for (int k = 0; k < data->num_ents; ++k) open.push_back(ditto_detail(block, data->gco_ids[k]));
    }
    return false;
}

// Appends the ditto to the detail's members (once when once is set) and
// makes it subordinate. 0, 1 when it was a member already, -1 refused or
// out of memory.
int place_in_detail(GCO_block_struct *block, int ditto, int detail, bool once, const char *failure)
{
    Gco_detail *data = detail_at(block, detail);
    if (!data || ditto < 0 || ditto >= block->num_ents) return -1;
    if (once)
        for (int k = 0; k < data->num_ents && data->gco_ids; ++k)
            if (data->gco_ids[k] == ditto) return 1;
    if (would_contain_itself(block, ditto, detail)) {
        print_progress_error("Error: ditto %d would place detail %d inside itself; it stays where it is\n", ditto, detail);
        return -1;
    }
    const int count = data->num_ents > 0 && data->gco_ids ? data->num_ents : 0;
    int *ids = static_cast<int *>(std::realloc(data->gco_ids, sizeof(int) * static_cast<size_t>(count + 1)));
    if (!ids) {
        print_progress_error("%s", failure);
        return -1;
    }
    ids[count] = ditto;
    data->gco_ids = ids;
    data->num_ents = count + 1;
    block->gco_data[ditto].header->usage = 'g';
    return 0;
}

}  // namespace

// ---- tokens -------------------------------------------------------------------------------------------

const char *next_reference_token(Reference_text *t)
{
    if (!t || !t->file) return nullptr;
    for (;;) {
        while (t->cursor < t->line.size() && is_blank(t->line[t->cursor])) ++t->cursor;
        if (t->cursor < t->line.size()) return t->line.c_str() + t->cursor;
        if (!read_whole_line(t)) return nullptr;
    }
}

void skip_reference_block(Reference_text *t)
{
    if (take_open_brace(t)) skip_to_block_end(t);
}

// ---- Reference and Node blocks -------------------------------------------------------------------------

int read_reference(Reference_text *t, GCO_block_struct *block, int reference_index)
{
    if (keep_room(block) != 0) return -1;
    double values[12] = {0};
    bool placed = false;
    int detail = -1, parent = -1;
    std::string path;

    if (take_open_brace(t)) {
        while (const char *token = next_block_item(t)) {
            if (at_keyword(token, "FilePath")) {
                advance(t, 8);
                std::string value;
                if (!take_quoted_block(t, &value)) continue;
                path = value;
                detail = find_detail_by_name(block, path.c_str());
                if (detail < 0) {
                    detail = make_part_detail(block, path);
                    if (detail >= 0)
                        print_progress_info("Info: Created Reference node    %5d gco id %5d %s\n", reference_index, detail,
                                    path.c_str());
                }
            } else if (at_keyword(token, "Transformation")) {
                advance(t, 14);
                if (!take_open_brace(t)) continue;
                while (const char *inner = next_block_item(t)) {
                    if (!at_keyword(inner, "Matrix")) {
                        pass_over_line(t);
                        continue;
                    }
                    advance(t, 6);
                    double read[12] = {0};
                    take_matrix(t, read, reference_index);
                    // Row r of the file holds the three rotation terms of
                    // column r and translation term r.
                    for (int k = 0; k < 12; ++k) values[k] = read[k];
                    placed = true;
                    print_progress_info("Info: Transformation Reference node instance\n        %2g, %2g, %2g, %2g\n", read[0],
                                read[1], read[2], read[3]);
                    print_progress_info("        %2g, %2g, %2g, %2g\n", read[4], read[5], read[6], read[7]);
                    print_progress_info("        %2g, %2g, %2g, %2g\n", read[8], read[9], read[10], read[11]);
                }
            } else if (at_keyword(token, "ParentNode")) {
                advance(t, 10);
                std::string name;
                if (!take_quoted_block(t, &name)) continue;
                const int ditto = find_ditto_by_name(block, name.c_str());
                if (ditto >= 0) {
                    parent = ditto_detail(block, ditto);
                } else {
                    const int made = make_node(block, name, &parent);
                    if (parent >= 0) print_progress_info("Info: Created Parent    node instance gco id %5d %s\n", parent, name.c_str());
                    if (made >= 0)
                        print_progress_info("Info: Created Parent    node instance %5d->%5d %s\n", made, parent, name.c_str());
                }
            } else {
                pass_over_line(t);
            }
        }
    }

    if (detail < 0) {
        print_progress_error("Error Reading Reference %5d\n", reference_index);
        return -1;
    }
    double twelve[12];
    if (placed) {
        // Number k of row r = k / 4 and column c = k % 4 goes to matrix[c][r]
        // for c < 3 and to translation[r] for c = 3; twelve holds the
        // matrix by rows, then the translation.
        for (int k = 0; k < 12; ++k) {
            const int r = k / 4, c = k % 4;
            if (c < 3) twelve[c * 3 + r] = values[k];
            else twelve[9 + r] = values[k];
        }
    } else {
        std::memcpy(twelve, IDENTITY_PLACEMENT, sizeof twelve);
    }
    const int next_id = block->num_ents;
    const std::string tag = path_stem(path.c_str()) + "-" + std::to_string(next_id);
    const int ditto = make_ditto(block, detail, twelve, tag);
    if (ditto < 0) {
        print_progress_error("Error Failed to malloc memory for ditto\n");
        return -1;
    }
    print_progress_info("Info: Created Reference node instance %5d->%5d %s\n", ditto, detail, path.c_str());
    if (parent >= 0 &&
        place_in_detail(block, ditto, parent, false, "Error Failed to realloc memory for detail->gco_ids\n") == 0)
        print_progress_info("Info: Added   Instance  node    %5d to node%5d %s\n", ditto, parent, path.c_str());
    return ditto;
}

int read_node(Reference_text *t, GCO_block_struct *block, int node_number)
{
    if (keep_room(block) != 0) return 4;
    int node_ditto = -1, parent = -1;
    if (take_open_brace(t)) {
        while (const char *token = next_block_item(t)) {
            if (at_keyword(token, "NodeName")) {
                advance(t, 8);
                std::string name;
                if (!take_quoted_block(t, &name)) continue;
                node_ditto = find_ditto_by_name(block, name.c_str());
                if (node_ditto < 0) {
                    int detail = -1;
                    node_ditto = make_node(block, name, &detail);
                    if (node_ditto < 0) return 4;
                    print_progress_info("Info: Created Node %d ditto gco id %d detail gco id %d %s\n", node_number, node_ditto,
                                detail, name.c_str());
                }
            } else if (at_keyword(token, "ParentNode")) {
                advance(t, 10);
                std::string name;
                if (!take_quoted_block(t, &name)) continue;
                parent = find_detail_by_name(block, name.c_str());
                if (parent < 0) {
                    const int ditto = make_node(block, name, &parent);
                    if (ditto < 0) return 4;
                    print_progress_info("Info: Created Node %d Parent ditto gco id %d detail gco id %d %s\n", node_number, ditto,
                                parent, name.c_str());
                }
            } else if (at_keyword(token, "NodeOpen")) {
                advance(t, 8);
                skip_reference_block(t);
            } else {
                pass_over_line(t);
            }
        }
    }
    if (node_ditto < 0) {
        print_progress_error("Error Failed to find ditto\n");
        return 0;
    }
    if (parent >= 0) place_in_detail(block, node_ditto, parent, true, "Error Failed to realloc detail->gco_ids\n");
    return 0;
}

// ---- the file ---------------------------------------------------------------------------------------------

namespace {

// The Import block: its FileList's first quoted path is the material
// database. Other tokens inside are passed over; the block ends at its
// closing brace or at the end of the file.
void read_import(Reference_text *t, const Ref_paths *paths, const Refman_settings *settings,
                 Material_list *materials)
{
    if (!take_open_brace(t)) {
        print_progress_error("Error: Processing Import\n");
        return;
    }
    int depth = 1;
    bool named = false;
    while (const char *token = next_reference_token(t)) {
        if (*token == '{') {
            ++depth;
            advance(t, 1);
        } else if (*token == '}') {
            advance(t, 1);
            if (--depth == 0) return;
        } else if (*token == '"') {
            take_quoted(t);
        } else if (at_keyword(token, "FileList")) {
            advance(t, 8);
            if (!take_open_brace(t)) continue;
            ++depth;
            const char *first = next_reference_token(t);
            if (!first || *first != '"') continue;
            const std::string name = take_quoted(t);
            if (named) continue;
            named = true;
            print_progress_info("Info: Material Database Name %s\n\n", name.c_str());
            if (!settings->list_variants)
                read_icem_materials(paths->input, settings->read_materials, name.c_str(), materials);
        } else {
            take_word(t);
        }
    }
}

}  // namespace

int read_reference_file(const Ref_paths *paths, const char *catia5_release, const char *snapshot_name,
                        const char *variant_list_name, const char *launcher_script, GCO_block_struct *block,
                        const Refman_settings *settings, char **icem_listing, int input_folder_length,
                        const char *input_folder, const char *output_folder, const char *run_list_name,
                        const char *missing_name, const char *processed_name, const char *v5_launcher)
{
    reset_reference_names();
    conversion_result = 0;
    std::vector<int> reference_ditto_gco_ids;
    Material_list materials{};
    try {
        reference_ditto_gco_ids.reserve(100);
    } catch (const std::bad_alloc &) {
        return REFERENCE_FILE_NOT_OPENED;
    }

    if (make_design(block, paths->input, catia5_release) < 0) return REFERENCE_FILE_NOT_OPENED;

    Reference_text text{std::fopen(paths->input, "rb"), std::string(), 0};
    if (!text.file) {
        print_progress_error("Error: Error Failed to open file %s\n", paths->input);
        return REFERENCE_FILE_NOT_OPENED;
    }
    FILE *variant_list = nullptr;
    if ((settings->list_variants || !settings->variant) && variant_list_name)
        variant_list = open_side_file(variant_list_name);
    print_progress_info("Info: Opened file %s\n", paths->input);

    int references = 0, reference_number = 0, nodes = 0;
    bool variant_seen = false, variant_found = false;
    FILE *snapshot = nullptr;
    int *pending = nullptr, *statuses = nullptr, all_fresh = 0, pending_count = 0;

    while (const char *token = next_reference_token(&text)) {
        print_progress_debug("Debug: Line: %s\n", token);
        if (at_keyword(token, "Import")) {
            advance(&text, 6);
            read_import(&text, paths, settings, &materials);
        } else if (at_keyword(token, "Reference")) {
            advance(&text, 9);
            ++reference_number;
            print_progress_debug("Debug: Reference %d\n", reference_number);
            const int ditto = read_reference(&text, block, reference_number);
            if (ditto < 0) continue;
            try {
                reference_ditto_gco_ids.push_back(ditto);
                ++references;
            } catch (const std::bad_alloc &) {
                print_progress_error("Error: Realloc reference_ditto_gco_ids\n");
            }
        } else if (at_keyword(token, "Node")) {
            advance(&text, 4);
            print_progress_debug("Debug: Node\n");
            read_node(&text, block, ++nodes);
        } else if (at_keyword(token, "CurrentVariant")) {
            advance(&text, 14);
            read_current_variant(&text, &materials, block, references, reference_ditto_gco_ids.data(),
                                 settings->include_vis_mask, settings->variant);
        } else if (at_keyword(token, "Variant")) {
            advance(&text, 7);
            const bool first = !variant_seen;
            if (first) {
                variant_seen = true;
                conversion_result = run_part_conversions(
                    launcher_script, catia5_release, input_folder_length, input_folder, output_folder, run_list_name,
                    missing_name, processed_name, v5_launcher, block, settings, references, &pending, &statuses,
                    &all_fresh, &pending_count);
            }
            if (settings->read_materials && materials.materials.empty())
                search_material_database(paths, icem_listing, input_folder_length, input_folder, settings, &materials);
            if (first && !settings->list_variants && !snapshot) {
                assign_top_level_ngids(block);
                if (snapshot_name) snapshot = open_side_file(snapshot_name);
                if (!snapshot) {
                    if (progress_file) std::fprintf(progress_file, "Error: Failed to open %s\n", snapshot_name ? snapshot_name : "");
                } else {
                    std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", snapshot);
                    std::fputs("<snapshots title = \"Snapshot Experience\">\n", snapshot);
                }
            }
            if (first && variant_list) {
                std::printf("\n    Variants       : ");
                std::fflush(stdout);
            }
            if (read_variant(&text, snapshot, &materials, block, references, reference_ditto_gco_ids.data(),
                             settings->include_vis_mask, settings->variant, variant_list, pending_count, pending,
                             statuses, all_fresh) == 1)
                variant_found = true;
        } else {
            pass_over_line(&text);
        }
    }

    print_progress_info("Info: Read %d References & %d Nodes\n", references, nodes);
    int result = references;
    if (settings->variant && !variant_found) {
        report_run_error("Error: Failed to locate specified VARIANT %s\n", settings->variant);
        result = REFERENCE_VARIANT_MISSING;
    }
    close_side_file(variant_list, 1);
    if (snapshot) {
        std::fputs("</snapshots>\n", snapshot);
        close_side_file(snapshot, 1);
    }
    std::fclose(text.file);
    std::free(pending);
    std::free(statuses);
    reset_reference_names();
    if (settings->output_materials) write_materials_file(&materials, settings->output_materials);
    free_material_list(&materials);
    return result;
}

}  // namespace refman
