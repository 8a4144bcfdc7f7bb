// The element writers of the CATIA V4 model file: the record pairs that open
// a detail's workspace, the point and line elements, and the builders the
// element creators call for texts, dittos, volumes, csts, axis systems,
// faceted solids and the solid records of a solide. Each builder fills one
// DATA or INDEX record against the writer's position and sequence counters;
// the caller appends the DATA record and then the INDEX record before the
// next pair is built.
//
// Records of the detail builders are malloc'd and belong to the caller. The
// point and line builders lend their records from the writer's two record
// slots instead (see lend_record), so that writing a point or a line costs
// no allocation: such a record is appended and never freed, and the next
// point or line record overwrites it.
#pragma once

#include <cstdint>

#include "catia4/write/records/encoders/element_records.h"

struct Gco_fsol;

// The faces of a volume as the volume writer takes them: per shell its
// face count, the DATA positions of the faces' elements (normal pass and
// repeat pass), their senses (+1, -1), the solid's box (xmin, ymin, zmin,
// xmax, ymax, zmax) and the faces' colours (0 none; null for no colours).
struct Volume_faces {
    int shells;
    const int *faces_per_shell;
    const int *face_positions;
    const int *repeat_positions;
    const int *senses;
    double box[6];
    const int *colours;
};

// Room for any element identifier (a tag is at most 80 characters, the
// generated ones 8 or 16) and its terminator.
constexpr int ELEMENT_IDENT_ROOM = 264;

// ---- detail workspace records -----------------------------------------------------------------

// The detail workspace DATA record, identified by the name in name (up to 16
// characters; an empty or longer name gets "DET" + the detail counter, which
// is copied back into name). offset = the byte of the word holding the
// detail's next free sequence number (5000) within the record. 0 or -1.
int make_detail_record(char *name, uint8_t **record, int *length, int *offset);
int make_detail_index_record(uint8_t **record, int data_length, int *index_position);
int make_set_record(uint8_t **record, int *length);
int make_set_index_record(uint8_t **record, int data_length, int *index_position);
int make_axis_system_record(uint8_t **record, int *length);
int make_axis_system_index_record(uint8_t **record, int data_length, int *index_position);
int make_detail_descriptor_record(uint8_t **record, int *length);
// Registers the descriptor in pointer list 2: 0, or 4 when the list cannot
// grow (the record is still returned); 1 out of memory.
int make_detail_descriptor_index_record(uint8_t **record, int data_length);

// ---- point and line elements ------------------------------------------------------------------

// "*PT" + the point counter (advanced) into identifier (ELEMENT_IDENT_ROOM
// bytes), and the three coordinates in host form into values; count 3.
int make_point_values(double x, double y, double z, int *width, char *identifier, int *count, double values[3]);
// values in file form; lent from slot 0. 0 or 1.
int make_point_data_record(int width, const char *identifier, int count, const double *values, uint8_t **record,
                           int *length);
// Lent from slot 1; books the point in pointer list 1 and gives its DATA
// position, the element's number. 0, 3, or the list's code (4).
int make_point_index_record(uint8_t **record, int data_length, int *data_position);
// "*LN" + the line counter (advanced) and the eight line values: parameters
// 0 and L, the unit direction and the origin (the end nearer the model
// origin; the pending curve view intervals follow a reversal). count 8.
int make_line_values(const double start[3], const double end[3], int *width, char *identifier, int *count,
                     double values[8]);
// pass 0 the normal pass, 2 or 3 the repeat pass of a solide. Lent records.
int make_line_ident_record(int width, const char *identifier, uint8_t **record, int *length, int pass);
int make_line_data_record(const double values[8], uint8_t **record, int *length, int pass);
int make_line_ident_index_record(uint8_t **record, int data_length, int *own_position, int *data_position,
                                 int pass);
int make_line_data_index_record(uint8_t **record, int data_length, int ident_position, int pass);

// ---- text, ditto, volume, cst and axis elements -----------------------------------------------

// One text line as a point element at values[0..2] carrying the text
// sub-record; element = its DATA position.
void write_text_element(int *element, int count, char *characters, const double *values, int size_value,
                        int *result);
// transform: the ditto's matrix times its scale, then its translation;
// detail_position: the index position of the placed detail's workspace.
void write_ditto_element(const double transform[12], int detail_position, int *data_position, int *result);
// slots: the normal pass's DATA position and the repeat passes' (solide
// modes 2 and 3). Leaves the solide step values for create_catia_solid.
void write_volume_element(const Volume_faces *volume, int slots[3], int *result);
void write_cst_element(const Cst_points *points, int *data_position, int *result);
// The name of the next ditto (cut to 70 characters) or axis system to be
// written, cleared by its writer; null or empty for the counted name.
// catia_axis_name: 0, or 1001 when the name cannot be kept.
void catia_ditto_name(const char *name);
int catia_axis_name(const char *name);
// kind 2, 3, 6 or 7: the espace is left-handed (z against x cross y).
void write_axis_element(const double origin[3], const double x_axis[3], const double y_axis[3], int kind,
                        int *data_position, int *result);

// ---- faceted solid ------------------------------------------------------------------------------

// Bytes of the facet buffer of the fsol.
long facet_buffer_size(const Gco_fsol *fsol);
// Fills the buffer: 16-bit values in host order, domains marked by negated
// loop counts, 1-based point numbers. The fsol is left as it is.
void pack_facet_buffer(const Gco_fsol *fsol, uint8_t *buffer);
void count_solid_domains(const uint8_t *buffer, int *count);
// Numbers the edges of the buffer's loops (each slot becomes the number of
// the edge ending at its point) and gives the edge table of (start point,
// end point, flag 1 when both facets lie in one domain) per edge, zero
// filled to a multiple of 4 ints (malloc'd). 0 or 1001.
int number_facet_edges(uint8_t *buffer, int *edge_count, int **table);
// xmin, xmax, ymin, ymax, zmin, zmax, widened outwards.
void faceted_solid_box(const uint8_t *buffer, float box[6]);
// result 0, 1001, EDGE_LIMIT_REACHED (more than 32767 edges), the builders'
// and the streams' codes.
void write_faceted_solid_element(uint8_t *buffer, int *data_position, int *result);

// ---- the records of a solide --------------------------------------------------------------------

// Copies what the solid records read of a volume (domains, face counts,
// box); 0 or 1.
int keep_solide_step_values(const Volume_faces *volume);
int make_solid_node2_data_record(uint8_t **record, int *length);
int make_solid_node2_index_record(uint8_t **record, int data_length, int e2, int *data_position);
int make_solid_node1_index_record(uint8_t **record, int data_length, int e1, int node2, int *data_position);
int make_volume_primitive_data_record(uint8_t **record, int *length);
int make_volume_primitive_index_record(int e0, uint8_t **record, int data_length, int *data_position);
int make_import_primitive_data_record(uint8_t **record, int *length);
int make_import_primitive_index_record(uint8_t **record, int data_length, int *data_position);
// stamp: 80 bytes of the caller; identifier: ELEMENT_IDENT_ROOM bytes.
int make_solid_ident_stamp(uint8_t *stamp, int *units, int *width, char *identifier);
int make_solid_data_record(const uint8_t *stamp, int units, int width, const char *identifier, uint8_t **record,
                           int *length);
int make_solid_index_record(uint8_t **record, int data_length, int primitive, int node2, int node1,
                            int *data_position);
// The node, primitive and solid elements of the solide whose volume was
// just written; solid = the solid element's DATA position. 0, 1001 (its
// identifier), or SOLID_STEP_FAILED.
constexpr int SOLID_STEP_FAILED = 1994;
int create_catia_solid(int *solid);
