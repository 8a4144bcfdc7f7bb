// Solid records: the release of a face and the search and removal of one of
// its edges, the B-rep body, the primitive solid with the dispatch of its
// feature-primitive record by kind, the CSG solid, the removal log of B-rep
// repairs and the body record line of the feature audit file.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "platform/platform.h"
#include "runtime/progress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- face ---------------------------------------------------------------------------------------

// Sum of the edge counts of all domains.
static long long face_edge_total(const Gco_face *face)
{
    long long total = 0;
    if (!face->nedges) return 0;
    for (int d = 0; d < face->ndom; ++d) total += face->nedges[d];
    return total;
}

void free_face(Gco_face **face)
{
    if (!face || !*face) return;
    Gco_face *f = *face;
    if (f->edgecurve) {
        long long total = face_edge_total(f);
        for (long long i = 0; i < total; ++i)
            if (f->edgecurve[i]) free_pcurve(&f->edgecurve[i]);
        std::free(f->edgecurve);
    }
    std::free(f->edgeptr);
    std::free(f->direction);
    std::free(f->nedges);
    std::free(f);
    *face = nullptr;
}

int find_face_edge(const Gco_face *face, int edge, int *domain, int *position, int *index)
{
    if (domain) *domain = -1;
    if (!face || !face->nedges || !face->edgeptr) return -1;
    int k = 0;
    for (int d = 0; d < face->ndom; ++d) {
        for (int j = 0; j < face->nedges[d]; ++j, ++k) {
            if (face->edgeptr[k] != edge) continue;
            if (domain) *domain = d;
            if (position) *position = j;
            if (index) *index = k;
            return 0;
        }
    }
    return -1;
}

int remove_face_edge(Gco_face *face, int edge)
{
    if (!face) return -1;
    const long long total = face_edge_total(face);
    int dom, pos, idx;
    if (find_face_edge(face, edge, &dom, &pos, &idx) != 0) return -1;
    if (face->edgecurve && face->edgecurve[idx]) free_pcurve(&face->edgecurve[idx]);
    for (long long k = idx; k + 1 < total; ++k) {
        if (face->direction) face->direction[k] = face->direction[k + 1];
        face->edgeptr[k] = face->edgeptr[k + 1];
        if (face->edgecurve) face->edgecurve[k] = face->edgecurve[k + 1];
    }
    // The slot vacated at the end must not keep a second pointer to the
    // last uv curve, or a later release would free it twice.
    if (face->edgecurve && total > 0) face->edgecurve[total - 1] = nullptr;
    if (--face->nedges[dom] == 0) {
        for (int d = dom; d + 1 < face->ndom; ++d) face->nedges[d] = face->nedges[d + 1];
        --face->ndom;
    }
    return 0;
}

// ---- B-rep body -----------------------------------------------------------------------------------

Gco_brep *create_bsolid(int mode, int complet, int nshells, const int *nfaces, const int *faceid)
{
    Gco_brep *b = gco_new_record<Gco_brep>("create_bsolid");
    if (!b) return nullptr;
    b->gco_type = GCO_BSOLID;
    if (mode == 0 || mode == -1) return b;
    if (mode != GCO_CREATE_BSOLID) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_bsolid");
        return b;
    }
    // A negative shell count would be stored as a body that no walk can read.
    if (nshells < 0) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_bsolid");
        std::free(b);
        return nullptr;
    }
    if (nshells > 0 && !nfaces) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_bsolid");
        std::free(b);
        return nullptr;
    }
    long long total = 0;
    for (int s = 0; s < nshells; ++s) {
        // A negative count would make the face list shorter than the shells say.
        if (nfaces[s] < 0 || total + nfaces[s] > INT32_MAX) {
            print_gco_error(GCO_ERR_BAD_CREATE, "create_bsolid");
            std::free(b);
            return nullptr;
        }
        total += nfaces[s];
    }
    if (total > 0 && !faceid) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_bsolid");
        std::free(b);
        return nullptr;
    }
    b->complet = complet;
    b->nshells = nshells;
    b->nfaces = gco_copy_array(nfaces, nshells);
    b->faceid = gco_copy_array(faceid, total);
    if ((nshells > 0 && !b->nfaces) || (total > 0 && !b->faceid)) {
        print_gco_error(GCO_ERR_MALLOC, "create_bsolid");
        free_bsolid(&b);
        return nullptr;
    }
    return b;
}

void free_bsolid(Gco_brep **brep)
{
    if (!brep || !*brep) return;
    std::free((*brep)->nfaces);
    std::free((*brep)->faceid);
    std::free(*brep);
    *brep = nullptr;
}

// ---- primitive solid ------------------------------------------------------------------------------

namespace {

// The copy and free routine of one feature-primitive record type, through
// untyped data pointers so that the kinds can share one table.
template <class T, T *(*Copy)(T **), void (*Free)(T **)>
struct Record_ops {
    static void *copy(void *data)
    {
        T *p = static_cast<T *>(data);
        return Copy(&p);
    }
    static void release(void *data)
    {
        T *p = static_cast<T *>(data);
        Free(&p);
    }
};

struct Psol_kind_ops {
    void *(*copy)(void *);
    void (*release)(void *);
};

template <class T, T *(*Copy)(T **), void (*Free)(T **)>
constexpr Psol_kind_ops ops()
{
    return {Record_ops<T, Copy, Free>::copy, Record_ops<T, Copy, Free>::release};
}

// Indexed by kind; kinds 14 and 15 hold an entity id and have no record.
const Psol_kind_ops psol_kinds[] = {
    {nullptr, nullptr},                                   // 0 no primitive
    ops<Gco_prot, copy_prot, free_prot>(),                // 1 Sphere
    ops<Gco_ppipd, copy_ppipd, free_ppipd>(),             // 2 Ppiped
    ops<Gco_prot, copy_prot, free_prot>(),                // 3 Cylinder
    ops<Gco_prot, copy_prot, free_prot>(),                // 4 Cone
    ops<Gco_prot, copy_prot, free_prot>(),                // 5 Torus
    ops<Gco_prswp, copy_prswp, free_prswp>(),             // 6 Vase
    ops<Gco_ppipe, copy_ppipe, free_ppipe>(),             // 7 Pipe
    ops<Gco_plswp, copy_plswp, free_plswp>(),             // 8 Prism
    ops<Gco_prmd, copy_pprmd, free_prmd>(),               // 9 Pyramid
    ops<Gco_plane, copy_plane, free_plane>(),             // 10 Plane
    ops<Gco_pclos, copy_pclos, free_pclos>(),             // 11 Close
    ops<Gco_pofst, copy_pofst, free_pofst>(),             // 12 Offset
    ops<Gco_pproj, copy_pproj, free_pproj>(),             // 13 Project
    {nullptr, nullptr},                                   // 14 Volume (entity id)
    {nullptr, nullptr},                                   // 15 Isol (entity id)
    ops<Gco_phole, copy_phole, free_phole>(),             // 16 hole
    ops<Gco_pslot, copy_pslot, free_pslot>(),             // 17 slot
    ops<Gco_pgrve, copy_pgrve, free_pgrve>(),             // 18 groove
    ops<Gco_ppock, copy_ppock, free_ppock>(),             // 19 pocket
    ops<Gco_pboss, copy_pboss, free_pboss>(),             // 20 boss
    ops<Gco_ppad, copy_ppad, free_ppad>(),                // 21 pad
    ops<Gco_puser, copy_puser, free_puser>(),             // 22 user feature
    ops<Gco_pfill, copy_pfill, free_pfill>(),             // 23 fillet
    ops<Gco_pdrft, copy_pdrft, free_pdrft>(),             // 24 draft
    ops<Gco_pchmf, copy_pchmf, free_pchmf>(),             // 25 chamfer
    ops<Gco_pshll, copy_pshll, free_pshll>(),             // 26 shell
    ops<Gco_pswgd, copy_pswgd, free_pswgd>(),             // 27 sweep
    ops<Gco_pinst, copy_pinst, free_pinst>(),             // 28 instance
    ops<Gco_ptransf, copy_ptransf, free_ptransf>(),       // 29 transform
    ops<Gco_pvfll, copy_pvfll, free_pvfll>(),             // 30 variable fillet
    ops<Gco_pthck, copy_pthck, free_pthck>(),             // 31 thickness
};
constexpr int PSOL_KIND_COUNT = sizeof psol_kinds / sizeof psol_kinds[0];

bool psol_kind_holds_id(int kind)
{
    return kind == PSOL_VOLUME || kind == PSOL_ISOL;
}

const Psol_kind_ops *psol_kind_record(int kind)
{
    if (kind < 1 || kind >= PSOL_KIND_COUNT || !psol_kinds[kind].copy) return nullptr;
    return &psol_kinds[kind];
}

}  // namespace

Gco_psol *create_psol(int mode, int kind)
{
    Gco_psol *p = gco_new_record<Gco_psol>("create_psol");
    if (!p) return nullptr;
    p->gco_type = GCO_PSOL;
    const int16_t m = static_cast<int16_t>(mode);
    if (m == GCO_CREATE_PSOL)
        p->kind = kind;
    else if (m != 0 && m != -1)
        print_gco_error(GCO_ERR_BAD_CREATE, "create_psol");
    return p;
}

Gco_psol *copy_psol(Gco_psol **psol)
{
    if (!psol || !*psol) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psol");
        return nullptr;
    }
    const Gco_psol *s = *psol;
    Gco_psol *c = (s->kind == PSOL_NONE) ? create_psol(0) : create_psol(GCO_CREATE_PSOL, s->kind);
    if (!c) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psol");
        return nullptr;
    }
    if (psol_kind_holds_id(s->kind)) {
        c->id = s->id;
    } else if (const Psol_kind_ops *ops = psol_kind_record(s->kind)) {
        // A record that is not there yet (data set after creation) stays absent.
        if (s->data) c->data = ops->copy(s->data);
    } else {
        print_screen_message("ERROR: Primitive not set\n");
    }
    return c;
}

void free_psol(Gco_psol **psol)
{
    if (!psol) return;
    Gco_psol *p = *psol;
    if (p) {
        const Psol_kind_ops *ops = psol_kind_record(p->kind);
        if (ops && p->data) ops->release(p->data);
        std::free(p);
    }
    *psol = nullptr;
}

// ---- CSG solid ----------------------------------------------------------------------------------------

Gco_csol *create_csol(int mode, int count, const int *nodes, const int *node_values, int nvals,
                      const int *vals)
{
    Gco_csol *c = gco_new_record<Gco_csol>("create_csol");
    if (!c) return nullptr;
    c->gco_type = GCO_CSOL;
    if (mode == 0 || mode == -1) return c;
    if (mode != GCO_CREATE_CSOL) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_csol");
        return c;
    }
    // Negative counts would size the step and value arrays below zero.
    if (count < 0 || nvals < 0) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_csol");
        std::free(c);
        return nullptr;
    }
    if ((count > 0 && (!nodes || !node_values)) || (nvals > 0 && !vals)) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_csol");
        std::free(c);
        return nullptr;
    }
    // One step more than the history holds: the readers append the final
    // step in place.
    c->count = count;
    c->nodes = gco_new_array<int>(3LL * (count + 1));
    c->node_values = gco_new_array<int>(count + 1LL);
    c->nvals = nvals;
    c->vals = gco_copy_array(vals, nvals);
    if (!c->nodes || !c->node_values || (nvals > 0 && !c->vals)) {
        print_gco_error(GCO_ERR_MALLOC, "create_csol");
        free_csol(&c);
        return nullptr;
    }
    if (count > 0) {
        std::memcpy(c->nodes, nodes, sizeof(int) * 3 * static_cast<size_t>(count));
        std::memcpy(c->node_values, node_values, sizeof(int) * static_cast<size_t>(count));
    }
    return c;
}

Gco_csol *copy_csol(Gco_csol **csol)
{
    if (!csol || !*csol) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_csol");
        return nullptr;
    }
    const Gco_csol *s = *csol;
    if (s->count == 0) return create_csol(0);
    Gco_csol *c = create_csol(GCO_CREATE_CSOL, s->count, s->nodes, s->node_values, s->nvals, s->vals);
    if (!c) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_csol");
    return c;
}

void free_csol(Gco_csol **csol)
{
    if (!csol) return;
    if (*csol) {
        std::free((*csol)->nodes);
        std::free((*csol)->node_values);
        std::free((*csol)->vals);
        std::free(*csol);
    }
    *csol = nullptr;
}

// ---- removal log -----------------------------------------------------------------------------------------

void free_removed_entity_log(void)
{
    Gco_removed_entity_log *&removed_entity_log = gco_state.removed_entity_log;
    if (!removed_entity_log) return;
    Gco_removed_entity_node *n = removed_entity_log->head;
    while (n) {
        Gco_removed_entity_node *next = n->next;
        std::free(n);
        n = next;
    }
    std::free(removed_entity_log);
    removed_entity_log = nullptr;
}

void create_removed_entity_log(void)
{
    free_removed_entity_log();
    Gco_removed_entity_log *&removed_entity_log = gco_state.removed_entity_log;
    removed_entity_log =
        static_cast<Gco_removed_entity_log *>(gco_calloc(1, sizeof *removed_entity_log));
    if (!removed_entity_log) {
        print_gco_error(GCO_ERR_MALLOC, "create_removed_entity_log");
        gco_state.repair_status = -1;
    }
}

Gco_removed_entity_node *new_removed_entity_node(int index, int gco_id, int flag, int type)
{
    Gco_removed_entity_node *n = gco_new_record<Gco_removed_entity_node>("new_removed_entity_node");
    if (!n) return nullptr;
    n->index = index;
    n->gco_id = gco_id;
    n->flag = flag;
    n->type = type;
    return n;
}

// ---- feature audit file --------------------------------------------------------------------------------

int write_body_record(const char *file_name, int catia_id, int seconds, int steps, int steps_read,
                      int primitives_not_read, int unsupported)
{
    if (!feature_audit_file) return -1;
    // The file may be open for update: a seek must come between reading and writing.
    int result = std::fseek(feature_audit_file, 0, SEEK_END);
    const char *name = file_name ? file_name + plat_path_basename_offset(file_name) : "";
    static const char padding[] =
        "                                                                                "
        "                                                                                "
        "                                                                                "
        "               ";
    static_assert(sizeof padding == 256, "255 blanks follow the record");
    std::fprintf(feature_audit_file, "#BODY_RECORD %s,%d,%d,%d,%d,%d,%d,%d#%s\n", name, catia_id,
                 seconds, steps, steps_read, primitives_not_read, unsupported, 0, padding);
    std::fflush(feature_audit_file);
    return result;
}
