// The RERERE write driver's own routines beneath write_rerere: the model
// preparation that makes solids, faces and curves expressible in the
// database, the curve tidying around the write, the entity dispatch table
// with the common handling of one entity's transaction and report, and the
// groups (the NX group reshaping and the group writer). The per-type
// writers and the writer context are in rerere/writer.h.
#pragma once

#include "gco/gco.h"
#include "platform/icem/dbasis.h"

// ---- records of a block ------------------------------------------------------------------------
// The record's data when id names a record of the block (0 .. num_ents - 1)
// with a header of the type and data; null otherwise.
void *rerere_entity_of(Gco_data *gco_data, int num_ents, int id, int type);
// The brep data of a closed (26) or open (27) B-rep solid; null otherwise.
Gco_brep *rerere_solid_of(Gco_data *gco_data, int num_ents, int id);
// The face data of a face record whose he_id is 0 or more; null otherwise.
Gco_face *rerere_live_face(Gco_data *gco_data, int num_ents, int id);
// Faces of all shells of the solid (shell counts below 0 count as 0).
int rerere_solid_face_count(const Gco_brep *brep);
// Slots of all loops of the face; 0 when it has no slot arrays.
int rerere_face_slot_count(const Gco_face *face);
// 1 when any slot of the face holds a uv curve.
int face_has_uv_curves(const Gco_face *face);

// A copy of a solid's face ids, shell after shell, that stays as it was
// while the solid's faces are split, added or removed.
struct Rerere_face_list {
    int *ids = nullptr;
    int count = 0;
    Rerere_face_list() = default;
    Rerere_face_list(const Rerere_face_list &) = delete;
    Rerere_face_list &operator=(const Rerere_face_list &) = delete;
    ~Rerere_face_list();
    // False when memory ran out (the list is then empty).
    bool take(const Gco_brep *brep);
    const int *begin() const { return ids; }
    const int *end() const { return ids + count; }
};

// ---- model preparation --------------------------------------------------------------------------
// Changes the block in place for the write; counted failures go to
// *error_count and stop the preparation once max_nerr is exceeded. 0 (also
// when stopped), or -1 when memory ran out.
int prepare_rerere_model(GCO_block_struct *block, int *error_count);
// Splits the edges of the face whose 3D curve is a pcurve with a sharp
// corner at a knot; *split becomes 1 when any was split. 0, or the failing
// code of split_trimmed_edge_pcurve.
int split_face_pcurve_edges(GCO_block_struct *block, int face, int *split);
// The split of one slot's edge at the corners of its pcurve curve_id; the
// slot position is advanced past the slots it inserts. 0; -1 growth or edge
// lookup failed; -4, -5 memory; -7 a uv curve cannot be split.
int split_trimmed_edge_pcurve(GCO_block_struct *block, int face, int curve_id, int *slot, int *split);
// The solid's edge tolerance in model units (NX solids may use the tight one).
double rerere_solid_tolerance(Gco_data *gco_data, int solid);

// ---- curve preparation and pre-write fixes -------------------------------------------------------
// With fixup on, removes near-zero segments of NURBS pcurves and of the uv
// curves of solids' faces. 0.
int remove_pcurve_zero_segments(Gco_data *gco_data, int num_ents);
// Removes the segments of the pcurve shorter than 1e-5 of its knot range;
// the number removed, or -1 for an unusable knot vector or no memory.
int remove_zero_length_segments(Gco_pcurve *pcurve);
// Turns reversed members forward and warns of members that do not join (or
// close) within the tolerance. 0, or -1 for a composite without members or a
// member whose end points cannot be had. num_ents bounds the member ids.
int check_comp_crv_members(Gco_data *gco_data, int gco_id, int num_ents);
// With resolve_dup_names on, gives faces added to the solid's shells (by a
// split) that share the name of the face before them the endings "_2",
// "_3" ..., their surfaces likewise. counts: faces per shell before, for
// that many shells.
void resolve_split_face_names(Gco_data *gco_data, int num_ents, int solid, const int *counts, int shells);
// A copy of the solid's face count per shell; null when memory ran out.
int *save_shell_face_counts(const Gco_brep *brep);

// ---- dispatch -------------------------------------------------------------------------------------------
struct Rerere_dispatch {
    int gco_type;
    const char *type_word;   // the word of the success and failure lines
    int own_transactions;    // the caller ends its transaction (complete 0) before the call
    int own_line;            // the writer prints its own success line
    int (*write)(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
};
// The writer of a gco type; null for a type that is passed over silently
// (and for a plane when pln_to_wpln is 0). Groups are their caller's.
const Rerere_dispatch *find_rerere_writer(int gco_type);
// The common end of one entity's write: the success line (unless the writer
// prints its own) or "Error: gco id %d type %s not written\n" with the
// error flag (and, with count_errors, rerere_error_count), then the end of
// the entity's transaction unless the writer manages its own. 1 when the
// entity counts as written, else 0.
int finish_rerere_write(DbasisDatabase *db, int gco_id, const char *type_word, int result, int written_id,
                        int own_transactions, int own_line, int count_errors);
// One entity through its dispatch entry, in a transaction of its own begun
// with the entity's layer. 1 when written, else 0.
int write_rerere_dispatched(DbasisEntry entry, int gco_id, Gco_data *gco_data, const Rerere_dispatch *writer,
                            int count_errors);
// The solids-pass handling of one record: a closed solid to the solid
// writer, an open solid to the face, shell or solid writer; in_group adds
// the shell writer's fallback to the solid writer. -1 when the record is no
// solid (nothing done), else 1 written or 0 not written. id_map is lent to
// the topology writers.
int write_rerere_solid_entity(DbasisEntry entry, int gco_id, Gco_data *gco_data, int num_ents, int *id_map,
                              int in_group);

// ---- groups -----------------------------------------------------------------------------------------------
// Reshapes the group tree of a model from UG or NX and gathers every
// standalone entity into one top group "DB". 0, or -1 when memory ran out.
int prepare_nx_groups(GCO_block_struct *block);
// Detaches group members whose subtree reaches two levels below the group.
void flatten_nested_groups(GCO_block_struct *block, int group, int depth, int *max_depth);
// Appends a group of the name holding every standalone entity but the
// design. 0 (also when there is nothing to hold), or -1 when memory ran out.
int create_top_group(GCO_block_struct *block, const char *name);
// A new database group in the context's group, made inside the caller's
// open transaction. On failure: the interface's message and "  ... whilst
// converting Group gco id %d\n" with group_id, the error flag, one failed
// group, the transaction ended with complete 0, and a null handle.
DbasisRelPtr create_rerere_db_group(DbasisDatabase *db, const DbasisEntry &entry, int group_id);
// Writes the members of the gco group into the context's database group,
// nested groups as database groups of their own. 0, or -1 when a nested
// database group cannot be created.
[[nodiscard]] int write_rerere_group(DbasisDatabase *db, DbasisEntry entry, int group, Gco_data *gco_data, int *id_map,
                                     int num_ents);
