// The attributes file: a plain-text report of the attributes the read leg
// attached to the model's structure (the design, every ditto and every
// detail a ditto places), optionally restricted to the names listed in an
// attribute filter file. It only reads the model.
#include "reports/reports.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/containers.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/text_file.h"
#include "runtime/utils.h"

constexpr int ATTR_PARAMETER_NAME = 44448;
constexpr int ATTR_PARAMETER_VALUE = 44449;
// Above this many bytes an attribute value is not listed.
constexpr int LARGEST_LISTED_VALUE = 32000;

static const char *const RULER = "\n--------------------------------------------------------------------\n";

// The names of the filter file, kept for the whole run in the run state.
static Generic_Char_List &attribute_filter()
{
    if (!report_state.attribute_filter) report_state.attribute_filter = std::make_unique<Generic_Char_List>();
    return *report_state.attribute_filter;
}

// ---- reading the filter file ----------------------------------------------------------------------

int read_lines_into_list(const char *path, Generic_Char_List *list)
{
    if (!path || !list) return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        list->addTo(line);
    }
    std::fclose(f);
    return 0;
}

// ---- formatting one attribute ------------------------------------------------------------------------

static const Gco_attribute *attribute_record(Gco_data *gco_data, int id, int j)
{
    const Gco_attributes *list = gco_data[id].attributes;
    if (!list || j < 0 || j >= list->count || !list->records) return nullptr;
    return &list->records[j];
}

int format_attribute_value(Gco_data *gco_data, int id, int j, char *buffer, size_t size)
{
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    const Gco_attribute *a = gco_data ? attribute_record(gco_data, id, j) : nullptr;
    // A view visibility mask holds a bit count and a mask, not texts.
    if (!a || !a->values || a->code == ATTR_VIEW_VISIBILITY) return 0;
    if (a->value_type == 't') {
        std::snprintf(buffer, size, "%s", a->count > 0 && a->values[0].t ? a->values[0].t : "");
        for (char *p = buffer; *p; ++p)
            if (*p == '\n' || *p == '\r') *p = ' ';
        return 1;
    }
    size_t used = 0;
    int printed = 0;
    for (int k = 0; k < a->count && used + 1 < size; ++k) {
        char value[64];
        switch (a->value_type) {
        case 'd': std::snprintf(value, sizeof value, "%.16g", a->values[k].d); break;
        case 'f': std::snprintf(value, sizeof value, "%.6g", static_cast<double>(a->values[k].f)); break;
        case 'i': std::snprintf(value, sizeof value, "%d", a->values[k].i); break;
        case 's': std::snprintf(value, sizeof value, "%d", a->values[k].s); break;
        case 'c': std::snprintf(value, sizeof value, "%c", a->values[k].c); break;
        default: continue;
        }
        int n = std::snprintf(buffer + used, size - used, "%s%s", printed ? " " : "", value);
        if (n < 0) break;
        used += static_cast<size_t>(n);
        if (used >= size) used = size - 1;
        ++printed;
    }
    return printed > 0 ? 1 : 0;
}

// ---- collecting the pairs of one entity ---------------------------------------------------------------

static void append_pair(Generic_Char_Big_Buffer *keys, Generic_Char_Big_Buffer *values, const char *key,
                        const char *value)
{
    keys->add(key);
    if (is_valid_utf8(value)) {
        values->add(value);
        return;
    }
    char *converted = latin1_to_utf8(value);
    values->add(converted ? converted : value);
    std::free(converted);
}

static void add_mass_property_pairs(Gco_data *gco_data, int id, Generic_Char_Big_Buffer *keys,
                                    Generic_Char_Big_Buffer *values)
{
    double props[5];
    if (get_mass_properties(gco_data, id, props) != 0) return;
    static const char *const names[5] = {"Volume mm3", "Area   mm2", "CofG x mm ", "CofG y mm ", "CofG z mm "};
    for (int k = 0; k < 5; ++k) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", props[k]);
        append_pair(keys, values, names[k], text);
    }
}

void collect_entity_attributes(Gco_block_view block, int id, Generic_Char_Big_Buffer *keys,
                               Generic_Char_Big_Buffer *values)
{
    if (id < 0 || id >= block.num_ents || !block.gco_data || !keys || !values) return;
    const Gco_attributes *list = block.gco_data[id].attributes;
    if (!list || !list->records) return;
    const bool filtering = translator_options.attr_file_include != nullptr;
    Generic_String_List parameter_names;
    Generic_String_List parameter_values;

    for (int j = 0; j < list->count; ++j) {
        const Gco_attribute *a = &list->records[j];
        print_progress_debug("[%d] attr name %s\n", j, a->name);
        if (filtering) {
            if (!attribute_filter().contains(a->name)) {
                print_progress_debug("Filter Attribute [%s] from node [%d]\n", a->name, id);
                continue;
            }
            print_progress_debug("Include Attribute[%s] from node[% d]\n", a->name, id);
        }
        if (a->code == ATTR_MPROPS) {
            add_mass_property_pairs(block.gco_data, id, keys, values);
            continue;
        }
        if ((a->code == ATTR_PARAMETER_NAME || a->code == ATTR_PARAMETER_VALUE) && a->value_type == 't') {
            const char *text = a->count > 0 && a->values && a->values[0].t ? a->values[0].t : "";
            (a->code == ATTR_PARAMETER_NAME ? parameter_names : parameter_values).add(text);
            continue;
        }
        long size = 64L * (a->count > 0 ? a->count : 0);
        // A copied view visibility mask has value type 't' but holds its
        // bit count in slot 0, no text: measured as a text it would be read
        // as an address. Its value is listed empty, as the formatting does.
        if (a->value_type == 't' && a->code != ATTR_VIEW_VISIBILITY)
            size = a->count > 0 && a->values && a->values[0].t ? static_cast<long>(std::strlen(a->values[0].t)) : 0;
        if (size < 256) size = 256;
        if (size > LARGEST_LISTED_VALUE) {
            print_progress_warn("Very Large (32K plus) attribute detected [%s] (ignored)\n", a->name);
            continue;
        }
        char *value = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 10));
        if (!value) continue;
        format_attribute_value(block.gco_data, id, j, value, static_cast<size_t>(size) + 10);
        print_progress_debug("attr key  = [%s](%d)\n", a->name, static_cast<int>(std::strlen(a->name)));
        print_progress_debug("attr val  = [%s](%d)\n", value, static_cast<int>(size));
        append_pair(keys, values, a->name, value);
        std::free(value);
    }

    // A parameter pair is appended as it stands: its name, a text of the
    // model as well, is a key and never converted, and converting the value
    // alone would write one line in two encodings.
    if (parameter_names.count() != parameter_values.count()) return;
    for (int k = 0; k < parameter_names.count(); ++k) {
        print_progress_debug("param attr key  = [%s]\n", parameter_names.get(k));
        print_progress_debug("param attr val  = [%s]\n", parameter_values.get(k));
        keys->add(parameter_names.get(k));
        values->add(parameter_values.get(k));
    }
}

// ---- the file ------------------------------------------------------------------------------------------------

// Collects the pairs of entity id afresh; true when there are some to write.
static bool collect_pairs(Gco_block_view block, int id, Generic_Char_Big_Buffer *keys,
                          Generic_Char_Big_Buffer *values)
{
    keys->clear();
    values->clear();
    collect_entity_attributes(block, id, keys, values);
    return keys->count() == values->count() && keys->count() > 0;
}

static void write_pairs(FILE *f, const Generic_Char_Big_Buffer &keys, const Generic_Char_Big_Buffer &values)
{
    for (int k = 0; k < keys.count(); ++k) std::fprintf(f, "\t%s = %s\n", keys.get(k), values.get(k));
}

static bool is_live_of_type(const Gco_data &rec, int type)
{
    return rec.he_id >= 0 && rec.header && rec.header->entity_type == type;
}

void write_attributes_file(Gco_block_view block)
{
    const char *path = translator_options.attributes_file;
    if (!path) return;
    const char *filter_path = translator_options.attr_file_include;
    if (filter_path && file_exists(filter_path)) read_lines_into_list(filter_path, &attribute_filter());
    // Made as outputs are: never through a link, into a FIFO or over
    // another user's file.
    FILE *f = open_side_output("Attributes file", path, 0);
    if (!f) return;
    std::fprintf(f, "Attributes in GCO\n\n");

    Generic_Char_Big_Buffer keys, values;
    const int count = block.gco_data ? block.num_ents : 0;
    int design = -1;
    for (int i = 0; i < count && design < 0; ++i)
        if (is_live_of_type(block.gco_data[i], GCO_DESIGN)) design = i;
    if (collect_pairs(block, design, &keys, &values)) {
        std::fprintf(f, "Design Ent Attrs\n\n");
        write_pairs(f, keys, values);
    }

    Generic_UInt_List dittos;
    for (int i = 0; i < count; ++i)
        if (is_live_of_type(block.gco_data[i], GCO_DITTO)) dittos.addTo(static_cast<unsigned>(i));
    Generic_UInt_List handled_details;
    for (int k = 0; k < dittos.count(); ++k) {
        int d = static_cast<int>(dittos.get(k));
        const Gco_ditto *ditto = static_cast<const Gco_ditto *>(block.gco_data[d].entity);
        int p = ditto ? ditto->detail : -1;
        if (collect_pairs(block, d, &keys, &values)) {
            std::fputs(RULER, f);
            std::fprintf(f, "Ditto Ent Attrs - (instance_node) (%d) -> (part_node) (%d) \n\n", d, p);
            write_pairs(f, keys, values);
        }
        if (p < 0 || handled_details.contains(static_cast<unsigned>(p))) continue;
        handled_details.addTo(static_cast<unsigned>(p));
        if (collect_pairs(block, p, &keys, &values)) {
            std::fputs(RULER, f);
            std::fprintf(f, "Detail Ent Attrs - (part_node) (%d)\n\n", p);
            write_pairs(f, keys, values);
        }
    }
    std::fputs(RULER, f);
    std::fputs(RULER, f);
    place_side_output("Attributes file", f);
}
