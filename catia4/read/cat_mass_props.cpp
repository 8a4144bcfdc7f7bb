// Small services of the solid and face readers: the mass properties that
// CATIA stored with a solid, volume or face, whether an element is displayed
// transparent, and the material attributes (in this system the opacity) that
// the readers give the entities they make.
#include "catia4/read/cat_elements.h"

#include <cstdint>
#include <cstdlib>

#include "catia4/read/cat_model.h"

namespace {

constexpr int MASS_PROPS_KIND = 13;
constexpr int MASS_PROPS_VALUES = 11;
constexpr int DISPLAY_KIND = 173;
constexpr int DISPLAY_TRANSPARENCY = 24;   // data byte of the transparency word

struct Material_kind {
    int code;
    const char *name;
    char value_type;
};

const Material_kind MATERIAL_KINDS[6] = {
    {99991001, "AMBIENT_COLOUR", 'i'},  {99991002, "DIFFUSE_COLOUR", 'i'}, {99991003, "SPECULAR_COLOUR", 'i'},
    {99991004, "EMISSIVE_COLOUR", 'i'}, {99991005, "SHININESS", 'd'},      {ATTR_OPACITY, "OPACITY", 'd'},
};

bool is_lookup_miss(int status)
{
    return status == -5 || status == -6;
}

}  // namespace

// Data double words 1 to 11 of sub-record 13, in the model's real form.
void read_mass_props_catia(int workspace, int element, double *values, int *status)
{
    (void)workspace;
    const int b = get_elem_data_addr(element);
    int length = 0;
    *status = 0;
    unsigned char *data = b < 0 ? nullptr : get_elem_subrecord(b, MASS_PROPS_KIND, 1, &length, status);
    if (!data) {
        // The lookup reports a sub-record that is not there as -5 or -6,
        // never as no error: those misses are the element without mass
        // properties (2065); any other code is a failed read (1997).
        *status = (b >= 0 && is_lookup_miss(*status)) ? CAT_IER_NO_MASS_PROPS : CAT_IER_EMPTY;
        return;
    }
    // A record too short for the eleven reals is unreadable, not half read.
    if (length < 8 * (MASS_PROPS_VALUES + 1)) {
        std::free(data);
        *status = CAT_IER_EMPTY;
        return;
    }
    for (int k = 0; k < MASS_PROPS_VALUES; ++k) values[k] = decode_cat_double(data + 8 * (k + 1));
    std::free(data);
}

void get_transparency_catia(int workspace, int element, int *opaque, int *status)
{
    (void)workspace;
    *status = 0;
    if (element <= 0) {
        *status = 1;
        return;
    }
    int length = 0, lookup = 0;
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(element), DISPLAY_KIND, 1, &length, &lookup);
    if (!data || length < DISPLAY_TRANSPARENCY + 4) {
        std::free(data);
        *status = 2;
        return;
    }
    const unsigned char *p = data + DISPLAY_TRANSPARENCY;
    const uint32_t word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    *opaque = word != 1 ? 1 : 0;
    std::free(data);
}

int add_material_attribute(Gco_data *gco_data, int gco_id, int first, int second, int kind)
{
    if (kind < 1 || kind > 6 || !gco_data || gco_id < 0) return -1;
    const Material_kind &m = MATERIAL_KINDS[kind - 1];
    int position = 0;
    if (find_attribute(gco_data, gco_id, m.code, &position) == 0) return -2;

    Gco_attributes *one = nullptr;
    if (m.value_type == 'i') {
        one = create_attributes(1900, 1, m.code, static_cast<int>(ATTR_UNKNOWN), m.name, static_cast<int>('i'), 2,
                                first, second);
    } else {
        // The opacity's second value is a fraction of 255; no caller adds a
        // shininess, whose second value is taken as given.
        const double second_real = kind == MATERIAL_OPACITY ? second / 255.0 : static_cast<double>(second);
        one = create_attributes(1900, 1, m.code, static_cast<int>(ATTR_UNKNOWN), m.name, static_cast<int>('d'), 2,
                                static_cast<double>(first), second_real);
    }
    if (!one) return -1;
    // Made the entity's list when it has none, appended to it otherwise.
    const int added = add_entity_attributes(gco_data, gco_id, one);
    free_attributes(&one);
    return added;
}
