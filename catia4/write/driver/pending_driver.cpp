// Stand-ins for the write leg's routines of later steps. The preparation
// steps answer 0 and change nothing, so that a block that needs no
// preparation is written as it is.
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/write_driver.h"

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

// PENDING: replaced by the view fit of the model colours step.
void fit_model_view(GCO_block_struct *) {}
// PENDING: replaced by the colour rewrite of the model colours step.
void prepare_model_colours(GCO_block_struct *) {}
// PENDING: replaced by the draft writer.
int put_drafts(GCO_block_struct *, int *) { return 10001; }
// PENDING: replaced by the drawing writer.
int put_draft_contents(GCO_block_struct *, int *) { return 10001; }
