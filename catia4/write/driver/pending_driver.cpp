// Stand-ins for the write leg's routines of later steps. The preparation
// steps answer 0 and change nothing, so that a block that needs no
// preparation is written as it is.
#include "catia4/write/driver/write_driver.h"

// PENDING: replaced by the model file lifecycle (allocation, writer state,
// temporary record files, passes and close); until then no model file can
// be allocated and nothing is written.
int write_catia_model(const char *path, char *title, double model_dimension, int kind, int detail_switch,
                      GCO_block_struct *block, int *written, int *errors, int *replaced)
{
    (void)path;
    (void)title;
    (void)model_dimension;
    (void)kind;
    (void)detail_switch;
    (void)block;
    (void)written;
    *errors = 0;
    *replaced = 0;
    return -1;
}

// PENDING: replaced by the sub-part writer of session and ps_assy mode;
// until then no sub-part is written.
int write_ditto_subpart(const char *model_name, char *title, double model_dimension, int *written, int *errors,
                        GCO_block_struct *block, int detail, const double matrix[3][3], double scale,
                        int *subpart_count, int *replaced)
{
    (void)model_name;
    (void)title;
    (void)model_dimension;
    (void)written;
    (void)errors;
    (void)block;
    (void)detail;
    (void)matrix;
    (void)scale;
    (void)subpart_count;
    (void)replaced;
    return -1;
}

// PENDING: replaced by the solid and face preparation steps.
int prep_faces_initial(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_curves_and_tolerances(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_solids_to_facets(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_faces_catia(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_planar_solids(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int fix_solide_catia(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_convert_surfaces(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_layers(GCO_block_struct *) { return 0; }
// PENDING: replaced by the noshow file reader.
int read_noshow_file(const char *, GCO_block_struct *) { return 0; }
