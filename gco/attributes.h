// Attribute lists of entity records: the list and attribute records, the
// routines that create, copy, change and release lists, access by code and
// position, and the typed routines for attributes with a fixed meaning
// (name, colour, mass properties, tolerances, group member slots, layers).
// Included by gco/gco.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct Gco_data;

constexpr char ATTR_KNOWN = 'k';     // a code the system defines
constexpr char ATTR_UNKNOWN = 'u';   // taken over from the source system

constexpr int GCO_ATTR_NAME_SIZE = 80;   // 79 characters and the NUL

// One value slot of 8 bytes: 'c' the first byte, 's' the first two, 'i' and
// 'f' the first four, 'd' all eight, 't' a pointer to an owned string. Value 1
// of a code-1 attribute (view visibility mask) is a pointer to the mask.
union Gco_attr_value {
    char c;
    int16_t s;
    int32_t i;
    float f;
    double d;
    char *t;
    unsigned char *mask;
};
static_assert(sizeof(Gco_attr_value) == 8, "attribute value slots are 8 bytes");

// The name is held as a pointer into the pool of interned names rather than
// as GCO_ATTR_NAME_SIZE characters inline: a model's attributes repeat a
// handful of names over every entity, so the record stays 32 bytes instead of
// about 104 and a list copy moves no name. Every routine keeps the 79-character
// cut and the empty name for a null one. Only a library that read these
// records in place would need the inline layout; the CATIA V5 stand-in takes
// the block as an opaque pointer and reads none of it.
struct Gco_attribute {
    char known;                       // ATTR_KNOWN or ATTR_UNKNOWN
    int32_t code;
    // At most GCO_ATTR_NAME_SIZE - 1 characters, shared by every record of
    // that name (intern_attribute_name) and never changed in place.
    const char *name;
    char value_type;                  // 'c', 'd', 'f', 'i', 's', 't'
    int16_t count;
    Gco_attr_value *values;           // count slots, owned
};

struct Gco_attributes {
    int16_t count;
    Gco_attribute *records;           // count records, owned; null when empty
    // Records the array has room for, so that lists grown one attribute at
    // a time reallocate rarely; lists made elsewhere leave it 0, which means
    // exactly count. It follows the two fields every reader of a list knows.
    int16_t capacity = 0;
};

// Fixed attribute codes.
constexpr int ATTR_VIEW_VISIBILITY = 1;
constexpr int ATTR_COLOUR_RECORD = 2;
constexpr int ATTR_TAG = 1001;
constexpr int ATTR_COLOUR = 1002;
constexpr int ATTR_MPARTNAME = 21001;
constexpr int ATTR_REFASSYNAME = 21101;
constexpr int ATTR_TEXT_21104 = 21104;
constexpr int ATTR_NUM_ALLOC = 50704;
constexpr int ATTR_SINGLE_FACE_SKIN = 60904;
constexpr int ATTR_SEWING_TOLERANCE = 70904;
constexpr int ATTR_MPROPS = 80001;
constexpr int ATTR_PDEGEN = 200108;         // reader's mark of a collapsed psurface boundary
constexpr int PDEGEN_PARTIAL = 6;           // its value for a boundary collapsed along part of its span
constexpr int ATTR_DORMANT_ANGLE_TOLERANCE = 131106;
constexpr int ATTR_ANGLE_TOLERANCE = 270705;
constexpr int ATTR_MTIME = 20010904;
constexpr int ATTR_MATERIAL_PARAMETER = 99991000;   // plus the parameter number 1..15
constexpr int COLOUR_FIRST_VALUE = 100;             // first value of "COLOUR"

// ---- lists ----------------------------------------------------------------------------
// create_attributes(0 | -1) empty list;
// (1900, n, {code, known, name, value_type, m, value...}...) one argument per
//   value: 'c', 's', 'i' as int, 'f' and 'd' as double, 't' as const char *;
// (1901, n, const Gco_attribute *records) copies of the records;
// (1902, n, {code, known, name, value_type, m, const void *packed_values}...).
Gco_attributes *create_attributes(int mode, ...);
Gco_attributes *copy_attributes(Gco_attributes **attributes);
void free_attributes(Gco_attributes **attributes);
// Releases the values of one record, not the record.
void free_attribute(Gco_attribute *attribute);
// Deep copy of src into dst (whose old contents are not released): texts and
// a view visibility mask's bytes duplicated, so that the two never share
// storage. 0, or -1 after GCO_ERR 6 (reported for routine) with dst owning
// nothing.
int copy_attribute(Gco_attribute *dst, const Gco_attribute *src, const char *routine);
// The shared copy of name cut to its first GCO_ATTR_NAME_SIZE - 1 characters
// (a null name is empty); it lives as long as the process. Never null.
const char *intern_attribute_name(const char *name);
// '=' (Gco_attributes **other) replace by a copy; 'c' (Gco_attributes **other)
// append copies; 'e' (const Gco_attribute *) append a copy; 'g' (int code)
// remove every attribute with that code. Returns the list after the change,
// null when the operation failed.
Gco_attributes *modify_attributes(Gco_attributes **attributes, int operation, ...);

// ---- attributes of one record ---------------------------------------------------------------
// The records a record's first attribute list is made with room for, 1 to
// FIRST_ATTRIBUTE_ROOM_MAX (1 at the start of a run): a reader that gives
// every entity the same few attributes in turn has each list made once.
// Returns the room before.
constexpr int FIRST_ATTRIBUTE_ROOM_MAX = 8;
int set_first_attribute_room(int records);
int add_entity_attributes(Gco_data *gco_data, int index, Gco_attributes *attributes);
// Appends one attribute to the record's list (made when missing) in place,
// its values read as create_attributes mode 1900 reads one attribute's:
// (code, known, name, value_type, m, value...). 0, or -1 (after GCO_ERR 6
// when storage ran out) with the list as it was.
int add_entity_attribute(Gco_data *gco_data, int index, int code, int known, const char *name, int value_type,
                         int m, ...);
int find_attribute(Gco_data *gco_data, int index, int code, int *position);
int find_next_attribute(Gco_data *gco_data, int index, int code, int *position);
int get_attribute_info(Gco_data *gco_data, int index, int position, int *code, int *value_type,
                       int *count);
// n in: room in values; out: the stored count. -1 when n was too small.
int get_double_attribute_values(Gco_data *gco_data, int index, int position, int *n, double *values);
int get_int_attribute_values(Gco_data *gco_data, int index, int position, int *n, int *values);
int set_double_attribute_values(Gco_data *gco_data, int index, int position, int n,
                                const double *values);
int resize_attribute_values(Gco_data *gco_data, int index, int position, int n, int value_type);
int delete_attribute(Gco_data *gco_data, int index, int position);
int add_double_attribute(Gco_data *gco_data, int index, int code, const char *name, double value);
int add_int_attribute(Gco_data *gco_data, int index, int code, const char *name, int value);
int add_double_arr_attribute(Gco_data *gco_data, int index, int code, const char *name, int n,
                             const double *values);

// ---- typed attributes ------------------------------------------------------------------------
// A new malloc'ed copy of the "TAG" text, or null.
char *get_tag_attribute(Gco_data *gco_data, int index);
// The buffer routines copy the text into buffer (size bytes with the NUL); a
// longer text is cut to fit.
int copy_tag_attribute(Gco_data *gco_data, int index, char *buffer, size_t size);
int add_tag_attribute(Gco_data *gco_data, int index, const char *text);
int add_text_attribute_k_u(Gco_data *gco_data, int index, int code, const char *name,
                           const char *text, int flag);
int get_colour_attribute(Gco_data *gco_data, int index, int *first, int *packed);
int set_colour_attribute(Gco_data *gco_data, int index, int first, int packed);
int add_colour_attribute(Gco_data *gco_data, int index, int first, int packed);
// Red in bits 16-23, green 8-15, blue 0-7.
void unpack_rgb(int packed, int rgb[3]);
int get_mass_properties(Gco_data *gco_data, int index, double values[5]);
int get_material_parameter(Gco_data *gco_data, int index, double *value, int parameter);
int get_angle_tolerance_attribute(Gco_data *gco_data, int index, double *value);
int add_mtime_attribute(Gco_data *gco_data, int index, const char *text);
void set_sewing_tolerance_attribute(Gco_data *gco_data, int index, double tolerance);
void add_single_face_skin_attribute(Gco_data *gco_data, int index);
// 1 when the entity at index carries a SINGLE_FACE_SKIN attribute, else 0.
int has_single_face_skin_attr(Gco_data *gco_data, int index);
int get_text_attribute_21104(Gco_data *gco_data, int index, char *buffer, size_t size);
// The allocated member slots of a group (NUM_ALLOC, made by the detail block
// routines); 0 when it has none.
void get_num_alloc(Gco_data *gco_data, int index, int *value);
// Sets the NUM_ALLOC value of the record, adding the attribute when missing; 0.
int set_num_alloc(Gco_data *gco_data, int index, int value);
int add_group_member(Gco_data *gco_data, int index, int member);
void uppercase_espace_names(Gco_data *gco_data, int count);
int remap_layers_to_range(Gco_data *gco_data, int count, int first, int last);
