// Names and attributes of the RERERE writer: the name of a database entity
// from its gco entity's TAG, the export and double attributes written to the
// database, and the lookup and addition of gco attributes by their
// well-known names. Names and attributes never fail an entity: a refusal of
// the database layer is a warning.
#include "rerere/writer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// ---- name tables --------------------------------------------------------------------------

struct Named_code {
    const char *name;
    int code;
};

const Named_code text_codes[] = {
    {"BIN_NAME", 1011},          {"PART_NAME", 1012},        {"PART_NUMBER", 1013},
    {"PART_VERSION", 1014},      {"PART_DEFINITION", 1015},  {"Source", 1016},
    {"Description_Ref", 1017},   {"Description_Inst", 1018}, {"Nomenclature", 1019},
    {"Revision", 1020},          {"SAMDensity", 84444},      {"MPARTNAME", 21001},
    {"REFASSYTYPE", 21100},      {"REFASSYNAME", 21101},     {"ALTMPARTNAME", 21102},
    {"ORIGDETNAME", 21103},      {"PUBLISH", 21104},         {"INST_NAME", 21105},
    {"DISPLAY_NAME", 21106},     {"ALIAS", 21112},           {"MATERIAL_NAME", 60000},
    {"MATERIAL_GUMID", 60004},   {"Quorvanta Version", 33300002},
    {"QuorVanta Title", 33300003}, {"QuorVanta Mode", 33300004}, {"FILENAME", 33300005},
    {"AT-TYPE", 8884},           {"CONTEXT", 40004},         {"_Elec_Type", 30000},
};

// Names that stand for their code wherever they occur in the asked name.
const Named_code text_codes_within[] = {
    {"SHAPE_NAME", 1021},
    {"ICEM_SRC", 21116},
};

// The int attributes: adders know the first group, readers all but the
// names marked add-only, and the last two only readers know.
struct Int_code {
    const char *name;
    int code;
    bool add;
    bool get;
};

const Int_code int_codes[] = {
    {"ORIG_FACE_COUNT", 21107, true, true},
    {"REVERSE_EDGE", 21108, true, true},
    {"SHARED_SURFACE", 21109, true, true},
    {"CHECKED_DETAIL", 21110, true, true},
    {"SELECTION_SET", 44446, true, false},
    {"SIMPLIFIED", 44452, true, true},
    {"NON_MANIFOLD", 44451, true, false},
    {"GEOMETRIC_SET", 44453, true, true},
    {"MOVED_PMI", 44457, true, true},
    {"MANAGED_HIDESHOW", 30308, true, true},
    {"VIEW_POINTSTATE", 30309, true, true},
    {"view_visible_pmi", 30301, true, false},
    {"3DSTATE", 30310, true, true},
    {"SEMANTIC_PMI", 30311, true, true},
    {"STROKED_PMI", 30321, true, true},
    {"PMI_TEXT_PARALLELTOSCREEN", 30314, true, false},
    {"PMI_TEXT_ZOOMABLE", 30315, true, false},
    {"KS_ATTR_READ_LEG_CODE", 30313, true, true},
    {"PARENT_GROUP_ID", 40001, true, true},
    {"PARENT_PMI_ID", 40003, true, true},
    {"ASSOCIATED_GROUP_ID", 40001, true, false},
    {"CURRENT CAPTURE HEID", 20150216, true, false},
    {"PART CAPTURE VIEW", 30316, true, true},
    {"INFINITE", 30318, true, true},
    {"LINE_TYPE", 11111, true, true},
    {"LINE_WIDTH", 11112, true, true},
    {"SYMBOL_TYPE", 11113, true, true},
    {"SYMBOL_SUB_TYPE", 11114, true, true},
    {"CGR_EDGE_TYPE", 11115, true, false},
    {"ASSOCIATIVE_VIEW", 30327, true, true},
    {"MATERIAL_GUMID", 60004, true, true},
    {"PSSURFTYPE", 445610, false, true},
    {"KS_GCO_GENERATED_ENT", 121213, false, true},
};

// The code every other name is added under, with the caller's flag.
constexpr int OTHER_INT_CODE = 44444;

// The code of a text attribute name; 0 when the name has none.
int text_code_of(const char *name) { return named_text_attribute_code(name, 0); }

const Int_code *int_code_of(const char *name, bool for_add)
{
    for (const Int_code &c : int_codes)
        if ((for_add ? c.add : c.get) && std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// An attribute matches by its code, or by its name when the asked name has no code.
bool attribute_matches(const Gco_attribute &a, int code, const char *name)
{
    if (code != 0) return a.code == code;
    return std::strncmp(a.name, name, GCO_ATTR_NAME_SIZE) == 0;
}

Gco_attributes *attribute_list(Gco_data *gco_data, int gco_id)
{
    if (!gco_data || gco_id < 0) return nullptr;
    Gco_attributes *list = gco_data[gco_id].attributes;
    return list && list->records ? list : nullptr;
}

// An int attribute whose first value can be read or written as an int.
bool holds_int(const Gco_attribute &a)
{
    return a.value_type == 'i' && a.count >= 1 && a.values;
}

}  // namespace

// ---- names ----------------------------------------------------------------------------------------

void write_rerere_name(const DbasisEntity &entity, Gco_data *gco_data, int gco_id)
{
    if (!translator_options.write_names) return;
    // Almost every tag fits the buffer; only a longer one takes a copy of
    // its own, so that writing a name costs no allocation per entity.
    char buffer[128];
    if (copy_tag_attribute(gco_data, gco_id, buffer, sizeof buffer) != 0) return;
    char *long_tag = nullptr;
    char *tag = buffer;
    if (std::strlen(buffer) == sizeof buffer - 1) {
        long_tag = get_tag_attribute(gco_data, gco_id);
        if (!long_tag) return;
        tag = long_tag;
    }
    strip_trailing_blanks(tag);
    if (*tag) {
        DbasisErrorDescription err;
        DbasisM::change_name(&err, entity, tag, true);
        if (err.is_error())
            print_rerere_warning("Warning: %s for gco id %d whilst writing name\n", err.get_message(), gco_id);
    }
    std::free(long_tag);
}

// ---- gco attributes by name ------------------------------------------------------------------------------

int named_text_attribute_code(const char *name, int skip_code)
{
    if (!name) return 0;
    for (const Named_code &c : text_codes)
        if (std::strcmp(c.name, name) == 0) return c.code;
    for (const Named_code &c : text_codes_within)
        if (c.code != skip_code && std::strstr(name, c.name)) return c.code;
    return 0;
}

int named_int_attribute_code(const char *name)
{
    const Int_code *known = name ? int_code_of(name, true) : nullptr;
    return known ? known->code : 0;
}

char *get_named_text_attribute(Gco_data *gco_data, int gco_id, const char *name)
{
    return name ? get_coded_text_attribute(gco_data, gco_id, text_code_of(name), name) : nullptr;
}

char *get_coded_text_attribute(Gco_data *gco_data, int gco_id, int code, const char *name)
{
    Gco_attributes *list = attribute_list(gco_data, gco_id);
    if (!list || !name) return nullptr;
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute &a = list->records[i];
        if (!attribute_matches(a, code, name) || a.value_type != 't') continue;
        if (a.count < 1 || !a.values || !a.values[0].t) continue;
        return gco_strdup(a.values[0].t);
    }
    return nullptr;
}

int add_named_int_attribute(Gco_data *gco_data, int gco_id, const char *name, int value, char flag)
{
    if (gco_id < 0 || !gco_data || !name) return 0;
    const int known = named_int_attribute_code(name);
    return add_coded_int_attribute(gco_data, gco_id, known ? known : OTHER_INT_CODE, known ? ATTR_KNOWN : flag, name,
                                   value);
}

int add_coded_int_attribute(Gco_data *gco_data, int gco_id, int code, char known_flag, const char *name, int value)
{
    if (gco_id < 0 || !gco_data || !name) return 0;
    if (Gco_attributes *list = attribute_list(gco_data, gco_id)) {
        for (int i = 0; i < list->count; ++i) {
            Gco_attribute &a = list->records[i];
            if (a.code != code) continue;
            switch (code) {
            case 21108:
            case 40001:
            case 44453:
                // Only an int slot can take the value; another form of the
                // same code is left alone and the new value appended.
                if (holds_int(a)) {
                    a.values[0].i = value;
                    return 0;
                }
                break;
            case 30301:
            case OTHER_INT_CODE:
                break;
            case 44446:
                if (holds_int(a) && a.values[0].i == value) return -2;
                break;
            default:
                return -2;
            }
        }
    }

    Gco_attributes *made = create_attributes(1900, 1, code, static_cast<int>(known_flag), name, 'i', 1, value);
    if (!made) return -1;
    int result = add_entity_attributes(gco_data, gco_id, made);
    free_attributes(&made);
    return result == 0 ? 0 : -1;
}

int get_named_int_attribute(Gco_data *gco_data, int gco_id, const char *name)
{
    Gco_attributes *list = attribute_list(gco_data, gco_id);
    if (!list || !name) return RERERE_NO_INT_ATTRIBUTE;
    const Int_code *known = int_code_of(name, false);
    const int code = known ? known->code : 0;
    int result = RERERE_NO_INT_ATTRIBUTE;
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute &a = list->records[i];
        if (attribute_matches(a, code, name) && holds_int(a)) result = a.values[0].i;
    }
    return result;
}

// ---- database attributes ------------------------------------------------------------------------------

void write_export_attribute(const DbasisEntity &entity, Gco_data *gco_data, int gco_id)
{
    char *text = get_named_text_attribute(gco_data, gco_id, "ICEM_SRC");
    if (!text) text = get_named_text_attribute(gco_data, gco_id, "PUBLISH");
    if (!text) return;
    strip_trailing_blanks(text);
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(RERERE_EXPORT_TEXT_MAX)) {
        // The database takes at most this many characters; a longer text is
        // cut, not written past the end of the name.
        print_rerere_warning("Warning: Export text of gco id %d cut to %d characters\n", gco_id,
                             RERERE_EXPORT_TEXT_MAX);
        text[RERERE_EXPORT_TEXT_MAX] = '\0';
        strip_trailing_blanks(text);
        n = std::strlen(text);
    }
    if (n == 0) {
        std::free(text);
        return;
    }
    char16_t wide[RERERE_EXPORT_TEXT_MAX + 1];
    for (size_t i = 0; i <= n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    std::free(text);

    DbasisErrorDescription err;
    DbasisMAttrib::create_export_attrib(DbasisAttribEntry(entity), &err, wide);
    if (err.is_error())
        print_rerere_warning("Warning: %s for gco id %d whilst creating Export Attr\n", err.get_message(), gco_id);
}

void write_double_attribute(const DbasisEntity &entity, double value, int identifier, int dormant)
{
    DbasisErrorDescription err;
    DbasisRelPtr attribute = DbasisMAttrib::create_double_attrib(DbasisAttribEntry(entity), &err, value, identifier);
    if (err.is_error()) {
        print_rerere_warning("Warning: %s whilst creating Double Attr\n", err.get_message());
        return;
    }
    if (dormant) DbasisM::set_entity_dormant(&err, attribute, true);
}
