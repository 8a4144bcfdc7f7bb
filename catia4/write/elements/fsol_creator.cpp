// A GCO faceted solid as a CATIA V4 solid element: packed into its facet
// buffer and handed to the faceted solid writer.
#include <cstdlib>

#include "catia4/write/records/encoders/encoder_support.h"

#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "gco/facetted.h"
#include "runtime/progress.h"

// Checks the counts, loop point numbers and coordinates of the solid before the facet buffer is
// sized and packed, so a refused solid costs no allocation and leaves the element at 0. The buffer
// belongs to this function: it is freed after the writer has run, whatever the result. Lack of
// memory gives 1; otherwise the writer's own result is returned, with an extra message when the
// edge limit was reached.
int create_catia_fsol(int, const Gco_fsol *fsol, int *element)
{
    *element = 0;
    // The packed solid holds its counts in 16-bit fields.
    if (fsol->npts < 1 || fsol->npts > RECORD_COUNT_LIMIT || fsol->nfac < 1 || fsol->nfac > RECORD_COUNT_LIMIT)
        return refuse_element("faceted solid", "point or facet count", fsol->npts < 1 ? fsol->npts : fsol->nfac);
    for (int i = 0; i < fsol->nfac; ++i) {
        const Gco_fsol_facet &f = fsol->facets[i];
        if (f.nloops == 0 || std::abs(f.nloops) > RECORD_COUNT_LIMIT)
            return refuse_element("faceted solid", "loop count of a facet", f.nloops);
        const int *loop = f.loops;
        for (int l = 0; l < std::abs(f.nloops); ++l) {
            if (loop[0] < 1 || loop[0] > RECORD_COUNT_LIMIT)
                return refuse_element("faceted solid", "point count of a loop", loop[0]);
            for (int p = 1; p <= loop[0]; ++p)
                if (loop[p] < 0 || loop[p] >= fsol->npts)
                    return refuse_element("faceted solid", "point number of a loop", loop[p]);
            // Loops lie end to end, each a point count followed by that many point numbers. For 3,
            // 0, 1, 2, 4, ... the step is 1 + 3, which lands on the count 4.
            loop += 1 + loop[0];
        }
    }
    if (!all_finite(fsol->points[0], 3L * fsol->npts)) return refuse_element("faceted solid", "point not finite", 0);
    const long size = facet_buffer_size(fsol);
    auto *buffer = static_cast<uint8_t *>(malloc(size_t(size)));
    if (!buffer) return 1;
    pack_facet_buffer(fsol, buffer);
    int result = 0;
    write_faceted_solid_element(buffer, element, &result);
    if (result == EDGE_LIMIT_REACHED) print_progress_error("Error - limit on number of edges reached - model too big\n");
    free(buffer);
    return result;
}
