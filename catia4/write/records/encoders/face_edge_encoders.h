// The encoders of face and edge elements that the face writer calls: the
// edge's 3D curve check, its (u, v) segment record and record pairs, and the
// face's identifier, loop table, iso-line data, display block and records.
#pragma once

#include <cstdint>

struct Gco_data;
struct Gco_pcurve;

// 0; -1 another entity type, -2 no curve data or display, -3 too short.
int compute_edge_curve_display(const Gco_data *curve, int direction);
// The host-order segment record of an edge's (u, v) curve (malloc'd).
int make_edge_uv_record(Gco_pcurve *uv, int u_patches, int v_patches, int repair, double repair_tolerance,
                        double **record);
// The edge element's record pairs; slots: in the partners, out the new
// elements.
int write_edge_element(double *record, const int surface[2], const int curve[2], int slots[2]);
int prepare_face_element(int loops, const int *edges_per_loop, int *edges, uint16_t **table, int *words,
                         int *width, char **identifier);
void get_face_iso_data(double **data, int *words);
int make_face_display_data(int skin_face, double **block, int *words);
void convert_face_data_to_ibm(double *iso, int count, double *display);
int make_face_data_record(int width, const char *identifier, int loop_words, const uint16_t *loop_table,
                          int iso_words, const double *iso, int display_words, const double *display,
                          const double point[3], const double box[6], uint8_t **record, int *size, int pass);
int make_face_index_record(int data_size, const int *edge_ids, int edges, int pass, uint8_t **record,
                           int *element);
int make_face_iso_lines(int loops, const int *points_per_loop, double *uv, int plane, int nu, int nv,
                        double **data, int *words);
