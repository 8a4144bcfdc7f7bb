// Materials and colours of the RERERE write: before any entity is written,
// the colours and material attributes of solids, faceted solids and groups
// (and, in the default mode, of psurfaces and faces) become database
// materials in a new material table that is made the database's active one,
// and each gco entity that got a material is tagged with its number in
// MATERIAL_GUMID, which the display parameters later turn into the shading
// material of the database entity. Nothing here fails the write.
#include "rerere/writer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// ---- named colours --------------------------------------------------------------------------

struct Named_colour {
    const char *name;
    int red, green, blue;
};

// The first row of a colour wins, so the later "black" row is never used.
const Named_colour named_colours[] = {
    {"Black", 0, 0, 0},
    {"White", 255, 255, 255},
    {"Red", 255, 0, 0},
    {"Lime", 0, 255, 0},
    {"Blue", 0, 0, 255},
    {"Yellow", 255, 255, 0},
    {"Cyan / Aqua", 0, 255, 255},
    {"Magenta / Fuchsia", 255, 0, 255},
    {"Silver", 192, 192, 192},
    {"Gray", 128, 128, 128},
    {"Maroon", 128, 0, 0},
    {"Olive", 128, 128, 0},
    {"Green", 0, 128, 0},
    {"Purple", 128, 0, 128},
    {"Teal", 0, 128, 128},
    {"Navy", 0, 0, 128},
    {"dark red", 139, 0, 0},
    {"brown", 165, 42, 42},
    {"firebrick", 178, 34, 34},
    {"crimson", 220, 20, 60},
    {"tomato", 255, 99, 71},
    {"coral", 255, 127, 80},
    {"indian red", 205, 92, 92},
    {"light coral", 240, 128, 128},
    {"dark salmon", 233, 150, 122},
    {"salmon", 250, 128, 114},
    {"light salmon", 255, 160, 122},
    {"orange red", 255, 69, 0},
    {"dark orange", 255, 140, 0},
    {"orange", 255, 165, 0},
    {"gold", 255, 215, 0},
    {"dark golden rod", 184, 134, 11},
    {"golden rod", 218, 165, 32},
    {"pale golden rod", 238, 232, 170},
    {"dark khaki", 189, 183, 107},
    {"khaki", 240, 230, 140},
    {"yellow green", 154, 205, 50},
    {"dark olive green", 85, 107, 47},
    {"olive drab", 107, 142, 35},
    {"lawn green", 124, 252, 0},
    {"chart reuse", 127, 255, 0},
    {"green yellow", 173, 255, 47},
    {"dark green", 0, 100, 0},
    {"forest green", 34, 139, 34},
    {"lime green", 50, 205, 50},
    {"light green", 144, 238, 144},
    {"pale green", 152, 251, 152},
    {"dark sea green", 143, 188, 143},
    {"medium spring green", 0, 250, 154},
    {"spring green", 0, 255, 127},
    {"sea green", 46, 139, 87},
    {"medium aqua marine", 102, 205, 170},
    {"medium sea green", 60, 179, 113},
    {"light sea green", 32, 178, 170},
    {"dark slate gray", 47, 79, 79},
    {"dark cyan", 0, 139, 139},
    {"light cyan", 224, 255, 255},
    {"dark turquoise", 0, 206, 209},
    {"turquoise", 64, 224, 208},
    {"medium turquoise", 72, 209, 204},
    {"pale turquoise", 175, 238, 238},
    {"aqua marine", 127, 255, 212},
    {"powder blue", 176, 224, 230},
    {"cadet blue", 95, 158, 160},
    {"steel blue", 70, 130, 180},
    {"corn flower blue", 100, 149, 237},
    {"deep sky blue", 0, 191, 255},
    {"dodger blue", 30, 144, 255},
    {"light blue", 173, 216, 230},
    {"sky blue", 135, 206, 235},
    {"light sky blue", 135, 206, 250},
    {"midnight blue", 25, 25, 112},
    {"dark blue", 0, 0, 139},
    {"medium blue", 0, 0, 205},
    {"royal blue", 65, 105, 225},
    {"blue violet", 138, 43, 226},
    {"indigo", 75, 0, 130},
    {"dark slate blue", 72, 61, 139},
    {"slate blue", 106, 90, 205},
    {"medium slate blue", 123, 104, 238},
    {"medium purple", 147, 112, 219},
    {"dark magenta", 139, 0, 139},
    {"dark violet", 148, 0, 211},
    {"dark orchid", 153, 50, 204},
    {"medium orchid", 186, 85, 211},
    {"thistle", 216, 191, 216},
    {"plum", 221, 160, 221},
    {"violet", 238, 130, 238},
    {"orchid", 218, 112, 214},
    {"medium violet red", 199, 21, 133},
    {"pale violet red", 219, 112, 147},
    {"deep pink", 255, 20, 147},
    {"hot pink", 255, 105, 180},
    {"light pink", 255, 182, 193},
    {"pink", 255, 192, 203},
    {"antique white", 250, 235, 215},
    {"beige", 245, 245, 220},
    {"bisque", 255, 228, 196},
    {"blanched almond", 255, 235, 205},
    {"wheat", 245, 222, 179},
    {"corn silk", 255, 248, 220},
    {"lemon chiffon", 255, 250, 205},
    {"light golden rod yellow", 250, 250, 210},
    {"light yellow", 255, 255, 224},
    {"saddle brown", 139, 69, 19},
    {"sienna", 160, 82, 45},
    {"chocolate", 210, 105, 30},
    {"peru", 205, 133, 63},
    {"sandy brown", 244, 164, 96},
    {"burly wood", 222, 184, 135},
    {"tan", 210, 180, 140},
    {"rosy brown", 188, 143, 143},
    {"moccasin", 255, 228, 181},
    {"navajo white", 255, 222, 173},
    {"peach puff", 255, 218, 185},
    {"misty rose", 255, 228, 225},
    {"lavender blush", 255, 240, 245},
    {"linen", 250, 240, 230},
    {"old lace", 253, 245, 230},
    {"papaya whip", 255, 239, 213},
    {"sea shell", 255, 245, 238},
    {"mint cream", 245, 255, 250},
    {"slate gray", 112, 128, 144},
    {"light slate gray", 119, 136, 153},
    {"light steel blue", 176, 196, 222},
    {"lavender", 230, 230, 250},
    {"floral white", 255, 250, 240},
    {"alice blue", 240, 248, 255},
    {"ghost white", 248, 248, 255},
    {"honeydew", 240, 255, 240},
    {"ivory", 255, 255, 240},
    {"azure", 240, 255, 255},
    {"snow", 255, 250, 250},
    {"black", 0, 0, 0},
    {"dim gray / dim grey", 105, 105, 105},
    {"dark gray / dark grey", 169, 169, 169},
    {"light gray / light grey", 211, 211, 211},
    {"gainsboro", 220, 220, 220},
    {"white smoke", 245, 245, 245},
};

// Linear search for an exact match on all three components; null means no row fits. For example
// (255,0,0) gives "Red", while (254,0,0) gives null and the caller builds an "Unknown Material"
// name. The result points into the static table, so it must not be freed.
const char *named_colour(const int rgb[3])
{
    for (const Named_colour &c : named_colours)
        if (c.red == rgb[0] && c.green == rgb[1] && c.blue == rgb[2]) return c.name;
    return nullptr;
}

// ---- material parameters ------------------------------------------------------------------------

constexpr int AMBIENT_COLOUR = 99991001;
constexpr int DIFFUSE_COLOUR = 99991002;
constexpr int SPECULAR_COLOUR = 99991003;
constexpr int EMISSIVE_COLOUR = 99991004;
// Stored as a fraction that create_entity_material multiplies by 128 before it reaches the
// database material.
constexpr int SHININESS = 99991005;
// The database material holds transparency instead, so this value is written as its complement to
// 1.
constexpr int OPACITY = 99991006;
// Alpha ids pair with colour ids by explicit argument, not by arithmetic: ambient, diffuse and
// specular alphas lie 6 above their colours, but the emissive alpha lies 11 above.
constexpr int AMBIENT_ALPHA = 99991007;
constexpr int DIFFUSE_ALPHA = 99991008;
constexpr int SPECULAR_ALPHA = 99991009;
constexpr int BUMP_INTENSITY = 99991011;
constexpr int BUMP_SOFTNESS = 99991012;
constexpr int REFLECTION = 99991013;
constexpr int REFRACTION = 99991014;
constexpr int EMISSIVE_ALPHA = 99991015;

// Turns the zero-on-success status into a bool. The alpha lookups ignore this result and preset
// the value to 1.0, so they count on the value staying put when the parameter is absent.
bool parameter(Gco_data *gco_data, int gco_id, int id, double *value)
{
    return get_material_parameter(gco_data, gco_id, value, id) == 0;
}

// Scales components from 0..255 to 0..1, so 51 becomes 0.2. Alpha is already a fraction and passes
// through unscaled.
IcGcRGBAColor colour_of(const int rgb[3], double alpha)
{
    return IcGcRGBAColor(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, alpha);
}

// A colour held by a packed 0xRRGGBB parameter, with its alpha parameter or 1.
bool parameter_colour(Gco_data *gco_data, int gco_id, int colour_id, int alpha_id, IcGcRGBAColor *colour)
{
    double packed = 0.0;
    // Without the colour parameter the output is left untouched, and the caller then skips its
    // setter; an alpha parameter alone has no effect.
    if (!parameter(gco_data, gco_id, colour_id, &packed)) return false;
    int rgb[3];
    // The parameter arrives as a double, so it is brought into int range before its bits are
    // split. A packed 16711680, which is 0xFF0000, gives 255, 0, 0.
    unpack_rgb(clamped_int(packed, INT_MIN, INT_MAX), rgb);
    double alpha = 1.0;
    parameter(gco_data, gco_id, alpha_id, &alpha);
    *colour = colour_of(rgb, alpha);
    return true;
}

// The database material of an entity's colour and material parameters; null
// when the database does not make one.
DbasisRelPtr create_entity_material(DbasisEntry &entry, Gco_data *gco_data, int gco_id, const int rgb[3],
                                    const std::string &name)
{
    // Starts with the library's own defaults. Apart from the diffuse colour, a property is set
    // just when the entity carries its parameter, so an absent one keeps its default.
    IcGcRGBAMaterial material;
    // The entity's plain colour is the fallback for diffuse; a DIFFUSE_COLOUR parameter replaces
    // all three components. The material name is still derived from the plain colour, not from
    // this override.
    int diffuse_rgb[3] = {rgb[0], rgb[1], rgb[2]};
    double value = 0.0;
    if (parameter(gco_data, gco_id, DIFFUSE_COLOUR, &value)) unpack_rgb(clamped_int(value, INT_MIN, INT_MAX), diffuse_rgb);
    double alpha = 1.0;
    parameter(gco_data, gco_id, DIFFUSE_ALPHA, &alpha);
    material.set_diffuse_color(colour_of(diffuse_rgb, alpha));

    // Shared by the three reads below; each setter runs only after a successful read, so a colour
    // left from the line before is never applied.
    IcGcRGBAColor colour;
    if (parameter_colour(gco_data, gco_id, AMBIENT_COLOUR, AMBIENT_ALPHA, &colour)) material.set_ambient_color(colour);
    if (parameter_colour(gco_data, gco_id, SPECULAR_COLOUR, SPECULAR_ALPHA, &colour)) material.set_specular_color(colour);
    if (parameter_colour(gco_data, gco_id, EMISSIVE_COLOUR, EMISSIVE_ALPHA, &colour)) material.set_emissive_color(colour);
    // A parameter of 0.25 is written as a shininess of 32.
    if (parameter(gco_data, gco_id, SHININESS, &value)) material.set_shininess(128.0 * value);
    // An opacity of 0.75 is written as a transparency of 0.25.
    if (parameter(gco_data, gco_id, OPACITY, &value)) material.set_transparency(1.0 - value);
    if (parameter(gco_data, gco_id, BUMP_INTENSITY, &value)) material.set_bump_intensity(value);
    if (parameter(gco_data, gco_id, BUMP_SOFTNESS, &value)) material.set_bump_softness(value);
    if (parameter(gco_data, gco_id, REFLECTION, &value)) material.set_reflection(value);
    if (parameter(gco_data, gco_id, REFRACTION, &value)) material.set_refraction(value);

    DbasisDefDataMaterial data;
    DbasisDefDataMaterialTextures textures;
    // Translates the rendering material into the definition data and texture records that the
    // create call takes.
    IcGcDbasisMap::map_material(material, IcString(""), data, textures);
    // The entry belongs to the caller, which has already set its database. Its name is overwritten
    // here on each call, so it must be set again before the entry serves for anything else.
    entry.set_name(name.c_str());
    return DbasisM::create_material(entry, nullptr, DbasisRelPtr(), data, textures, 0);
}

// ---- candidates and tags ----------------------------------------------------------------------------

bool is_candidate(int type, int mode)
{
    if (type == GCO_BSOLID || type == GCO_OPEN_SOLID || type == GCO_FSOL || type == GCO_GROUP) return true;
    // Psurfaces and faces count on their own colour only in mode 1. In mode 2 they are not
    // candidates, and faces get their number from their solid through tag_solid_faces.
    return mode == 1 && (type == GCO_PSURFACE || type == GCO_FACE);
}

// The range test must come first, as it guards the array access. A record without a header is a
// free slot and does not count as valid.
bool valid_id(const GCO_block_struct *block, int id)
{
    return id >= 0 && id < block->num_ents && block->gco_data[id].header;
}

// In brep mode a solid's material goes also to every face and its surface.
void tag_solid_faces(GCO_block_struct *block, int solid, int number)
{
    Gco_data *gco_data = block->gco_data;
    const Gco_brep *brep = static_cast<const Gco_brep *>(gco_data[solid].entity);
    if (!brep || !brep->nfaces || !brep->faceid) return;
    int total = 0;
    // faceid is one flat list running through the shells in turn, so its length is the sum of the
    // per-shell counts: shells of 6 and 4 faces give 10 entries.
    for (int s = 0; s < brep->nshells; ++s) total += brep->nfaces[s];
    for (int k = 0; k < total; ++k) {
        int face = brep->faceid[k];
        // A stale or out-of-range face id is skipped and the rest of the solid is still tagged.
        if (!valid_id(block, face)) continue;
        add_named_int_attribute(gco_data, face, "MATERIAL_GUMID", number, ATTR_KNOWN);
        const Gco_face *f = static_cast<const Gco_face *>(gco_data[face].entity);
        // The entity pointer was cast before its type was known, so the type is tested before
        // surfid is read through it.
        if (gco_data[face].header->entity_type == GCO_FACE && f && valid_id(block, f->surfid))
            add_named_int_attribute(gco_data, f->surfid, "MATERIAL_GUMID", number, ATTR_KNOWN);
    }
}

}  // namespace

// One pass in id order names, creates or reuses, and tags; the table is built after it from the
// collected materials. The result is 0 on every path, so a caller learns of failures only from the
// messages.
int write_rerere_materials(int mode, DbasisDatabase *db, GCO_block_struct *block)
{
    DbasisEntry entry;
    entry.set_db(db);
    Gco_data *gco_data = block->gco_data;
    // Kept in step with names: entry k of both describes the same material, whose number is k + 1.
    // Append to both or to neither, or the numbers in the tags point at the wrong material.
    IcArray<DbasisRelPtr> materials;
    std::vector<std::string> names;

    for (int id = 0; id < block->num_ents; ++id) {
        const Gco_entity_header *h = gco_data[id].header;
        // The null test skips free slots and must precede the read of the type.
        if (!h || !is_candidate(h->entity_type, mode)) continue;
        print_progress_debug("debug: Create Material for gco_id %d\n", id);
        int first = 0, packed = 0;
        // An entity without a colour gets no material, even if it has a MATERIAL_NAME or material
        // parameters. Only the packed value is used afterwards.
        if (get_colour_attribute(gco_data, id, &first, &packed) != 0) {
            print_progress_debug("debug: gco_id %d has no colour\n", id);
            continue;
        }
        int rgb[3];
        unpack_rgb(packed, rgb);

        std::string name;
        bool from_table = false;
        // The returned text is owned here: it is copied into the string and then freed.
        if (char *given = get_named_text_attribute(gco_data, id, "MATERIAL_NAME")) {
            name = given;
            std::free(given);
            print_progress_debug("debug: gco_id %d material name %s\n", id, name.c_str());
        } else {
            // Large enough for any three ints: at most 11 characters each, four of punctuation and
            // the terminator make 38.
            char key[48];
            std::snprintf(key, sizeof key, "(%-d,%-d,%-d)", rgb[0], rgb[1], rgb[2]);
            if (const char *colour = named_colour(rgb)) {
                name = colour;
                // Affects only the info message after creation, which is printed for colours found
                // in the table.
                from_table = true;
                print_progress_debug("debug: gco_id %d Generated material name %s\n", id, name.c_str());
            } else {
                name = std::string("Unknown Material ") + key;
                print_progress_debug("debug: gco_id %d Generated material name Unknown Material %s\n", id, key);
            }
        }

        int number = -1;
        // The name alone identifies a material. Two entities both named "Steel" share the one made
        // for the lower id, even if their colours or parameters differ; the comparison is exact,
        // including case.
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k] == name) {
                number = static_cast<int>(k) + 1;
                break;
            }
        if (number < 0) {
            print_progress_debug("debug: gco_id %d Failed to find material\n", id);
            // The first entity to use a name supplies all the properties. If creation fails the
            // name is not recorded, so a later entity with the same name tries again.
            DbasisRelPtr material = create_entity_material(entry, gco_data, id, rgb, name);
            // A material the database did not make gets no number: taking the
            // list's length would hand the entity the previous material.
            if (!material.is_null()) {
                materials.append(material);
                names.push_back(name);
                if (from_table) print_progress_info("info: Material created \"%s\"\n", name.c_str());
                // Taken after the push, so numbers count from 1: with two materials already
                // listed, the third gets 3, matching the k + 1 of the search above.
                number = static_cast<int>(names.size());
            }
        }
        if (number < 0) continue;

        print_progress_debug("debug: gco_id %d MATERIAL_GUMID %d\n", id, number);
        add_named_int_attribute(gco_data, id, "MATERIAL_GUMID", number, ATTR_KNOWN);
        // Mode 2 is the brep mode. Faceted solids and groups are tagged themselves but have no
        // face list passed on here.
        if (mode == 2 && (h->entity_type == GCO_BSOLID || h->entity_type == GCO_OPEN_SOLID))
            tag_solid_faces(block, id, number);
    }

    print_progress_debug("debug: Processed all ents\n");
    // Replaces the name left by the last material, since the same entry is used for the table.
    entry.set_name("material_table");
    // Made even when no entity yielded a material; the list is then empty.
    DbasisRelPtr table = DbasisM::create_material_table(entry, nullptr, 0, materials, 0, 10);
    if (!table.is_null()) {
        std::string line = std::string("info: Material table created \"") + DbasisEntity::cast(table).get_name() + "\" ";
        DbasisErrorDescription err;
        // A failed activation only leaves this phrase out of the message; the error description is
        // not read and the table stays in the database.
        if (DbasisM::set_active_material_table(&err, db, table)) line += "and set as active";
        print_progress_info("%s\n", line.c_str());
    }
    return 0;
}
