// Variants: the named display states of an assembly (Variant blocks) and
// the state in force (CurrentVariant). A state says, Reference by
// Reference, whether the instance is shown, which material or colour it
// wears and whether its placement applies. Each state becomes a view_3d
// entity with a visibility mask; the selected state (or the current one)
// is applied to the instance dittos; every state goes to the snapshot file
// and its name to the variant list. The post-read steps remove hidden
// instances and carry the masks over the part geometry merged into the
// details.
//
// Values are positional: the k-th value of a list belongs to the k-th
// Reference read. The file is untrusted: values beyond the References,
// and True/False entries that are neither word, are passed over with a
// warning; a Reference whose Visible value never came has no instance in
// the state.
#include "refman/refman.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace refman {

namespace {

// ---- one state's records ----------------------------------------------------------------------------------

struct Variant_state {
    // For a Variant this is its VariantName cut at the last dot; for the CurrentVariant it is the
    // fixed text set in read_current_variant.
    std::string name;
    // Set by the first VariantName that could be read. Later ones in the same block change
    // nothing, and read_variant drops a state that never got a name.
    bool named = false;
    // The VariantName equals the requested one. It is learnt while the block is read, so a Visible
    // list standing before the name is stored but not listed in the progress file.
    bool selected = false;
    // One record per Reference, in reading order. Empty until the first item that needs it, then
    // sized once by make_records.
    std::vector<Variant_record> records;
    // The gco id of the state's view_3d, or -1 while there is none; without a view the mask has no
    // entity to hang on and is freed.
    int view = -1;
    // One bit per gco id, allocated by the first Visible list and owned by the state until
    // read_state hands it over or frees it.
    unsigned char *mask = nullptr;
    // The number of entities in the block when the mask was allocated. mark_instance ignores ids
    // from here on, so an entity made later cannot write past the buffer.
    int mask_bits = 0;
};

// The quoted flag keeps a bare True apart from a quoted "True": the True/False and number lists
// refuse a quoted text, and MaterialName refuses a bare word.
struct Variant_value {
    std::string text;
    bool quoted;
};

// The values of a list block: quoted texts and bare words up to its
// closing brace; a nested block is passed over.
std::vector<Variant_value> take_values(Reference_text *t)
{
    std::vector<Variant_value> values;
    // A list without its opening brace gives no values. The rest of its line is passed over so
    // that the block reader goes on at the next item and not inside this one.
    if (!take_open_brace(t)) {
        if (next_reference_token(t)) pass_over_line(t);
        return values;
    }
    // Ends at the closing brace or at the end of the text, so a list cut short still returns the
    // values read up to there.
    while (const char *token = next_reference_token(t)) {
        if (*token == '}') {
            // The closing brace is consumed here; left in place, it would be taken by read_state
            // for the end of the whole Variant block.
            advance(t, 1);
            break;
        }
        // A nested block adds no value and therefore takes no position: the value after it still
        // belongs to the next Reference.
        if (*token == '{') {
            advance(t, 1);
            skip_to_block_end(t);
        } else if (*token == '"') {
            values.push_back({take_quoted(t), true});
        } else {
            values.push_back({take_word(t), false});
        }
    }
    return values;
}

// 1 True, 0 False (matched on their first 4 and 5 characters), -1 neither.
int true_or_false(const std::string &word)
{
    if (at_keyword(word.c_str(), "True")) return 1;
    if (at_keyword(word.c_str(), "False")) return 0;
    return -1;
}

// "Door.open.2" becomes "Door.open", and a name without a dot stays whole. The requested name is
// compared with this shortened form.
std::string cut_at_last_dot(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The frame shared by the views of all states: origin at zero, first axis along X, second along Z.
// The views differ in their names and masks, not in where they look from.
const double VIEW_ORIGIN[3] = {0, 0, 0}, VIEW_X[3] = {1, 0, 0}, VIEW_Y[3] = {0, 0, 1};

// Appends a view_3d entity and returns its gco id, which is also its index in the table. On
// failure it returns -1 and the number of entities is unchanged, so the state goes on without a
// view.
int make_view(GCO_block_struct *block, const char *name)
{
    if ((block->num_ents >= block->nalloc && grow_gco_data(block, 100) != 0) || !block->gco_data) return -1;
    Gco_view_3d *view = create_view_3d(3402, name, VIEW_ORIGIN, VIEW_X, VIEW_Y, 1, 0, 0, 0.0, 0.0, 0.0, 0.0);
    if (!view) return -1;
    Gco_entity_header *header = create_entity_header(600, GCO_VIEW_3D, 0, 'm', 'y', 'y', 'n');
    if (!header) {
        // The view is not in the table yet, so nothing else would release it.
        free_view_3d(&view);
        return -1;
    }
    const int id = block->num_ents;
    block->gco_data[id] = Gco_data{id, GCO_ID_VACANT, header, nullptr, nullptr, view};
    ++block->num_ents;
    return id;
}

// The one gate for ids that may be -1, out of range, cleared or of another type: it gives null for
// all of these. Callers rely on it and test the pointer, not the id.
Gco_ditto *ditto_at(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return nullptr;
    const Gco_data &r = block->gco_data[id];
    if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_DITTO || !r.entity) return nullptr;
    return static_cast<Gco_ditto *>(r.entity);
}

// The same gate as ditto_at, for details. A non-null result also proves that the id is a valid
// index into the table, which assign_ngid_paths uses for its visited list.
Gco_detail *detail_at(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return nullptr;
    const Gco_data &r = block->gco_data[id];
    if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_DETAIL || !r.entity) return nullptr;
    return static_cast<Gco_detail *>(r.entity);
}

// Sets (on) or clears the mask bits of the ditto, of its detail and of the
// detail's members, each within the mask's bits.
void mark_instance(GCO_block_struct *block, unsigned char *mask, int bits, int ditto, bool on)
{
    // The bound is the mask's own size, not the block's, because the block may have grown since
    // the mask was made.
    auto mark = [&](int id) {
        if (id < 0 || id >= bits) return;
        if (on) set_mask_bit(id, mask);
        else clear_mask_bit(id, mask);
    };
    mark(ditto);
    const Gco_ditto *d = ditto_at(block, ditto);
    // An id that is no ditto has just its own bit changed. Otherwise one level is followed: ditto
    // 12 placing detail 5 with members 6 and 7 changes bits 12, 5, 6 and 7, while the detail of a
    // member ditto is not entered.
    if (!d) return;
    mark(d->detail);
    if (const Gco_detail *detail = detail_at(block, d->detail))
        for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k) mark(detail->gco_ids[k]);
}

// Called before any list is stored, since the list readers index the records without a size check
// of their own. Sizing once lets the lists come in any order and fill the same records. With no
// References the records stay empty.
void make_records(Variant_state *state, int reference_count)
{
    if (state->records.empty() && reference_count > 0) state->records.resize(static_cast<size_t>(reference_count));
}

// ---- reading a block -------------------------------------------------------------------------------------

// The Visible list. In a selected Variant each value is also listed.
void read_visible(Reference_text *t, GCO_block_struct *block, Variant_state *state, int reference_count,
                  const int *ids, int include_vis_mask, bool current)
{
    // A second Visible list in the same block goes on with the mask of the first. If the
    // allocation fails, the values are still stored in the records and the state simply gets no
    // mask.
    if (include_vis_mask && !state->mask) {
        const int bits = block->num_ents;
        // (bits + 8) / 8 gives at least one spare bit: 15 entities take 2 bytes, 16 take 3. The
        // spare bit leaves room for the state's own view when VariantName comes after Visible.
        state->mask = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bits + 8) / 8));
        if (!state->mask) {
            print_progress_error("Error: Failed malloc vis_mask\n");
        } else {
            // A CurrentVariant starts with everything shown and has the hidden instances cleared;
            // a Variant starts with nothing shown and has the visible ones set. Entities that
            // belong to no Reference are thus visible in the first and hidden in the second.
            std::memset(state->mask, current ? 0xFF : 0x00, static_cast<size_t>(bits + 8) / 8);
            state->mask_bits = bits;
        }
    }
    // Counts accepted values, not entries. With True, Maybe, False the second Reference gets
    // False, because the unknown word does not use up a position.
    int position = 0;
    bool warned_beyond = false;
    for (const Variant_value &v : take_values(t)) {
        const int value = v.quoted ? -1 : true_or_false(v.text);
        if (value < 0) {
            print_progress_info("Warn: Visible entry \"%s\" is neither True nor False; passed over\n", v.text.c_str());
            continue;
        }
        if (position >= reference_count) {
            if (!warned_beyond)
                print_progress_info("Warn: Visible holds more values than the %d References; the rest are passed over\n",
                                    reference_count);
            warned_beyond = true;
            continue;
        }
        // The position is used up even when the Reference has no ditto, so that the values after
        // it stay with their own References.
        const int k = position++;
        if (ids[k] < 0) {
            print_progress_error("Error: reference_ditto_gco_ids[nth_reference] < 0\n");
            continue;
        }
        Variant_record &r = state->records[static_cast<size_t>(k)];
        r.visible = value;
        // The ditto id enters the record here and nowhere else in the reading. The later steps
        // test it for being negative to leave out a Reference that got no Visible value.
        r.ditto_id = ids[k];
        // In a CurrentVariant a True needs no marking, as its bits are set from the start.
        if (state->mask && (!current || value == 0)) mark_instance(block, state->mask, state->mask_bits, ids[k], value == 1);
        // The listing counts References from 1 and breaks the line after every tenth.
        if (state->selected && !current) {
            print_progress_info(value ? "%3d True  (%6d) " : "%3d False (%6d) ", k + 1, ids[k]);
            if ((k + 1) % 10 == 0) print_progress_info("\n");
        }
    }
    print_progress_debug("%3d  ", position + 1);
}

// MaterialName, ColorIndex, Transform or RMDisplay into the records.
void read_record_list(Reference_text *t, Variant_state *state, int reference_count, const char *list)
{
    // As in read_visible, this counts accepted values: an entry passed over with a warning leaves
    // its Reference to the next good one.
    int position = 0;
    bool warned_beyond = false;
    for (const Variant_value &v : take_values(t)) {
        int value = 0;
        const bool names = std::strcmp(list, "MaterialName") == 0;
        if (names) {
            if (!v.quoted) {
                print_progress_info("Warn: MaterialName entry %s is not a quoted name; passed over\n", v.text.c_str());
                continue;
            }
        } else if (std::strcmp(list, "ColorIndex") == 0) {
            char *end = nullptr;
            const long n = std::strtol(v.text.c_str(), &end, 10);
            // The whole word must be a number: "12a" stops at the a and is refused, and so is an
            // empty word. The range test comes before the cast, so a value too wide for int does
            // not turn into a different colour.
            if (v.quoted || v.text.empty() || *end != '\0' || n < -2147483647L || n > 2147483647L) {
                print_progress_info("Warn: ColorIndex entry %s is not a number; passed over\n", v.text.c_str());
                continue;
            }
            value = static_cast<int>(n);
        } else {
            // Transform and RMDisplay share this branch and hold bare True or False words.
            value = v.quoted ? -1 : true_or_false(v.text);
            if (value < 0) {
                print_progress_info("Warn: %s entry \"%s\" is neither True nor False; passed over\n", list, v.text.c_str());
                continue;
            }
        }
        // Tested after the value's own check and before the record is indexed: a position at or
        // past the count has no record. The warning is given once per list.
        if (position >= reference_count) {
            if (!warned_beyond)
                print_progress_info("Warn: %s holds more values than the %d References; the rest are passed over\n", list,
                                    reference_count);
            warned_beyond = true;
            continue;
        }
        Variant_record &r = state->records[static_cast<size_t>(position++)];
        if (names) {
            // Blanks before the closing quote are not part of the name.
            std::string name = v.text;
            while (!name.empty() && name.back() == ' ') name.pop_back();
            r.material_name = name;
            // Set for an empty quoted name too. Such a record still counts as having a material,
            // and the colour index serves if the lookup by name finds nothing.
            r.has_material = true;
        } else if (std::strcmp(list, "ColorIndex") == 0) {
            r.colour_index = value;
        } else if (std::strcmp(list, "Transform") == 0) {
            r.transform = value;
        } else {
            r.rm_display = value;
        }
    }
}

// The matched entry is also what read_record_list chooses the field by. A name added here needs
// its own branch there, or it would be read as True/False values and stored as RMDisplay.
const char *const RECORD_LISTS[] = {"MaterialName", "ColorIndex", "Transform", "RMDisplay"};

// The items of a Variant (current false) or CurrentVariant block whose
// opening brace has been taken.
void read_state(Reference_text *t, GCO_block_struct *block, Variant_state *state, int reference_count,
                const int *ids, int include_vis_mask, const char *requested, bool current)
{
    // Takes the items in whatever order they stand. The name, the records, the view and the mask
    // are each made by the first item that needs them, and the view and mask are joined after the
    // last one.
    while (const char *token = next_block_item(t)) {
        if (at_keyword(token, "VariantN")) {
            // The keyword is matched on its first 8 characters, so both a bare VariantN and the
            // full VariantName are accepted; the step over it is 8 or 11 characters to match.
            advance(t, std::strncmp(token, "VariantName", 11) == 0 ? 11 : 8);
            print_progress_debug(current ? "Debug: Current VariantName\n" : "Debug: VariantName\n");
            std::string name;
            // The quoted block is taken before the other tests, so that reading moves past a name
            // that is not used: one in a CurrentVariant or a second one in a Variant.
            if (!take_quoted_block(t, &name) || current || state->named) continue;
            state->name = cut_at_last_dot(name);
            state->named = true;
            // Both sides are without the last suffix: a request for "Open" selects "Open.2", while
            // a request for "Open.2" does not.
            if (requested && state->name == requested) {
                state->selected = true;
                print_progress_debug("Variant Name %s\n", state->name.c_str());
            }
            make_records(state, reference_count);
            // When the name comes before Visible, as it may, the view already counts as an entity
            // when the mask is sized and has a bit of its own.
            state->view = make_view(block, state->name.c_str());
        } else if (at_keyword(token, "Visible")) {
            advance(t, 7);
            make_records(state, reference_count);
            read_visible(t, block, state, reference_count, ids, include_vis_mask, current);
        } else {
            const char *list = nullptr;
            for (const char *l : RECORD_LISTS)
                if (at_keyword(token, l)) list = l;
            if (!list) {
                // An unknown item costs the rest of its line, and reading goes on with the next
                // item of the block.
                pass_over_line(t);
                continue;
            }
            advance(t, std::strlen(list));
            make_records(state, reference_count);
            read_record_list(t, state, reference_count, list);
        }
    }
    print_progress_debug("\n");
    if (state->mask && state->view >= 0) {
        // The bits handed over cover a view made after the mask, but never more than the buffer
        // holds. With 17 mask bits the buffer is 3 bytes, or 24 bits; if the view raised the block
        // to 18 entities, 18 is passed.
        const int bits = std::min(block->num_ents, static_cast<int>((state->mask_bits + 8) / 8 * 8));
        add_visibility_mask_attribute(block->gco_data, state->view, bits, &state->mask);
    }
    // Frees whatever the state still holds, such as the mask of a state without a view. If the
    // pointer is null by now, free does nothing.
    std::free(state->mask);
    state->mask = nullptr;
}

// ---- the summary of the selected state ----------------------------------------------------------------------

const char *true_false(int value) { return value ? "True " : "False"; }

// Prints the records twice to the progress file: first list by list in the manner of the reference
// file, then one line per Reference with its ditto, detail, tag and values.
void print_state_summary(GCO_block_struct *block, const Variant_state &state)
{
    print_progress_info("\nVariant\n{\n   VariantName (\"%s\"}\n", state.name.c_str());
    const char *titles[] = {"   Visible\n", "   MaterialName\n", "   ColorIndex\n", "   Transform\n", "   RMDisplay\n"};
    for (int list = 0; list < 5; ++list) {
        print_progress_info("%s", titles[list]);
        print_progress_info("   {");
        int n = 0;
        for (const Variant_record &r : state.records) {
            ++n;
            // Material names go one to a line and the other four lists ten values to a line. A
            // Reference without a material prints an empty pair of quotes, which keeps the
            // positions countable.
            if (list == 1) {
                print_progress_info("%s\"%s\"", n > 1 ? "\n    " : "", r.has_material ? r.material_name.c_str() : "");
                continue;
            }
            if (list == 2) print_progress_info("%d", r.colour_index);
            else print_progress_info("%s", true_false(list == 0 ? r.visible : list == 3 ? r.transform : r.rm_display));
            print_progress_info("%s", n % 10 == 0 ? "\n    " : " ");
        }
        print_progress_info("}\n");
    }
    print_progress_info("}\n");
    int n = 0;
    for (const Variant_record &r : state.records) {
        ++n;
        const Gco_ditto *d = ditto_at(block, r.ditto_id);
        char *tag = r.ditto_id >= 0 ? get_tag_attribute(block->gco_data, r.ditto_id) : nullptr;
        print_progress_info("%-5d GCO ID DIT %5d DET %5d %-50s %s CI %d Trans %s Vis %s RMD %s\n", n, r.ditto_id,
                            d ? d->detail : -1, tag ? tag : "", r.has_material ? r.material_name.c_str() : "",
                            r.colour_index, true_false(r.transform), true_false(r.visible), true_false(r.rm_display));
        // The tag text belongs to the caller and is null for a Reference without an instance.
        std::free(tag);
    }
}

// ---- the snapshot file --------------------------------------------------------------------------------------

void write_quoted_attribute(FILE *file, const char *label, const std::string &text)
{
    // An empty text leaves the attribute out altogether instead of writing an empty one.
    if (text.empty()) return;
    std::fprintf(file, " %s = \"", label);
    write_xml_escaped(file, text.c_str());
    std::fputs("\"", file);
}

// The caller passes records with an instance. The name is built from the ditto's NGID text, so the
// NGIDs must be assigned before snapshots are written; without one that part of the name is empty.
void write_instance(FILE *file, GCO_block_struct *block, const Material_list *materials, const Variant_record &r)
{
    char *ngid = get_named_text_attribute(block->gco_data, r.ditto_id, "NGID");
    std::fputs("       <instance name = \"CHLD0000", file);
    write_xml_escaped(file, ngid ? ngid : "");
    std::fputs(":\" ", file);
    std::free(ngid);
    // With RMDisplay off or no material name, no colour is written at all, not even the index.
    // Otherwise the first that is found is used: the material by name, the colour by index, or the
    // bare index number.
    if (r.rm_display == 1 && r.has_material) {
        std::fputs("material = \"", file);
        write_xml_escaped(file, r.material_name.c_str());
        std::fputs("\"", file);
        if (const Material_entry *m = find_material(materials, r.material_name.c_str())) {
            std::fprintf(file, " Ka = \"%f %f %f\"", m->ambient[0], m->ambient[1], m->ambient[2]);
            std::fprintf(file, " Kd = \"%f %f %f\"", m->diffuse[0], m->diffuse[1], m->diffuse[2]);
            std::fprintf(file, " Ke = \"%f %f %f\"", m->emissive[0], m->emissive[1], m->emissive[2]);
            std::fprintf(file, " Ks = \"%f %f %f\"", m->specular[0], m->specular[1], m->specular[2]);
            // The fourth specular value is the coefficient, written a thousand times larger: 0.5
            // becomes 500.000000. The colour found by index below is scaled in the same way.
            std::fprintf(file, " Ns = \"%f\"", m->specular[3] * 1000);
            std::fprintf(file, " d = \"%f\"", m->opacity);
            std::fprintf(file, " Ps = \"%f\"", m->shininess);
            write_quoted_attribute(file, "ColorTextureFilename", m->colour_texture);
            write_quoted_attribute(file, "BumpmapTextureFilename", m->bumpmap_texture);
            write_quoted_attribute(file, "MaterialGroupName", m->material_group);
            write_quoted_attribute(file, "MaterialTypeName", m->material_type);
            write_quoted_attribute(file, "ReflmapTextureFilename", m->reflmap_texture);
        } else {
            const char *name = nullptr;
            double rgba[4];
            if (find_colour_by_index(materials, r.colour_index, &name, rgba)) {
                std::fputs(" colour_name = \"", file);
                write_xml_escaped(file, name);
                std::fprintf(file, "\" Kd = \"%f %f %f\" Ns = \"%f\" ", rgba[0], rgba[1], rgba[2], rgba[3] * 1000);
            } else {
                std::fprintf(file, " colour_index = \"%d\" ", r.colour_index);
            }
        }
    }
    const Gco_ditto *d = ditto_at(block, r.ditto_id);
    // Twelve numbers in one attribute: the matrix row by row, then the translation. An unrotated
    // instance moved 5 along X gives 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0.
    if (r.transform == 1 && d) {
        std::fputs(" transform=\"", file);
        int n = 0;
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c) std::fprintf(file, "%c %g", n++ ? ',' : ' ', d->matrix[row][c]);
        for (int c = 0; c < 3; ++c) std::fprintf(file, ", %g", d->translation[c]);
        std::fputs("\"", file);
    }
    std::fputs("/>\n", file);
}

// Writes one snapshot element with the visible instances. With converted_only the records'
// converted field is read as well, so mark_converted must have run before.
void write_snapshot(FILE *file, GCO_block_struct *block, const Material_list *materials, const std::string &name,
                    const std::vector<Variant_record> &records, bool converted_only)
{
    std::fputs("  <snapshot name = \"", file);
    write_xml_escaped(file, name.c_str());
    std::fputs("\" description = \"Description for snapshot\" >\n", file);
    std::fputs("    <display_instances>\n", file);
    for (const Variant_record &r : records)
        if (r.ditto_id >= 0 && r.visible == 1 && (!converted_only || r.converted))
            write_instance(file, block, materials, r);
    std::fputs("    </display_instances>\n", file);
    std::fputs("  </snapshot>\n", file);
}

// The converted field of each record: every one when all parts were
// converted, else its part detail's flag from the conversion list.
void mark_converted(GCO_block_struct *block, std::vector<Variant_record> &records, int converted_count,
                    const int *converted_details, const int *converted_flags, int all_converted)
{
    // Keyed by detail, not by ditto: instances that place the same part share its flag. If a
    // detail is listed twice, the later flag counts.
    std::unordered_map<int, int> flags;
    for (int k = 0; converted_details && converted_flags && k < converted_count; ++k)
        flags[converted_details[k]] = converted_flags[k];
    for (Variant_record &r : records) {
        if (all_converted) {
            r.converted = 1;
            continue;
        }
        const Gco_ditto *d = ditto_at(block, r.ditto_id);
        auto it = d ? flags.find(d->detail) : flags.end();
        // An instance whose detail is not in the list, or a record without a ditto, counts as not
        // converted.
        r.converted = it == flags.end() ? 0 : it->second;
    }
}

}  // namespace

// ---- NGID paths --------------------------------------------------------------------------------------------

void assign_ngid_paths(GCO_block_struct *block, int detail_gco_id, const char *parent_ngid)
{
    if (!block || !block->gco_data) return;
    // Walked with a list of its own: an assembly nested deeper than the
    // stack could hold is still named whole.
    std::vector<std::pair<int, std::string>> open{{detail_gco_id, parent_ngid ? parent_ngid : ""}};
    // One mark per entity. Indexing it is valid because the loop tests detail_at first, and the
    // walk adds attributes but no entities.
    std::vector<char> visited(static_cast<size_t>(block->num_ents), 0);
    while (!open.empty()) {
        // The pair is copied out before the pop, since a reference into the list would not outlive
        // it.
        const auto [d, path] = open.back();
        open.pop_back();
        const Gco_detail *detail = detail_at(block, d);
        // A detail reached again (placed by two nodes, or a ring in a damaged
        // file) is walked once: its dittos keep the first path they got, and
        // a ring cannot hold the walk.
        if (!detail || !detail->gco_ids || visited[static_cast<size_t>(d)]) continue;
        visited[static_cast<size_t>(d)] = 1;
        for (int k = 0; k < detail->num_ents; ++k) {
            const int m = detail->gco_ids[k];
            const Gco_ditto *ditto = ditto_at(block, m);
            // Only dittos with usage 'g' are named here; those with usage 'n' are the starting
            // points handled by assign_top_level_ngids.
            if (!ditto || block->gco_data[m].header->usage != 'g') continue;
            char *tag = get_tag_attribute(block->gco_data, m);
            // The ditto's own tag is added first and the parent's path second, both under NGID.
            // What is then read back serves as the parent path for the dittos one level down, so
            // the order of the two calls matters.
            add_named_text_attribute(0, block->gco_data, m, "NGID", tag ? tag : "");
            add_named_text_attribute(0, block->gco_data, m, "NGID", path.c_str());
            std::free(tag);
            char *ngid = get_named_text_attribute(block->gco_data, m, "NGID");
            // The ditto's detail id is not checked here; a bad one is dropped by detail_at when it
            // is taken from the list.
            open.emplace_back(ditto->detail, ngid ? ngid : "");
            std::free(ngid);
        }
    }
}

// Names the dittos with usage 'n' by their tag and starts a walk below each one with that tag as
// the parent path. Each walk has its own visited list, so a detail under two top-level dittos is
// walked for both.
void assign_top_level_ngids(GCO_block_struct *block)
{
    for (int i = 0; block && i < block->num_ents; ++i) {
        const Gco_ditto *ditto = ditto_at(block, i);
        if (!ditto || block->gco_data[i].header->usage != 'n') continue;
        char *tag = get_tag_attribute(block->gco_data, i);
        add_named_text_attribute(0, block->gco_data, i, "NGID", tag ? tag : "");
        assign_ngid_paths(block, ditto->detail, tag ? tag : "");
        std::free(tag);
    }
}

// ---- applying a record --------------------------------------------------------------------------------------

namespace {

// Empty values add no attribute, so callers can pass optional texts without testing them.
void add_text(GCO_block_struct *block, int id, const char *name, const std::string &value)
{
    if (!value.empty()) add_named_text_attribute(0, block->gco_data, id, name, value.c_str());
}

void debug_colour(const char *label, const double c[4])
{
    print_progress_debug("%s %f %f %f %d %d %d\n", label, c[0], c[1], c[2], clamped_int(0.5 + 255 * c[0], INT_MIN, INT_MAX),
                         clamped_int(0.5 + 255 * c[1], INT_MIN, INT_MAX), clamped_int(0.5 + 255 * c[2], INT_MIN, INT_MAX));
}

void apply_material(GCO_block_struct *block, int id, const Material_entry &m, int with_textures)
{
    print_progress_debug("Material %s applied to GCO ID %d\n", m.name.c_str(), id);
    debug_colour("Diffuse ", m.diffuse);
    debug_colour("Ambient ", m.ambient);
    debug_colour("Specular", m.specular);
    debug_colour("Emissive", m.emissive);
    print_progress_debug("Opacity %f Shininess %f\n", m.opacity, m.shininess);
    Gco_data *g = block->gco_data;
    // The diffuse colour is added twice, as the plain colour attribute here and as a material
    // colour on the next line.
    add_colour_attribute(g, id, COLOUR_FIRST_VALUE, pack_colour(m.diffuse));
    add_material_colour_attribute(g, id, pack_colour(m.diffuse), 99991002);
    add_material_colour_attribute(g, id, pack_colour(m.ambient), 99991001);
    add_material_colour_attribute(g, id, pack_colour(m.specular), 99991003);
    add_material_colour_attribute(g, id, pack_colour(m.emissive), 99991004);
    // The fourth value of each colour array is that colour's coefficient, not a transparency;
    // opacity is a field of its own.
    add_material_coefficient_attribute(g, id, m.diffuse[3], 99991008);
    add_material_coefficient_attribute(g, id, m.ambient[3], 99991007);
    add_material_coefficient_attribute(g, id, m.specular[3], 99991009);
    add_material_coefficient_attribute(g, id, m.emissive[3], 99991015);
    add_material_coefficient_attribute(g, id, m.opacity, 99991006);
    add_material_coefficient_attribute(g, id, m.shininess, 99991005);
    // Set for the CurrentVariant and clear for a Variant, as the two readers below pass 1 and 0.
    if (with_textures) {
        add_text(block, id, "MATERIAL_IMAGE", m.colour_texture);
        // The kind and the file name go together: without a file, neither is added. The reflection
        // map below follows the same rule.
        if (!m.bumpmap_texture.empty()) {
            add_text(block, id, "MATERIAL_TEXTURE", "IMAGE");
            add_text(block, id, "MATERIAL_TEXTURE_IMAGE", m.bumpmap_texture);
        }
        add_text(block, id, "MATERIAL_FAMILY", m.material_group);
        add_text(block, id, "MATERIAL_STYLE", m.material_type);
        if (!m.reflmap_texture.empty()) {
            add_text(block, id, "MATERIAL_REFLECTION_MODE", "CUSTOM");
            add_text(block, id, "REFLMAP_TEXTURE_FILE", m.reflmap_texture);
        }
    }
    // The instance's colour governs: the parts' own colours go.
    const Gco_ditto *d = ditto_at(block, id);
    // The detail belongs to every ditto that places it, so its members lose their colours for
    // those instances too. Only direct members are touched.
    const Gco_detail *detail = d ? detail_at(block, d->detail) : nullptr;
    for (int k = 0; detail && detail->gco_ids && k < detail->num_ents; ++k) {
        const int member = detail->gco_ids[k];
        if (member >= 0 && member < block->num_ents && g[member].attributes)
            modify_attributes(&g[member].attributes, 'g', ATTR_COLOUR);
    }
}

}  // namespace

// Carries one record over to its ditto: visibility, then material or colour, then placement. A
// record whose id is no ditto is ignored.
void apply_variant_record(GCO_block_struct *block, const Material_list *materials, const Variant_record *record,
                          int with_textures)
{
    if (!block || !record) return;
    const int id = record->ditto_id;
    Gco_ditto *d = ditto_at(block, id);
    if (!d) return;
    // Anything but 1 hides the instance. clean_variant_instances later goes by this flag.
    block->gco_data[id].header->visible = record->visible == 1 ? 'y' : 'n';
    // The material name is kept as an attribute even when no such material is known; the colour
    // index then supplies the colour, and if that is not found either, no colour is added.
    if (record->rm_display == 1 && record->has_material) {
        add_named_text_attribute(0, block->gco_data, id, "MATERIAL_NAME", record->material_name.c_str());
        if (const Material_entry *m = find_material(materials, record->material_name.c_str())) {
            apply_material(block, id, *m, with_textures);
        } else {
            double rgba[4];
            if (find_colour_by_index(materials, record->colour_index, nullptr, rgba)) {
                add_colour_attribute(block->gco_data, id, COLOUR_FIRST_VALUE, pack_colour(rgba));
                add_material_colour_attribute(block->gco_data, id, pack_colour(rgba), 99991002);
                add_material_coefficient_attribute(block->gco_data, id, rgba[3], 99991008);
            }
        }
    }
    // Transform False puts the instance at the origin without rotation by overwriting the ditto.
    // The placement read from the file is gone after that, so a later record with Transform True
    // does not bring it back.
    if (record->transform == 0) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) d->matrix[r][c] = r == c ? 1.0 : 0.0;
        d->translation[0] = d->translation[1] = d->translation[2] = 0.0;
    }
}

// ---- the blocks ------------------------------------------------------------------------------------------------

int read_variant(Reference_text *text, FILE *snapshot_file, Material_list *materials, GCO_block_struct *block,
                 int reference_count, const int *reference_ditto_gco_ids, int include_vis_mask,
                 const char *requested_variant, FILE *variant_list_file, int converted_count,
                 const int *converted_details, const int *converted_flags, int all_converted)
{
    if (!text || !block) return 0;
    // Makes room ahead of the reading, as the state adds a view to the table; make_view still
    // grows the table itself if it is full.
    if (block->nalloc - block->num_ents < 100) grow_gco_data(block, 100);
    Variant_state state;
    if (take_open_brace(text))
        read_state(text, block, &state, reference_count, reference_ditto_gco_ids, include_vis_mask, requested_variant,
                   false);
    // A block without a name, or a file without References, has nothing to apply, write or list.
    // The return value still tells whether the requested state was met.
    if (!state.named || state.records.empty()) return state.selected ? 1 : 0;

    if (state.selected) {
        for (const Variant_record &r : state.records)
            if (r.ditto_id >= 0) apply_variant_record(block, materials, &r, 0);
        print_state_summary(block, state);
    }
    // Without a request each named state goes to the snapshot file; with one, just the selected
    // state does.
    if (snapshot_file && (!requested_variant || state.selected)) {
        mark_converted(block, state.records, converted_count, converted_details, converted_flags, all_converted);
        write_snapshot(snapshot_file, block, materials, state.name, state.records, false);
        // The "_changed" snapshot is written only for a mixture. With every instance converted it
        // would repeat the full one, and with none converted it would be empty.
        bool some = false, not_all = false;
        for (const Variant_record &r : state.records) {
            if (r.ditto_id < 0) continue;
            some = some || r.converted;
            not_all = not_all || !r.converted;
        }
        if (!all_converted && some && not_all)
            write_snapshot(snapshot_file, block, materials, state.name + "_changed", state.records, true);
    }
    // Does not depend on the request: every state that got this far is listed, in file order, and
    // its name is also printed on standard output.
    if (variant_list_file) {
        std::printf("%s\n                     ", state.name.c_str());
        std::fflush(stdout);
        std::fprintf(variant_list_file, "%s\n", state.name.c_str());
    }
    return state.selected ? 1 : 0;
}

// Reads the state in force, which has no name of its own: the name is fixed and the view made
// before the block is read, so the view has a bit in the mask. The return value is 0 in every
// case, as this state cannot be the requested one.
int read_current_variant(Reference_text *text, Material_list *materials, GCO_block_struct *block, int reference_count,
                         const int *reference_ditto_gco_ids, int include_vis_mask, const char *requested_variant)
{
    if (!text || !block) return 0;
    if (block->nalloc - block->num_ents < 100) grow_gco_data(block, 100);
    if (!take_open_brace(text)) return 0;
    Variant_state state;
    state.name = "Current Variant";
    state.named = true;
    make_records(&state, reference_count);
    state.view = make_view(block, state.name.c_str());
    read_state(text, block, &state, reference_count, reference_ditto_gco_ids, include_vis_mask, requested_variant, true);
    // A requested Variant governs the instances, so the current state is then kept as a view but
    // not applied. This holds whichever block comes first in the file.
    if (!requested_variant)
        for (const Variant_record &r : state.records)
            if (r.ditto_id >= 0) apply_variant_record(block, materials, &r, 1);
    return 0;
}

// ---- after reading ----------------------------------------------------------------------------------------------

void clean_variant_instances(GCO_block_struct *block)
{
    // Works on the visible flags that apply_variant_record left, so it must run after the states
    // are read.
    if (!block || !block->gco_data) return;
    auto hidden = [block](int id) {
        return ditto_at(block, id) && block->gco_data[id].header->visible == 'n';
    };
    // The member lists are cleaned before any entity is cleared: hidden() needs the ditto intact,
    // and an id cleared first would no longer be recognised and would stay in its detail.
    for (int i = 0; i < block->num_ents; ++i) {
        Gco_detail *detail = detail_at(block, i);
        if (!detail || !detail->gco_ids) continue;
        // Compacts the list in place and in order: members 4, 7, 9 with 7 hidden become 4, 9 with
        // a count of 2. The write position never passes the read position.
        int kept = 0;
        for (int k = 0; k < detail->num_ents; ++k)
            if (!hidden(detail->gco_ids[k])) detail->gco_ids[kept++] = detail->gco_ids[k];
        detail->num_ents = kept;
    }
    // Hidden dittos of other usage stay in the table, but no detail lists them any more.
    for (int i = 0; i < block->num_ents; ++i)
        if (hidden(i) && block->gco_data[i].header->usage == 'n') refman::clear_entity(block->gco_data, i);
}

// Must run once the part geometry is in the details: the masks were sized when the states were
// read and have no bits for what was merged later.
void extend_view_visibility(GCO_block_struct *block)
{
    if (!block || !block->gco_data) return;
    const int count = block->num_ents;
    // The dittos and their details' non-ditto members, found once for every
    // view.
    std::vector<int> dittos;
    // geometry[detail_slot[d]] holds the members of detail d. A detail placed by several dittos is
    // gathered once.
    std::vector<std::vector<int>> geometry;
    std::unordered_map<int, size_t> detail_slot;
    for (int i = 0; i < count; ++i) {
        const Gco_ditto *d = ditto_at(block, i);
        if (!d) continue;
        dittos.push_back(i);
        if (detail_slot.count(d->detail)) continue;
        detail_slot[d->detail] = geometry.size();
        // The slot is added even when the detail cannot be found, so that each ditto collected
        // above has a list to look up, if an empty one.
        geometry.emplace_back();
        if (const Gco_detail *detail = detail_at(block, d->detail))
            for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k) {
                const int m = detail->gco_ids[k];
                // Member dittos are left out: whether they are shown is for their own bits to say.
                if (m >= 0 && m < count && !ditto_at(block, m)) geometry.back().push_back(m);
            }
    }
    for (int v = 0; v < count; ++v) {
        Gco_data &r = block->gco_data[v];
        if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_VIEW_3D || !r.attributes) continue;
        Gco_attribute *mask = nullptr;
        // The first usable mask attribute is taken; it needs two values, the number of bits and
        // the pointer to the bytes.
        for (int a = 0; a < r.attributes->count && !mask; ++a)
            if (r.attributes->records[a].code == ATTR_VIEW_VISIBILITY && r.attributes->records[a].count >= 2)
                mask = &r.attributes->records[a];
        if (!mask) continue;
        int bits = mask->values[0].i;
        unsigned char *bytes = mask->values[1].mask;
        if (!bytes) continue;
        if (bits < count) {
            // The same size as read_visible allocates: n / 8 + 1 equals (n + 8) / 8. Growing from
            // 20 to 50 bits goes from 3 bytes to 7; bits 20 to 23 are cleared one by one and bytes
            // 3 to 6 with memset.
            const size_t old_size = static_cast<size_t>(bits > 0 ? bits : 0) / 8 + 1;
            const size_t size = static_cast<size_t>(count) / 8 + 1;
            unsigned char *grown = static_cast<unsigned char *>(std::realloc(bytes, size));
            // A failed realloc leaves the old buffer valid, so the view keeps the mask it had.
            if (!grown) continue;
            // Bits past the old count were never meant: cleared with the new bytes.
            for (int b = bits > 0 ? bits : 0; b < static_cast<int>(std::min(old_size, size) * 8); ++b) clear_mask_bit(b, grown);
            if (size > old_size) std::memset(grown + old_size, 0, size - old_size);
            bytes = grown;
            // The attribute must get the new pointer and size together, as realloc may have
            // released the old buffer.
            mask->values[1].mask = grown;
            mask->values[0].i = bits = count;
        }
        for (int id : dittos) {
            // Bits are only ever set here. A detail's geometry becomes visible as soon as one of
            // its dittos is, and a hidden ditto does not take that back.
            if (id >= bits || !test_mask_bit(id, bytes)) continue;
            for (int m : geometry[detail_slot[ditto_at(block, id)->detail]])
                if (m < bits) set_mask_bit(m, bytes);
        }
    }
}

}  // namespace refman
