// Stand-ins for the material routines until they are built: no material is
// read, searched for or written, and the run's list stays empty.
#include "refman/refman.h"

#include <cstdlib>

namespace refman {

// PENDING: replaced by the reader of an ICEM Surf database's colour and
// material tables; reads nothing.
int read_icem_materials(const char *, int, const char *, Material_list *) { return 0; }

// PENDING: replaced by the search for a material database beside the input.
void search_material_database(const Ref_paths *, char **, int, const char *, const Refman_settings *, Material_list *) {}

// PENDING: replaced by the writer of the materials file; writes nothing.
void write_materials_file(Material_list *, const char *) {}

void free_material_list(Material_list *materials)
{
    if (!materials) return;
    std::free(materials->entries);
    *materials = Material_list{0, 0, nullptr};
}

}  // namespace refman
