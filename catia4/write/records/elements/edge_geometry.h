// The edge geometry block of a face's edge element: an edge's (u, v) curve
// as power-basis segments, each local to the support surface's patch it
// starts in; its conversions into file order, and the edge element's DATA
// and INDEX records.
//
// Block layout (8-byte units): a head of four units (first and last
// segment of the trimmed range, start and end fractions, segment count),
// then per segment of degree n a unit of eight half-words (length 2n + 4,
// n + 1, display points, 0, u and v patch, 0, 0) and n + 1 u, then n + 1 v
// coefficients, constant term first.
#pragma once

#include <cstdint>

struct Gco_pcurve;

// Fills a block of 4 + S (2n + 4) units from S segments of degree n whose
// coefficients are u and v interleaved (a0, b0, a1, b1, ...); patch counts
// of the surface in u and v. The display points of each segment come from
// the writer's last curve display total.
void fill_edge_geometry(int first, int last, double start, double end, int S, int n, const double *coefficients,
                        int u_patches, int v_patches, double *block);
// The 1-based patches in u and v that one segment starts in.
void segment_patch_indices(const double *coefficients, int order, int u_patches, int v_patches, int *u_patch,
                           int *v_patch);
// Units of a host-order block, from its segment heads; 0.
int edge_geometry_length(const double *block, int *units);
void edge_geometry_to_big_endian(double *block);
// The fractions and coefficients of a file-order block to IBM doubles; 0.
int edge_geometry_to_ibm(double *block);
// The edge DATA record of a file-order block of units units: 0, or 1.
int make_edge_data_record(int units, const double *block, uint8_t **record, int *size);
// The 56-byte edge INDEX record, linked into its curve's or its partner's
// ring and to its support surface; edge_slot: in the partner's DATA
// position, out the edge's. 0, 3, 960 to 990, or the pointer list's code.
int make_edge_index_record(uint8_t **record, int data_size, int curve_element, int surface_element, int *edge_slot,
                           int pass);

// The native curve record of a pcurve (an empty record when it cannot be
// converted; null when memory runs out); malloc'd.
double *pcurve_to_catia_curve_data(Gco_pcurve *curve);
