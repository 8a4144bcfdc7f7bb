// The look of an assembly: the colour table and the materials of ICEM Surf
// databases read into the run's material list, the choice of the database
// to read, colour indexes resolved through the database's colour table or
// the built-in table of named colours, the material attributes added to
// GCO entities, and the materials file.
//
// Not here: which instance wears which material (the variants apply them).
#include "refman/refman.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/icem/dbasis.h"
#include "platform/platform.h"
#include "refman/refman_state.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace refman {

// ---- colours -----------------------------------------------------------------------------------------

namespace {

struct Builtin_colour {
    const char *name;
    // Packed as pack_colour packs it: red in bits 16 to 23, green in 8 to 15, blue in the lowest
    // byte. Tomato, 0xFF6347, is red 255, green 99, blue 71.
    int rgb;
};

// Served when no database colour table was read.
const Builtin_colour BUILTIN_TABLE[BUILTIN_COLOURS] = {
    {"Black", 0x000000}, {"White", 0xFFFFFF}, {"Red", 0xFF0000}, {"Lime", 0x00FF00}, {"Blue", 0x0000FF},
    {"Yellow", 0xFFFF00}, {"Cyan / Aqua", 0x00FFFF}, {"Magenta / Fuchsia", 0xFF00FF}, {"Silver", 0xC0C0C0},
    {"Gray", 0x808080}, {"Maroon", 0x800000}, {"Olive", 0x808000}, {"Green", 0x008000}, {"Purple", 0x800080},
    {"Teal", 0x008080}, {"Navy", 0x000080}, {"dark red", 0x8B0000}, {"brown", 0xA52A2A}, {"firebrick", 0xB22222},
    {"crimson", 0xDC143C}, {"tomato", 0xFF6347}, {"coral", 0xFF7F50}, {"indian red", 0xCD5C5C},
    {"light coral", 0xF08080}, {"dark salmon", 0xE9967A}, {"salmon", 0xFA8072}, {"light salmon", 0xFFA07A},
    {"orange red", 0xFF4500}, {"dark orange", 0xFF8C00}, {"orange", 0xFFA500}, {"gold", 0xFFD700},
    {"dark golden rod", 0xB8860B}, {"golden rod", 0xDAA520}, {"pale golden rod", 0xEEE8AA}, {"dark khaki", 0xBDB76B},
    {"khaki", 0xF0E68C}, {"yellow green", 0x9ACD32}, {"dark olive green", 0x556B2F}, {"olive drab", 0x6B8E23},
    {"lawn green", 0x7CFC00}, {"chart reuse", 0x7FFF00}, {"green yellow", 0xADFF2F}, {"dark green", 0x006400},
    {"forest green", 0x228B22}, {"lime green", 0x32CD32}, {"light green", 0x90EE90}, {"pale green", 0x98FB98},
    {"dark sea green", 0x8FBC8F}, {"medium spring green", 0x00FA9A}, {"spring green", 0x00FF7F},
    {"sea green", 0x2E8B57}, {"medium aqua marine", 0x66CDAA}, {"medium sea green", 0x3CB371},
    {"light sea green", 0x20B2AA}, {"dark slate gray", 0x2F4F4F}, {"dark cyan", 0x008B8B}, {"light cyan", 0xE0FFFF},
    {"dark turquoise", 0x00CED1}, {"turquoise", 0x40E0D0}, {"medium turquoise", 0x48D1CC},
    {"pale turquoise", 0xAFEEEE}, {"aqua marine", 0x7FFFD4}, {"powder blue", 0xB0E0E6}, {"cadet blue", 0x5F9EA0},
    {"steel blue", 0x4682B4}, {"corn flower blue", 0x6495ED}, {"deep sky blue", 0x00BFFF}, {"dodger blue", 0x1E90FF},
    {"light blue", 0xADD8E6}, {"sky blue", 0x87CEEB}, {"light sky blue", 0x87CEFA}, {"midnight blue", 0x191970},
    {"dark blue", 0x00008B}, {"medium blue", 0x0000CD}, {"royal blue", 0x4169E1}, {"blue violet", 0x8A2BE2},
    {"indigo", 0x4B0082}, {"dark slate blue", 0x483D8B}, {"slate blue", 0x6A5ACD}, {"medium slate blue", 0x7B68EE},
    {"medium purple", 0x9370DB}, {"dark magenta", 0x8B008B}, {"dark violet", 0x9400D3}, {"dark orchid", 0x9932CC},
    {"medium orchid", 0xBA55D3}, {"thistle", 0xD8BFD8}, {"plum", 0xDDA0DD}, {"violet", 0xEE82EE},
    {"orchid", 0xDA70D6}, {"medium violet red", 0xC71585}, {"pale violet red", 0xDB7093}, {"deep pink", 0xFF1493},
    {"hot pink", 0xFF69B4}, {"light pink", 0xFFB6C1}, {"pink", 0xFFC0CB}, {"antique white", 0xFAEBD7},
    {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"blanched almond", 0xFFEBCD}, {"wheat", 0xF5DEB3},
    {"corn silk", 0xFFF8DC}, {"lemon chiffon", 0xFFFACD}, {"light golden rod yellow", 0xFAFAD2},
    {"light yellow", 0xFFFFE0}, {"saddle brown", 0x8B4513}, {"sienna", 0xA0522D}, {"chocolate", 0xD2691E},
    {"peru", 0xCD853F}, {"sandy brown", 0xF4A460}, {"burly wood", 0xDEB887}, {"tan", 0xD2B48C},
    {"rosy brown", 0xBC8F8F}, {"moccasin", 0xFFE4B5}, {"navajo white", 0xFFDEAD}, {"peach puff", 0xFFDAB9},
    {"misty rose", 0xFFE4E1}, {"lavender blush", 0xFFF0F5}, {"linen", 0xFAF0E6}, {"old lace", 0xFDF5E6},
    {"papaya whip", 0xFFEFD5}, {"sea shell", 0xFFF5EE}, {"mint cream", 0xF5FFFA}, {"slate gray", 0x708090},
    {"light slate gray", 0x778899}, {"light steel blue", 0xB0C4DE}, {"lavender", 0xE6E6FA},
    {"floral white", 0xFFFAF0}, {"alice blue", 0xF0F8FF}, {"ghost white", 0xF8F8FF}, {"honeydew", 0xF0FFF0},
    {"ivory", 0xFFFFF0}, {"azure", 0xF0FFFF}, {"snow", 0xFFFAFA}, {"black", 0x000000},
    {"dim gray / dim grey", 0x696969}, {"dark gray / dark grey", 0xA9A9A9}, {"light gray / light grey", 0xD3D3D3},
    {"gainsboro", 0xDCDCDC},
};

// Components come from the database: one outside 0..1 (or no number) must
// not spill into its neighbour's byte.
int colour_byte(double component)
{
    // Written as a negated test so that a NaN, which fails every comparison, lands here with the
    // negatives and gives 0. Testing for component <= 0.0 would let it through to the cast below,
    // whose result would then be undefined.
    if (!(component > 0.0)) return 0;
    if (component >= 1.0) return 255;
    // Adding a half before the cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and
    // 0.2 gives 51.5, cut to 51.
    return static_cast<int>(0.5 + 255.0 * component);
}

}  // namespace

// Packs red, green and blue into one int as 0xRRGGBB; an alpha has no place in it. Since
// colour_byte keeps each part within 0..255, the sums cannot carry from one byte into the next.
// For 1.0, 0.5, 0.0 this is 255 * 65536 + 128 * 256 + 0 = 16744448, or 0xFF8000.
int pack_colour(const double rgb[3])
{
    return colour_byte(rgb[0]) * 65536 + colour_byte(rgb[1]) * 256 + colour_byte(rgb[2]);
}

// Returns 1 and fills whichever of name and rgba the caller passed, or 0 with both left untouched.
// The name is lent, not copied: for a database colour it points into the list's own string, so it
// must not be used after the colour table is replaced or freed.
int find_colour_by_index(const Material_list *materials, int index, const char **name, double rgba[4])
{
    // A filled database table shuts out the built-in one completely: an index outside it fails
    // here and does not fall through. A null list or an empty colour table goes on to the built-in
    // colours.
    if (materials && !materials->colours.empty()) {
        // Database indexes count from 1. With three colours read, index 3 is served from element
        // 2, while 0 and 4 are refused.
        if (index < 1 || index > static_cast<int>(materials->colours.size())) return 0;
        const Material_colour &c = materials->colours[static_cast<size_t>(index - 1)];
        if (name) *name = c.name.c_str();
        if (rgba) std::memcpy(rgba, c.rgba, sizeof c.rgba);
        return 1;
    }
    // The built-in table counts from 0, unlike the database's, so index 0 is a valid colour here
    // (Black) and index 2 is Red.
    if (index < 0 || index >= BUILTIN_COLOURS) return 0;
    const Builtin_colour &c = BUILTIN_TABLE[index];
    if (name) *name = c.name;
    if (rgba) {
        // Dividing by 255 is undone exactly by colour_byte: the green of orange, 0xA5 or 165,
        // becomes about 0.647 and packs back to 165. The table holds no alpha, so the colour is
        // served as fully opaque.
        rgba[0] = ((c.rgb >> 16) & 0xFF) / 255.0;
        rgba[1] = ((c.rgb >> 8) & 0xFF) / 255.0;
        rgba[2] = (c.rgb & 0xFF) / 255.0;
        rgba[3] = 1.0;
    }
    return 1;
}

// ---- the material list ---------------------------------------------------------------------------------

void add_material_entry(Material_list *materials, const Material_entry *entry)
{
    // An entry without a name is dropped, since materials are looked up by name. Names already in
    // the list are not checked for, so duplicates can stand side by side.
    if (!materials || !entry || entry->name.empty()) return;
    materials->materials.push_back(*entry);
}

// The comparison is exact and case-sensitive, and the first match wins. When several databases
// were read into one list, a material of an earlier one therefore hides a later one of the same
// name. The result points into the list and is not the caller's to free; adding to or clearing the
// list can leave it dangling.
const Material_entry *find_material(const Material_list *materials, const char *name)
{
    if (!materials || !name) return nullptr;
    for (const Material_entry &m : materials->materials)
        if (m.name == name) return &m;
    return nullptr;
}

// Empties the list for another use; the Material_list itself stays with the caller. Clearing
// disabled matters as much as the rest: while it is set, search_material_database does not turn to
// the environment's file.
void free_material_list(Material_list *materials)
{
    if (!materials) return;
    materials->colours.clear();
    materials->materials.clear();
    materials->disabled = 0;
}

// ---- material attributes ---------------------------------------------------------------------------------

namespace {

// The name stored beside the code on the entity. A code not listed still gets a usable string, so
// callers need no null check.
const char *material_attribute_name(int code)
{
    switch (code) {
    case 99991001: return "AMBIENT_COLOUR";
    case 99991002: return "DIFFUSE_COLOUR";
    case 99991003: return "SPECULAR_COLOUR";
    case 99991004: return "EMISSIVE_COLOUR";
    case 99991005: return "SHININESS";
    case 99991006: return "OPACITY";
    case 99991007: return "AMBIENT_COEFF";
    case 99991008: return "DIFFUSE_COEFF";
    // The emissive coefficient is stored under the specular one's name.
    case 99991009:
    case 99991015: return "SPECULAR_COEFF";
    default: return "MATERIAL";
    }
}

// find_attribute returns 0 when it finds the code, hence the comparison; the position it reports
// is not needed here.
bool has_attribute(Gco_data *gco_data, int gco_id, int code)
{
    int position = 0;
    return find_attribute(gco_data, gco_id, code, &position) == 0;
}

}  // namespace

// Adds a colour, already packed as by pack_colour, as an attribute of two ints: the fixed
// COLOUR_FIRST_VALUE, then the colour. An entity that already has the code keeps its old value,
// and the caller learns of it through MATERIAL_ATTRIBUTE_PRESENT. A null table or a negative id
// gives 0 with nothing added, so 0 alone does not prove that an attribute was stored.
int add_material_colour_attribute(Gco_data *gco_data, int gco_id, int packed_colour, int code)
{
    if (!gco_data || gco_id < 0) return 0;
    if (has_attribute(gco_data, gco_id, code)) return MATERIAL_ATTRIBUTE_PRESENT;
    return add_entity_attribute(gco_data, gco_id, code, ATTR_UNKNOWN, material_attribute_name(code), 'i', 2,
                                COLOUR_FIRST_VALUE, packed_colour);
}

// The counterpart of add_material_colour_attribute for a plain number, with the same refusals and
// return values. The value type is 'd' here, so the leading COLOUR_FIRST_VALUE is cast to double
// to agree with it; both values of the attribute must have the type that is named.
int add_material_coefficient_attribute(Gco_data *gco_data, int gco_id, double value, int code)
{
    if (!gco_data || gco_id < 0) return 0;
    if (has_attribute(gco_data, gco_id, code)) return MATERIAL_ATTRIBUTE_PRESENT;
    return add_entity_attribute(gco_data, gco_id, code, ATTR_UNKNOWN, material_attribute_name(code), 'd', 2,
                                static_cast<double>(COLOUR_FIRST_VALUE), value);
}

// ---- reading a database ------------------------------------------------------------------------------------

namespace {

// A case-sensitive search through the whole string, not a test of its ending: "body.icem" passes,
// "BODY.ICEM" does not.
bool contains_icem(const char *name) { return std::strstr(name, ".icem") != nullptr; }

// Two overloads under one name, so that callers copy a colour in the same way whether it comes as
// the library's colour object or as a plain array of four doubles. The order is red, green, blue,
// alpha in both.
void copy_rgba(const IcGcRGBAColor &c, double out[4])
{
    out[0] = c.get_red();
    out[1] = c.get_green();
    out[2] = c.get_blue();
    out[3] = c.get_alpha();
}

void copy_rgba(const double in[4], double out[4]) { std::memcpy(out, in, 4 * sizeof(double)); }

// Prints the four components as read, then red, green and blue as the bytes pack_colour would use,
// which shows at once where a value was clamped.
void debug_colour(const char *label, const double c[4])
{
    print_progress_debug("Debug:    %-9s %f %f %f %f  %3d %3d %3d\n", label, c[0], c[1], c[2], c[3], colour_byte(c[0]),
                         colour_byte(c[1]), colour_byte(c[2]));
}

// The colour table of the database replaces the one read before it.
void read_colour_table(DbasisDatabase *db, Material_list *materials)
{
    // Without an active table the function leaves early and the colours of a database read before
    // stay in force.
    DbasisColorTable table = DbasisColorTable::cast(db->get_active_color_table());
    if (table.is_null()) return;
    print_progress_debug("Debug: Active Colour Table Name %s\n", table.get_name());
    const int n = table.get_size(true);
    std::vector<Material_colour> colours;
    // A negative size is taken as 0 before the cast; turned into a size_t as it is, it would ask
    // for an enormous reservation and throw.
    colours.reserve(static_cast<size_t>(n > 0 ? n : 0) + 5);
    for (int i = 1; i <= n; ++i) {
        DbasisColor colour = DbasisColor::cast(table.get_color(i));
        print_progress_debug("Debug: %-5d ", i);
        // A missing colour is given an empty name, so the debug line has a string to print and the
        // test below skips it like an unnamed one.
        const char *name = colour.is_null() ? "" : colour.get_name();
        print_progress_debug(" %s ", name);
        if (!colour.is_null() && *name) {
            Material_colour c{name, {0, 0, 0, 0}};
            copy_rgba(colour.get_rgba(), c.rgba);
            print_progress_debug(" RGB %s %3d %3d %3d %g %g %g %g", name, colour_byte(c.rgba[0]), colour_byte(c.rgba[1]),
                                 colour_byte(c.rgba[2]), c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
            colours.push_back(c);
        }
        print_progress_debug("\n");
    }
    // The table is built aside and moved in whole at the end, so an exception thrown in the loop
    // leaves the former colours intact. If no colour had a name, the list becomes empty and
    // find_colour_by_index goes back to the built-in table.
    materials->colours = std::move(colours);
}

// Copies everything out of the library's records into an entry of our own, since the list is used
// after the database is closed. The index serves the debug output alone; a material without a name
// is read and then dropped by add_material_entry.
void read_material(const DbasisMaterial &material, int index, Material_list *materials)
{
    DbasisDefDataMaterial data;
    DbasisDefDataMaterialTextures textures;
    material.get_material_data(data, textures);
    // The empty braces zero every plain member first, so nothing in the entry is left
    // indeterminate.
    Material_entry e{};
    e.name = material.get_name();
    copy_rgba(data.diffuse, e.diffuse);
    copy_rgba(data.ambient, e.ambient);
    copy_rgba(data.specular, e.specular);
    copy_rgba(data.emissive, e.emissive);
    e.shininess = data.shininess;
    // The database stores transparency and the list its complement: a transparency of 0.25 becomes
    // an opacity of 0.75. The value is not clamped.
    e.opacity = 1.0 - data.transparency;
    e.bump_intensity = data.bump_intensity;
    e.bump_softness = data.bump_softness;
    e.reflection = data.reflection;
    e.refraction = data.refraction;
    e.backface = data.backface;
    e.texture_mode = data.texture_mode;
    e.colour_texture = textures.color_texture_file_name.str();
    e.bumpmap_texture = textures.bumpmap_texture_file_name.str();
    e.reflmap_texture = textures.reflmap_texture_file_name.str();
    e.material_type = textures.material_type_name.str();
    e.material_group = textures.material_group_name.str();

    print_progress_debug("Debug: Material %d id %d %s\n", index, material.get_id(), e.name.c_str());
    debug_colour("Diffuse", e.diffuse);
    debug_colour("Ambient", e.ambient);
    debug_colour("Specular", e.specular);
    debug_colour("Emissive", e.emissive);
    print_progress_debug("Debug:    Shininess %f Opacity %f Bump %f %f Reflection %f Refraction %f\n", e.shininess,
                         e.opacity, e.bump_intensity, e.bump_softness, e.reflection, e.refraction);
    print_progress_debug("Debug:    Backface %d Texture mode %d [%s] [%s] [%s] [%s] [%s]\n", e.backface, e.texture_mode,
                         e.colour_texture.c_str(), e.bumpmap_texture.c_str(), e.reflmap_texture.c_str(),
                         e.material_type.c_str(), e.material_group.c_str());
    add_material_entry(materials, &e);
}

// The material table of the active view port, else the database's active one.
DbasisMaterialTable material_table_of(DbasisDatabase *db)
{
    // Each step may yield a null handle, and each is tested before it is asked for the next, so a
    // missing layout or view port leads to the database's own table. The result can still be null,
    // which read_database checks.
    DbasisViewLayout layout = DbasisViewLayout::cast(db->get_active_view_layout());
    DbasisViewPort port = layout.is_null() ? DbasisViewPort() : DbasisViewPort::cast(layout.get_active_view_port());
    DbasisMaterialTable table = port.is_null() ? DbasisMaterialTable() : DbasisMaterialTable::cast(port.get_material_table());
    if (table.is_null()) table = DbasisMaterialTable::cast(db->get_active_material_table());
    return table;
}

// Opens one database, replaces the colour table, appends its materials and closes it again.
// Failures are reported on the screen and in the progress file and not returned; the caller has to
// look at the list to learn whether anything came in. The path is the file opened, given is the
// name as it was asked for, used in messages only.
void read_database(const std::string &path, const char *given, Material_list *materials)
{
    DbasisAllocationScheme scheme;
    DbasisApplication application(gco_progress_globals.debug ? "" : nullptr, scheme, nullptr, nullptr, nullptr,
                                  nullptr);
    DbasisErrorDescription error;
    DbasisFileInfo info;
    if (!DbasisApplication::get_db_info(&error, path.c_str(), info)) {
        print_screen_message("Error accessing database \"%s\"\n", path.c_str());
        print_progress_error("Error accessing database \"%s\"\n", path.c_str());
        return;
    }
    print_progress_info("Info: Material    DB : %s\n", path.c_str());
    print_screen_message("    Material    DB : %s\n", path.c_str());
    // Declared outside the try block so that the handler can tell whether a database was opened
    // and still has to be closed.
    DbasisDatabase *db = nullptr;
    try {
        db = application.open_database(&error, path.c_str(), nullptr, 1, nullptr);
        if (gco_progress_globals.debug) print_screen_message("active_db.is_null %s", db ? "False\n" : "True\n");
        if (!db) {
            print_screen_message("Error opening db \"%s\"\n", path.c_str());
            print_progress_error("Error opening db \"%s\"\n", path.c_str());
            return;
        }
        DbasisMaterialTable table = material_table_of(db);
        // Read before the material table is tested, so a database without materials can still
        // supply its colours.
        read_colour_table(db, materials);
        if (table.is_null()) {
            print_screen_message("Error Retrieving  space for ICEM  database \"%s\"\n", given);
            print_progress_error("Error Retrieving  space for ICEM  database \"%s\"\n", given);
        } else {
            if (gco_progress_globals.debug && DbasisMaterial::cast(table.get_material(1)).is_null())
                print_screen_message("material_table->get_material().is_null ");
            // There is no count to go by: materials are numbered from 1 and the first null one
            // ends the loop.
            for (int i = 1;; ++i) {
                DbasisMaterial material = DbasisMaterial::cast(table.get_material(i));
                if (material.is_null()) break;
                read_material(material, i, materials);
            }
        }
        application.close_database(&error, db, false);
    } catch (...) {
        // Nothing is rolled back here: materials added before the exception stay in the list, and
        // so does a colour table already replaced. The exception goes no further, so a search
        // through several files carries on with the next.
        print_screen_message("Error opening db \"%s\"\n", path.c_str());
        print_progress_error("Error opening db \"%s\"\n", path.c_str());
        if (db) application.close_database(&error, db, false);
    }
}

}  // namespace

// The result tells whether the name was taken for an ICEM database, not whether anything was read:
// 0 for a missing list or a name without ".icem", otherwise 1, even when the file is absent or
// fails to open. Callers test the list for success and use the result to pick their warning.
int read_icem_materials(const char *input_path, int read_materials, const char *database_name,
                        Material_list *materials)
{
    if (!database_name || !contains_icem(database_name) || !materials) return 0;
    std::string path = database_name;
    if (!plat_is_regular_file(path.c_str())) {
        // A name from another machine: its file part beside the input.
        const std::string input = input_path ? input_path : "";
        // Both kinds of separator count, so a Windows path is cut correctly on any platform. With
        // input "/data/car/a.xml" and name "C:\lib\mats.icem" the path becomes
        // "/data/car/mats.icem"; an input without a folder leaves the bare "mats.icem".
        path = input.substr(0, path_name_offset(input.c_str())) + (database_name + path_name_offset(database_name));
    }
    print_progress_debug("Debug: ICEM database name %s\n", path.c_str());
    // The second test of the file is for the substituted path. A zero read_materials ends here
    // too, before any database is opened.
    if (!plat_is_regular_file(path.c_str()) || !read_materials) {
        print_progress_warn("Warn: ICEM database name %s doesnt exist\n", path.c_str());
        return 1;
    }
    read_database(path, database_name, materials);
    return 1;
}

// ---- choosing the database ------------------------------------------------------------------------------------

namespace {

const char NOT_ICEM_FILE[] = "Warn: read_materials requested material file defined on command line but it isn't a .icem file\n";
const char NO_MATERIAL_DATA[] =
    "Warn: read_materials requested material file defined on command line but it didn't contain material data\n";

// Looks at the materials alone; a database that brought only colours does not count as loaded. The
// list must not be null.
bool loaded(const Material_list *materials) { return !materials->materials.empty(); }

// The last resort, KS_IRM_MATERIAL_FILE; material processing is switched
// off when it gives nothing.
void material_file_from_environment(const Ref_paths *paths, const Refman_settings *settings, Material_list *materials)
{
    const char *file = refman_state.environment.material_file.c_str();
    if (*file) {
        std::printf("Info: Material Database specified using KS_IRM_MATERIAL_FILE as %s\n", file);
        std::fflush(stdout);
        const int read = read_icem_materials(paths->input, settings->read_materials, file, materials);
        // The return value tells the two failures apart: a name that is not an .icem one, or a
        // database that gave no materials.
        if (!loaded(materials)) print_progress_warn("%s", read ? NO_MATERIAL_DATA : NOT_ICEM_FILE);
    }
    if (!file || !*file || !loaded(materials)) {
        print_screen_message("    Material processing disabled see progress file\n\n");
        // The flag lasts until free_material_list clears it, and keeps later searches from trying
        // the environment and printing this message again.
        materials->disabled = 1;
    }
}

}  // namespace

// Tries the sources in order of precedence: the command line's file, else the .icem files of the
// input folder, and after either of them the environment's file if the list is still empty. A file
// named on the command line rules out the folder search even when it gives nothing. The listing
// must end with a null pointer, and input_folder_length must not exceed the length of
// input_folder.
void search_material_database(const Ref_paths *paths, char **icem_listing, int input_folder_length,
                              const char *input_folder, const Refman_settings *settings, Material_list *materials)
{
    if (!paths || !settings || !materials) return;
    if (settings->material_file) {
        print_progress_info("Info: Material Database specified on command line %s\n", settings->material_file);
        const int read = read_icem_materials(paths->input, settings->read_materials, settings->material_file, materials);
        if (!loaded(materials) && !materials->disabled) {
            print_progress_warn("%s", read ? NO_MATERIAL_DATA : NOT_ICEM_FILE);
            material_file_from_environment(paths, settings, materials);
        }
        return;
    }
    // Without a listing there is nothing to search, and the function ends with the list and its
    // disabled flag unchanged; the environment's file is not tried on this path.
    if (!icem_listing) return;
    print_progress_info("Info: No read Material Database try looking through files in directory\n");
    // The listing holds bare names of the input folder: they are read from
    // there, whatever the current folder holds.
    const std::string folder(input_folder ? input_folder : "", input_folder ? static_cast<size_t>(input_folder_length) : 0);
    // Counts the names accepted as ICEM databases, so that the warning below can tell a folder
    // without any from one whose files held no materials.
    int read = 0;
    bool database_icem = false;
    // A full pass before the reading one, because database.icem may stand anywhere in the listing.
    // If it is there, it alone is read. Otherwise all .icem files are: their materials add up,
    // while each colour table found replaces the one before.
    for (char **p = icem_listing; *p; ++p) database_icem = database_icem || std::strcmp(*p, "database.icem") == 0;
    for (char **p = icem_listing; *p; ++p) {
        if (database_icem && std::strcmp(*p, "database.icem") != 0) continue;
        // Folder "/data/car" and name "x.icem" give "/data/car/x.icem" where the separator is a
        // slash. Without a folder the bare name is used as it is.
        const std::string path = folder.empty() ? std::string(*p) : folder + plat_path_separator() + *p;
        read += read_icem_materials(paths->input, settings->read_materials, path.c_str(), materials);
        if (loaded(materials)) print_progress_info("Info: Material Database Name %s\n", *p);
    }
    if (!loaded(materials) && !materials->disabled) {
        print_progress_warn("%s", read ? "Warn: read_materials requested .icem file in input directory no material data "
                                         "defined in file\n"
                                       : "Warn: read_materials requested but no .icem file in input directory and no "
                                         "material file defined on command line\n");
        material_file_from_environment(paths, settings, materials);
    }
}

// ---- the materials file ----------------------------------------------------------------------------------------

namespace {

// An empty text writes no element at all. The text comes from the database and is escaped; element
// and description are written as they are, so they must be plain literals, as they are in the
// calls below.
void write_texture(FILE *file, const std::string &text, const char *element, const char *description)
{
    if (text.empty()) return;
    std::fprintf(file, "      <%s = \"", element);
    write_xml_escaped(file, text.c_str());
    std::fprintf(file, "\" Description=\"%s\"/>\n", description);
}

}  // namespace

void write_materials_file(const Material_list *materials, const char *path)
{
    if (!materials || !path) return;
    FILE *file = open_side_file(path);
    // No message is needed: open_side_file has already reported the refusal, once for each path.
    if (!file) return;
    std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", file);
    std::fputs("<materials title = \"Material Experience\" System=\"IcemDB\">\n", file);
    for (const Material_entry &m : materials->materials) {
        std::fputs("   <material name = \"", file);
        write_xml_escaped(file, m.name.c_str());
        std::fputs("\">\n", file);
        std::fprintf(file, "      <Ka = \"%g %g %g\" Description=\"Ambient RGB\"/>\n", m.ambient[0], m.ambient[1], m.ambient[2]);
        std::fprintf(file, "      <Kd = \"%g %g %g\" Description=\"Diffuse RGB\"/>\n", m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        std::fprintf(file, "      <Ke = \"%g %g %g\" Description=\"Emissive RGB\"/>\n", m.emissive[0], m.emissive[1],
                     m.emissive[2]);
        std::fprintf(file, "      <Ks = \"%g %g %g\" Description=\"Specular RGB\"/>\n", m.specular[0], m.specular[1],
                     m.specular[2]);
        // The fourth component of each colour is written apart from the other three, as a
        // coefficient scaled by 1000: 0.5 appears as 500.
        std::fprintf(file, "      <Na = \"%g\" Description=\"Ambient Coeff\"/>\n", m.ambient[3] * 1000);
        std::fprintf(file, "      <Nd = \"%g\" Description=\"Diffuse Coeff\"/>\n", m.diffuse[3] * 1000);
        std::fprintf(file, "      <Ne = \"%g\" Description=\"emissive Coeff\"/>\n", m.emissive[3] * 1000);
        std::fprintf(file, "      <Ns = \"%g\" Description=\"Specular Coeff\"/>\n", m.specular[3] * 1000);
        std::fprintf(file, "      <d = \"%g\"/> Description=\"Opacity\"\n", m.opacity);
        std::fprintf(file, "      <Ps = \"%g\" Description=\"Shininess\"/>\n", m.shininess);
        std::fprintf(file, "      <BumpIntensity = \"%g\" Description=\"Bump Intensity\"/>\n", m.bump_intensity);
        std::fprintf(file, "      <BumpSoftness = \"%g\" Description=\"Bump Softness\"/>\n", m.bump_softness);
        std::fprintf(file, "      <Reflection = \"%g\" Description=\"Reflection\"/>\n", m.reflection);
        std::fprintf(file, "      <Refraction = \"%g\" Description=\"Refraction\"/>\n", m.refraction);
        std::fprintf(file, "      <Backface = \"%d\" Description=\"Backface\"/>\n", m.backface);
        std::fprintf(file, "      <TextureMode = \"%d\" Description=\"Texture Mode\"/>\n", m.texture_mode);
        write_texture(file, m.colour_texture, "ColorTextureFilename", "Color Texture Filename");
        write_texture(file, m.bumpmap_texture, "BumpmapTextureFilename", "Bumpmap Texture Filename");
        write_texture(file, m.material_group, "MaterialGroupName", "Material Group Name");
        write_texture(file, m.material_type, "MaterialTypeName", "Material Type Name");
        write_texture(file, m.reflmap_texture, "ReflmapTextureFilename", "Reflmap Texture Filename");
        std::fputs("   </material>\n", file);
    }
    std::fputs("</materials>\n", file);
    // Keeping the file only puts it on the run's list. It is placed when end_side_files is called
    // with keep set, and dropped if the run fails, so nothing should expect to read it by its path
    // before then.
    close_side_file(file, 1);
}

}  // namespace refman
