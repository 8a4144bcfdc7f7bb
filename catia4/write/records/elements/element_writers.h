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

// Room for any element identifier (a tag is at most 80 characters, the
// generated ones 8 or 16) and its terminator.
constexpr int ELEMENT_IDENT_ROOM = 264;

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
