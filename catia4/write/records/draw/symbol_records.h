// Symbols of a drawing view: the figures of a symbol body, the definition
// and instance records, and a dimension's texts laid out as text figures.
// A symbol body is malloc'd (or null when empty) and grows by realloc.
#pragma once

#include <cstdint>

struct Gco_data;

// The 8-byte head of a figure of units 8-byte words at at: code (81 line,
// 82 arc, 98 text, 100 arrow), subtype, layer, the colour byte (0x80 +
// colour - 1, 0x80 for none), thickness code and line font code.
void put_figure_head(uint8_t *at, int units, int code, int subtype, int layer, int colour, int thickness,
                     int line_font);
// Grows the body by extra bytes (zeroed) and gives the new part, or null
// with body and length unchanged when memory runs out.
uint8_t *grow_symbol_body(int *length, uint8_t **body, int extra);

// Appends an arrow figure sitting at E and pointing back to P. 0; -1 when
// memory runs out (body unchanged); 1994 when the geometry fails.
int append_arrow_figure(const double p[2], const double e[2], double scale, int kind, int thickness, int line_font,
                        int layer, int colour, int *body_length, uint8_t **body, int *result);
// The symbol definition's DATA record (name of width bytes, body, reference
// point, size). 0 or -1.
int make_symbol_data_record(int width, const char *name, int body_length, const uint8_t *body, double x, double y,
                            double size, uint8_t **record, int *record_size);
// Its INDEX record (type 94) on the symbol ring (pointer list 5). The
// list's code, or -1.
int make_symbol_index_record(uint8_t **record, int data_size, int *index_position, int *data_position);
// The symbol instance's 88-byte DATA record and 48-byte INDEX record (type
// 95, linked to the definition at index position definition; list 1).
int make_symbol_instance_data_record(uint8_t **record, int *size);
int make_symbol_instance_index_record(uint8_t **record, int data_size, int plane, int definition,
                                      int *data_position);

// Upper and lower sub-text origins of the dimension at gco_data[id] made
// relative (a lower one a line further down). 0.
int prepare_dimension2_texts(Gco_data *gco_data, int id);
// Lays the dimension's texts out as text figures (with frame and score
// lines) appended to the body; adds the chunks' mean position and the
// largest size. graphic_flags: one per dimension graphic, cleared for the
// graphics a frame or score already draws. 0.
int append_dimension_text_figures(Gco_data *gco_data, int id, int *graphic_flags, double scale, double *mean_x,
                                  double *mean_y, double *size, int *body_length, uint8_t **body);
