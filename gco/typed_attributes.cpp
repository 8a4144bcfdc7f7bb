// Attributes with a fixed code, name and value form: the entity's name (tag),
// colour, mass properties, material parameters, tolerances, modification
// time, sewing and skin markers, group member slots; and the two block-wide
// passes over headers and espaces (layer remapping, upper-case axis names).
#include "gco/gco.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/options.h"
#include "runtime/progress.h"

// ---- small helpers ---------------------------------------------------------------------------

static Gco_attributes *list_of(Gco_data *gco_data, int index)
{
    // A negative index means no record, so lookups built on this helper end in "not found" instead
    // of reading before the array. The upper bound is the caller's duty, since no record count is
    // passed in.
    if (!gco_data || index < 0) return nullptr;
    return gco_data[index].attributes;
}

// The first attribute with the code that passes the form test, or null.
static Gco_attribute *first_attribute(Gco_data *gco_data, int index, int code, char value_type = 0,
                                      int min_count = 0)
{
    // The scan is in list order and stops at the first hit, so with duplicate codes the earliest
    // matching one is used. A zero value_type or min_count switches that test off, which is how
    // the add functions ask whether the code is present in whatever form.
    Gco_attributes *list = list_of(gco_data, index);
    if (!list || !list->records) return nullptr;
    for (int i = 0; i < list->count; ++i) {
        Gco_attribute *a = &list->records[i];
        if (a->code != code) continue;
        if (value_type && a->value_type != value_type) continue;
        // With a min_count above zero a hit also guarantees a non-null values array, so callers
        // can read values[0] to values[min_count - 1] without a test of their own.
        if (min_count > 0 && (a->count < min_count || !a->values)) continue;
        return a;
    }
    return nullptr;
}

// Value k of a numeric attribute as a double; false for texts and missing values.
static bool numeric_value(const Gco_attribute *a, int k, double *out)
{
    // On false, out is left as it was, so a caller's preset default survives. k must not be
    // negative, as only the upper end is tested.
    if (!a->values || k >= a->count) return false;
    switch (a->value_type) {
    case 'c': *out = a->values[k].c; return true;
    case 's': *out = a->values[k].s; return true;
    case 'i': *out = a->values[k].i; return true;
    case 'f': *out = a->values[k].f; return true;
    case 'd': *out = a->values[k].d; return true;
    default: return false;
    }
}

// Adds a one-attribute list unless the record has an attribute with the code
// already: 0, -2 when it has one, -1 when the list could not be made or added.
static int add_unique_attribute(Gco_data *gco_data, int index, int code, Gco_attributes *made)
{
    // Takes over made whatever the outcome: the list is freed on success, on a duplicate and on a
    // failed add, so the caller must not use it afterwards. A null made is accepted and gives -1,
    // unless the code is already present, which gives -2.
    int result;
    if (first_attribute(gco_data, index, code)) result = -2;
    else result = made ? add_entity_attributes(gco_data, index, made) : -1;
    if (made) free_attributes(&made);
    return result;
}

// Copies text into buffer of size bytes, cut to fit and always terminated.
static void copy_bounded(char *buffer, size_t size, const char *text)
{
    if (!buffer || size == 0) return;
    size_t n = std::strlen(text);
    // One byte is kept for the terminator: "ABCDEF" into a buffer of 4 copies 3 bytes and leaves
    // "ABC". The caller is not told about the cut.
    if (n >= size) n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// Answers 0 for a missing array, record or header, so callers can compare the result with the
// types they accept without null tests of their own.
static int entity_type_of(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0 || !gco_data[index].header) return 0;
    return gco_data[index].header->entity_type;
}

// ---- tag and text attributes -----------------------------------------------------------------------

static const char *tag_text(Gco_data *gco_data, int index)
{
    Gco_attribute *a = first_attribute(gco_data, index, ATTR_TAG, 't', 1);
    return a ? a->values[0].t : nullptr;
}

char *get_tag_attribute(Gco_data *gco_data, int index)
{
    // Hands out a duplicate rather than the stored text, so the result stays valid if the
    // attribute changes later; the caller has to free it. Null means that there is no tag or that
    // the duplicate could not be made.
    const char *text = tag_text(gco_data, index);
    return text ? gco_strdup(text) : nullptr;
}

int copy_tag_attribute(Gco_data *gco_data, int index, char *buffer, size_t size)
{
    const char *text = tag_text(gco_data, index);
    // On -1 the buffer is not written, not even with a terminator. A text that had to be cut still
    // counts as success.
    if (!text) return -1;
    copy_bounded(buffer, size, text);
    return 0;
}

int add_tag_attribute(Gco_data *gco_data, int index, const char *text)
{
    // The test is by code alone, so a tag attribute in some other form blocks the add too, even
    // though get_tag_attribute would not find a text in it.
    if (first_attribute(gco_data, index, ATTR_TAG)) return -2;
    // Interned on the first call only; the static keeps the one pointer for later tags.
    static const char *const name = intern_attribute_name("TAG");
    return add_entity_attribute(gco_data, index, ATTR_TAG, 'k', name, 't', 1, text);
}

int add_text_attribute_k_u(Gco_data *gco_data, int index, int code, const char *name, const char *text,
                           int flag)
{
    // The flag is checked before anything is added, so a bad one leaves the record unchanged.
    // Unlike the tag and colour adders, this one does not look for an existing attribute with the
    // same code.
    if (flag != ATTR_UNKNOWN && flag != ATTR_KNOWN) {
        print_progress_error("ERROR: Invalid 'unknown' flag supplied '%c'\n", flag);
        print_progress_error("     :  Must be ATTR_UNKNOWN or ATTR_KNOWN\n");
        print_progress_error("     :  (in add_text_attribute_k_u'\n");
        return -1;
    }
    return add_entity_attribute(gco_data, index, code, flag, name, 't', 1, text);
}

int add_mtime_attribute(Gco_data *gco_data, int index, const char *text)
{
    // An existing modification time is kept: a second call returns -2 and its text is dropped.
    if (first_attribute(gco_data, index, ATTR_MTIME)) return -2;
    return add_entity_attribute(gco_data, index, ATTR_MTIME, 'u', "MTIME", 't', 1, text);
}

int get_text_attribute_21104(Gco_data *gco_data, int index, char *buffer, size_t size)
{
    Gco_attribute *a = first_attribute(gco_data, index, ATTR_TEXT_21104, 't', 1);
    if (!a || !a->values[0].t) return -1;
    copy_bounded(buffer, size, a->values[0].t);
    return 0;
}

// ---- colour ------------------------------------------------------------------------------------------

int get_colour_attribute(Gco_data *gco_data, int index, int *first, int *packed)
{
    Gco_attribute *a = first_attribute(gco_data, index, ATTR_COLOUR, 'i', 2);
    if (!a) return -1;
    *first = a->values[0].i;
    *packed = a->values[1].i;
    return 0;
}

int add_colour_attribute(Gco_data *gco_data, int index, int first, int packed)
{
    // A colour attribute of whatever form blocks the add, so get_colour_attribute can report none
    // while this still returns -2.
    if (first_attribute(gco_data, index, ATTR_COLOUR)) return -2;
    static const char *const name = intern_attribute_name("COLOUR");
    return add_entity_attribute(gco_data, index, ATTR_COLOUR, 'u', name, 'i', 2, first, packed);
}

int set_colour_attribute(Gco_data *gco_data, int index, int first, int packed)
{
    Gco_attribute *a = first_attribute(gco_data, index, ATTR_COLOUR, 'i', 2);
    // Reached with no colour at all, or with one that is not two ints. In the second case the add
    // finds the code taken and returns -2, so the odd attribute is neither changed nor doubled.
    if (!a) return add_colour_attribute(gco_data, index, first, packed);
    a->values[0].i = first;
    a->values[1].i = packed;
    return 0;
}

void unpack_rgb(int packed, int rgb[3])
{
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the masks drop everything
    // higher. For example 0xFF8000 gives 255, 128, 0.
    rgb[0] = (packed >> 16) & 255;
    rgb[1] = (packed >> 8) & 255;
    rgb[2] = packed & 255;
}

// ---- single-face skin -------------------------------------------------------------------------------

int has_single_face_skin_attr(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0) return 0;
    Gco_attributes *attributes = gco_data[index].attributes;
    // The list is checked as a structure before its count and records are read, which the other
    // lookups here do not do.
    if (check_gco_structure(GCO_KIND_ATTRIBUTES, &attributes) != 0) return 0;
    if (attributes->count <= 0 || !attributes->records) return 0;
    for (int i = 0; i < attributes->count; ++i)
        if (attributes->records[i].code == ATTR_SINGLE_FACE_SKIN) return 1;
    return 0;
}

// ---- mass properties, material parameters, tolerances ----------------------------------------------------

int get_mass_properties(Gco_data *gco_data, int index, double values[5])
{
    // Mass properties are answered for the solid types listed here only; for other entities the
    // call fails even when the attribute is present.
    int type = entity_type_of(gco_data, index);
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID && type != GCO_FSOL && type != GCO_CSOL &&
        type != GCO_FSOL2)
        return -1;
    int position;
    if (find_attribute(gco_data, index, ATTR_MPROPS, &position) != 0) return -1;
    double stored[20];
    // n goes in as the size of stored and is tested again after the call, so an attribute with
    // fewer than five values is refused. The five go through stored, leaving the caller's array
    // untouched on failure.
    int n = 20;
    if (get_double_attribute_values(gco_data, index, position, &n, stored) != 0 || n < 5) return -1;
    for (int k = 0; k < 5; ++k) values[k] = stored[k];
    return 0;
}

int get_material_parameter(Gco_data *gco_data, int index, double *value, int parameter)
{
    // Accepts either the bare parameter number or the full attribute code: ATTR_MATERIAL_PARAMETER
    // + 3 and 3 both end as 3.
    if (parameter > ATTR_MATERIAL_PARAMETER) parameter -= ATTR_MATERIAL_PARAMETER;
    if (parameter < 1 || parameter > 15) return -1;
    Gco_attributes *list = list_of(gco_data, index);
    if (!list || !list->records) return -1;
    // Colour parameters may be stored as packed ints; the others only as doubles.
    bool int_allowed = parameter <= 4 || parameter == 10;
    bool found = false;
    // There is no early exit, so when a parameter occurs more than once the last usable one wins,
    // unlike the lookups built on first_attribute.
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute *a = &list->records[i];
        if (a->code != ATTR_MATERIAL_PARAMETER + parameter || a->count < 2 || !a->values) continue;
        if (a->value_type == 'd' || (int_allowed && a->value_type == 'i')) {
            // The parameter's value is in slot 1, hence the count test of 2 above. A packed int is
            // returned as its plain number in a double; splitting it into channels is left to the
            // caller.
            numeric_value(a, 1, value);
            found = true;
        }
    }
    return found ? 0 : -1;
}

int get_angle_tolerance_attribute(Gco_data *gco_data, int index, double *value)
{
    Gco_attributes *list = list_of(gco_data, index);
    if (!list || !list->records) return 0;
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute *a = &list->records[i];
        if (a->code != ATTR_ANGLE_TOLERANCE && a->code != ATTR_DORMANT_ANGLE_TOLERANCE) continue;
        // The first attribute with either code decides. If its value is not numeric the answer is
        // 0, and a later usable one is not tried.
        if (!numeric_value(a, 0, value)) return 0;
        // 1 stands for an active tolerance and 2 for a dormant one. The value is written in both
        // cases, so callers must look at the result to tell them apart.
        return a->code == ATTR_ANGLE_TOLERANCE ? 1 : 2;
    }
    return 0;
}

void set_sewing_tolerance_attribute(Gco_data *gco_data, int index, double tolerance)
{
    int type = entity_type_of(gco_data, index);
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return;
    if (first_attribute(gco_data, index, ATTR_SEWING_TOLERANCE)) {
        // Only a double attribute can take the value without changing its form.
        Gco_attribute *a = first_attribute(gco_data, index, ATTR_SEWING_TOLERANCE, 'd', 1);
        if (a) a->values[0].d = tolerance;
        return;
    }
    Gco_attributes *made =
        create_attributes(1900, 1, ATTR_SEWING_TOLERANCE, 'k', "SEWING_TOLERANCE", 'd', 1, tolerance);
    // The result is not passed on, so a failed add goes unreported to the caller. The list made
    // above is released by this call either way.
    add_unique_attribute(gco_data, index, ATTR_SEWING_TOLERANCE, made);
}

void add_single_face_skin_attribute(Gco_data *gco_data, int index)
{
    if (entity_type_of(gco_data, index) != GCO_OPEN_SOLID) return;
    // Tested here as well as in add_unique_attribute, because the new list is built as an argument
    // and would otherwise be made just to be thrown away.
    if (first_attribute(gco_data, index, ATTR_SINGLE_FACE_SKIN)) return;
    add_unique_attribute(gco_data, index, ATTR_SINGLE_FACE_SKIN,
                         create_attributes(1900, 1, ATTR_SINGLE_FACE_SKIN, 'k', "SINGLE_FACE_SKIN", 'i', 1, 0));
}

// ---- group member slots ----------------------------------------------------------------------------------

int add_group_member(Gco_data *gco_data, int index, int member)
{
    int type = entity_type_of(gco_data, index);
    if (type != GCO_DETAIL && type != GCO_GROUP) return -1;
    Gco_detail *group = static_cast<Gco_detail *>(gco_data[index].entity);
    if (!group) return -1;
    int allocated;
    get_num_alloc(gco_data, index, &allocated);
    // The array holds at least num_ents ids whatever the attribute says.
    if (allocated < group->num_ents) allocated = group->num_ents;
    if (allocated < 0) allocated = 0;
    int used = group->num_ents > 0 ? group->num_ents : 0;
    // The array grows by 50 slots only when full: with 50 members in 50 slots it becomes 100, the
    // new id goes to slot 50 and num_ents to 51.
    if (used >= allocated) {
        int grown = allocated + 50;
        int *ids = static_cast<int *>(group->gco_ids && allocated > 0
                                          ? gco_realloc(group->gco_ids, grown * sizeof(int))
                                          : gco_malloc(grown * sizeof(int)));
        // On failure the group keeps its old array and count, because gco_ids is only replaced
        // after this test.
        if (!ids) return -1;
        // Only the fresh-allocation path has an old pointer left to release; after a realloc the
        // old block is no longer ours to free.
        if (!(group->gco_ids && allocated > 0)) std::free(group->gco_ids);
        group->gco_ids = ids;
        // Records the new size so that the next call sees the spare slots and does not grow the
        // array again.
        set_num_alloc(gco_data, index, grown);
    }
    group->gco_ids[used] = member;
    group->num_ents = used + 1;
    // A negative member is stored in the list but has no header to mark. Otherwise member has to
    // be a valid index into gco_data.
    if (member >= 0 && gco_data[member].header) gco_data[member].header->usage = 'g';
    return 0;
}

// ---- block-wide passes -------------------------------------------------------------------------------------

void uppercase_espace_names(Gco_data *gco_data, int count)
{
    for (int i = 0; gco_data && i < count; ++i) {
        if (entity_type_of(gco_data, i) != GCO_ESPACE) continue;
        Gco_espace *espace = static_cast<Gco_espace *>(gco_data[i].entity);
        if (!espace || !espace->name) continue;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 127 can have.
        for (char *c = espace->name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
}

int remap_layers_to_range(Gco_data *gco_data, int count, int first, int last)
{
    int base = translator_options.base_layer;   // -1 when not given
    // The range must hold at least two layers: first equal to last is refused. All argument checks
    // come before the loop, so -1 means no layer was changed.
    if (first < 0 || first >= last) return -1;
    if (base >= 0 && (base < first || base > last)) return -1;
    int fallback = base >= 0 ? base : last;
    // Computed in 64 bits, as 0 to 2147483647 spans 2147483648 layers, one more than an int can
    // hold.
    long long span = static_cast<long long>(last) - first + 1;
    for (int i = 0; gco_data && i < count; ++i) {
        if (gco_data[i].he_id < 0 || !gco_data[i].header) continue;
        int32_t &layer = gco_data[i].header->layer_number;
        if (translator_options.cycle_layer) {
            // Wraps layers above the range back into it: with 10 to 19 the span is 10, so layer 25
            // becomes 10 + 15 % 10 = 15. Layers already inside keep their number.
            if (layer >= first) layer = static_cast<int32_t>(first + (layer - first) % span);
            else layer = fallback;
        } else if (layer < first || layer > last) {
            layer = fallback;
        }
    }
    return 0;
}
