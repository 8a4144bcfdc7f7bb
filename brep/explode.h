// The detail explosion: every ditto replaced by a moved copy of its
// detail's entities, solids with their faces and edges included, so it lies
// with the B-rep transforms.
#pragma once

struct Gco_data;
struct GCO_block_struct;

// ---- detail explosion ------------------------------------------------------------------------
// Replaces every standalone ditto by its detail's entities moved to the
// ditto's place and compacts the block. 0; -1 when a detail could not be
// processed or the compaction failed.
int explode_dittos(GCO_block_struct *block);
// Resolves the dittos among the detail's members, depth first. 0; -1 when a
// member list cannot be allocated or the nesting holds a cycle.
int explode_nested_dittos(GCO_block_struct *block, int detail);
// The ditto's placement as twelve doubles: its matrix rows times its scale,
// then its translation (unscaled).
void build_ditto_transform(const Gco_data *ditto_record, double transform[12]);
// Transforms every standalone record of the block by T; the sum of the
// per-entity results.
int transform_gco_block(GCO_block_struct *block, const double transform[12]);
// Transforms the members of detail d in place (count records of gco_data
// exist); the sum of the results, -1 when d is not a detail.
int transform_detail_entities(Gco_data *gco_data, int count, int detail, const double transform[12]);
// Gives the target the ditto's colour, material parameters and material name.
int copy_ditto_appearance(GCO_block_struct *ditto_block, int ditto, GCO_block_struct *target_block,
                          int target);
