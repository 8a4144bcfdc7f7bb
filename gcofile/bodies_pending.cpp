// The facet section's surface records, not built yet: a write that asks
// for the section fails as a body without data does, so that no viewer
// file is left without the section it was asked for.
#include "gcofile/gcofile.h"

namespace {

int pending_put(int *status)
{
    if (*status == 0) *status = -1;
    return *status;
}

}  // namespace

// PENDING: the facet section's surface records (build_ogl_fsurfs and
// put_ogl_surface_record) replace these; until then a facet section
// cannot be built and the write reports it.
int build_ogl_fsurfs(Gco_data *, int, double, Gco_ogl_surface_record **records, int *nrecords)
{
    *records = nullptr;
    *nrecords = 0;
    return -1;
}
int put_ogl_surface_record(Gco_file_writer *, const Gco_ogl_surface_record *, int *status) { return pending_put(status); }
void free_ogl_fsurfs(Gco_ogl_surface_record *, int) {}
const Gco_ogl_surface_record *ogl_surface_record_at(const Gco_ogl_surface_record *, int) { return nullptr; }
