// Stand-ins for the variant and snapshot routines until they are built:
// the reader passes over every Variant and CurrentVariant block, and no
// variant is ever found.
#include "refman/refman.h"

namespace refman {

// PENDING: replaced by the variant reader (view_3d per variant, visibility,
// transforms, materials, the variant list and the snapshot). Until then the
// block is passed over, nested braces included, and no variant matches.
int read_variant(Reference_text *text, FILE *, Material_list *, GCO_block_struct *, int, const int *, int,
                 const char *, FILE *, int, const int *, const int *, int)
{
    skip_reference_block(text);
    return 0;
}

// PENDING: replaced by the current-variant reader; the block is passed over.
int read_current_variant(Reference_text *text, Material_list *, GCO_block_struct *, int, const int *, int,
                         const char *)
{
    skip_reference_block(text);
    return 0;
}

// PENDING: replaced by the removal of the instances a variant hides.
void clean_variant_instances(GCO_block_struct *) {}

// PENDING: replaced by the extension of the parts' visibility masks over the
// merged assembly.
void extend_view_visibility(GCO_block_struct *) {}

}  // namespace refman
