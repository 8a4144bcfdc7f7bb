// The part-structure file `_ps` of an assembly: one node per placed detail,
// with the names, the parent and the placement a product structure tool
// reads to rebuild the assembly from the sub-part models.
#include "catia4/write/driver/assembly_outputs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brep/catia_conversions.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/write_driver.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/vector.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "runtime/text_file.h"
#include "runtime/utils.h"

namespace {

// Both names refer to fields of the run state, so their values last from one call to the next
// until reset_ps_names clears them. Zero here means the character has not been looked up yet.
constexpr int &replacement_char = catia_write_state.driver.replacement_char;
constexpr std::string &root_item_name = catia_write_state.driver.root_item_name;

// The first call settles the character and later calls return the stored one. It is '+' unless the
// environment value is non-empty, in which case its first byte is taken. The byte goes through
// unsigned char so that codes above 127 stay positive in the int.
char ps_replacement_char()
{
    if (replacement_char) return char(replacement_char);
    replacement_char = '+';
    if (const char *value = catia_write_env(CW_ENV_CADDS_REP_CHAR)) {
        if (value[0]) replacement_char = static_cast<unsigned char>(value[0]);
        if (strlen(value) != 1) print_progress_warn("Warning - replacement character provided too long\n");
        print_progress_warn("          Truncated to %c %c %c\n", '"', replacement_char, '"');
    }
    return char(replacement_char);
}

// A buffer of the text's own length plus the terminator is enough, because convert_ps_name trims
// and swaps characters one for one and never lengthens the text.
std::string converted(const std::string &text, int mode)
{
    std::vector<char> out(text.size() + 1, '\0');
    convert_ps_name(text.c_str(), out.data(), mode);
    return out.data();
}

// The copy comes from strdup and must go back through free, as free_detail_table does. It is null
// when memory runs out, which build_detail_table checks.
char *owned_copy(const std::string &text) { return strdup(text.c_str()); }

bool live(const GCO_block_struct *block, int id, int type)
{
    return live_record_of_type(block->gco_data, block->num_ents, id, type) != 0;
}

// A negative determinant means the matrix reflects. A determinant of zero counts as not mirrored.
int is_mirrored(const Gco_ditto *ditto)
{
    double det = 0;
    mat3_determinant(ditto->matrix, &det);
    return det < 0 ? 1 : 0;
}

// The key is the pair of detail and mirroring, so one detail can own two entries, each with its
// own names and instance count. The result points into the caller's table, or is null when the
// pair is absent.
Ps_detail_entry *find_entry(Ps_detail_entry *table, int count, int detail, int mirrored)
{
    for (int k = 0; k < count; ++k)
        if (table[k].detail == detail && table[k].mirrored == mirrored) return &table[k];
    return nullptr;
}

// Writes the node first and then recurses into the dittos of its detail, so a parent stands in the
// file before its children. The path holds the details open between the top ditto and this one. A
// non-zero result from a child ends the loop here and passes up through the callers.
int ditto_node(GCO_block_struct *block, int index, Ps_detail_entry *table, int count, const std::string &parent,
               int *node_counter, FILE *file, std::vector<int> &path, int indent)
{
    const Gco_ditto *ditto = static_cast<const Gco_ditto *>(block->gco_data[index].entity);
    // A ditto of no detail names nothing to place; the structure goes on
    // without it.
    if (!live(block, ditto->detail, GCO_DETAIL)) {
        print_progress_error("Error in scan for detail %d\n", ditto->detail);
        return 0;
    }
    const int mirrored = is_mirrored(ditto);
    Ps_detail_entry *entry = find_entry(table, count, ditto->detail, mirrored);
    if (!entry) {
        print_progress_error("Error in scan for detail %d\n", ditto->detail);
        return -1;
    }
    double m[3][3];
    std::copy(&ditto->matrix[0][0], &ditto->matrix[0][0] + 9, &m[0][0]);
    // Negating the first row turns the determinant positive, leaving a rotation that angles can
    // express; diag(-1, 1, 1) becomes the identity. The reflection is not lost: the mirrored entry
    // carries it in its prefixed names.
    if (mirrored)
        for (double &v : m[0]) v = -v;
    double transform[6] = {};
    if (matrix_to_angles(m, transform + 3) != 0) {
        print_progress_error("Error in angles calculation for detail %d\n", ditto->detail);
        return 1;
    }
    // Units that are zero or negative count as 1. A translation of 250 at units 1 is written as
    // 25.
    const double u = translator_options.units > 0 ? translator_options.units : 1.0;
    for (int k = 0; k < 3; ++k) transform[k] = ditto->translation[k] * u / 10.0;
    const Gco_detail *detail = static_cast<const Gco_detail *>(block->gco_data[ditto->detail].entity);
    auto member = [&](int k) { return detail->gco_ids ? detail->gco_ids[k] : -1; };
    // Members are counted at the entry's first placement only, since use_count grows below; a
    // later placement would add them again. Dittos and designs are left out. Three lines and one
    // ditto take kind from 0 to 3, and from -1 the first member sets it to 1. With no such member,
    // kind stays as build_detail_table left it.
    if (entry->use_count == 1)
        for (int k = 0; k < detail->num_ents; ++k) {
            const int id = member(k);
            if (id < 0 || id >= block->num_ents || !block->gco_data[id].header) continue;
            const int type = block->gco_data[id].header->entity_type;
            if (type == GCO_DITTO || type == GCO_DESIGN) continue;
            entry->kind = entry->kind < 0 ? 1 : entry->kind + 1;
        }
    // The entry's class_name goes in as the item, while component_name supplies both the
    // COMPONENT-NAME and CLASS-NAME lines.
    write_ps_component(entry->component_name, entry->class_name, entry->instance, parent.c_str(), transform,
                       entry->kind, node_counter, file);
    print_progress_info("%*sGCO ditto id %d output as node %s_%d\n", indent, "", index, entry->component_name,
                        entry->instance);
    // This must match the COMPONENT-NAME just written, because the children name it as their
    // parent.
    const std::string node_name = std::string(entry->component_name) + "_" + std::to_string(entry->instance);
    path.push_back(ditto->detail);
    int result = 0;
    for (int k = 0; k < detail->num_ents && result == 0; ++k) {
        const int id = member(k);
        if (!live(block, id, GCO_DITTO)) continue;
        const int placed = static_cast<const Gco_ditto *>(block->gco_data[id].entity)->detail;
        // If detail 5 holds a ditto of 7 and 7 holds one of 5, the inner ditto of 5 is skipped and
        // the result stays 0. Without this check the recursion would not end. The same detail may
        // still appear twice side by side, as it leaves the path once its node is done.
        if (std::find(path.begin(), path.end(), placed) != path.end()) {
            print_progress_error("Error: ditto %d places detail %d inside itself; not followed\n", id, placed);
            continue;
        }
        result = ditto_node(block, id, table, count, node_name, node_counter, file, path, indent + 3);
    }
    path.pop_back();
    ++entry->use_count;
    // Advanced after the children, so the next placement of this entry gets the next suffix, _2
    // after _1. The recursion cannot change this entry meanwhile, because its detail is on the
    // path.
    ++entry->instance;
    return result;
}

}  // namespace

// With the character back at zero, the next name that needs it reads the environment again.
void reset_ps_names(void)
{
    replacement_char = 0;
    root_item_name.clear();
}

// Mode 1 turns "/a_b.c" into "=A&B@C", and mode 0 turns that back into "/a_b.c". A slash past the
// first position does not survive the round trip: "a/b" becomes "A.B" and returns as "a.b". A null
// source gives an empty name, and blanks at either end are dropped before positions are counted.
void convert_ps_name(const char *source, char *destination, int mode)
{
    std::string text = source ? source : "";
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (char &c : text) c = char(mode == 1 ? toupper(static_cast<unsigned char>(c)) : tolower(static_cast<unsigned char>(c)));
    for (size_t k = 0; k < text.size(); ++k) {
        char &c = text[k];
        if (isalnum(static_cast<unsigned char>(c))) continue;
        if (mode == 1) {
            if (c == '/') c = k == 0 ? '=' : '.';
            else if (c == '_') c = '&';
            else if (c == '.') c = '@';
            else if (!strchr("#$%&+-@", c)) c = ps_replacement_char();
        } else {
            if (c == '=' && k == 0) c = '/';
            else if (c == '&') c = '_';
            else if (c == '@') c = '.';
            else if (!strchr("%_.-+#$@", c)) c = ps_replacement_char();
        }
    }
    // The work is done on a copy, so destination is written only here, terminator included.
    memcpy(destination, text.c_str(), text.size() + 1);
}

// Frees the texts but not the table, which stays the caller's. The pointers are set to null, so a
// repeated call does not free them twice.
void free_detail_table(Ps_detail_entry *table, int count)
{
    for (int k = 0; k < count; ++k) {
        Ps_detail_entry &e = table[k];
        for (char **text : {&e.tag_name, &e.class_name, &e.component_name, &e.file_name}) {
            free(*text);
            *text = nullptr;
        }
    }
}

int build_detail_table(GCO_block_struct *block, Ps_detail_entry *table, int *count)
{
    *count = 0;
    // A detail needs at most two entries, plain and mirrored, so three details give a capacity of
    // 7. The caller's array must have that room.
    int capacity = 1;
    for (int i = 0; i < block->num_ents; ++i)
        if (live(block, i, GCO_DETAIL)) capacity += 2;
    // Dittos held inside details are taken in here too, since ditto_node looks up an entry at
    // every level. The first ditto of a pair makes the entry and later ones are passed over.
    for (int i = 0; i < block->num_ents; ++i) {
        if (!live(block, i, GCO_DITTO)) continue;
        const Gco_ditto *ditto = static_cast<const Gco_ditto *>(block->gco_data[i].entity);
        const int mirrored = is_mirrored(ditto);
        if (find_entry(table, *count, ditto->detail, mirrored)) continue;
        char *tag = live(block, ditto->detail, GCO_DETAIL) ? get_tag_attribute(block->gco_data, ditto->detail) : nullptr;
        if (!tag) {
            print_progress_error("Error in accessing tag for detail id %d\n", ditto->detail);
            free_detail_table(table, *count);
            return -1;
        }
        std::string tag_text = tag;
        free(tag);
        int kind = 0;
        std::string part;
        char value[1024];
        // Without a part name, or with one starting with '#', the part is named from the tag, in
        // lower or upper case respectively, and kind stays 0. Otherwise the base name of the given
        // path is used and kind is -1, which gives the node an ITEM-NAME even when its detail has
        // no geometry members.
        if (get_mpartname_attr(block->gco_data, ditto->detail, value, sizeof value) != 0) {
            part = converted(tag_text, 0);
        } else if (value[0] == '#') {
            part = converted(tag_text, 1);
        } else {
            char *dir = nullptr, *name = nullptr, *ext = nullptr;
            split_file_path(value, &dir, &name, &ext);
            part = name ? name : "";
            // The name stands on an ITEM-NAME line: a line break or other
            // control character from the model would start a line of its own.
            for (char &c : part)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ps_replacement_char();
            kind = -1;
        }
        while (!tag_text.empty() && tag_text.back() == ' ') tag_text.pop_back();
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (*count >= capacity) break;
        Ps_detail_entry &e = table[*count];
        // The counters start at 1: the first node is written as _1, and use_count 1 tells
        // ditto_node to count the members. The null texts let a partly filled entry be freed.
        e = Ps_detail_entry{ditto->detail, 1, 1, kind, mirrored, nullptr, nullptr, nullptr, nullptr, 0};
        std::string component = converted(tag_text, 0);
        e.tag_name = owned_copy(tag_text);
        e.class_name = owned_copy(mirrored ? "psm-" + part : part);
        component = mirrored ? "psmirror-" + component : component;
        for (char &c : component) c = char(tolower(static_cast<unsigned char>(c)));
        e.component_name = owned_copy(component);
        // Counted before the memory check, so that free_detail_table also releases whatever this
        // entry did get.
        ++*count;
        if (!e.tag_name || !e.class_name || !e.component_name) {
            print_progress_error("Error - out of memory processing Structure\n");
            rerere_error_flag = 1;
            free_detail_table(table, *count);
            return -1;
        }
    }
    return 0;
}

// A parent of "NULL" marks the root. Below it, a non-zero kind gives a part with an ITEM-NAME and
// zero gives a TYPE C node without one, hence seven lines instead of eight. The node number is
// raised first and heads each line, so a counter starting at 0 makes the root node 1.
int write_ps_component(const char *component, const char *item, int instance, const char *parent,
                       const double transform[6], int kind, int *node_counter, FILE *file)
{
    const int n = ++*node_counter;
    const bool root = strcmp(parent, "NULL") == 0;
    std::string item_name = item;
    // root_item_name must be set before the first node is written. With concat_assy on, root item
    // "GEAR" and item "bolt" give "GEAR/bolt".
    if (root && strcmp(item, "NULL") == 0) item_name = root_item_name;
    else if (translator_options.concat_assy && !root) item_name = root_item_name + "/" + item;
    const auto line = [&](const std::string &text) { write_text_line(file, text.c_str()); };
    const std::string head = std::to_string(n) + " ";
    line(head + "COMPONENT-NAME " + component + "_" + std::to_string(instance));
    line(head + "CLASS-NAME " + component);
    line(head + "INSTANCE " + std::to_string(instance));
    line(head + "PARENT-NAME " + parent);
    if (root) {
        line(head + "ITEM-NAME " + item_name);
        line(head + "TYPE T PS Y");
    } else if (kind != 0) {
        line(head + "ITEM-NAME " + item_name);
        line(head + "TYPE P CATMODEL N");
    } else {
        line(head + "TYPE C NONE N");
    }
    line(head + "COMPONENT-ORDER 1");
    fprintf(file, "%d ORIENTATION %.8f %.8f %.8f %.10f %.10f %.10f\n", n, transform[0], transform[1], transform[2],
            transform[3], transform[4], transform[5]);
    return 0;
}

// Starts a ditto of the top level with an empty path. An id that is not a live ditto gives -1 and
// writes nothing.
int write_ps_ditto_node(GCO_block_struct *block, int ditto, Ps_detail_entry *table, int count, const char *parent,
                        int *node_counter, FILE *file)
{
    if (!live(block, ditto, GCO_DITTO)) return -1;
    std::vector<int> path;
    return ditto_node(block, ditto, table, count, parent, node_counter, file, path, 3);
}

int write_assembly_structure(const char *output, GCO_block_struct *block, Ps_detail_entry *table, int count,
                             int standalone, char *root_model_name, int root_entity)
{
    (void)root_entity;
    if (root_model_name) root_model_name[0] = '\0';
    if (!plat_is_directory(output)) plat_make_directory(output);
    char path[4096];
    // An empty path sends a failed join through the same error branch as a failed open. That
    // branch frees the table's texts; on the later returns they are still the caller's.
    if (plat_path_join(path, sizeof path, output, "_ps") != 0) path[0] = '\0';
    FILE *file = nullptr;
    if (!path[0] || open_text_file(path, &file) != 0) {
        print_progress_error("Error - failure to open _ps file for write access\n");
        print_progress_error("File name %s\n", path);
        free_detail_table(table, count);
        return -1;
    }
    // The last part of the output path names the root in two forms: "Gear_Box" gives "gear_box"
    // for the component and "GEAR&BOX" for the item.
    std::string root = output + plat_path_basename_offset(output);
    const std::string root_name = converted(root, 0);
    root_item_name = converted(root, 1);
    // One counter runs through the whole recursion, so node numbers are unique and follow the
    // order of writing.
    int counter = 0;
    const double zero[6] = {};
    write_ps_component(root_name.c_str(), "NULL", 1, "NULL", zero, 0, &counter, file);
    print_progress_info("Root node output as %s_1\n", root_name.c_str());
    const std::string root_node = root_name + "_1";
    if (standalone > 0) {
        const std::string geometry = "geom-" + root_name;
        // The item name is cut to 20 characters, of which "geom-" takes five, while the component
        // name stays whole. root_model_name therefore needs room for 21 bytes when it is not null.
        const std::string item = geometry.substr(0, 20);
        if (root_model_name) snprintf(root_model_name, 21, "%s", item.c_str());
        write_ps_component(geometry.c_str(), item.c_str(), 1, root_node.c_str(), zero, 1, &counter, file);
        print_progress_info("Root Node Geometry Present... Added Node %s_1 to contain it\n", geometry.c_str());
    }
    int result = 0;
    for (int i = 0; i < block->num_ents && result == 0; ++i) {
        // Dittos with another usage are not hung under the root; ditto_node writes them when a
        // placed detail lists them as members.
        if (!live(block, i, GCO_DITTO) || block->gco_data[i].header->usage != 'n') continue;
        result = write_ps_ditto_node(block, i, table, count, root_node.c_str(), &counter, file);
    }
    // A structure cut short by a failed node would describe another
    // assembly; it keeps no name.
    if (result != 0) {
        abandon_text_output(file);
        return result;
    }
    // Buffered output may fail only when it is flushed at the close, so a failed close counts as a
    // failed write.
    if (close_text_file(file) != 0) {
        print_progress_error("Error - failure to close _ps file\n");
        print_progress_error("File name %s\n", path);
        return -1;
    }
    return 0;
}
