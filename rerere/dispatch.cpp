// The RERERE entity dispatch: which writer stores each gco type and under
// which type word it is reported, the common end of one entity's write
// (success line or failure report, and the end of its transaction), and the
// solids-pass handling of closed and open solids that the driver and the
// group writer share. Also the small record lookups of the driver's
// routines, which read gco ids from the model and so check every one.
#include "rerere/driver.h"

#include <cstdlib>
#include <cstring>

#include "rerere/topology_writers.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// ---- records of a block --------------------------------------------------------------------------

void *rerere_entity_of(Gco_data *gco_data, int num_ents, int id, int type)
{
    if (!gco_data || id < 0 || id >= num_ents) return nullptr;
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity || r.header->entity_type != type) return nullptr;
    return r.entity;
}

Gco_brep *rerere_solid_of(Gco_data *gco_data, int num_ents, int id)
{
    void *brep = rerere_entity_of(gco_data, num_ents, id, GCO_BSOLID);
    if (!brep) brep = rerere_entity_of(gco_data, num_ents, id, GCO_OPEN_SOLID);
    return static_cast<Gco_brep *>(brep);
}

namespace {

// The sum of n counts read from the model; a negative count adds nothing.
int sum_of_counts(const int *counts, int n)
{
    int total = 0;
    for (int i = 0; i < n; ++i)
        if (counts[i] > 0) total += counts[i];
    return total;
}

}  // namespace

int rerere_solid_face_count(const Gco_brep *brep)
{
    if (!brep || !brep->nfaces || !brep->faceid) return 0;
    return sum_of_counts(brep->nfaces, brep->nshells);
}

Gco_face *rerere_live_face(Gco_data *gco_data, int num_ents, int id)
{
    Gco_face *face = static_cast<Gco_face *>(rerere_entity_of(gco_data, num_ents, id, GCO_FACE));
    return face && gco_data[id].he_id >= 0 ? face : nullptr;
}

int rerere_face_slot_count(const Gco_face *face)
{
    if (!face || !face->nedges || !face->edgeptr) return 0;
    return sum_of_counts(face->nedges, face->ndom);
}

Rerere_face_list::~Rerere_face_list() { std::free(ids); }

bool Rerere_face_list::take(const Gco_brep *brep)
{
    std::free(ids);
    ids = nullptr;
    count = rerere_solid_face_count(brep);
    if (count == 0) return true;
    ids = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
    if (!ids) {
        count = 0;
        return false;
    }
    std::memcpy(ids, brep->faceid, sizeof(int) * static_cast<size_t>(count));
    return true;
}

int face_has_uv_curves(const Gco_face *face)
{
    if (!face || !face->edgecurve) return 0;
    const int slots = rerere_face_slot_count(face);
    for (int k = 0; k < slots; ++k)
        if (face->edgecurve[k]) return 1;
    return 0;
}

// ---- the dispatch table ------------------------------------------------------------------------------

namespace {

// The conic, string and pcurve writers also hand back the entity they made,
// which the driver has no use for.
template <int (*Writer)(DbasisEntry, int, Gco_data *, int *, DbasisRelPtr *)>
int without_handle(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    return Writer(entry, gco_id, gco_data, written_id, nullptr);
}

const Rerere_dispatch dispatch_table[] = {
    {GCO_POINT, "point", 0, 0, write_rerere_point},
    {GCO_CONIC, "conic", 0, 0, without_handle<write_rerere_conic>},
    {GCO_STRING, "string", 0, 0, without_handle<write_rerere_string>},
    {GCO_PCURVE, "curve", 0, 0, without_handle<write_rerere_pcurve>},
    {GCO_PSURFACE, "nsurface", 0, 0, write_rerere_psurface},
    {GCO_TCYLINDER, "tcyl", 0, 0, write_rerere_tcylinder},
    {GCO_SREVOLUTION, "srev", 0, 0, write_rerere_srevolution},
    {GCO_ESPACE, "axis", 0, 0, write_rerere_axis},
    {GCO_PLANE, "plane", 0, 0, write_rerere_plane},
    {GCO_FSOL, "fsol", 0, 0, write_rerere_fsol},
    {GCO_CST, "cst", 0, 0, write_rerere_cst},
    {GCO_COMP_CRV, "comp_crv", 1, 1, write_rerere_comp_crv},
};

void flush_progress_file()
{
    if (progress_file) std::fflush(progress_file);
}

}  // namespace

const Rerere_dispatch *find_rerere_writer(int gco_type)
{
    if (gco_type == GCO_PLANE && translator_options.pln_to_wpln == 0) return nullptr;
    for (const Rerere_dispatch &d : dispatch_table)
        if (d.gco_type == gco_type) return &d;
    return nullptr;
}

// ---- one entity's write ------------------------------------------------------------------------------------

int finish_rerere_write(DbasisDatabase *db, int gco_id, const char *type_word, int result, int written_id,
                        int own_transactions, int own_line, int count_errors)
{
    if (result != 0) {
        if (count_errors) rerere_error_count++;
        print_progress_error("Error: gco id %d type %s not written\n", gco_id, type_word);
        flush_progress_file();
        rerere_error_flag = 1;
        if (!own_transactions) DbasisMTransaction::end_transaction(db, 0, true, 0);
        return 0;
    }
    int written = 0;
    if (own_line) {
        written = 1;
    } else if (written_id > 0) {
        written = 1;
        if (translator_options.ent_messages) {
            print_progress_write("gco id %d type %s written as rerere id #%d\n", gco_id, type_word, written_id);
            flush_progress_file();
        }
    }
    if (!own_transactions) DbasisMTransaction::end_transaction(db, 1, true, 0);
    return written;
}

int write_rerere_dispatched(DbasisEntry entry, int gco_id, Gco_data *gco_data, const Rerere_dispatch *writer,
                            int count_errors)
{
    DbasisDatabase *db = entry.get_db();
    DbasisMTransaction::begin_transaction(db, false, 0);
    entry.set_layer_number(gco_data[gco_id].header->layer_number);
    if (writer->own_transactions) DbasisMTransaction::end_transaction(db, 0, true, 0);
    int written_id = -1;
    // A record without data cannot be written; the writers take it as given.
    int result = gco_data[gco_id].entity ? writer->write(entry, gco_id, gco_data, &written_id) : -1;
    return finish_rerere_write(db, gco_id, writer->type_word, result, written_id, writer->own_transactions,
                               writer->own_line, count_errors);
}

// ---- the solids pass -----------------------------------------------------------------------------------------

int write_rerere_solid_entity(DbasisEntry entry, int gco_id, Gco_data *gco_data, int num_ents, int *id_map,
                              int in_group)
{
    Gco_brep *brep = rerere_solid_of(gco_data, num_ents, gco_id);
    if (!brep) return -1;
    Gco_data &record = gco_data[gco_id];
    DbasisDatabase *db = entry.get_db();
    DbasisMTransaction::begin_transaction(db, false, 0);
    entry.set_layer_number(record.header->layer_number);

    const char *word = "solid";
    int own_transactions = 0;
    int written_id = -1;
    int result = -1;
    bool to_solid_writer = record.header->entity_type == GCO_BSOLID;
    if (!to_solid_writer) {
        const bool one_face = brep->nshells >= 1 && brep->nfaces && brep->faceid && brep->nfaces[0] == 1;
        if (one_face && !has_single_face_skin_attr(gco_data, gco_id)) {
            const int face = brep->faceid[0];
            word = "face";
            if (face < 0 || face >= num_ents || gco_data[face].he_id <= -1) {
                print_progress_error("Error: Face gco id %d invalid, not written\n", face);
            } else {
                result = write_rerere_face(entry, face, gco_data, num_ents, id_map, &written_id);
            }
        } else if (record.he_id >= 0) {
            word = "shell";
            result = write_rerere_shell(entry, gco_id, 0, gco_data, num_ents, id_map, &written_id);
            if (result != 0 && in_group) {
                // Inside a group a solid that fails as a shell is still
                // written as its valid faces.
                record.he_id = -1;
                word = "solid";
                to_solid_writer = true;
            }
        } else {
            to_solid_writer = true;
        }
    }
    if (to_solid_writer) {
        DbasisMTransaction::end_transaction(db, 0, true, 0);
        own_transactions = 1;
        word = "solid";
        result = write_rerere_brep_solid(entry, gco_id, gco_data, id_map, num_ents);
    }
    return finish_rerere_write(db, gco_id, word, result, written_id, own_transactions, 1, !in_group);
}
