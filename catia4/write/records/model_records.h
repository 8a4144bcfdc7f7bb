// The record appenders of the CATIA V4 model file that the element creators
// call, and the element creators that the string writer hands on to.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gco/freeform.h"
#include "gco/gco.h"

// Append one record and advance the stream's word counter; 4 on failure.
int write_data_record(FILE *data, const uint8_t *record, int size);
int write_index_record(FILE *index, const uint8_t *record, int size);

// Writes the running element count into the DATA record of list 2's first
// entry; -2 to -6 on read or write failures.
int update_list2_element_count(void);

// A GCO pcurve as a CATIA V4 curve element, NURBS when nurbs is 1 and the
// curve is truly rational; the element number in element[0] (element[1] the
// repeat pass). 0, 100 (nothing left to draw), -1 (a pcurve type other
// than 'z', 's', 'n') or the writer's code.
int create_catia_curve(int model, Gco_pcurve *curve, int nurbs, int element[2]);
// A GCO conic as a circle, ellipse, parabola or hyperbola element on its
// definition plane; the layer and show state are the caller's.
struct Gco_conic;
int create_catia_arc(int model, Gco_conic *conic, int element[2]);
int create_catia_ellipse(int model, Gco_conic *conic, int element[2]);
int create_catia_parabola(int model, Gco_conic *conic, int element[2]);
int create_catia_hyperbola(int model, Gco_conic *conic, int element[2]);
// The same by the conic's kind, without the model handle: the frame and the
// writer's arguments of the GCO conic, then its element writer; the
// writer's result (the circle also prints "circle error %d" on failure).
int write_gco_circle(Gco_conic *conic, int element[2]);
int write_gco_ellipse(Gco_conic *conic, int element[2]);
int write_gco_parabola(Gco_conic *conic, int element[2]);
int write_gco_hyperbola(Gco_conic *conic, int element[2]);
// One text element per line of a text (type 4) or of the one text block of
// a dimension2 (type 37); the layer is set from the record. count: the line
// count; elements: one slot per line (0 for a line left out), malloc'd,
// the caller frees it. The status of the last element written.
int wr_txt_catia(int model, Gco_data record, int *count, int **elements);
