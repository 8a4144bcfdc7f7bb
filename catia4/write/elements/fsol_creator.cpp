// A GCO faceted solid as a CATIA V4 solid element: packed into its facet
// buffer and handed to the faceted solid writer.
#include <cstdlib>

#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "gco/facetted.h"
#include "runtime/progress.h"

namespace {

constexpr int EDGE_LIMIT_REACHED = 0x8000;

}  // namespace

int create_catia_fsol(int, const Gco_fsol *fsol, int *element)
{
    *element = 0;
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
