// Attributes the RERERE readers attach to GCO entities: text attributes coded
// by their name (the one table of attribute names to codes on the read
// side), the material attributes of a database material (name, colours and
// coefficients, the scalar properties and the entity's colour), the shading
// material number of an entity's display parameters, and the debug dump of
// the material table.
#include "rerere/read/rerere_read.h"

#include <cstring>

#include "runtime/progress.h"

// ---- named text attributes ------------------------------------------------------------------------

namespace {

struct Name_code {
    const char *name;
    int code;
    char flag;
};

// Exact names first, in this order; a name of the SELECTION_SET family
// matches by its first 13 characters.
const Name_code exact_names[] = {
    {"BIN_NAME", 1011, 'u'},
    {"PART_NAME", 1012, 'u'},
    {"PART_NUMBER", 1013, 'u'},
    {"PART_VERSION", 1014, 'u'},
    {"PART_DEFINITION", 1015, 'u'},
    {"Source", 1016, 'u'},
    {"Description_Ref", 1017, 'u'},
    {"Description_Inst", 1018, 'u'},
    {"Nomenclature", 1019, 'u'},
    {"Revision", 1020, 'u'},
    {"AT-TYPE", 8884, 'k'},
    {"SET", 11001, 'k'},
    {"MPARTNAME", 21001, 'k'},
    {"REFASSYTYPE", 21100, 'k'},
    {"REFASSYNAME", 21101, 'k'},
    {"ALTMPARTNAME", 21102, 'k'},
    {"ORIGDETNAME", 21103, 'k'},
    {"PUBLISH", 21104, 'k'},
    {"INST_NAME", 21105, 'u'},
    {"DISPLAY_NAME", 21106, 'k'},
    {"ALIAS", 21112, 'k'},
    {"CAPTURE_VIEW_TYPE", 30305, 'k'},
    {"VIEW_TYPE", 30312, 'k'},
    {"CGR_FLAG", 46238, 'k'},
    {"FLEXIBLE", 71107, 'k'},
    {"SELECTION_SET", 44447, 'k'},
    {"PARAMETER_NAME", 44448, 'u'},
    {"PARAMETER_VALUE", 44449, 'u'},
    {"UTF8_LOCALE", 81001, 'k'},
    {"UTF8_DETNAME", 81103, 'k'},
    {"MATERIAL_NAME", 60000, 'u'},
    {"MATERIAL_TEXTURE", 60001, 'u'},
    {"MATERIAL_IMAGE", 60002, 'u'},
    {"MATERIAL_REFLECTION_MODE", 60003, 'u'},
    {"Quorvanta Version", 33300002, 'k'},
    {"QuorVanta Title", 33300003, 'k'},
    {"QuorVanta Mode", 33300004, 'k'},
    {"REPRESENTATION", 21113, 'k'},
    {"CURRENT CAPTURE", 20150213, 'k'},
    {"ASSOCIATIVE", 30320, 'k'},
    {"ASSOCIATIVE_ORIENTATION_TYPE", 30322, 'k'},
    {"ASSOCIATIVE_ORIENTATION_REF", 30323, 'k'},
    {"ASSOCIATIVE_POSITION_TYPE", 30324, 'k'},
    {"ASSOCIATIVE_POSITION_REF", 30325, 'k'},
};
constexpr size_t SELECTION_SET_PREFIX = 13;

// Then names that hold one of these anywhere, tested in this order.
const Name_code contained_names[] = {
    {"SHAPE_NAME", 1021, 'k'}, {"UTF8_", 84444, 'u'}, {"ICEM_SRC", 21116, 'k'},
    {"CONTEXT", 40004, 'k'},   {"SPEC_TYPE", 21114, 'k'},
};

constexpr int OTHER_NAME_CODE = 44444;

// Codes an entity may carry more than once.
bool is_repeatable_code(int code)
{
    switch (code) {
    case 44444: case 44447: case 44448: case 44449: case 30320: case 30322: case 30323: case 30324: case 30325:
    case 84444:
        return true;
    default:
        return false;
    }
}

bool holds_code(Gco_data *gco_data, int gco_id, int code)
{
    int position = 0;
    return find_attribute(gco_data, gco_id, code, &position) == 0;
}

// Adds the one-attribute list made for the entity (and frees it); 0, -1
// when it could not be made or added.
int add_made_attribute(Gco_data *gco_data, int gco_id, Gco_attributes *made)
{
    if (!made) return -1;
    int result = add_entity_attributes(gco_data, gco_id, made);
    free_attributes(&made);
    return result == 0 ? 0 : -1;
}

}  // namespace

int exact_attribute_name_code(const char *name, char *flag)
{
    if (!name) return 0;
    for (const Name_code &n : exact_names) {
        bool match = n.code == 44447 ? std::strncmp(name, n.name, SELECTION_SET_PREFIX) == 0
                                     : std::strcmp(name, n.name) == 0;
        if (!match) continue;
        if (n.flag == ATTR_KNOWN && flag) *flag = ATTR_KNOWN;
        return n.code;
    }
    return 0;
}

int contained_attribute_name_code(const char *name, char *flag, int skip_code)
{
    if (!name) return 0;
    for (const Name_code &n : contained_names) {
        if (n.code == skip_code || !std::strstr(name, n.name)) continue;
        if (n.flag == ATTR_KNOWN && flag) *flag = ATTR_KNOWN;
        return n.code;
    }
    return 0;
}

int attribute_code_for_name(const char *name, char *flag)
{
    if (!name) return OTHER_NAME_CODE;
    if (int code = exact_attribute_name_code(name, flag)) return code;
    if (int code = contained_attribute_name_code(name, flag, 0)) return code;
    return OTHER_NAME_CODE;
}

int add_coded_text_attribute(Gco_data *gco_data, int gco_id, int code, char flag, const char *name, const char *value)
{
    if (!gco_data || !name || !value || gco_id < 0) return 0;
    if (!is_repeatable_code(code) && holds_code(gco_data, gco_id, code)) return -2;
    return add_made_attribute(gco_data, gco_id, create_attributes(1900, 1, code, static_cast<int>(flag), name, 't', 1,
                                                                  value));
}

int add_named_text_attribute(Gco_data *gco_data, int gco_id, const char *name, const char *value)
{
    if (!gco_data || !name || !value || gco_id < 0) return 0;
    // Longer names are taken by their first 80 characters; the attribute
    // keeps 79 of them. The caller's text may be the database's own and is
    // not cut in place.
    char cut[81];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';

    char flag = ATTR_UNKNOWN;
    const int code = attribute_code_for_name(cut, &flag);
    return add_coded_text_attribute(gco_data, gco_id, code, flag, cut, value);
}

// ---- material attributes ------------------------------------------------------------------------

namespace {

struct Material_code {
    int code;
    const char *name;
};

const Material_code material_int_names[] = {
    {99991001, "AMBIENT_COLOUR"},
    {99991002, "DIFFUSE_COLOUR"},
    {99991003, "SPECULAR_COLOUR"},
    {99991004, "EMISSIVE_COLOUR"},
    {99991010, "TRANSPARENCY_COLOUR"},
};

const Material_code material_real_names[] = {
    {99991005, "SHININESS"},      {99991006, "OPACITY"},       {99991007, "AMBIENT_COEFF"},
    {99991008, "DIFFUSE_COEFF"},  {99991009, "SPECULAR_COEFF"}, {99991011, "BUMP_INTENSITY"},
    {99991012, "BUMP_SOFTNESS"},  {99991013, "REFLECTION"},    {99991014, "REFRACTION_VALUE"},
    {99991015, "EMISSIVE_COEFF"},
};

template <size_t N>
const char *material_name_of(const Material_code (&table)[N], int code)
{
    for (const Material_code &m : table)
        if (m.code == code) return m.name;
    return nullptr;
}

// The material of the number in the active material table; null handle
// when there is no table or no such material.
DbasisMaterial find_material(int number)
{
    DbasisMaterialTable table = DbasisMaterialTable::cast(rerere_read_state.active_material_table);
    if (table.is_null()) return DbasisMaterial();
    return DbasisMaterial::cast(table.get_material(number));
}

}  // namespace

int pack_rerere_colour(const double rgb[3])
{
    // The integer part at each step, as the colour has always been packed;
    // components outside 0..1 are taken as they come, within int range.
    double c = 0.0;
    for (int i = 0; i < 3; ++i) {
        double next = c * 256.0 + rgb[i] * 255.0;
        if (!(next > -2147483648.0 && next < 2147483648.0)) next = 0.0;
        c = static_cast<double>(static_cast<int>(next));
    }
    return static_cast<int>(c);
}

int add_material_int_attribute(Gco_data *gco_data, int gco_id, int first, int value, int code)
{
    const char *name = material_name_of(material_int_names, code);
    if (!gco_data || gco_id < 0 || !name) return 0;
    if (holds_code(gco_data, gco_id, code)) return -2;
    return add_made_attribute(gco_data, gco_id, create_attributes(1900, 1, code, 'u', name, 'i', 2, first, value));
}

int add_material_real_attribute(Gco_data *gco_data, int gco_id, double first, double value, int code)
{
    const char *name = material_name_of(material_real_names, code);
    if (!gco_data || gco_id < 0 || !name) return 0;
    if (holds_code(gco_data, gco_id, code)) return -2;
    return add_made_attribute(gco_data, gco_id, create_attributes(1900, 1, code, 'u', name, 'd', 2, first, value));
}

namespace {

// The material's attributes one by one, each left out where the entity
// holds its code already.
void add_material_attributes_in_turn(Gco_data *gco_data, int gco_id, int material)
{
    DbasisMaterial m = find_material(material);
    if (m.is_null()) return;
    add_named_text_attribute(gco_data, gco_id, "MATERIAL_NAME", m.get_name());

    DbasisDefDataMaterial data;
    DbasisDefDataMaterialTextures textures;
    m.get_material_data(data, textures);

    const int first = RERERE_MATERIAL_FIRST_VALUE;
    const int diffuse = pack_rerere_colour(data.diffuse);
    add_material_int_attribute(gco_data, gco_id, first, diffuse, 99991002);
    add_material_real_attribute(gco_data, gco_id, first, data.diffuse[3], 99991008);
    add_colour_attribute(gco_data, gco_id, first, diffuse);

    struct Colour {
        const double *rgba;
        int colour_code, coefficient_code;
    };
    const Colour colours[] = {
        {data.ambient, 99991001, 99991007},
        {data.specular, 99991003, 99991009},
        {data.emissive, 99991004, 99991015},
    };
    for (const Colour &c : colours) {
        add_material_int_attribute(gco_data, gco_id, first, pack_rerere_colour(c.rgba), c.colour_code);
        add_material_real_attribute(gco_data, gco_id, first, c.rgba[3], c.coefficient_code);
    }

    struct Scalar {
        double value;
        int code;
    };
    const Scalar scalars[] = {
        {data.shininess / 128.0, 99991005}, {1.0 - data.transparency, 99991006},
        {data.bump_intensity, 99991011},    {data.bump_softness, 99991012},
        {data.reflection, 99991013},        {data.refraction, 99991014},
    };
    for (const Scalar &s : scalars) add_material_real_attribute(gco_data, gco_id, first, s.value, s.code);
}

// The list the material gives an entity without attributes, made on a
// record of its own when the material differs from the one before.
const Gco_attributes *material_attribute_list(int material)
{
    Rerere_material_memo &memo = rerere_read_state.material_memo;
    if (memo.valid && memo.number == material && memo.table == rerere_read_state.active_material_table)
        return memo.list.get();
    Gco_data scratch{};
    scratch.he_id = 0;
    add_material_attributes_in_turn(&scratch, 0, material);
    memo.table = rerere_read_state.active_material_table;
    memo.number = material;
    memo.valid = true;
    // A material that gives nothing leaves a null list, which the deleter
    // is still handed when the memo moves on.
    memo.list.reset(scratch.attributes, [](Gco_attributes *list) {
        if (list) free_attributes(&list);
    });
    return memo.list.get();
}

}  // namespace

void add_rerere_material_attributes(Gco_data *gco_data, int gco_id, int material)
{
    if (!gco_data || gco_id < 0) return;
    const Gco_attributes *list = material_attribute_list(material);
    if (!list || list->count <= 0) return;
    // An entity that holds one of the codes already keeps its own and is
    // given the rest one by one, as they were made.
    for (int i = 0; i < list->count; ++i)
        if (holds_code(gco_data, gco_id, list->records[i].code)) {
            add_material_attributes_in_turn(gco_data, gco_id, material);
            return;
        }
    Gco_attributes *copy = const_cast<Gco_attributes *>(list);
    add_entity_attributes(gco_data, gco_id, copy);
}

void print_rerere_materials(void)
{
    DbasisMaterialTable table = DbasisMaterialTable::cast(rerere_read_state.active_material_table);
    if (table.is_null()) return;
    for (int number = 1;; ++number) {
        DbasisMaterial m = DbasisMaterial::cast(table.get_material(number));
        if (m.is_null()) break;
        DbasisDefDataMaterial d;
        DbasisDefDataMaterialTextures t;
        m.get_material_data(d, t);
        print_progress_debug("Debug: Matieral %d %s\n", number, m.get_name());
        print_progress_debug("KS_ATTR_DIFFUSE_COLOUR   %g, %g, %g, %g\n", d.diffuse[0], d.diffuse[1], d.diffuse[2],
                             d.diffuse[3]);
        print_progress_debug("KS_ATTR_AMBIENT_COLOUR   %g, %g, %g, %g\n", d.ambient[0], d.ambient[1], d.ambient[2],
                             d.ambient[3]);
        print_progress_debug("KS_ATTR_SPECULAR_COLOUR  %g, %g, %g, %g\n", d.specular[0], d.specular[1],
                             d.specular[2], d.specular[3]);
        print_progress_debug("KS_ATTR_EMISSIVE_COLOUR  %g, %g, %g, %g\n", d.emissive[0], d.emissive[1],
                             d.emissive[2], d.emissive[3]);
        print_progress_debug("KS_ATTR_SHININESS        %g\n", d.shininess);
        print_progress_debug("KS_ATTR_OPACITY          %g\n", 1.0 - d.transparency);
        print_progress_debug("KS_ATTR_BUMP_INTENSITY   %g\n", d.bump_intensity);
        print_progress_debug("KS_ATTR_BUMP_SOFTNESS    %g\n", d.bump_softness);
        print_progress_debug("KS_ATTR_REFLECTION       %g\n", d.reflection);
        print_progress_debug("KS_ATTR_REFRACTION_VALUE %g\n", d.refraction);
        print_progress_debug("KS_ATTR_BACKFACE         %d\n", d.backface);
        print_progress_debug("KS_ATTR_TEXTURE_MODE     %d\n\n", d.texture_mode);
        print_progress_debug("color_texture_file_name_   %s\n", t.color_texture_file_name.as_const_c_string());
        print_progress_debug("bumpmap_texture_file_name_ %s\n", t.bumpmap_texture_file_name.as_const_c_string());
        print_progress_debug("material_group_name_       %s\n", t.material_group_name.as_const_c_string());
        print_progress_debug("material_type_name_        %s\n", t.material_type_name.as_const_c_string());
        print_progress_debug("reflmap_texture_file_name_ %s\n\n", t.reflmap_texture_file_name.as_const_c_string());
    }
}

// ---- display materials ------------------------------------------------------------------------

namespace {

// The shading material of the entity's display parameters of one kind,
// mapped through the attribute set of that kind; -1 when it has none.
template <class Display, class Data, class Attrib> int display_material(const DbasisEntity &entity)
{
    Display display = Display::cast(entity.get_display_parameter());
    if (display.is_null()) return -1;
    Data data;
    display.get_parameter_data(data);
    Attrib attrib;
    IcDaGaDbasisMap::map_attribute(display.get_version(), data, attrib, nullptr);
    return attrib.get_shading().get_material();
}

}  // namespace

int rerere_surface_material(const DbasisEntity &entity)
{
    return display_material<DbasisDisplaySurfacePar, DbasisDefDataDisplaySurfacePar, IcDaGaSplineSurfaceAttrib>(
        entity);
}

int rerere_face_material(const DbasisEntity &entity)
{
    return display_material<DbasisDisplayFacePar, DbasisDefDataDisplayFacePar, IcDaGaFaceAttrib>(entity);
}

int rerere_shell_material(const DbasisEntity &entity)
{
    return display_material<DbasisDisplayShellPar, DbasisDefDataDisplayShellPar, IcDaGaShellAttrib>(entity);
}

int rerere_group_material(const DbasisEntity &entity)
{
    if (DbasisMObject::cast(entity).is_null()) return -1;
    DbasisDisplayGroupPar display = DbasisDisplayGroupPar::cast(entity.get_display_parameter());
    if (display.is_null()) return -1;
    DbasisDefDataDisplayGroupPar data;
    display.get_parameter_data(data);
    IcDaGaSet set;
    IcDaGaDbasisMap::map_attribute(display.get_version(), data, set, nullptr);
    return set.get_surface_attrib()->get_shading().get_material();
}
