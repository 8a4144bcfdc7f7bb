// The writers of text, ditto, volume, cst and axis-system elements: each
// runs its element's encoders in one fixed order, converts the texts for
// the target platform between them and appends the record pairs. A step
// runs only while every step before it succeeded; records are released
// whatever the outcome.
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "gco/vector.h"

namespace {

// The data record goes first, and the index record follows only if that worked. The index length
// is taken from its first two bytes, high byte first, in 8-byte units: 0 and 7 mean 56 bytes.
int append_pair(const uint8_t *data, int data_size, const uint8_t *index)
{
    int s = write_data_record(data_stream(), data, data_size);
    if (s == 0) s = write_index_record(index_stream(), index, (index[0] << 8 | index[1]) * 8);
    return s;
}

void identifier_to_target(char *identifier, int width)
{
    if (catia_writer.mvs && identifier) convert_ebcdic_ascii(identifier, width, 1);
}

}  // namespace

// Builds a point element at the text's position, then adds the text sub-records to its data
// record. Since element is handed to the index step before the pair is appended, the caller must
// go by result and not by a nonzero element.
void write_text_element(int *element, int count, char *characters, const double *values, int size_value,
                        int *result)
{
    *element = 0;
    char identifier[ELEMENT_IDENT_ROOM];
    double xyz[3];
    int width = 0, n = 0;
    int s = make_point_values(values[0], values[1], values[2], &width, identifier, &n, xyz);
    if (s == 0) {
        // Byte order is changed before the IBM conversion, which therefore receives big-endian
        // doubles; the two calls cannot change places.
        doubles_to_big_endian(xyz, n);
        if (catia_writer.mvs) doubles_to_ibm(xyz, n);
        identifier_to_target(identifier, width);
    }
    uint8_t *lent = nullptr, *data = nullptr, *index = nullptr;
    int size = 0;
    if (s == 0) s = make_point_data_record(width, identifier, n, xyz, &lent, &size);
    // The text encoder enlarges the record it is given, so it gets a copy
    // of its own rather than the writer's lent slot.
    if (s == 0) {
        data = static_cast<uint8_t *>(malloc(size_t(size)));
        if (data)
            memcpy(data, lent, size_t(size));
        else
            s = ENCODER_NO_DATA_MEMORY;
    }
    // Both the pointer and the size are passed by address because the record grows here. The index
    // record stores the data length, so it must be made after this step.
    if (s == 0) s = add_text_subrecords(count, characters, values, size_value, &data, &size);
    if (s == 0) s = make_point_index_record(&index, size, element);
    if (s == 0) s = append_pair(data, size, index);
    free(data);
    *result = s;
}

// Sets the name for the next ditto only, since write_ditto_element clears it when it ends. Null or
// an empty name clears it at once.
void catia_ditto_name(const char *name)
{
    Catia_writer &w = catia_writer;
    w.ditto_name = nullptr;
    if (!name || !*name) return;
    // Stops one byte short of the buffer, so a longer name is cut and the terminator still fits: a
    // 9-byte buffer would keep 8 characters.
    const size_t n = strnlen(name, sizeof w.ditto_name_text - 1);
    memcpy(w.ditto_name_text, name, n);
    w.ditto_name_text[n] = '\0';
    w.ditto_name = w.ditto_name_text;
}

// Keeps a heap copy of the name until the next call; write_axis_element drops it after one element
// by passing null. If the copy fails, no name is set and the former one is gone.
int catia_axis_name(const char *name)
{
    Catia_writer &w = catia_writer;
    // The old copy is released before the new name is duplicated, so name must not point into it.
    free(w.axis_name_copy);
    w.axis_name_copy = nullptr;
    w.axis_name = nullptr;
    if (!name || !*name) return 0;
    w.axis_name_copy = strdup(name);
    if (!w.axis_name_copy) return ENCODER_NO_MEMORY;
    w.axis_name = w.axis_name_copy;
    return 0;
}

void write_ditto_element(const double transform[12], int detail_position, int *data_position, int *result)
{
    *data_position = 0;
    int width = 0, words = 0, size = 0;
    char *identifier = nullptr;
    double values[16];
    uint8_t *data = nullptr, *index = nullptr;
    int s = prepare_ditto_element(transform, &width, &identifier, &words, values);
    if (s == 0) identifier_to_target(identifier, width);
    if (s == 0) s = make_ditto_data_record(width, identifier, words, values, &data, &size);
    if (s == 0) s = make_ditto_index_record(size, detail_position, &index, data_position);
    if (s == 0) s = append_pair(data, size, index);
    // Cleared on failure too, so that a ditto that was not written does not pass its name to the
    // next one.
    catia_writer.ditto_name = nullptr;
    free(identifier);
    free(data);
    free(index);
    *result = s;
}

// The solide mode decides which records are written and which slots are filled. Zero writes the
// plain volume in slot 0; mode 3 writes two geometry elements in slots 1 and 2 and no volume;
// other positive modes write the volume in slot 0 and one geometry element in slot 1. Unused slots
// stay 0.
void write_volume_element(const Volume_faces *volume, int slots[3], int *result)
{
    slots[0] = slots[1] = slots[2] = 0;
    Catia_writer &w = catia_writer;
    const int mode = w.solide;
    int faces = 0, table_words = 0, width = 0, size = 0;
    uint16_t *table = nullptr;
    char *identifier = nullptr;
    uint8_t *data = nullptr, *index = nullptr;
    int s = prepare_volume_element(volume->shells, volume->faces_per_shell, volume->senses, &faces, &table,
                                   &table_words, &width, &identifier);
    if (s == 0) identifier_to_target(identifier, width);
    if (s == 0 && mode != 3) {
        s = make_volume_data_record(width, identifier, table_words, table, volume->box, &data, &size);
        // Inside a solide the volume is shown through the solid.
        const int saved_show = w.show;
        // The show flag is writer-wide, so it is cleared just while this index record is made and
        // put back before any status is acted on.
        if (mode > 0) w.show = 0;
        if (s == 0) s = make_volume_index_record(size, volume->face_positions, faces, &index, &slots[0]);
        w.show = saved_show;
        if (s == 0) s = append_pair(data, size, index);
        free(data);
        free(index);
        // Both pointers are reset because the loop below frees them again, even when its first
        // step fails before setting them.
        data = index = nullptr;
    }
    for (int pass = 1; s == 0 && mode > 0 && pass <= (mode == 3 ? 2 : 1); ++pass) {
        s = make_volume_geometry_data_record(volume->shells, volume->faces_per_shell, volume->senses,
                                             volume->colours, volume->box, &faces, &data, &size);
        // Copies the face counts and the box into the writer, where create_catia_solid finds them
        // later. The second pass of mode 3 stores the same values again.
        if (s == 0) s = keep_solide_step_values(volume);
        if (s == 0) s = make_volume_geometry_index_record(size, volume->repeat_positions, faces, &index, &slots[pass]);
        if (s == 0) s = append_pair(data, size, index);
        free(data);
        free(index);
        data = index = nullptr;
    }
    if (s == 0 && mode > 0) {
        // Handed over only after all the records are in the streams: the volume primitive links to
        // e0, node 1 to e1 and, in mode 3, node 2 to e2.
        w.solide_step.e0 = slots[0];
        w.solide_step.e1 = slots[1];
        w.solide_step.e2 = slots[2];
    }
    free(table);
    free(identifier);
    *result = s;
}

void write_cst_element(const Cst_points *points, int *data_position, int *result)
{
    *data_position = 0;
    int width = 0, words = 0, size = 0;
    char *identifier = nullptr;
    double *table = nullptr;
    uint8_t *data = nullptr, *index = nullptr;
    int s = prepare_cst_element(points, &width, &identifier, &words, &table);
    if (s == 0) {
        // The table and the identifier are converted in place before the data record is made from
        // them, so none of this may move below that call.
        cst_data_to_big_endian(table, words);
        if (catia_writer.mvs) cst_data_to_ibm(table, words);
        identifier_to_target(identifier, width);
    }
    if (s == 0) s = make_cst_data_record(width, identifier, words, table, &data, &size);
    if (s == 0) s = make_cst_index_record(size, &index, data_position);
    if (s == 0) s = append_pair(data, size, index);
    free(identifier);
    free(table);
    free(data);
    free(index);
    *result = s;
}

// Derives the third axis from the other two and records the handedness both in its direction and
// in the index record. The pending axis name is dropped at the end, whatever the outcome.
void write_axis_element(const double origin[3], const double x_axis[3], const double y_axis[3], int kind,
                        int *data_position, int *result)
{
    *data_position = 0;
    // Given a value here because the status of the cross product is not looked at.
    double z[3] = {0, 0, 0};
    (void)vec3_unit_cross(x_axis, y_axis, z, 1e-8);
    // Among kinds 0 to 7 these are the ones with the 2 bit set. For x (1,0,0) and y (0,1,0), kind
    // 2 turns z from (0,0,1) into (0,0,-1).
    const bool left_handed = kind == 2 || kind == 3 || kind == 6 || kind == 7;
    if (left_handed)
        for (double &c : z) c = -c;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int s = make_axis_data_record(origin, x_axis, y_axis, z, &data, &size);
    if (s == 0) s = make_axis_index_record(size, left_handed ? 3 : 2, &index, data_position);
    if (s == 0) s = append_pair(data, size, index);
    free(data);
    free(index);
    (void)catia_axis_name(nullptr);
    *result = s;
}
