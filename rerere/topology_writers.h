// The writers of B-rep topology: one gco face as a database face, one shell
// of a closed or open solid as a database shell, and a whole B-rep solid
// shell by shell (or face by face when it is invalid or break_breps is on).
// The write driver calls them in its solids pass, the group writer for
// group members. id_map is the driver's working map of num_ents ints.
#pragma once

#include <new>

#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

// 0 with written_id set, or -1 having reported the failure.
[[nodiscard]] int write_rerere_face(DbasisEntry entry, int face_id, Gco_data *gco_data, int num_ents, int *id_map,
                                    int *written_id);
[[nodiscard]] int write_rerere_shell(DbasisEntry entry, int brep_id, int shell_index, Gco_data *gco_data, int num_ents,
                                     int *id_map, int *written_id);
// Manages its own transactions. 0, or -1 when the group of a solid with
// voids cannot be created.
[[nodiscard]] int write_rerere_brep_solid(DbasisEntry entry, int brep_id, Gco_data *gco_data, int *id_map,
                                          int num_ents);

// A face on its psurface written as that bare surface when unface is on and
// its one loop of four or more edges lies on the sides of the surface's
// domain: 1 written, 0 not applicable, -1 failed.
int write_face_as_unfaced_surface(DbasisEntry entry, int face_id, Gco_data *gco_data, int num_ents, int *written_id);
// The side of the psurface's domain on which every control point of the uv
// pcurve lies within the tolerance: 1 u min, 2 v min, 3 u max, 4 v max
// (tested in that order), else 0.
int classify_uv_curve_on_boundary(const Gco_pcurve *uv, const Gco_psurface *psurface, double tolerance, int *side);

// ---- definition data of a face's topology ------------------------------------------------------
// The scratch map of a face or shell write: every entry -1, at the cost of
// the entries the last write marked (the whole map only the first time a
// map is met). The marks are part of the writer's run record.
void reset_face_scratch_map(int *map, int num_ents);
// Each returns 0 with the record made, or -1 having reported the failure.
// edges and vertices are a shell's lists, both null for a face on its own.
// A record that cannot be allocated fails the builder that wanted it
// ("Memory allocation error"), never ends the run.
int get_face_defdata(Gco_data *gco_data, int num_ents, int face_id, int *map, DbasisDefDataFace **face_out,
                     IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices);
int get_loop_defdata(Gco_data *gco_data, int num_ents, int face_id, int loop, int *map, DbasisDefDataLoop **loop_out,
                     IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices);
int get_diredge_defdata(Gco_data *gco_data, int num_ents, int face_id, int edge_index, int *map,
                        DbasisDefDataDirEdge **diredge_out, IcArray<DbasisDefDataEdge *> *edges,
                        IcArray<DbasisDefDataVertex *> *vertices);
int get_edge_defdata(Gco_data *gco_data, int num_ents, int face_id, int edge_index, int *map,
                     DbasisDefDataDirEdge *diredge, DbasisDefDataEdge **edge_out,
                     IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices);
int get_edge_curve_defdata(Gco_data *gco_data, int num_ents, int curve_id, DbasisDefDataCurve **curve);
// One step of a face or shell write that allocates: std::bad_alloc on the
// way ends it as a failure instead of leaving the writer (the message, the
// error flag and -1); what the step made so far is released as the
// exception unwinds.
template <class Step> int run_allocating_step(const char *message, Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc &) {
        print_progress_error("%s", message);
        rerere_error_flag = 1;
        return -1;
    }
}
// Adds what the last face or shell write marked to the entity statistics:
// the faces in column (standalone or subordinate), everything under them
// subordinate.
void count_written_face_entities(Gco_data *gco_data, int *map, int num_ents, int column);
