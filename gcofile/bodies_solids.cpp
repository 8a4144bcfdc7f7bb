// Body records of the entities that carry solid construction and design
// intent: primitive and feature solids with every primitive kind, CSG
// solids, constrained point strings, sketch constraints, sketches,
// expressions and materials. The writers take every field from the GCO
// structure in file order; the readers read into temporaries, build the
// record with the entity library's create routine (which copies) and free
// the temporaries. Every count read is checked against what the file still
// holds before it sizes an allocation.
//
// Not here: the geometry and topology bodies (bodies_geometry.cpp) and the
// entity frame around a body (write_driver.cpp, read_driver.cpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gco/library.h"
#include "gco/param_records.h"
#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"
#include "runtime/progress.h"

namespace {

constexpr int PSOL_RECORD_VERSION = 8;
constexpr int CSOL_RECORD_VERSION = 4;
constexpr int CST_RECORD_VERSION = 1;
constexpr int DESIGN_INTENT_RECORD_VERSION = 8;   // constraint, sketch, expression
constexpr int MATERIAL_RECORD_VERSION = 4;
// Record versions below it hold the older hole and offset layouts.
constexpr int PSOL_CURRENT_LAYOUT = 8;

// ---- writing helpers ---------------------------------------------------------------------------------

void put_param_s(Gco_file_writer *w, const Gco_param &p, int *status)
{
    put_double_s(w, p.value, status);
    put_string_s(w, p.text, status);
}

void put_int_param_s(Gco_file_writer *w, const Gco_int_param &p, int *status)
{
    put_int_s(w, p.value, status);
    put_string_s(w, p.text, status);
}

void put_int_list_s(Gco_file_writer *w, int n, const int *v, int *status)
{
    put_int_s(w, n, status);
    put_ints_s(w, v, n, status);
}

int done(int status) { return status == 0 ? 0 : -1; }

// ---- reading helpers ---------------------------------------------------------------------------------

struct Param {
    double v = 0.0;
    Gco_read_text t;
};

struct Int_param {
    int v = 0;
    Gco_read_text t;
};

bool read_param(Gco_file_reader *r, Param &p)
{
    return read_gco_double(r, &p.v) == 0 && read_gco_string(r, &p.t.p) == 0;
}

bool read_params(Gco_file_reader *r, Param *p, int n)
{
    for (int k = 0; k < n; ++k)
        if (!read_param(r, p[k])) return false;
    return true;
}

bool read_int_param(Gco_file_reader *r, Int_param &p)
{
    return read_gco_int(r, &p.v) == 0 && read_gco_string(r, &p.t.p) == 0;
}

// A count the file can still hold items of (values_per_item values, or
// bytes_per_item bytes, each); a negative count is a failed read.
bool read_count(Gco_file_reader *r, int *n, int values_per_item, int bytes_per_item)
{
    return read_gco_int(r, n) == 0 && check_gco_count(r, *n, values_per_item, bytes_per_item) == 0;
}

bool read_int_values(Gco_file_reader *r, std::vector<int> &v, int n)
{
    v.assign(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k)
        if (read_gco_int(r, &v[static_cast<size_t>(k)]) != 0) return false;
    return true;
}

bool read_int_list(Gco_file_reader *r, std::vector<int> &v)
{
    int n;
    return read_count(r, &n, 1, 4) && read_int_values(r, v, n);
}

int fail(const char *message)
{
    print_progress_error("%s", message);
    return -1;
}

const int *data_or_null(const std::vector<int> &v) { return v.empty() ? nullptr : v.data(); }
int size_of(const std::vector<int> &v) { return static_cast<int>(v.size()); }

// ---- feature info, contours, fillet edges ------------------------------------------------------------

int put_feature_info(Gco_file_writer *w, const Gco_feature_info *f)
{
    if (!f) return -1;
    int s = 0;
    put_int_s(w, f->type, &s);
    put_int_list_s(w, f->nedges, f->edges, &s);
    put_int_s(w, f->nfaces, &s);
    put_ints_s(w, f->faces, f->nfaces, &s);
    put_ints_s(w, f->face_values, f->nfaces, &s);
    put_gco_vec3(w, f->vector1, &s);
    put_gco_vec3(w, f->vector2, &s);
    put_gco_vec3(w, f->vector3, &s);
    put_int_list_s(w, f->nedges2, f->edges2, &s);
    put_int_list_s(w, f->nfaces2, f->faces2, &s);
    return done(s);
}

Gco_feature_info *get_feature_info(Gco_file_reader *r)
{
    int type, n;
    std::vector<int> edges, faces, values, edges2, faces2;
    double vec[9];
    if (read_gco_int(r, &type) != 0 || !read_int_list(r, edges) || !read_count(r, &n, 2, 8) ||
        !read_int_values(r, faces, n) || !read_int_values(r, values, n) || !read_gco_doubles(r, vec, 9) ||
        !read_int_list(r, edges2) || !read_int_list(r, faces2)) {
        fail("Error in creation of feature info structure\n");
        return nullptr;
    }
    Gco_feature_info *f = create_feature_info(GCO_CREATE_PSOL, type, size_of(edges), data_or_null(edges), n,
                                              data_or_null(faces), data_or_null(values), vec, vec + 3, vec + 6,
                                              size_of(edges2), data_or_null(edges2), size_of(faces2),
                                              data_or_null(faces2));
    if (!f) fail("Error in creation of feature info structure\n");
    return f;
}

// Frees the feature info of a reader on every way out.
struct Finfo {
    Gco_feature_info *f = nullptr;
    Finfo() = default;
    Finfo(const Finfo &) = delete;
    Finfo &operator=(const Finfo &) = delete;
    ~Finfo() { free_feature_info(&f); }
};

int put_cont_dom(Gco_file_writer *w, const Gco_cont_dom *d)
{
    if (!d) return -1;
    int s = 0;
    put_int_list_s(w, d->count, d->ids, &s);
    put_doubles_s(w, d->values, d->count, &s);
    for (int k = 0; k < d->count && s == 0; ++k) put_string_s(w, d->texts ? d->texts[k] : nullptr, &s);
    return done(s);
}

int put_cont_sol(Gco_file_writer *w, const Gco_cont_sol *sol)
{
    if (!sol) return -1;
    int s = 0;
    put_int_s(w, sol->count, &s);
    for (int k = 0; k < sol->count && s == 0; ++k) s = put_cont_dom(w, sol->domains ? sol->domains[k] : nullptr);
    put_int_s(w, sol->flag, &s);
    return done(s);
}

int put_cont_def(Gco_file_writer *w, const Gco_cont_def *def)
{
    if (!def) return -1;
    int s = 0;
    put_int_s(w, def->count, &s);
    for (int k = 0; k < def->count && s == 0; ++k)
        s = put_cont_sol(w, def->solutions ? def->solutions[k] : nullptr);
    put_doubles_s(w, def->axes, 9, &s);
    return done(s);
}

Gco_cont_dom *get_cont_dom(Gco_file_reader *r)
{
    int n;
    std::vector<int> ids;
    if (!read_count(r, &n, 3, 16) || !read_int_values(r, ids, n)) {
        fail("Error in creation of contour domain structure\n");
        return nullptr;
    }
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<Gco_read_text> texts(static_cast<size_t>(n));
    std::vector<const char *> text_ptrs(static_cast<size_t>(n));
    bool ok = read_gco_doubles(r, values.data(), n);
    for (int k = 0; k < n && ok; ++k) {
        ok = read_gco_string(r, &texts[static_cast<size_t>(k)].p) == 0;
        text_ptrs[static_cast<size_t>(k)] = texts[static_cast<size_t>(k)].p;
    }
    Gco_cont_dom *d = ok ? create_cont_dom(GCO_CREATE_PSOL, n, data_or_null(ids), values.data(), text_ptrs.data())
                         : nullptr;
    if (!d) fail("Error in creation of contour domain structure\n");
    return d;
}

Gco_cont_sol *get_cont_sol(Gco_file_reader *r)
{
    int n, flag = 0;
    if (!read_count(r, &n, 1, 4)) return nullptr;
    std::vector<Gco_cont_dom *> domains(static_cast<size_t>(n), nullptr);
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) ok = (domains[static_cast<size_t>(k)] = get_cont_dom(r)) != nullptr;
    ok = ok && read_gco_int(r, &flag) == 0;
    Gco_cont_sol *sol = ok ? create_cont_sol(GCO_CREATE_PSOL, n, domains.data(), flag) : nullptr;
    for (Gco_cont_dom *d : domains) free_cont_dom(&d);
    if (!sol) fail("Error in creation of contour solid structure\n");
    return sol;
}

Gco_cont_def *get_cont_def(Gco_file_reader *r)
{
    int n;
    if (!read_count(r, &n, 1, 4)) {
        fail("Error in creation of contour definition structure\n");
        return nullptr;
    }
    std::vector<Gco_cont_sol *> sols(static_cast<size_t>(n), nullptr);
    bool ok = true;
    double axes[9];
    for (int k = 0; k < n && ok; ++k) ok = (sols[static_cast<size_t>(k)] = get_cont_sol(r)) != nullptr;
    ok = ok && read_gco_doubles(r, axes, 9);
    Gco_cont_def *def = ok ? create_cont_def(GCO_CREATE_PSOL, n, sols.data(), axes) : nullptr;
    for (Gco_cont_sol *s : sols) free_cont_sol(&s);
    if (!def) fail("Error in creation of contour definition structure\n");
    return def;
}

int put_fillet_point(Gco_file_writer *w, const Gco_fillet_point *p)
{
    if (!p) return -1;
    int s = 0;
    put_double_s(w, p->radius, &s);
    put_string_s(w, p->radius_text, &s);
    put_double_s(w, p->lambda, &s);
    put_int_s(w, p->tangency_type, &s);
    put_double_s(w, p->tangency, &s);
    return done(s);
}

int put_fillet_edge(Gco_file_writer *w, const Gco_fillet_edge *e)
{
    if (!e) return -1;
    int s = 0;
    put_int_s(w, e->edge_type, &s);
    put_int_s(w, e->int2, &s);
    put_int_s(w, e->int3, &s);
    put_param_s(w, e->param1, &s);
    put_param_s(w, e->param2, &s);
    put_int_s(w, e->npoints, &s);
    for (int k = 0; k < e->npoints && s == 0; ++k) s = put_fillet_point(w, e->points ? e->points[k] : nullptr);
    return done(s);
}

Gco_fillet_point *get_fillet_point(Gco_file_reader *r)
{
    Param radius;
    double lambda, tangency;
    int tangency_type;
    Gco_fillet_point *p = nullptr;
    if (read_param(r, radius) && read_gco_double(r, &lambda) == 0 && read_gco_int(r, &tangency_type) == 0 &&
        read_gco_double(r, &tangency) == 0)
        p = create_fillet_point(GCO_CREATE_PSOL, radius.v, radius.t.p, lambda, tangency_type, tangency);
    if (!p) fail("Error in creation of fillet point structure\n");
    return p;
}

Gco_fillet_edge *get_fillet_edge(Gco_file_reader *r)
{
    int ints[3], n;
    Param p[2];
    if (read_gco_int(r, &ints[0]) != 0 || read_gco_int(r, &ints[1]) != 0 || read_gco_int(r, &ints[2]) != 0 ||
        !read_params(r, p, 2) || !read_count(r, &n, 5, 28)) {
        fail("Error in creation of fillet edge structure\n");
        return nullptr;
    }
    std::vector<Gco_fillet_point *> points(static_cast<size_t>(n), nullptr);
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) ok = (points[static_cast<size_t>(k)] = get_fillet_point(r)) != nullptr;
    Gco_fillet_edge *e = ok ? create_fillet_edge(GCO_CREATE_PSOL, ints[0], ints[1], ints[2], p[0].v, p[0].t.p,
                                                 p[1].v, p[1].t.p, n, points.data())
                            : nullptr;
    for (Gco_fillet_point *q : points) free_fillet_point(&q);
    if (!e) fail("Error in creation of fillet edge structure\n");
    return e;
}

// ---- the primitive records: writers -------------------------------------------------------------------

int put_prot(Gco_file_writer *w, const Gco_prot *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_gco_vec3(w, p->origin, &s);
    put_gco_vec3(w, p->axis, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_param_s(w, p->param3, &s);
    return done(s);
}

int put_ppipd(Gco_file_writer *w, const Gco_ppipd *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_gco_vec3(w, p->origin, &s);
    put_gco_vec3(w, p->x_axis, &s);
    put_gco_vec3(w, p->y_axis, &s);
    put_gco_vec3(w, p->z_axis, &s);
    put_doubles_s(w, p->lengths, 3, &s);
    for (int k = 0; k < 3; ++k) put_string_s(w, p->length_texts[k], &s);
    put_param_s(w, p->param1, &s);
    return done(s);
}

int put_prswp(Gco_file_writer *w, const Gco_prswp *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0 || put_cont_def(w, p->contour) != 0) return -1;
    int s = 0;
    put_gco_vec3(w, p->axis_point, &s);
    put_gco_vec3(w, p->axis_direction, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_param_s(w, p->param3, &s);
    put_param_s(w, p->param4, &s);
    return done(s);
}

int put_ppipe(Gco_file_writer *w, const Gco_ppipe *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_list_s(w, p->nids, p->ids, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_double_s(w, p->tolerance, &s);
    return done(s);
}

int put_plswp(Gco_file_writer *w, const Gco_plswp *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0 || put_cont_def(w, p->contour) != 0) return -1;
    int s = 0;
    put_gco_vec3(w, p->direction, &s);
    put_int_s(w, p->sweep_flag, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_doubles_s(w, p->axes1, 9, &s);
    put_doubles_s(w, p->axes2, 9, &s);
    put_param_s(w, p->param3, &s);
    put_param_s(w, p->param4, &s);
    put_param_s(w, p->param5, &s);
    put_int_s(w, p->end_flag, &s);
    return done(s);
}

int put_prmd(Gco_file_writer *w, const Gco_prmd *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_list_s(w, p->nids, p->ids, &s);
    put_doubles_s(w, p->axes, 9, &s);
    put_gco_vec3(w, p->apex, &s);
    return done(s);
}

int put_psol_plane(Gco_file_writer *w, const Gco_plane *p)
{
    if (!p) return -1;
    int s = 0;
    const double abcd[4] = {p->a, p->b, p->c, p->d};
    put_doubles_s(w, abcd, 4, &s);
    put_gco_vec3(w, p->org, &s);
    put_gco_vec3(w, p->uvec, &s);
    put_gco_vec3(w, p->vvec, &s);
    return done(s);
}

// Also the user defined feature: the same layout.
int put_pclos(Gco_file_writer *w, const Gco_pclos *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->id, &s);
    return done(s);
}

int put_pofst(Gco_file_writer *w, const Gco_pofst *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->id, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    return done(s);
}

int put_pproj(Gco_file_writer *w, const Gco_pproj *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->id, &s);
    put_gco_vec3(w, p->direction, &s);
    put_doubles_s(w, p->axes, 9, &s);
    return done(s);
}

// Also the slot.
int put_phole(Gco_file_writer *w, const Gco_phole *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->int1, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_param_s(w, p->param3, &s);
    put_int_s(w, p->int2, &s);
    put_param_s(w, p->param4, &s);
    put_param_s(w, p->param5, &s);
    put_param_s(w, p->param6, &s);
    put_param_s(w, p->param7, &s);
    return done(s);
}

// Also the groove.
int put_pchmf(Gco_file_writer *w, const Gco_pchmf *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->int1, &s);
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_param_s(w, p->param3, &s);
    return done(s);
}

int put_ppock(Gco_file_writer *w, const Gco_ppock *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->int1, &s);
    for (const Gco_param *q : {&p->param1, &p->param2, &p->param3, &p->param4, &p->param5, &p->param6, &p->param7})
        put_param_s(w, *q, &s);
    return done(s);
}

int put_pboss(Gco_file_writer *w, const Gco_pboss *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_param_s(w, p->param3, &s);
    return done(s);
}

int put_ppad(Gco_file_writer *w, const Gco_ppad *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->int1, &s);
    for (const Gco_param *q : {&p->param1, &p->param2, &p->param3, &p->param4, &p->param5}) put_param_s(w, *q, &s);
    return done(s);
}

// Also the draft.
int put_pfill(Gco_file_writer *w, const Gco_pfill *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_param_s(w, p->param1, &s);
    return done(s);
}

int put_pthck(Gco_file_writer *w, const Gco_pthck *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    const int n = p->finfo->nfaces;
    put_doubles_s(w, p->values, n, &s);
    for (int k = 0; k < n && s == 0; ++k) put_string_s(w, p->texts ? p->texts[k] : nullptr, &s);
    return done(s);
}

int put_pshll(Gco_file_writer *w, const Gco_pshll *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_int_s(w, p->nthick, &s);
    for (int k = 0; k < p->nthick && s == 0; ++k) s = put_pthck(w, p->thick ? p->thick[k] : nullptr);
    return done(s);
}

int put_pswgd(Gco_file_writer *w, const Gco_pswgd *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0 || put_cont_def(w, p->contour) != 0) return -1;
    int s = 0;
    put_param_s(w, p->param1, &s);
    put_param_s(w, p->param2, &s);
    put_param_s(w, p->param3, &s);
    put_int_list_s(w, p->nids, p->ids, &s);
    put_int_s(w, p->id1, &s);
    put_int_s(w, p->id2, &s);
    return done(s);
}

int put_pinst(Gco_file_writer *w, const Gco_pinst *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->int1, &s);
    put_int_param_s(w, p->iparam1, &s);
    put_int_param_s(w, p->iparam2, &s);
    put_int_param_s(w, p->iparam3, &s);
    for (const Gco_param *q : {&p->param1, &p->param2, &p->param3, &p->param4}) put_param_s(w, *q, &s);
    return done(s);
}

int put_ptransf(Gco_file_writer *w, const Gco_ptransf *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    put_int_s(w, p->int1, &s);
    put_int_param_s(w, p->iparam1, &s);
    put_param_s(w, p->param1, &s);
    put_doubles_s(w, p->transform, 12, &s);
    return done(s);
}

int put_pvfll(Gco_file_writer *w, const Gco_pvfll *p)
{
    if (!p || put_feature_info(w, p->finfo) != 0) return -1;
    int s = 0;
    const int ints[5] = {p->int1, p->int2, p->int3, p->int4, p->int5};
    put_ints_s(w, ints, 5, &s);
    put_double_s(w, p->tolerance, &s);
    put_int_s(w, p->nedges, &s);
    for (int k = 0; k < p->nedges && s == 0; ++k)
        s = put_fillet_edge(w, p->fillet_edges ? p->fillet_edges[k] : nullptr);
    return done(s);
}

int put_psol_record(Gco_file_writer *w, int kind, const void *d)
{
    switch (kind) {
    case PSOL_SPHERE: case PSOL_CYLINDER: case PSOL_CONE: case PSOL_TORUS:
        return put_prot(w, static_cast<const Gco_prot *>(d));
    case PSOL_PPIPED: return put_ppipd(w, static_cast<const Gco_ppipd *>(d));
    case PSOL_VASE: return put_prswp(w, static_cast<const Gco_prswp *>(d));
    case PSOL_PIPE: return put_ppipe(w, static_cast<const Gco_ppipe *>(d));
    case PSOL_PRISM: return put_plswp(w, static_cast<const Gco_plswp *>(d));
    case PSOL_PYRAMID: return put_prmd(w, static_cast<const Gco_prmd *>(d));
    case PSOL_PLANE: return put_psol_plane(w, static_cast<const Gco_plane *>(d));
    case PSOL_CLOSE: return put_pclos(w, static_cast<const Gco_pclos *>(d));
    case PSOL_OFFSET: return put_pofst(w, static_cast<const Gco_pofst *>(d));
    case PSOL_PROJECT: return put_pproj(w, static_cast<const Gco_pproj *>(d));
    case PSOL_HOLE: case PSOL_SLOT: return put_phole(w, static_cast<const Gco_phole *>(d));
    case PSOL_GROOVE: case PSOL_CHAMFER: return put_pchmf(w, static_cast<const Gco_pchmf *>(d));
    case PSOL_POCKET: return put_ppock(w, static_cast<const Gco_ppock *>(d));
    case PSOL_BOSS: return put_pboss(w, static_cast<const Gco_pboss *>(d));
    case PSOL_PAD: return put_ppad(w, static_cast<const Gco_ppad *>(d));
    case PSOL_USER: {
        // The user defined feature has the close's layout.
        const Gco_puser *u = static_cast<const Gco_puser *>(d);
        if (!u || put_feature_info(w, u->finfo) != 0) return -1;
        return put_gco_int(w, u->int1) == 0 ? 0 : -1;
    }
    case PSOL_FILLET: case PSOL_DRAFT: return put_pfill(w, static_cast<const Gco_pfill *>(d));
    case PSOL_SHELL: return put_pshll(w, static_cast<const Gco_pshll *>(d));
    case PSOL_SWEEP: return put_pswgd(w, static_cast<const Gco_pswgd *>(d));
    case PSOL_INSTANCE: return put_pinst(w, static_cast<const Gco_pinst *>(d));
    case PSOL_TRANSFORM: return put_ptransf(w, static_cast<const Gco_ptransf *>(d));
    case PSOL_VFILLET: return put_pvfll(w, static_cast<const Gco_pvfll *>(d));
    case PSOL_THICKNESS: return put_pthck(w, static_cast<const Gco_pthck *>(d));
    default: return 0;  // no sub-record
    }
}

// ---- the primitive records: readers --------------------------------------------------------------------
// Each returns 0 with the record in *out, or -1 after its message; the
// readers that build from what was read before a failure leave that record
// in *out as well.

int get_prot(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    double o[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    Param p[3];
    const bool ok = read_gco_vec3(r, o) == 0 && read_gco_vec3(r, a) == 0 && read_params(r, p, 3);
    *out = create_prot(GCO_CREATE_PSOL, fi.f, o, a, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p);
    if (!ok || !*out) return fail("Error in creation of primitive rotation object\n");
    return 0;
}

int get_ppipd(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    double v[15] = {0}, lengths[3] = {0, 0, 0};
    Gco_read_text t[3];
    Param p;
    bool ok = read_gco_doubles(r, v, 12) && read_gco_doubles(r, lengths, 3);
    for (int k = 0; k < 3 && ok; ++k) ok = read_gco_string(r, &t[k].p) == 0;
    ok = ok && read_param(r, p);
    const char *texts[3] = {t[0].p, t[1].p, t[2].p};
    *out = create_ppipd(GCO_CREATE_PSOL, fi.f, v, v + 3, v + 6, v + 9, lengths, texts, p.v, p.t.p);
    if (!ok || !*out) return fail("Error in creation of primitive parallelepiped object\n");
    return 0;
}

int get_prswp(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    Gco_cont_def *def = get_cont_def(r);
    double v[6] = {0, 0, 0, 0, 0, 1};
    Param p[4];
    const bool ok = def && read_gco_doubles(r, v, 6) && read_params(r, p, 4);
    *out = create_prswp(GCO_CREATE_PSOL, fi.f, def, v, v + 3, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p,
                        p[3].v, p[3].t.p);
    free_cont_def(&def);
    if (!ok || !*out) return fail("Error in creation of primitive rotational sweep object\n");
    return 0;
}

int get_ppipe(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    std::vector<int> ids;
    Param p[2];
    double tolerance = 0;
    const bool ok = read_int_list(r, ids) && read_params(r, p, 2) && read_gco_double(r, &tolerance) == 0;
    *out = create_ppipe(GCO_CREATE_PSOL, fi.f, size_of(ids), data_or_null(ids), p[0].v, p[0].t.p, p[1].v, p[1].t.p,
                        tolerance);
    if (!ok || !*out) return fail("Error in creation of primitive pipe object\n");
    return 0;
}

int get_plswp(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    Gco_cont_def *def = get_cont_def(r);
    double dir[3] = {0, 0, 1}, axes[18] = {0};
    int sweep_flag = 1, end_flag = 0;
    Param p[5];
    const bool ok = def && read_gco_vec3(r, dir) == 0 && read_gco_int(r, &sweep_flag) == 0 && read_params(r, p, 2) &&
                    read_gco_doubles(r, axes, 18) && read_params(r, p + 2, 3) && read_gco_int(r, &end_flag) == 0;
    *out = create_plswp(GCO_CREATE_PSOL, fi.f, def, dir, sweep_flag, p[0].v, p[0].t.p, p[1].v, p[1].t.p, axes,
                        axes + 9, p[2].v, p[2].t.p, p[3].v, p[3].t.p, p[4].v, p[4].t.p, end_flag);
    free_cont_def(&def);
    if (!ok || !*out) return fail("Error in creation of primitive linear sweep object\n");
    return 0;
}

int get_prmd(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    std::vector<int> ids;
    double axes[9] = {0}, apex[3] = {0, 0, 0};
    const bool ok = read_int_list(r, ids) && read_gco_doubles(r, axes, 9) && read_gco_vec3(r, apex) == 0;
    *out = create_prmd(GCO_CREATE_PSOL, fi.f, size_of(ids), data_or_null(ids), apex, axes);
    if (!ok || !*out) return fail("Error in creation of primitive pyramid object\n");
    return 0;
}

int get_psol_plane(Gco_file_reader *r, void **out)
{
    double v[13] = {0};
    const bool ok = read_gco_doubles(r, v, 13);
    *out = create_plane(GCO_CREATE_PLANE, v[0], v[1], v[2], v[3], v + 4, v + 7, v + 10);
    if (!ok || !*out) return fail("Error in creation of plane object\n");
    return 0;
}

int get_pclos(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int id;
    if (read_gco_int(r, &id) != 0 || !(*out = create_pclos(GCO_CREATE_PSOL, fi.f, id)))
        return fail("Error in creation of primitive close surface\n");
    return 0;
}

int get_puser(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int id;
    if (read_gco_int(r, &id) != 0 || !(*out = create_puser(GCO_CREATE_PSOL, fi.f, id)))
        return fail("Error in creation of primitive user defined feature object\n");
    return 0;
}

// Before the current layout the offset's values came without texts: each
// gets the text of its value.
int get_pofst(Gco_file_reader *r, int version, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int id = 0;
    Param p[2];
    bool ok = read_gco_int(r, &id) == 0;
    if (version >= PSOL_CURRENT_LAYOUT) {
        ok = ok && read_params(r, p, 2);
    } else {
        for (int k = 0; k < 2 && ok; ++k) {
            ok = read_gco_double(r, &p[k].v) == 0;
            char text[32];
            std::snprintf(text, sizeof text, "%.16g", p[k].v);
            if (ok) ok = (p[k].t.p = gco_strdup(text)) != nullptr;
        }
    }
    *out = create_pofst(GCO_CREATE_PSOL, fi.f, id, p[0].v, p[0].t.p, p[1].v, p[1].t.p);
    if (!ok || !*out) return fail("Error in creation of primitive offset object\n");
    return 0;
}

int get_pproj(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int id = 0;
    double dir[3] = {0, 0, 1}, axes[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const bool ok = read_gco_int(r, &id) == 0 && read_gco_vec3(r, dir) == 0 && read_gco_doubles(r, axes, 9);
    *out = create_pproj(GCO_CREATE_PSOL, fi.f, id, dir, axes);
    if (!ok || !*out) return fail("Error in creation of primitive project object\n");
    return 0;
}

// The hole and the slot; holes before the current layout lack the last
// parameter, which then repeats the one before it.
int get_phole_layout(Gco_file_reader *r, int kind, bool short_form, void **out)
{
    const char *message = kind == PSOL_HOLE ? "Error in creation of primitive hole feature object\n"
                                            : "Error in creation of primitive slot feature object\n";
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int i1, i2;
    Param p[7];
    const int after = short_form ? 3 : 4;
    if (read_gco_int(r, &i1) != 0 || !read_params(r, p, 3) || read_gco_int(r, &i2) != 0 ||
        !read_params(r, p + 3, after))
        return fail(message);
    const Param &p7 = short_form ? p[5] : p[6];
    // The slot is the hole's record under another creation name.
    auto make = kind == PSOL_HOLE ? create_phole : create_pslot;
    *out = make(GCO_CREATE_PSOL, fi.f, i1, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p, i2, p[3].v,
                p[3].t.p, p[4].v, p[4].t.p, p[5].v, p[5].t.p, p7.v, p7.t.p);
    return *out ? 0 : fail(message);
}

int get_phole(Gco_file_reader *r, int version, void **out)
{
    return get_phole_layout(r, PSOL_HOLE, version < PSOL_CURRENT_LAYOUT, out);
}

int get_pslot(Gco_file_reader *r, void **out) { return get_phole_layout(r, PSOL_SLOT, false, out); }

// The groove and the chamfer.
int get_pgrve_layout(Gco_file_reader *r, int kind, void **out)
{
    const char *message = kind == PSOL_GROOVE ? "Error in creation of primitive groove feature object\n"
                                              : "Error in creation of primitive chamfer feature object\n";
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int i1;
    Param p[3];
    if (read_gco_int(r, &i1) != 0 || !read_params(r, p, 3)) return fail(message);
    auto make = kind == PSOL_GROOVE ? create_pgrve : create_pchmf;
    *out = make(GCO_CREATE_PSOL, fi.f, i1, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p);
    return *out ? 0 : fail(message);
}

int get_pgrve(Gco_file_reader *r, void **out) { return get_pgrve_layout(r, PSOL_GROOVE, out); }
int get_pchmf(Gco_file_reader *r, void **out) { return get_pgrve_layout(r, PSOL_CHAMFER, out); }

int get_ppock(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int i1;
    Param p[7];
    if (read_gco_int(r, &i1) != 0 || !read_params(r, p, 7) ||
        !(*out = create_ppock(GCO_CREATE_PSOL, fi.f, i1, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p, p[3].v,
                              p[3].t.p, p[4].v, p[4].t.p, p[5].v, p[5].t.p, p[6].v, p[6].t.p)))
        return fail("Error in creation of primitive pocket feature object\n");
    return 0;
}

int get_pboss(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    Param p[3];
    if (!read_params(r, p, 3) ||
        !(*out = create_pboss(GCO_CREATE_PSOL, fi.f, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p)))
        return fail("Error in creation of primitive boss feature object\n");
    return 0;
}

int get_ppad(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int i1;
    Param p[5];
    if (read_gco_int(r, &i1) != 0 || !read_params(r, p, 5) ||
        !(*out = create_ppad(GCO_CREATE_PSOL, fi.f, i1, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p, p[3].v,
                             p[3].t.p, p[4].v, p[4].t.p)))
        return fail("Error in creation of primitive pad feature object\n");
    return 0;
}

// The fillet and the draft.
int get_pfill_layout(Gco_file_reader *r, int kind, void **out)
{
    const char *message = kind == PSOL_FILLET ? "Error in creation of primitive fillet feature object\n"
                                              : "Error in creation of primitive draft feature object\n";
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    Param p;
    if (!read_param(r, p)) return fail(message);
    *out = kind == PSOL_FILLET ? create_pfill(GCO_CREATE_PSOL, fi.f, p.v, p.t.p)
                               : create_pdrft(GCO_CREATE_PSOL, fi.f, p.v, p.t.p);
    return *out ? 0 : fail(message);
}

int get_pfill(Gco_file_reader *r, void **out) { return get_pfill_layout(r, PSOL_FILLET, out); }
int get_pdrft(Gco_file_reader *r, void **out) { return get_pfill_layout(r, PSOL_DRAFT, out); }

// No message of its own: the shell, or the psol, reports it.
Gco_pthck *read_pthck(Gco_file_reader *r)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return nullptr;
    const int n = fi.f->nfaces;
    if (check_gco_count(r, n, 2, 12) != 0) return nullptr;
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<Gco_read_text> texts(static_cast<size_t>(n));
    std::vector<const char *> ptrs(static_cast<size_t>(n));
    if (!read_gco_doubles(r, values.data(), n)) return nullptr;
    for (int k = 0; k < n; ++k) {
        if (read_gco_string(r, &texts[static_cast<size_t>(k)].p) != 0) return nullptr;
        ptrs[static_cast<size_t>(k)] = texts[static_cast<size_t>(k)].p;
    }
    return create_pthck(GCO_CREATE_PSOL, fi.f, values.data(), ptrs.data());
}

int get_pthck(Gco_file_reader *r, void **out)
{
    *out = read_pthck(r);
    return *out ? 0 : -1;
}

int get_pshll(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of primitive shell feature object\n";
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    Param p[2];
    int n;
    if (!read_params(r, p, 2) || !read_count(r, &n, 1, 4)) return fail(message);
    std::vector<Gco_pthck *> thick(static_cast<size_t>(n), nullptr);
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) ok = (thick[static_cast<size_t>(k)] = read_pthck(r)) != nullptr;
    if (ok) *out = create_pshll(GCO_CREATE_PSOL, fi.f, p[0].v, p[0].t.p, p[1].v, p[1].t.p, n, thick.data());
    for (Gco_pthck *t : thick) free_pthck(&t);
    return ok && *out ? 0 : fail(message);
}

int get_pswgd(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    Gco_cont_def *def = get_cont_def(r);
    Param p[3];
    std::vector<int> ids;
    int id1 = 0, id2 = 0;
    const bool ok = def && read_params(r, p, 3) && read_int_list(r, ids) && read_gco_int(r, &id1) == 0 &&
                    read_gco_int(r, &id2) == 0;
    *out = create_pswgd(GCO_CREATE_PSOL, fi.f, def, p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p,
                        size_of(ids), data_or_null(ids), id1, id2);
    free_cont_def(&def);
    if (!ok || !*out) return fail("Error in creation of primitive sweep along a spine object\n");
    return 0;
}

int get_pinst(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int i1 = 0;
    Int_param ip[3];
    Param p[4];
    const bool ok = read_gco_int(r, &i1) == 0 && read_int_param(r, ip[0]) && read_int_param(r, ip[1]) &&
                    read_int_param(r, ip[2]) && read_params(r, p, 4);
    *out = create_pinst(GCO_CREATE_PSOL, fi.f, i1, ip[0].v, ip[0].t.p, ip[1].v, ip[1].t.p, ip[2].v, ip[2].t.p,
                        p[0].v, p[0].t.p, p[1].v, p[1].t.p, p[2].v, p[2].t.p, p[3].v, p[3].t.p);
    if (!ok || !*out) return fail("Error in creation of primitive instance object\n");
    return 0;
}

int get_ptransf(Gco_file_reader *r, void **out)
{
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int i1 = 0;
    Int_param ip;
    Param p;
    double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const bool ok = read_gco_int(r, &i1) == 0 && read_int_param(r, ip) && read_param(r, p) && read_gco_doubles(r, m, 12);
    *out = create_ptransf(GCO_CREATE_PSOL, fi.f, i1, ip.v, ip.t.p, p.v, p.t.p, m);
    if (!ok || !*out) return fail("Error in creation of primitive transform object\n");
    return 0;
}

int get_pvfll(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of primitive fillet feature object\n";
    Finfo fi;
    if (!(fi.f = get_feature_info(r))) return -1;
    int v[5], n;
    double tolerance;
    for (int &x : v)
        if (read_gco_int(r, &x) != 0) return fail(message);
    if (read_gco_double(r, &tolerance) != 0 || !read_count(r, &n, 8, 40)) return fail(message);
    std::vector<Gco_fillet_edge *> edges(static_cast<size_t>(n), nullptr);
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) ok = (edges[static_cast<size_t>(k)] = get_fillet_edge(r)) != nullptr;
    if (ok) *out = create_pvfll(GCO_CREATE_PSOL, fi.f, v[0], v[1], v[2], v[3], v[4], tolerance, n, edges.data());
    for (Gco_fillet_edge *e : edges) free_fillet_edge(&e);
    return ok && *out ? 0 : fail(message);
}

int get_psol_record(Gco_file_reader *r, int kind, int version, void **out)
{
    switch (kind) {
    case PSOL_SPHERE: case PSOL_CYLINDER: case PSOL_CONE: case PSOL_TORUS: return get_prot(r, out);
    case PSOL_PPIPED: return get_ppipd(r, out);
    case PSOL_VASE: return get_prswp(r, out);
    case PSOL_PIPE: return get_ppipe(r, out);
    case PSOL_PRISM: return get_plswp(r, out);
    case PSOL_PYRAMID: return get_prmd(r, out);
    case PSOL_PLANE: return get_psol_plane(r, out);
    case PSOL_CLOSE: return get_pclos(r, out);
    case PSOL_OFFSET: return get_pofst(r, version, out);
    case PSOL_PROJECT: return get_pproj(r, out);
    case PSOL_HOLE: return get_phole(r, version, out);
    case PSOL_SLOT: return get_pslot(r, out);
    case PSOL_GROOVE: return get_pgrve(r, out);
    case PSOL_POCKET: return get_ppock(r, out);
    case PSOL_BOSS: return get_pboss(r, out);
    case PSOL_PAD: return get_ppad(r, out);
    case PSOL_USER: return get_puser(r, out);
    case PSOL_FILLET: return get_pfill(r, out);
    case PSOL_DRAFT: return get_pdrft(r, out);
    case PSOL_CHAMFER: return get_pchmf(r, out);
    case PSOL_SHELL: return get_pshll(r, out);
    case PSOL_SWEEP: return get_pswgd(r, out);
    case PSOL_INSTANCE: return get_pinst(r, out);
    case PSOL_TRANSFORM: return get_ptransf(r, out);
    case PSOL_VFILLET: return get_pvfll(r, out);
    case PSOL_THICKNESS: return get_pthck(r, out);
    default: return -1;
    }
}

// ---- material parameters -----------------------------------------------------------------------------

int put_material_parameter_record(Gco_file_writer *w, const Gco_material_parameter *p)
{
    int s = 0;
    put_char_s(w, static_cast<unsigned char>(p->unknown), &s);
    put_int_s(w, p->type, &s);
    put_string_s(w, p->ctype, &s);
    put_char_s(w, static_cast<unsigned char>(p->format), &s);
    put_int_s(w, p->numitems, &s);
    for (int k = 0; k < p->numitems && s == 0 && p->item; ++k) {
        const Gco_material_item &item = p->item[k];
        switch (p->format) {
        case 'c': put_char_s(w, static_cast<unsigned char>(item.char_value), &s); break;
        case 's': put_int_s(w, item.short_value, &s); break;
        case 'i': put_int_s(w, item.int_value, &s); break;
        case 'f': put_double_s(w, item.float_value, &s); break;
        case 'd': put_double_s(w, item.double_value, &s); break;
        case 't': put_string_s(w, item.text_value, &s); break;
        default: break;  // items of other formats are not carried
        }
    }
    return done(s);
}

Gco_material_parameter *get_material_parameter_record(Gco_file_reader *r)
{
    const char *message = "Error in creation of material_parameter object\n";
    int unknown, type, format, n;
    Gco_read_text ctype;
    if (read_gco_char(r, &unknown) != 0 || read_gco_int(r, &type) != 0 || read_gco_string(r, &ctype.p) != 0 ||
        read_gco_char(r, &format) != 0 || !read_count(r, &n, 1, 1) || n > INT16_MAX) {
        fail(message);
        return nullptr;
    }
    Gco_material_parameter *p = create_material_parameter(0);
    if (!p) {
        fail(message);
        return nullptr;
    }
    p->unknown = static_cast<char>(unknown);
    p->type = type;
    std::free(p->ctype);
    p->ctype = ctype.p;
    ctype.p = nullptr;
    p->format = static_cast<char>(format);
    std::free(p->item);
    p->item = static_cast<Gco_material_item *>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof *p->item));
    if (!p->item) {
        free_material_parameter(&p);
        fail(message);
        return nullptr;
    }
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) {
        Gco_material_item &item = p->item[k];
        int iv = 0;
        double dv = 0;
        switch (p->format) {
        case 'c': ok = read_gco_char(r, &iv) == 0; item.char_value = static_cast<char>(iv); break;
        case 's': ok = read_gco_int(r, &iv) == 0; item.short_value = static_cast<int16_t>(iv); break;
        case 'i': ok = read_gco_int(r, &iv) == 0; item.int_value = iv; break;
        case 'f': ok = read_gco_double(r, &dv) == 0; item.float_value = static_cast<float>(dv); break;
        case 'd': ok = read_gco_double(r, &dv) == 0; item.double_value = dv; break;
        case 't': ok = read_gco_string(r, &item.text_value) == 0; break;
        default: break;
        }
        // Only the slots read count, so that a free never meets a half-filled text slot.
        p->numitems = static_cast<int16_t>(k + 1);
    }
    p->numitems = static_cast<int16_t>(n);
    if (!ok) {
        free_material_parameter(&p);
        fail(message);
        return nullptr;
    }
    return p;
}

// The parameters present in a list: a missing entry is left out, and the
// count written is that of the parameters that follow it.
int count_present(int n, Gco_material_parameter *const *list)
{
    int present = 0;
    for (int k = 0; k < n && list; ++k) present += list[k] != nullptr;
    return present;
}

void put_material_list_s(Gco_file_writer *w, int n, Gco_material_parameter *const *list, int *status)
{
    put_int_s(w, count_present(n, list), status);
    for (int k = 0; k < n && list && *status == 0; ++k)
        if (list[k] && put_material_parameter_record(w, list[k]) != 0) *status = -1;
}

bool read_material_list(Gco_file_reader *r, std::vector<Gco_material_parameter *> &list)
{
    int n;
    if (!read_count(r, &n, 5, 14)) return false;
    list.assign(static_cast<size_t>(n), nullptr);
    for (int k = 0; k < n; ++k)
        if (!(list[static_cast<size_t>(k)] = get_material_parameter_record(r))) return false;
    return true;
}

}  // namespace

// ---- psol -------------------------------------------------------------------------------------------------

int put_psol(Gco_file_writer *w, const Gco_psol *psol, int *status)
{
    if (missing_body_s(psol, status)) return *status;
    put_int_s(w, PSOL_RECORD_VERSION, status);
    put_int_s(w, psol->kind, status);
    if (*status != 0) return *status;
    if (psol->kind == PSOL_VOLUME || psol->kind == PSOL_ISOL) {
        put_int_s(w, psol->id, status);
        return *status;
    }
    if (put_psol_record(w, psol->kind, psol->data) != 0) *status = -1;
    return *status;
}

int get_psol(Gco_file_reader *r, void **out)
{
    int version, kind;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &kind) != 0) return -1;
    if (kind < PSOL_SPHERE || kind > PSOL_THICKNESS) {
        print_progress_error("Error unrecognised primitive type %d\n", kind);
        return -1;
    }
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, kind);
    if (!psol) return -1;
    *out = psol;
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) return read_gco_int(r, &psol->id) == 0 ? 0 : -1;
    void *data = nullptr;
    const int rc = get_psol_record(r, kind, version, &data);
    psol->data = data;
    return rc;
}

// ---- csol ------------------------------------------------------------------------------------------------

int put_csol(Gco_file_writer *w, const Gco_csol *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    put_int_s(w, CSOL_RECORD_VERSION, status);
    put_int_s(w, c->count, status);
    put_ints_s(w, c->nodes, 3 * c->count, status);
    put_ints_s(w, c->node_values, c->count, status);
    put_int_list_s(w, c->nvals, c->vals, status);
    return *status;
}

int get_csol(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of csol object\n";
    int version, n, nvals = 0;
    std::vector<int> nodes, values, vals;
    if (read_gco_int(r, &version) != 0 || !read_count(r, &n, 4, 16) || !read_int_values(r, nodes, 3 * n) ||
        !read_int_values(r, values, n))
        return fail(message);
    // The value list came with the fourth record version.
    if (version >= 4) {
        if (!read_int_list(r, vals)) return fail(message);
        nvals = size_of(vals);
    }
    Gco_csol *c = create_csol(GCO_CREATE_CSOL, n, data_or_null(nodes), data_or_null(values), nvals, data_or_null(vals));
    if (!c) return fail(message);
    *out = c;
    return 0;
}

// ---- cst -------------------------------------------------------------------------------------------------

int put_cst(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_cst *c = static_cast<const Gco_cst *>(data);
    put_int_s(w, CST_RECORD_VERSION, status);
    put_int_s(w, c->num_points, status);
    put_int_s(w, c->inv_dir, status);
    for (int i = 0; i < c->num_points && c->cst_pt_blk && *status == 0; ++i) {
        const Gco_cst_point &b = c->cst_pt_blk[i];
        put_gco_vec3(w, b.cst_pt, status);
        put_int_s(w, b.pt_lock_con, status);
        put_int_s(w, b.constraints, status);
        int ndir, has_value;
        cst_code_layout(b.constraints, &ndir, &has_value);
        for (int k = 0; k < ndir; ++k) {
            const Gco_cst_vector v = b.cst_vec ? b.cst_vec[k] : Gco_cst_vector{0, 0, 0};
            const double ijk[3] = {v.i, v.j, v.k};
            put_gco_vec3(w, ijk, status);
        }
        if (has_value) put_double_s(w, b.cst_crv ? *b.cst_crv : 0.0, status);
    }
    return *status;
}

int get_cst(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of cst object\n";
    int version, n, inv_dir;
    if (read_gco_int(r, &version) != 0 || !read_count(r, &n, 5, 32) || n > INT16_MAX ||
        read_gco_int(r, &inv_dir) != 0)
        return fail(message);
    // create_cst takes (pt_lock_con, code) pairs and the values in file order.
    std::vector<int> pairs(2 * static_cast<size_t>(n));
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
        double v[10];
        int lock, code;
        if (!read_gco_doubles(r, v, 3) || read_gco_int(r, &lock) != 0 || read_gco_int(r, &code) != 0)
            return fail(message);
        int ndir, has_value;
        cst_code_layout(static_cast<int16_t>(code), &ndir, &has_value);
        const int extra = 3 * ndir + has_value;
        if (!read_gco_doubles(r, v + 3, extra)) return fail(message);
        pairs[2 * static_cast<size_t>(i)] = lock;
        pairs[2 * static_cast<size_t>(i) + 1] = code;
        values.insert(values.end(), v, v + 3 + extra);
    }
    Gco_cst *c = create_cst(GCO_CREATE_CST, n, inv_dir, pairs.data(), values.empty() ? nullptr : values.data());
    if (!c) return fail(message);
    *out = c;
    return 0;
}

// ---- constraint ------------------------------------------------------------------------------------------

int put_constraint(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_constraint *c = static_cast<const Gco_constraint *>(data);
    put_int_s(w, DESIGN_INTENT_RECORD_VERSION, status);
    put_int_s(w, c->type, status);
    put_int_s(w, c->ngeometry, status);
    for (int k = 0; k < c->ngeometry && *status == 0; ++k) {
        const Gco_constraint_geometry *g = c->geometry ? c->geometry[k] : nullptr;
        if (!g) {
            *status = -1;
            break;
        }
        const int ints[4] = {g->entity_id, g->int2, g->int3, g->int4};
        put_ints_s(w, ints, 4, status);
        put_gco_vec3(w, g->point, status);
        put_double_s(w, g->value, status);
    }
    return *status;
}

int get_constraint(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of constraint object\n";
    int version, type, n;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &type) != 0 || !read_count(r, &n, 8, 48))
        return fail(message);
    std::vector<Gco_constraint_geometry *> geometry(static_cast<size_t>(n), nullptr);
    auto free_all = [&geometry] {
        for (Gco_constraint_geometry *g : geometry) free_constraint_geometry(&g);
    };
    for (int k = 0; k < n; ++k) {
        int ints[4];
        double v[4];
        bool ok = true;
        for (int &x : ints) ok = ok && read_gco_int(r, &x) == 0;
        ok = ok && read_gco_doubles(r, v, 4);
        if (ok)
            geometry[static_cast<size_t>(k)] =
                create_constraint_geometry(GCO_CREATE_CONSTRAINT, ints[0], ints[1], ints[2], ints[3], v, v[3]);
        if (!geometry[static_cast<size_t>(k)]) {
            free_all();
            fail("Error in creation of constraint geometry object\n");
            return fail(message);
        }
    }
    Gco_constraint *c = create_gco_constraint(GCO_CREATE_CONSTRAINT, type, n, geometry.data());
    free_all();
    if (!c) return fail(message);
    *out = c;
    return 0;
}

// ---- sketch ----------------------------------------------------------------------------------------------

int put_sketch(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_sketch *s = static_cast<const Gco_sketch *>(data);
    put_int_s(w, DESIGN_INTENT_RECORD_VERSION, status);
    put_gco_vec3(w, s->origin, status);
    put_gco_vec3(w, s->xvec, status);
    put_gco_vec3(w, s->yvec, status);
    put_int_list_s(w, s->nlist1, s->list1, status);
    put_int_list_s(w, s->nlist2, s->list2, status);
    put_int_s(w, s->ndims, status);
    put_ints_s(w, s->dim_ids, s->ndims, status);
    put_ints_s(w, s->dim_links, s->ndims, status);
    put_int_list_s(w, s->nlist4, s->list4, status);
    return *status;
}

int get_sketch(Gco_file_reader *r, void **out)
{
    int version, n;
    double frame[9];
    std::vector<int> l1, l2, ids, links, l4;
    if (read_gco_int(r, &version) != 0 || !read_gco_doubles(r, frame, 9) || !read_int_list(r, l1) ||
        !read_int_list(r, l2) || !read_count(r, &n, 2, 8) || !read_int_values(r, ids, n) ||
        !read_int_values(r, links, n) || !read_int_list(r, l4))
        return fail("Error in creation of sketch object\n");
    Gco_sketch *s = create_sketch(GCO_CREATE_SKETCH, frame, size_of(l1), data_or_null(l1), size_of(l2),
                                  data_or_null(l2), n, data_or_null(ids), data_or_null(links), size_of(l4),
                                  data_or_null(l4));
    if (!s) return fail("Error in creation of sketch object\n");
    *out = s;
    return 0;
}

// ---- expression ------------------------------------------------------------------------------------------

int put_expression(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_expression *e = static_cast<const Gco_expression *>(data);
    put_int_s(w, DESIGN_INTENT_RECORD_VERSION, status);
    put_int_s(w, e->kind, status);
    put_string_s(w, e->text, status);
    const double v[3] = {e->value1, e->value2, e->value3};
    put_doubles_s(w, v, 3, status);
    return *status;
}

int get_expression(Gco_file_reader *r, void **out)
{
    int version, kind;
    Gco_read_text text;
    double v[3];
    Gco_expression *e = nullptr;
    if (read_gco_int(r, &version) == 0 && read_gco_int(r, &kind) == 0 && read_gco_string(r, &text.p) == 0 &&
        read_gco_doubles(r, v, 3))
        e = create_expression(GCO_CREATE_EXPRESSION, kind, text.p, v[0], v[1], v[2]);
    if (!e) return fail("Error in creation of expression object\n");
    *out = e;
    return 0;
}

// ---- material ----------------------------------------------------------------------------------------------

// A material without data is its version and -1: the reader takes it as an
// entity without data and goes on.
int put_material(Gco_file_writer *w, const void *data, int *status)
{
    put_int_s(w, MATERIAL_RECORD_VERSION, status);
    const Gco_material *m = static_cast<const Gco_material *>(data);
    if (!m) {
        put_int_s(w, -1, status);
        return *status;
    }
    put_string_s(w, m->name, status);
    put_string_s(w, m->family, status);
    put_int_s(w, m->type, status);
    put_material_list_s(w, m->num_analysis_parameters, m->analysis, status);
    put_material_list_s(w, m->num_render_parameters, m->render, status);
    return *status;
}

int get_material(Gco_file_reader *r, void **out)
{
    int version, length, type;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &length) != 0) return -1;
    if (length == -1) return 0;  // written without data
    Gco_read_text name, family;
    if (read_gco_string_chars(r, length, &name.p) != 0) return -1;
    std::vector<Gco_material_parameter *> analysis, render;
    auto free_lists = [&] {
        for (Gco_material_parameter *p : analysis) free_material_parameter(&p);
        for (Gco_material_parameter *p : render) free_material_parameter(&p);
    };
    if (read_gco_string(r, &family.p) != 0 || read_gco_int(r, &type) != 0 || !read_material_list(r, analysis) ||
        !read_material_list(r, render)) {
        free_lists();
        return -1;
    }
    Gco_material *m = create_material(GCO_CREATE_MATERIAL_TAKE, name.p, family.p, type, static_cast<int>(analysis.size()),
                                      analysis.data(), static_cast<int>(render.size()), render.data());
    if (!m) {
        free_lists();
        return fail("Error in creation of material object\n");
    }
    *out = m;
    return 0;
}
