// Feature-primitive records: the feature information, the contour records,
// the 25 records of primitives and features with their create, copy and
// free routines, the release of fillet edges and points, and the int-array
// attribute that marks the faces a primitive made.
//
// Every record follows one pattern: create allocates the record with its
// defaults, and mode 2600 deep-copies what it is given (feature information,
// contour, sub-records, id arrays, vectors, texts); a failure on the way
// releases the partial record and returns null. A copy rebuilds the record
// through mode 2600 unless the source has no content.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "gco/param_records.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// ---- shared steps ---------------------------------------------------------------------------------------

namespace {

// Outcomes of reading a create mode. The create routines test for "not MODE_FILL", so MODE_EMPTY
// and MODE_BAD end the same way for their callers: the record comes back with its defaults and the
// other arguments are ignored.
enum Record_mode { MODE_EMPTY, MODE_FILL, MODE_BAD };

// The meaning of a create mode (read as a 16-bit value); a bad mode is reported.
Record_mode record_mode(int mode, const char *routine)
{
    // The narrowing keeps the low 16 bits, so 65535 reads as -1 and 65536 as 0, and both ask for
    // an empty record. In the same way 68136 (65536 + 2600) reads as the fill mode.
    const int16_t m = static_cast<int16_t>(mode);
    if (m == 0 || m == -1) return MODE_EMPTY;
    if (m == GCO_CREATE_PSOL) return MODE_FILL;
    // A bad mode is reported but does not turn into a null result: the create routine still
    // returns its default record, so a caller that tests for null alone won't notice the bad mode.
    print_gco_error(GCO_ERR_BAD_CREATE, routine);
    return MODE_BAD;
}

// A copy of text in *target (null stays null); false after GCO_ERR 6.
bool take_text(char **target, const char *text, const char *routine)
{
    *target = nullptr;
    // A missing text counts as success. The parameter then carries a null text, and a later copy
    // hands that null on unchanged.
    if (!text) return true;
    *target = gco_strdup(text);
    // From here the duplicate belongs to the record. The free routines release it with std::free,
    // so a text put into a record by other means has to come from malloc as well.
    if (*target) return true;
    print_gco_error(GCO_ERR_MALLOC, routine);
    return false;
}

// The value is stored before the text is duplicated. If the duplication fails, the parameter holds
// its value and a null text, a state free_params can release.
bool take_param(Gco_param *target, double value, const char *text, const char *routine)
{
    target->value = value;
    return take_text(&target->text, text, routine);
}

// The integer counterpart of take_param. free_params takes Gco_param pointers and cannot release
// these texts, so a record with integer parameters frees them itself, as free_pinst and
// free_ptransf do.
bool take_int_param(Gco_int_param *target, int value, const char *text, const char *routine)
{
    target->value = value;
    return take_text(&target->text, text, routine);
}

// n doubles (a vector, axis system or transformation) into target; false
// after GCO_ERR 7 when none were given.
bool take_values(double *target, const double *source, int n, const char *routine)
{
    // Vectors are mandatory, unlike texts, feature information and contours, where null is
    // accepted. One missing vector makes the whole fill fail.
    if (!source) {
        print_gco_error(GCO_ERR_NULL_POINTER, routine);
        return false;
    }
    // Nothing here checks n, so source and target must both hold that many doubles. Callers pass 3
    // for points, directions and lengths, 9 for axis systems and 12 for a transformation.
    std::memcpy(target, source, sizeof(double) * n);
    return true;
}

// The direction stored with unit length; a direction of no length has none
// to keep and is refused like a missing one.
bool take_unit_vector(double *target, const double *source, const char *routine)
{
    // The raw direction is copied first and then scaled in place. When a later test refuses it,
    // target still holds the unscaled values, which does no harm because the callers discard the
    // record.
    if (!take_values(target, source, 3, routine)) return false;
    const double length = std::sqrt(target[0] * target[0] + target[1] * target[1] + target[2] * target[2]);
    // Written as "not greater than zero" so that a NaN length is refused too, since a plain
    // "length <= 0" would let it through. The second test refuses an infinite length, which would
    // scale finite components to zero.
    if (!(length > 0.0) || !std::isfinite(length)) {
        print_gco_error(GCO_ERR_NULL_POINTER, routine);
        return false;
    }
    // For example (0, 3, 4) has length 5 and is stored as (0, 0.6, 0.8).
    for (int k = 0; k < 3; ++k) target[k] /= length;
    return true;
}

// A copy of n array elements; false after GCO_ERR 7 (a positive count
// without its array) or GCO_ERR 6.
template <class T>
bool take_array(T **target, int n, const T *source, const char *routine)
{
    *target = nullptr;
    // Zero and negative counts mean "no array" and succeed with a null target, even when source is
    // null. The test also has to come first because a null from gco_copy_array is read below as an
    // allocation failure.
    if (n <= 0) return true;
    if (!source) {
        print_gco_error(GCO_ERR_NULL_POINTER, routine);
        return false;
    }
    *target = gco_copy_array(source, n);
    if (*target) return true;
    print_gco_error(GCO_ERR_MALLOC, routine);
    return false;
}

// n duplicated texts (a null list gives n null texts); false after GCO_ERR 6.
bool take_texts(char ***target, int n, const char *const *texts, const char *routine)
{
    *target = nullptr;
    // As with take_array, a count of zero or less leaves a null list and is no error.
    if (n <= 0) return true;
    *target = gco_new_array<char *>(n);
    if (!*target) {
        print_gco_error(GCO_ERR_MALLOC, routine);
        return false;
    }
    // When one duplication fails, the texts made so far stay in *target for the caller to release
    // through free_texts with the same n. That release, like the case of a null list, needs the
    // slots not written here to be null from the allocation.
    for (int i = 0; i < n; ++i)
        if (texts && !take_text(&(*target)[i], texts[i], routine)) return false;
    return true;
}

// n must be the count the list was built with: a smaller one leaks the remaining texts, a larger
// one reads past the list. The pointer is taken by reference so that the record's own member is
// cleared.
void free_texts(char **&texts, int n)
{
    if (!texts) return;
    for (int i = 0; i < n; ++i) std::free(texts[i]);
    std::free(texts);
    texts = nullptr;
}

// Releases the texts of parameters that are embedded in a record, hence addresses and no release
// of the parameters themselves. Clearing the text makes a repeated call harmless.
void free_params(std::initializer_list<Gco_param *> params)
{
    for (Gco_param *p : params) {
        std::free(p->text);
        p->text = nullptr;
    }
}

// A deep copy of the feature information in *target; null stays null.
bool take_finfo(Gco_feature_info **target, const Gco_feature_info *f)
{
    *target = nullptr;
    // Success without feature information lets a record be filled with none. The copy routines
    // that test finfo then see such a record as having no content and return an empty one.
    if (!f) return true;
    *target = create_feature_info(GCO_CREATE_PSOL, f->type, f->nedges, f->edges, f->nfaces, f->faces,
                                  f->face_values, f->vector1, f->vector2, f->vector3, f->nedges2,
                                  f->edges2, f->nfaces2, f->faces2);
    // The cause of a failure has already been reported by create_feature_info, under that
    // routine's name, so nothing more is printed here.
    return *target != nullptr;
}

// A deep copy of the contour definition in *target; null stays null.
bool take_contour(Gco_cont_def **target, const Gco_cont_def *c)
{
    *target = nullptr;
    // A null contour is accepted at this point, but copy_prswp and copy_plswp take a missing
    // contour as the sign of an empty record.
    if (!c) return true;
    *target = create_cont_def(GCO_CREATE_PSOL, c->count, c->solutions, c->axes);
    return *target != nullptr;
}

// Releases a record that failed half-way through its filling.
template <class T>
T *discard(T *record, void (*release)(T **))
{
    // The release routine clears only this function's own copy of the pointer. The caller's
    // variable still points at freed memory, so callers must return the null from here at once, as
    // they do with "return discard(...)".
    release(&record);
    return nullptr;
}

// The copy routines' first step: a null source is reported.
template <class T>
bool copy_source_ok(T **source, const char *routine)
{
    // Both levels are tested: the address of the pointer and the pointer itself. The copy routines
    // dereference their argument right after this call.
    if (source && *source) return true;
    print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return false;
}

// The copy routines' last step: a copy that could not be made is reported.
template <class T>
T *copied(T *copy, const char *routine)
{
    // The create routine has usually reported the cause before, so one failed copy can give two
    // reports: for example the malloc error from create_prot, followed by the bad-object error
    // from copy_prot.
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return copy;
}

// Releases the record with its feature information once its own parts are gone.
template <class T>
void release_record(T **record)
{
    // This has to be the last step of a free routine. It ends the record's life, and some parts
    // are sized by the feature information: free_pthck reads finfo->nfaces to release its texts.
    free_feature_info(&(*record)->finfo);
    std::free(*record);
    *record = nullptr;
}

}  // namespace

// ---- feature information -------------------------------------------------------------------------------

Gco_feature_info *create_feature_info(int mode, int type, int nedges, const int *edges, int nfaces,
                                      const int *faces, const int *face_values,
                                      const double *vector1, const double *vector2,
                                      const double *vector3, int nedges2, const int *edges2,
                                      int nfaces2, const int *faces2)
{
    const char *name = "create_feature_info";
    Gco_feature_info *f = gco_new_record<Gco_feature_info>(name);
    // One return covers three cases: a null from a failed allocation, the empty record for mode 0
    // or -1, and the default record after a bad mode. The mode isn't examined when the allocation
    // failed.
    if (!f || record_mode(mode, name) != MODE_FILL) return f;
    f->type = type;
    // Counts are stored as given, while take_array leaves the matching array null for zero or
    // less. Loops over these arrays should therefore run while i < count and not test the count
    // against zero alone.
    f->nedges = nedges;
    f->nfaces = nfaces;
    f->nedges2 = nedges2;
    f->nfaces2 = nfaces2;
    // The chain stops at the first failure, and what was filled until then already hangs on the
    // record, so a single discard releases it. This depends on pointers not yet reached being
    // null. faces and face_values share nfaces: with three faces, three face values are required
    // as well.
    const bool ok = take_array(&f->edges, nedges, edges, name) &&
                    take_array(&f->faces, nfaces, faces, name) &&
                    take_array(&f->face_values, nfaces, face_values, name) &&
                    take_values(f->vector1, vector1, 3, name) &&
                    take_values(f->vector2, vector2, 3, name) &&
                    take_values(f->vector3, vector3, 3, name) &&
                    take_array(&f->edges2, nedges2, edges2, name) &&
                    take_array(&f->faces2, nfaces2, faces2, name);
    return ok ? f : discard(f, free_feature_info);
}

// Accepts a null handle and a null record, which lets release_record call it for records filled
// without feature information. The three vectors are copied into the record itself and need no
// release of their own.
void free_feature_info(Gco_feature_info **finfo)
{
    if (!finfo || !*finfo) return;
    Gco_feature_info *f = *finfo;
    std::free(f->edges);
    std::free(f->faces);
    std::free(f->face_values);
    std::free(f->edges2);
    std::free(f->faces2);
    std::free(f);
    *finfo = nullptr;
}

// ---- contour records -------------------------------------------------------------------------------------

Gco_cont_dom *create_cont_dom(int mode, int count, const int *ids, const double *values,
                              const char *const *texts)
{
    const char *name = "create_cont_dom";
    Gco_cont_dom *d = gco_new_record<Gco_cont_dom>(name);
    // A count of zero or less gives an empty domain even in fill mode, and no error. The copy of
    // an empty domain is thus a record and not null, which create_cont_sol relies on to tell it
    // from a failure.
    if (!d || record_mode(mode, name) != MODE_FILL || count <= 0) return d;
    // The list itself is required here although take_texts would accept null. Single entries of
    // the list may still be null.
    if (!texts) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(d, free_cont_dom);
    }
    // The count must be set before the texts are taken: if a duplication fails part-way,
    // free_cont_dom uses it to release the texts already made.
    d->count = count;
    const bool ok = take_array(&d->ids, count, ids, name) &&
                    take_array(&d->values, count, values, name) &&
                    take_texts(&d->texts, count, texts, name);
    return ok ? d : discard(d, free_cont_dom);
}

// Builds a solution that owns deep copies of the given domains. The caller keeps its own domain
// records and remains responsible for freeing them.
Gco_cont_sol *create_cont_sol(int mode, int count, Gco_cont_dom *const *domains, int flag)
{
    const char *name = "create_cont_sol";
    Gco_cont_sol *s = gco_new_record<Gco_cont_sol>(name);
    if (!s || record_mode(mode, name) != MODE_FILL) return s;
    // Stored before the count is looked at, so a solution without domains still keeps its flag.
    s->flag = flag;
    if (count <= 0) return s;
    if (!domains) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(s, free_cont_sol);
    }
    if (!(s->domains = gco_new_array<Gco_cont_dom *>(count))) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return discard(s, free_cont_sol);
    }
    // Set only once the array exists, so that count and array always agree when free_cont_sol
    // walks them after a failure in the loop below.
    s->count = count;
    for (int i = 0; i < count; ++i) {
        const Gco_cont_dom *d = domains[i];
        // A null entry is kept as a null at the same index and not squeezed out. With domains {A,
        // null, B} the copy has count 3 and its middle slot empty, so anything walking the array
        // must test for null.
        if (!d) continue;
        s->domains[i] = create_cont_dom(GCO_CREATE_PSOL, d->count, d->ids, d->values, d->texts);
        // The source entry was not null, so a null here can only mean a failed copy. Domains
        // copied earlier are released together with the solution.
        if (!s->domains[i]) return discard(s, free_cont_sol);
    }
    return s;
}

// Top of the contour tree: a definition owns solutions, which own domains, and filling it copies
// the entire tree through create_cont_sol and create_cont_dom.
Gco_cont_def *create_cont_def(int mode, int count, Gco_cont_sol *const *solutions,
                              const double *axes)
{
    const char *name = "create_cont_def";
    Gco_cont_def *c = gco_new_record<Gco_cont_def>(name);
    if (!c || record_mode(mode, name) != MODE_FILL) return c;
    // The axis system is taken before the count is examined, so it is required even for a contour
    // without solutions. take_contour passes the source's own axes and therefore meets this
    // condition.
    if (!take_values(c->axes, axes, 9, name)) return discard(c, free_cont_def);
    if (count <= 0) return c;
    if (!solutions) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(c, free_cont_def);
    }
    if (!(c->solutions = gco_new_array<Gco_cont_sol *>(count))) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return discard(c, free_cont_def);
    }
    // As in create_cont_sol, the count follows the allocation, and entries not yet copied are null
    // when a failure sends the record to free_cont_def.
    c->count = count;
    for (int i = 0; i < count; ++i) {
        const Gco_cont_sol *s = solutions[i];
        // Null solutions keep their place in the array, so an index means the same in the source
        // and in the copy.
        if (!s) continue;
        c->solutions[i] = create_cont_sol(GCO_CREATE_PSOL, s->count, s->domains, s->flag);
        if (!c->solutions[i]) return discard(c, free_cont_def);
    }
    return c;
}

void free_cont_dom(Gco_cont_dom **dom)
{
    if (!dom || !*dom) return;
    Gco_cont_dom *d = *dom;
    std::free(d->ids);
    std::free(d->values);
    // The text count is read from the record, so the texts have to go before the record does.
    free_texts(d->texts, d->count);
    std::free(d);
    *dom = nullptr;
}

// Releases from the bottom up: the domains, then the array that points to them, then the record.
// Null slots left by create_cont_sol are passed on to free_cont_dom, which ignores them.
void free_cont_sol(Gco_cont_sol **sol)
{
    if (!sol || !*sol) return;
    Gco_cont_sol *s = *sol;
    if (s->domains) {
        for (int i = 0; i < s->count; ++i) free_cont_dom(&s->domains[i]);
        std::free(s->domains);
    }
    std::free(s);
    *sol = nullptr;
}

// Frees the whole contour tree through free_cont_sol. Pointers to a solution or domain held
// elsewhere are dangling afterwards.
void free_cont_def(Gco_cont_def **def)
{
    if (!def || !*def) return;
    Gco_cont_def *c = *def;
    if (c->solutions) {
        for (int i = 0; i < c->count; ++i) free_cont_sol(&c->solutions[i]);
        std::free(c->solutions);
    }
    std::free(c);
    *def = nullptr;
}

// ---- fillet edges and points ---------------------------------------------------------------------------------

void free_fillet_point(Gco_fillet_point **point)
{
    if (!point || !*point) return;
    // The point's radius text is a separate allocation and must be released before the point that
    // holds its address.
    std::free((*point)->radius_text);
    std::free(*point);
    *point = nullptr;
}

// An edge owns its two parameter texts and its points. The points are an array of pointers to
// separate records, so each is released before the array. create_pvfll makes such edges and
// free_pvfll releases them through here.
void free_fillet_edge(Gco_fillet_edge **edge)
{
    if (!edge || !*edge) return;
    Gco_fillet_edge *e = *edge;
    free_params({&e->param1, &e->param2});
    if (e->points) {
        for (int i = 0; i < e->npoints; ++i) free_fillet_point(&e->points[i]);
        std::free(e->points);
    }
    std::free(e);
    *edge = nullptr;
}

// ---- sphere, cylinder, cone, torus ---------------------------------------------------------------------------

Gco_prot *create_prot(int mode, const Gco_feature_info *finfo, const double *origin,
                      const double *axis, double v1, Ptext t1, double v2, Ptext t2, double v3,
                      Ptext t3)
{
    const char *name = "create_prot";
    Gco_prot *p = gco_new_record<Gco_prot>(name);
    if (!p) return nullptr;
    // These defaults are set before the mode is examined, so they are what an empty record shows:
    // axis (0, 0, 1) and all three parameters 1. In fill mode every one of them is overwritten.
    p->axis[2] = 1.0;
    p->param1.value = p->param2.value = p->param3.value = 1.0;
    if (record_mode(mode, name) != MODE_FILL) return p;
    // The axis is copied as given, without the scaling to unit length that the sweeps apply
    // through take_unit_vector. Code that needs a unit axis has to scale it itself.
    const bool ok = take_finfo(&p->finfo, finfo) && take_values(p->origin, origin, 3, name) &&
                    take_values(p->axis, axis, 3, name) && take_param(&p->param1, v1, t1, name) &&
                    take_param(&p->param2, v2, t2, name) && take_param(&p->param3, v3, t3, name);
    return ok ? p : discard(p, free_prot);
}

// Passes the stored values back through create_prot, so both records own separate texts and
// feature information and can be freed in either order. A field added to the record must be added
// to this argument list too, or the copy will lose it.
Gco_prot *copy_prot(Gco_prot **p)
{
    if (!copy_source_ok(p, "copy_prot")) return nullptr;
    const Gco_prot *s = *p;
    // Feature information decides whether there is content. Without it the origin, axis and
    // parameters of the source are not carried over, and the copy shows the defaults.
    if (!s->finfo) return create_prot(0);
    return copied(create_prot(GCO_CREATE_PSOL, s->finfo, s->origin, s->axis, s->param1.value,
                              s->param1.text, s->param2.value, s->param2.text, s->param3.value,
                              s->param3.text),
                  "copy_prot");
}

void free_prot(Gco_prot **p)
{
    if (!p || !*p) return;
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3});
    release_record(p);
}

// ---- parallelepiped ----------------------------------------------------------------------------------------------

Gco_ppipd *create_ppipd(int mode, const Gco_feature_info *finfo, const double *origin,
                        const double *x_axis, const double *y_axis, const double *z_axis,
                        const double *lengths, const Ptext *length_texts, double v1, Ptext t1)
{
    const char *name = "create_ppipd";
    Gco_ppipd *p = gco_new_record<Gco_ppipd>(name);
    if (!p) return nullptr;
    // An empty block is the unit cube along the coordinate axes: x (1, 0, 0), y (0, 1, 0), z (0,
    // 0, 1) and lengths 1, 1, 1.
    p->x_axis[0] = p->y_axis[1] = p->z_axis[2] = 1.0;
    p->lengths[0] = p->lengths[1] = p->lengths[2] = 1.0;
    if (record_mode(mode, name) != MODE_FILL) return p;
    // The three axes are stored as given. They are not scaled, nor tested for being perpendicular
    // to one another.
    bool ok = take_finfo(&p->finfo, finfo) && take_values(p->origin, origin, 3, name) &&
              take_values(p->x_axis, x_axis, 3, name) && take_values(p->y_axis, y_axis, 3, name) &&
              take_values(p->z_axis, z_axis, 3, name) && take_values(p->lengths, lengths, 3, name) &&
              take_param(&p->param1, v1, t1, name);
    // The list of length texts may be null, which leaves all three texts null. If it is given it
    // must have three entries, each of which may be null. ok is tested first, so nothing is
    // duplicated after an earlier failure.
    for (int i = 0; ok && length_texts && i < 3; ++i)
        ok = take_text(&p->length_texts[i], length_texts[i], name);
    return ok ? p : discard(p, free_ppipd);
}

Gco_ppipd *copy_ppipd(Gco_ppipd **p)
{
    if (!copy_source_ok(p, "copy_ppipd")) return nullptr;
    const Gco_ppipd *s = *p;
    if (!s->finfo) return create_ppipd(0);
    // length_texts is an array inside the record and so never null as a list. A source without
    // length texts hands on three null entries, which take_text accepts.
    return copied(create_ppipd(GCO_CREATE_PSOL, s->finfo, s->origin, s->x_axis, s->y_axis, s->z_axis,
                               s->lengths, s->length_texts, s->param1.value, s->param1.text),
                  "copy_ppipd");
}

void free_ppipd(Gco_ppipd **p)
{
    if (!p || !*p) return;
    // The loop variable is a reference to the pointer, so the assignment clears the record's slot
    // and not a local copy.
    for (char *&t : (*p)->length_texts) {
        std::free(t);
        t = nullptr;
    }
    free_params({&(*p)->param1});
    release_record(p);
}

// ---- rotational sweep -------------------------------------------------------------------------------------------

Gco_prswp *create_prswp(int mode, const Gco_feature_info *finfo, const Gco_cont_def *contour,
                        const double *axis_point, const double *axis_direction, double v1, Ptext t1,
                        double v2, Ptext t2, double v3, Ptext t3, double v4, Ptext t4)
{
    const char *name = "create_prswp";
    Gco_prswp *p = gco_new_record<Gco_prswp>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // A null contour passes, but the axis point and direction are required. The direction is
    // stored with unit length, so axis_direction read from the record can differ from what the
    // caller gave: (0, 0, 2) comes back as (0, 0, 1).
    const bool ok = take_finfo(&p->finfo, finfo) && take_contour(&p->contour, contour) &&
                    take_values(p->axis_point, axis_point, 3, name) &&
                    take_unit_vector(p->axis_direction, axis_direction, name) &&
                    take_param(&p->param1, v1, t1, name) && take_param(&p->param2, v2, t2, name) &&
                    take_param(&p->param3, v3, t3, name) && take_param(&p->param4, v4, t4, name);
    return ok ? p : discard(p, free_prswp);
}

Gco_prswp *copy_prswp(Gco_prswp **p)
{
    if (!copy_source_ok(p, "copy_prswp")) return nullptr;
    const Gco_prswp *s = *p;
    // Here the contour, not the feature information, marks a record with content. A sweep with a
    // contour and no feature information is therefore copied in full, since take_finfo accepts
    // null.
    if (!s->contour) return create_prswp(0);
    // The stored direction goes through take_unit_vector once more. A unit vector passes, up to
    // rounding, but a contour hung on a record whose direction is still zero makes the copy fail.
    return copied(create_prswp(GCO_CREATE_PSOL, s->finfo, s->contour, s->axis_point,
                               s->axis_direction, s->param1.value, s->param1.text, s->param2.value,
                               s->param2.text, s->param3.value, s->param3.text, s->param4.value,
                               s->param4.text),
                  "copy_prswp");
}

// The contour is a private deep copy made by take_contour, so it is freed with the sweep and the
// definition the caller supplied is untouched.
void free_prswp(Gco_prswp **p)
{
    if (!p || !*p) return;
    free_cont_def(&(*p)->contour);
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3, &(*p)->param4});
    release_record(p);
}

// ---- pipe ------------------------------------------------------------------------------------------------------

Gco_ppipe *create_ppipe(int mode, const Gco_feature_info *finfo, int nids, const int *ids,
                        double v1, Ptext t1, double v2, Ptext t2, double tolerance)
{
    const char *name = "create_ppipe";
    Gco_ppipe *p = gco_new_record<Gco_ppipe>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // The id list must be given even when nids is 0, a case take_array by itself would accept.
    // copy_ppipe takes account of this below.
    if (!ids) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(p, free_ppipe);
    }
    // A negative count is stored as 0, which keeps the stored count in step with the null array
    // take_array leaves and lets copy_ppipe test for exactly 0.
    p->nids = nids > 0 ? nids : 0;
    p->tolerance = tolerance;
    const bool ok = take_finfo(&p->finfo, finfo) && take_array(&p->ids, nids, ids, name) &&
                    take_param(&p->param1, v1, t1, name) && take_param(&p->param2, v2, t2, name);
    return ok ? p : discard(p, free_ppipe);
}

Gco_ppipe *copy_ppipe(Gco_ppipe **p)
{
    if (!copy_source_ok(p, "copy_ppipe")) return nullptr;
    const Gco_ppipe *s = *p;
    // A pipe without ids has a null list, which fill mode would refuse, so it is answered with an
    // empty record. Its feature information, parameters and tolerance are not carried over.
    if (s->nids == 0) return create_ppipe(0);
    return copied(create_ppipe(GCO_CREATE_PSOL, s->finfo, s->nids, s->ids, s->param1.value,
                               s->param1.text, s->param2.value, s->param2.text, s->tolerance),
                  "copy_ppipe");
}

void free_ppipe(Gco_ppipe **p)
{
    if (!p || !*p) return;
    std::free((*p)->ids);
    free_params({&(*p)->param1, &(*p)->param2});
    release_record(p);
}

// ---- linear sweep ------------------------------------------------------------------------------------------------

Gco_plswp *create_plswp(int mode, const Gco_feature_info *finfo, const Gco_cont_def *contour,
                        const double *direction, int sweep_flag, double v1, Ptext t1, double v2,
                        Ptext t2, const double *axes1, const double *axes2, double v3, Ptext t3,
                        double v4, Ptext t4, double v5, Ptext t5, int end_flag)
{
    const char *name = "create_plswp";
    Gco_plswp *p = gco_new_record<Gco_plswp>(name);
    if (!p) return nullptr;
    // The default for an empty sweep; in fill mode the caller's flag replaces it two steps further
    // down.
    p->sweep_flag = 1;
    if (record_mode(mode, name) != MODE_FILL) return p;
    p->sweep_flag = sweep_flag;
    p->end_flag = end_flag;
    // The direction is scaled to unit length, while both axis systems of nine doubles are copied
    // as given. All three are required even if the sweep makes no use of one of them; the contour
    // and the texts may be null.
    const bool ok = take_finfo(&p->finfo, finfo) && take_contour(&p->contour, contour) &&
                    take_unit_vector(p->direction, direction, name) &&
                    take_param(&p->param1, v1, t1, name) && take_param(&p->param2, v2, t2, name) &&
                    take_values(p->axes1, axes1, 9, name) && take_values(p->axes2, axes2, 9, name) &&
                    take_param(&p->param3, v3, t3, name) && take_param(&p->param4, v4, t4, name) &&
                    take_param(&p->param5, v5, t5, name);
    return ok ? p : discard(p, free_plswp);
}

// Tests the contour for content, as copy_prswp does. The arguments follow the order of
// create_plswp, where the axis systems stand between the second and third parameter and end_flag
// comes last; many neighbours share a type, so the compiler won't catch a swap.
Gco_plswp *copy_plswp(Gco_plswp **p)
{
    if (!copy_source_ok(p, "copy_plswp")) return nullptr;
    const Gco_plswp *s = *p;
    if (!s->contour) return create_plswp(0);
    return copied(create_plswp(GCO_CREATE_PSOL, s->finfo, s->contour, s->direction, s->sweep_flag,
                               s->param1.value, s->param1.text, s->param2.value, s->param2.text,
                               s->axes1, s->axes2, s->param3.value, s->param3.text, s->param4.value,
                               s->param4.text, s->param5.value, s->param5.text, s->end_flag),
                  "copy_plswp");
}

// Contour, texts and feature information are owned parts. Direction and axis systems live inside
// the record and go with it.
void free_plswp(Gco_plswp **p)
{
    if (!p || !*p) return;
    free_cont_def(&(*p)->contour);
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3, &(*p)->param4, &(*p)->param5});
    release_record(p);
}

// ---- pyramid -----------------------------------------------------------------------------------------------------

Gco_prmd *create_prmd(int mode, const Gco_feature_info *finfo, int nids, const int *ids,
                      const double *apex, const double *axes)
{
    const char *name = "create_prmd";
    Gco_prmd *p = gco_new_record<Gco_prmd>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // As for the pipe, a null id list is refused in fill mode whatever nids says.
    if (!ids) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(p, free_prmd);
    }
    p->nids = nids > 0 ? nids : 0;
    // Besides the ids, the apex (3 doubles) and the axis system (9 doubles) are required. Only the
    // feature information may be missing.
    const bool ok = take_finfo(&p->finfo, finfo) && take_array(&p->ids, nids, ids, name) &&
                    take_values(p->apex, apex, 3, name) && take_values(p->axes, axes, 9, name);
    return ok ? p : discard(p, free_prmd);
}

Gco_prmd *copy_pprmd(Gco_prmd **p)
{
    if (!copy_source_ok(p, "copy_pprmd")) return nullptr;
    const Gco_prmd *s = *p;
    // Without this test an empty pyramid could not be copied, because its null id list would be
    // refused by create_prmd.
    if (s->nids == 0) return create_prmd(0);
    return copied(create_prmd(GCO_CREATE_PSOL, s->finfo, s->nids, s->ids, s->apex, s->axes),
                  "copy_pprmd");
}

void free_prmd(Gco_prmd **p)
{
    if (!p || !*p) return;
    std::free((*p)->ids);
    release_record(p);
}

// ---- close, offset, project -----------------------------------------------------------------------------------------

Gco_pclos *create_pclos(int mode, const Gco_feature_info *finfo, int id)
{
    const char *name = "create_pclos";
    Gco_pclos *p = gco_new_record<Gco_pclos>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->id = id;
    // The feature information is the one step that can fail here. If none is given the id is still
    // stored, but copy_pclos will then return an empty record without that id.
    return take_finfo(&p->finfo, finfo) ? p : discard(p, free_pclos);
}

Gco_pclos *copy_pclos(Gco_pclos **p)
{
    if (!copy_source_ok(p, "copy_pclos")) return nullptr;
    if (!(*p)->finfo) return create_pclos(0);
    return copied(create_pclos(GCO_CREATE_PSOL, (*p)->finfo, (*p)->id), "copy_pclos");
}

// The record owns nothing besides its feature information, so release_record does the whole work
// after the null test.
void free_pclos(Gco_pclos **p)
{
    if (!p || !*p) return;
    release_record(p);
}

// Unlike the other records, this one refuses null texts in fill mode. An empty string is a valid
// text; a null pointer isn't.
Gco_pofst *create_pofst(int mode, const Gco_feature_info *finfo, int id, double v1, Ptext t1,
                        double v2, Ptext t2)
{
    const char *name = "create_pofst";
    Gco_pofst *p = gco_new_record<Gco_pofst>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // The offset is the one record whose texts are required.
    if (!t1 || !t2) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(p, free_pofst);
    }
    p->id = id;
    const bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name) &&
                    take_param(&p->param2, v2, t2, name);
    return ok ? p : discard(p, free_pofst);
}

Gco_pofst *copy_pofst(Gco_pofst **p)
{
    if (!copy_source_ok(p, "copy_pofst")) return nullptr;
    const Gco_pofst *s = *p;
    if (!s->finfo) return create_pofst(0);
    // The source's texts are handed on as they are, so a record whose text has been cleared since
    // its creation cannot be copied: create_pofst refuses the null and the result is null.
    return copied(create_pofst(GCO_CREATE_PSOL, s->finfo, s->id, s->param1.value, s->param1.text,
                               s->param2.value, s->param2.text),
                  "copy_pofst");
}

void free_pofst(Gco_pofst **p)
{
    if (!p || !*p) return;
    free_params({&(*p)->param1, &(*p)->param2});
    release_record(p);
}

Gco_pproj *create_pproj(int mode, const Gco_feature_info *finfo, int id, const double *direction,
                        const double *axes)
{
    const char *name = "create_pproj";
    Gco_pproj *p = gco_new_record<Gco_pproj>(name);
    if (!p) return nullptr;
    // The defaults are set ahead of the mode test so that an empty projection has direction (0, 0,
    // 1) and usable axes. Entries 3 to 5 of axes hold the first axis and 6 to 8 the second.
    p->direction[2] = 1.0;
    p->axes[3] = 1.0;   // first axis (1,0,0)
    p->axes[7] = 1.0;   // second axis (0,1,0)
    if (record_mode(mode, name) != MODE_FILL) return p;
    p->id = id;
    // Direction and axes are both required and copied unscaled, so a direction of any length is
    // kept as given.
    const bool ok = take_finfo(&p->finfo, finfo) && take_values(p->direction, direction, 3, name) &&
                    take_values(p->axes, axes, 9, name);
    return ok ? p : discard(p, free_pproj);
}

Gco_pproj *copy_pproj(Gco_pproj **p)
{
    if (!copy_source_ok(p, "copy_pproj")) return nullptr;
    const Gco_pproj *s = *p;
    // A projection without feature information is copied as an empty one: its id, direction and
    // axes give way to the defaults.
    if (!s->finfo) return create_pproj(0);
    return copied(create_pproj(GCO_CREATE_PSOL, s->finfo, s->id, s->direction, s->axes),
                  "copy_pproj");
}

void free_pproj(Gco_pproj **p)
{
    if (!p || !*p) return;
    release_record(p);
}

// ---- hole and slot ------------------------------------------------------------------------------------------------

// The hole and the slot share one record layout.
static Gco_phole *make_hole_record(const char *name, int mode, const Gco_feature_info *finfo, int int1,
                                   const double *v, const Ptext *t, int int2)
{
    // name is the public routine's name, so errors are reported under create_phole or create_pslot
    // although the code is shared.
    Gco_phole *p = gco_new_record<Gco_phole>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    p->int2 = int2;
    // Gathers the seven separate members so that they can be filled by index. The order must match
    // the v and t arrays of the two callers, because entry i goes to params[i].
    Gco_param *params[] = {&p->param1, &p->param2, &p->param3, &p->param4,
                           &p->param5, &p->param6, &p->param7};
    bool ok = take_finfo(&p->finfo, finfo);
    // v and t must each have seven entries. A text in t may be null, the array itself may not. The
    // loop ends at the first failure, and discard releases the texts taken until then.
    for (int i = 0; ok && i < 7; ++i) ok = take_param(params[i], v[i], t[i], name);
    return ok ? p : discard(p, free_phole);
}

Gco_phole *create_phole(int mode, const Gco_feature_info *finfo, int int1, double v1, Ptext t1,
                        double v2, Ptext t2, double v3, Ptext t3, int int2, double v4, Ptext t4,
                        double v5, Ptext t5, double v6, Ptext t6, double v7, Ptext t7)
{
    // int2 stands between the third and fourth pair in the signature but isn't part of these
    // arrays: v4 becomes v[3] and ends up in param4.
    const double v[] = {v1, v2, v3, v4, v5, v6, v7};
    const Ptext t[] = {t1, t2, t3, t4, t5, t6, t7};
    return make_hole_record("create_phole", mode, finfo, int1, v, t, int2);
}

// Differs from create_phole in the name used for error reports. The record itself carries no mark
// of which of the two made it, so callers have to keep track of that.
Gco_pslot *create_pslot(int mode, const Gco_feature_info *finfo, int int1, double v1, Ptext t1,
                        double v2, Ptext t2, double v3, Ptext t3, int int2, double v4, Ptext t4,
                        double v5, Ptext t5, double v6, Ptext t6, double v7, Ptext t7)
{
    const double v[] = {v1, v2, v3, v4, v5, v6, v7};
    const Ptext t[] = {t1, t2, t3, t4, t5, t6, t7};
    return make_hole_record("create_pslot", mode, finfo, int1, v, t, int2);
}

// slot chooses the create routine and with it the name under which a failed fill is reported; the
// resulting record has the same layout either way.
static Gco_phole *copy_hole_record(Gco_phole **p, const char *name, bool slot)
{
    if (!copy_source_ok(p, name)) return nullptr;
    const Gco_phole *s = *p;
    // The empty case calls the routines by name because it needs their default arguments, which
    // are not available through the function pointer below.
    if (!s->finfo) return slot ? create_pslot(0) : create_phole(0);
    // The conditional expression compiles because both routines have exactly the same signature
    // and return type. Changing the parameters of one requires the same change in the other.
    auto make = slot ? create_pslot : create_phole;
    return copied(make(GCO_CREATE_PSOL, s->finfo, s->int1, s->param1.value, s->param1.text,
                       s->param2.value, s->param2.text, s->param3.value, s->param3.text, s->int2,
                       s->param4.value, s->param4.text, s->param5.value, s->param5.text,
                       s->param6.value, s->param6.text, s->param7.value, s->param7.text),
                  name);
}

Gco_phole *copy_phole(Gco_phole **p)
{
    return copy_hole_record(p, "copy_phole", false);
}

Gco_pslot *copy_pslot(Gco_pslot **p)
{
    return copy_hole_record(p, "copy_pslot", true);
}

// Releases the seven texts before the record. It also serves as the release step for slots, both
// in make_hole_record and in free_pslot.
void free_phole(Gco_phole **p)
{
    if (!p || !*p) return;
    Gco_phole *h = *p;
    free_params({&h->param1, &h->param2, &h->param3, &h->param4, &h->param5, &h->param6, &h->param7});
    release_record(p);
}

// Forwards to free_phole because a slot is the same record. If the two layouts ever diverge, this
// routine and the discard in make_hole_record must change together.
void free_pslot(Gco_pslot **p)
{
    free_phole(p);
}

// ---- groove and chamfer ---------------------------------------------------------------------------------------------

static Gco_pgrve *make_groove_record(const char *name, int mode, const Gco_feature_info *finfo,
                                     int int1, double v1, Ptext t1, double v2, Ptext t2, double v3,
                                     Ptext t3)
{
    // Groove and chamfer share this record and filling, in the same manner as hole and slot: name
    // only affects the error reports.
    Gco_pgrve *p = gco_new_record<Gco_pgrve>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    // The texts may be null, and so may the feature information; int1 is stored unchecked. Apart
    // from a failed allocation, only inconsistent feature information can stop the filling.
    const bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name) &&
                    take_param(&p->param2, v2, t2, name) && take_param(&p->param3, v3, t3, name);
    return ok ? p : discard(p, free_pgrve);
}

Gco_pgrve *create_pgrve(int mode, const Gco_feature_info *finfo, int int1, double v1, Ptext t1,
                        double v2, Ptext t2, double v3, Ptext t3)
{
    return make_groove_record("create_pgrve", mode, finfo, int1, v1, t1, v2, t2, v3, t3);
}

Gco_pchmf *create_pchmf(int mode, const Gco_feature_info *finfo, int int1, double v1, Ptext t1,
                        double v2, Ptext t2, double v3, Ptext t3)
{
    return make_groove_record("create_pchmf", mode, finfo, int1, v1, t1, v2, t2, v3, t3);
}

// chamfer selects the routines for both the empty and the filled case, so a copied chamfer reports
// its errors as a chamfer.
static Gco_pgrve *copy_groove_record(Gco_pgrve **p, const char *name, bool chamfer)
{
    if (!copy_source_ok(p, name)) return nullptr;
    const Gco_pgrve *s = *p;
    if (!s->finfo) return chamfer ? create_pchmf(0) : create_pgrve(0);
    // A call through this pointer has no default arguments, so all nine must be listed. Both
    // create routines need identical signatures for the choice to compile.
    auto make = chamfer ? create_pchmf : create_pgrve;
    return copied(make(GCO_CREATE_PSOL, s->finfo, s->int1, s->param1.value, s->param1.text,
                       s->param2.value, s->param2.text, s->param3.value, s->param3.text),
                  name);
}

Gco_pgrve *copy_pgrve(Gco_pgrve **p)
{
    return copy_groove_record(p, "copy_pgrve", false);
}

Gco_pchmf *copy_pchmf(Gco_pchmf **p)
{
    return copy_groove_record(p, "copy_pchmf", true);
}

void free_pgrve(Gco_pgrve **p)
{
    if (!p || !*p) return;
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3});
    release_record(p);
}

// Groove and chamfer are one record type, so freeing through either routine gives the same result.
void free_pchmf(Gco_pchmf **p)
{
    free_pgrve(p);
}

// ---- pocket, boss, pad, user feature ---------------------------------------------------------------------------------

Gco_ppock *create_ppock(int mode, const Gco_feature_info *finfo, int int1, double v1, Ptext t1,
                        double v2, Ptext t2, double v3, Ptext t3, double v4, Ptext t4, double v5,
                        Ptext t5, double v6, Ptext t6, double v7, Ptext t7)
{
    const char *name = "create_ppock";
    Gco_ppock *p = gco_new_record<Gco_ppock>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    // The pocket has as many parameters as the hole but no int2, so it doesn't use
    // make_hole_record. Each parameter is taken in turn, and the first failure skips the rest.
    const bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name) &&
                    take_param(&p->param2, v2, t2, name) && take_param(&p->param3, v3, t3, name) &&
                    take_param(&p->param4, v4, t4, name) && take_param(&p->param5, v5, t5, name) &&
                    take_param(&p->param6, v6, t6, name) && take_param(&p->param7, v7, t7, name);
    return ok ? p : discard(p, free_ppock);
}

// Values and texts are passed in pairs, param1 to param7. A value paired with another parameter's
// text would compile without complaint, so keep the pairs together when editing the list.
Gco_ppock *copy_ppock(Gco_ppock **p)
{
    if (!copy_source_ok(p, "copy_ppock")) return nullptr;
    const Gco_ppock *s = *p;
    if (!s->finfo) return create_ppock(0);
    return copied(create_ppock(GCO_CREATE_PSOL, s->finfo, s->int1, s->param1.value, s->param1.text,
                               s->param2.value, s->param2.text, s->param3.value, s->param3.text,
                               s->param4.value, s->param4.text, s->param5.value, s->param5.text,
                               s->param6.value, s->param6.text, s->param7.value, s->param7.text),
                  "copy_ppock");
}

// Frees the texts in one call and leaves the feature information to release_record. A parameter
// added to the pocket must be added here, or its text will leak.
void free_ppock(Gco_ppock **p)
{
    if (!p || !*p) return;
    Gco_ppock *k = *p;
    free_params({&k->param1, &k->param2, &k->param3, &k->param4, &k->param5, &k->param6, &k->param7});
    release_record(p);
}

Gco_pboss *create_pboss(int mode, const Gco_feature_info *finfo, double v1, Ptext t1, double v2,
                        Ptext t2, double v3, Ptext t3)
{
    const char *name = "create_pboss";
    Gco_pboss *p = gco_new_record<Gco_pboss>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // The boss stores no integer of its own, so three parameters and the feature information are
    // its entire content.
    const bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name) &&
                    take_param(&p->param2, v2, t2, name) && take_param(&p->param3, v3, t3, name);
    return ok ? p : discard(p, free_pboss);
}

Gco_pboss *copy_pboss(Gco_pboss **p)
{
    if (!copy_source_ok(p, "copy_pboss")) return nullptr;
    const Gco_pboss *s = *p;
    // With no feature information the parameters are dropped and an empty boss is returned, not an
    // error. Null is returned only for a missing source or a failed creation.
    if (!s->finfo) return create_pboss(0);
    return copied(create_pboss(GCO_CREATE_PSOL, s->finfo, s->param1.value, s->param1.text,
                               s->param2.value, s->param2.text, s->param3.value, s->param3.text),
                  "copy_pboss");
}

void free_pboss(Gco_pboss **p)
{
    if (!p || !*p) return;
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3});
    release_record(p);
}

Gco_ppad *create_ppad(int mode, const Gco_feature_info *finfo, int int1, double v1, Ptext t1,
                      double v2, Ptext t2, double v3, Ptext t3, double v4, Ptext t4, double v5,
                      Ptext t5)
{
    const char *name = "create_ppad";
    Gco_ppad *p = gco_new_record<Gco_ppad>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    // Five parameters, each with an optional text. On failure free_ppad handles the partly filled
    // record, since freeing a text that is still null does nothing.
    const bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name) &&
                    take_param(&p->param2, v2, t2, name) && take_param(&p->param3, v3, t3, name) &&
                    take_param(&p->param4, v4, t4, name) && take_param(&p->param5, v5, t5, name);
    return ok ? p : discard(p, free_ppad);
}

Gco_ppad *copy_ppad(Gco_ppad **p)
{
    if (!copy_source_ok(p, "copy_ppad")) return nullptr;
    const Gco_ppad *s = *p;
    // A pad is judged by its feature information alone; int1 and the parameters are not looked at
    // when deciding whether there is something to copy.
    if (!s->finfo) return create_ppad(0);
    return copied(create_ppad(GCO_CREATE_PSOL, s->finfo, s->int1, s->param1.value, s->param1.text,
                              s->param2.value, s->param2.text, s->param3.value, s->param3.text,
                              s->param4.value, s->param4.text, s->param5.value, s->param5.text),
                  "copy_ppad");
}

void free_ppad(Gco_ppad **p)
{
    if (!p || !*p) return;
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3, &(*p)->param4, &(*p)->param5});
    release_record(p);
}

Gco_puser *create_puser(int mode, const Gco_feature_info *finfo, int int1)
{
    const char *name = "create_puser";
    Gco_puser *p = gco_new_record<Gco_puser>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    // int1 is set before this step, but if the feature information can't be copied the record is
    // discarded and the integer goes with it.
    return take_finfo(&p->finfo, finfo) ? p : discard(p, free_puser);
}

Gco_puser *copy_puser(Gco_puser **p)
{
    if (!copy_source_ok(p, "copy_puser")) return nullptr;
    // int1 is not carried over from a record that lacks feature information; the result is what
    // create_puser gives for mode 0.
    if (!(*p)->finfo) return create_puser(0);
    return copied(create_puser(GCO_CREATE_PSOL, (*p)->finfo, (*p)->int1), "copy_puser");
}

void free_puser(Gco_puser **p)
{
    if (!p || !*p) return;
    release_record(p);
}

// ---- fillet and draft -----------------------------------------------------------------------------------------------

static Gco_pfill *make_fillet_record(const char *name, int mode, const Gco_feature_info *finfo,
                                     double v1, Ptext t1)
{
    Gco_pfill *p = gco_new_record<Gco_pfill>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // Fillet and draft hold one parameter beside the feature information. A null text is accepted,
    // as is missing feature information.
    const bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name);
    return ok ? p : discard(p, free_pfill);
}

Gco_pfill *create_pfill(int mode, const Gco_feature_info *finfo, double v1, Ptext t1)
{
    return make_fillet_record("create_pfill", mode, finfo, v1, t1);
}

Gco_pdrft *create_pdrft(int mode, const Gco_feature_info *finfo, double v1, Ptext t1)
{
    return make_fillet_record("create_pdrft", mode, finfo, v1, t1);
}

// draft selects between two create routines that fill the same record. The name passed in is the
// copy routine's, used for a missing source and for the closing report.
static Gco_pfill *copy_fillet_record(Gco_pfill **p, const char *name, bool draft)
{
    if (!copy_source_ok(p, name)) return nullptr;
    const Gco_pfill *s = *p;
    if (!s->finfo) return draft ? create_pdrft(0) : create_pfill(0);
    // Both routines must keep the same signature, as the choice yields one pointer type. The empty
    // case above calls them directly to make use of the default arguments.
    auto make = draft ? create_pdrft : create_pfill;
    return copied(make(GCO_CREATE_PSOL, s->finfo, s->param1.value, s->param1.text), name);
}

Gco_pfill *copy_pfill(Gco_pfill **p)
{
    return copy_fillet_record(p, "copy_pfill", false);
}

Gco_pdrft *copy_pdrft(Gco_pdrft **p)
{
    return copy_fillet_record(p, "copy_pdrft", true);
}

// Also used to discard a half-made draft, because make_fillet_record releases through this routine
// for both kinds.
void free_pfill(Gco_pfill **p)
{
    if (!p || !*p) return;
    free_params({&(*p)->param1});
    release_record(p);
}

// Drafts and fillets have one layout, so the work is left to free_pfill.
void free_pdrft(Gco_pdrft **p)
{
    free_pfill(p);
}

// ---- thickness and shell ---------------------------------------------------------------------------------------------

Gco_pthck *create_pthck(int mode, const Gco_feature_info *finfo, const double *values,
                        const Ptext *texts)
{
    const char *name = "create_pthck";
    Gco_pthck *p = gco_new_record<Gco_pthck>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // The lengths of values and texts are not passed separately: both lists must have one entry
    // per face of the given feature information. Without feature information n is 0 and neither
    // list is read.
    const int n = finfo ? finfo->nfaces : 0;
    // The feature information must be taken first, since free_pthck gets the text count from it if
    // a later step fails. With nfaces 3, three values are required, while a null texts list gives
    // three null texts.
    const bool ok = take_finfo(&p->finfo, finfo) && take_array(&p->values, n, values, name) &&
                    take_texts(&p->texts, n, texts, name);
    return ok ? p : discard(p, free_pthck);
}

Gco_pthck *copy_pthck(Gco_pthck **p)
{
    if (!copy_source_ok(p, "copy_pthck")) return nullptr;
    const Gco_pthck *s = *p;
    // Content is judged by the values. A record whose feature information has no faces has a null
    // values array, so its copy is an empty record without that feature information.
    if (!s->values) return create_pthck(0);
    return copied(create_pthck(GCO_CREATE_PSOL, s->finfo, s->values, s->texts), "copy_pthck");
}

void free_pthck(Gco_pthck **p)
{
    if (!p || !*p) return;
    Gco_pthck *t = *p;
    // The number of texts is stored nowhere but in finfo->nfaces, so this must run before
    // release_record, and nfaces must not be changed while the record lives. A null finfo gives 0
    // because no texts were taken then.
    free_texts(t->texts, t->finfo ? t->finfo->nfaces : 0);
    std::free(t->values);
    release_record(p);
}

Gco_pshll *create_pshll(int mode, const Gco_feature_info *finfo, double v1, Ptext t1, double v2,
                        Ptext t2, int nthick, Gco_pthck *const *thick)
{
    const char *name = "create_pshll";
    Gco_pshll *p = gco_new_record<Gco_pshll>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    bool ok = take_finfo(&p->finfo, finfo) && take_param(&p->param1, v1, t1, name) &&
              take_param(&p->param2, v2, t2, name);
    // A count of zero or less is a shell without thickness records and leaves p->thick null; the
    // loop below then has nothing to do.
    if (ok && nthick > 0) {
        if (!thick) {
            print_gco_error(GCO_ERR_NULL_POINTER, name);
            ok = false;
        } else if (!(p->thick = gco_new_array<Gco_pthck *>(nthick))) {
            print_gco_error(GCO_ERR_MALLOC, name);
            ok = false;
        } else {
            // The stored count is set only when the array exists. The loop below and free_pshll
            // both run to p->nthick, so neither can walk a missing array.
            p->nthick = nthick;
        }
    }
    for (int i = 0; ok && i < p->nthick; ++i) {
        const Gco_pthck *t = thick[i];
        // Null entries are allowed and keep their index, so readers of p->thick must expect empty
        // slots.
        if (!t) continue;
        // Each thickness record is rebuilt from its own feature information, whose nfaces gives
        // the length of its values and texts. It is independent of the shell's feature
        // information.
        p->thick[i] = create_pthck(GCO_CREATE_PSOL, t->finfo, t->values, t->texts);
        ok = p->thick[i] != nullptr;
    }
    return ok ? p : discard(p, free_pshll);
}

Gco_pshll *copy_pshll(Gco_pshll **p)
{
    if (!copy_source_ok(p, "copy_pshll")) return nullptr;
    const Gco_pshll *s = *p;
    // The test is on the shell's own feature information. Thickness records of a shell without it
    // are not copied.
    if (!s->finfo) return create_pshll(0);
    return copied(create_pshll(GCO_CREATE_PSOL, s->finfo, s->param1.value, s->param1.text,
                               s->param2.value, s->param2.text, s->nthick, s->thick),
                  "copy_pshll");
}

void free_pshll(Gco_pshll **p)
{
    if (!p || !*p) return;
    Gco_pshll *s = *p;
    // The shell owns its thickness records, so each is freed before the array of pointers. Slots
    // that are null, after a failure or by the caller's choice, are skipped by free_pthck.
    if (s->thick) {
        for (int i = 0; i < s->nthick; ++i) free_pthck(&s->thick[i]);
        std::free(s->thick);
    }
    free_params({&s->param1, &s->param2});
    release_record(p);
}

// ---- sweep along guides -----------------------------------------------------------------------------------------------

Gco_pswgd *create_pswgd(int mode, const Gco_feature_info *finfo, const Gco_cont_def *contour,
                        double v1, Ptext t1, double v2, Ptext t2, double v3, Ptext t3, int nids,
                        const int *ids, int id1, int id2)
{
    const char *name = "create_pswgd";
    Gco_pswgd *p = gco_new_record<Gco_pswgd>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    // A non-null id list is demanded even for nids 0. Callers without ids pass any valid pointer,
    // as copy_pswgd does.
    if (!ids) {
        print_gco_error(GCO_ERR_NULL_POINTER, name);
        return discard(p, free_pswgd);
    }
    // Negative counts become 0, so the stored count never disagrees with the null array that
    // take_array leaves for them.
    p->nids = nids > 0 ? nids : 0;
    p->id1 = id1;
    p->id2 = id2;
    const bool ok = take_finfo(&p->finfo, finfo) && take_contour(&p->contour, contour) &&
                    take_param(&p->param1, v1, t1, name) && take_param(&p->param2, v2, t2, name) &&
                    take_param(&p->param3, v3, t3, name) && take_array(&p->ids, nids, ids, name);
    return ok ? p : discard(p, free_pswgd);
}

Gco_pswgd *copy_pswgd(Gco_pswgd **p)
{
    if (!copy_source_ok(p, "copy_pswgd")) return nullptr;
    const Gco_pswgd *s = *p;
    // Feature information decides here, unlike in the other two sweeps, which test the contour. A
    // guided sweep without a contour can thus be copied, and one without feature information comes
    // back empty.
    if (!s->finfo) return create_pswgd(0);
    // A sweep without spine curves has no id list to hand on.
    static const int no_ids[1] = {0};
    return copied(create_pswgd(GCO_CREATE_PSOL, s->finfo, s->contour, s->param1.value, s->param1.text,
                               s->param2.value, s->param2.text, s->param3.value, s->param3.text,
                               s->nids, s->ids ? s->ids : no_ids, s->id1, s->id2),
                  "copy_pswgd");
}

void free_pswgd(Gco_pswgd **p)
{
    if (!p || !*p) return;
    // The parts are released in no particular order, as none is sized by another; only
    // release_record has to come last.
    free_cont_def(&(*p)->contour);
    std::free((*p)->ids);
    free_params({&(*p)->param1, &(*p)->param2, &(*p)->param3});
    release_record(p);
}

// ---- instance and transform ------------------------------------------------------------------------------------------

Gco_pinst *create_pinst(int mode, const Gco_feature_info *finfo, int int1, int i1, Ptext it1, int i2,
                        Ptext it2, int i3, Ptext it3, double v1, Ptext t1, double v2, Ptext t2,
                        double v3, Ptext t3, double v4, Ptext t4)
{
    const char *name = "create_pinst";
    Gco_pinst *p = gco_new_record<Gco_pinst>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    // Three integer parameters come first and four real ones after, in the order of the signature.
    // An int passed where a double is expected converts silently, so a shifted argument would not
    // be noticed by the compiler in every case.
    const bool ok = take_finfo(&p->finfo, finfo) && take_int_param(&p->iparam1, i1, it1, name) &&
                    take_int_param(&p->iparam2, i2, it2, name) &&
                    take_int_param(&p->iparam3, i3, it3, name) &&
                    take_param(&p->param1, v1, t1, name) && take_param(&p->param2, v2, t2, name) &&
                    take_param(&p->param3, v3, t3, name) && take_param(&p->param4, v4, t4, name);
    return ok ? p : discard(p, free_pinst);
}

Gco_pinst *copy_pinst(Gco_pinst **p)
{
    if (!copy_source_ok(p, "copy_pinst")) return nullptr;
    const Gco_pinst *s = *p;
    if (!s->finfo) return create_pinst(0);
    // int1 is the plain integer of the record and i1 to i3 are the values of the integer
    // parameters. Keep them apart here: int1 stands alone, while the others are followed by their
    // texts.
    return copied(create_pinst(GCO_CREATE_PSOL, s->finfo, s->int1, s->iparam1.value, s->iparam1.text,
                               s->iparam2.value, s->iparam2.text, s->iparam3.value, s->iparam3.text,
                               s->param1.value, s->param1.text, s->param2.value, s->param2.text,
                               s->param3.value, s->param3.text, s->param4.value, s->param4.text),
                  "copy_pinst");
}

void free_pinst(Gco_pinst **p)
{
    if (!p || !*p) return;
    Gco_pinst *s = *p;
    // The integer parameters are of another type than free_params accepts, so their texts are
    // freed in a loop of their own. Leaving one out of the list would leak its text.
    for (Gco_int_param *ip : {&s->iparam1, &s->iparam2, &s->iparam3}) {
        std::free(ip->text);
        ip->text = nullptr;
    }
    free_params({&s->param1, &s->param2, &s->param3, &s->param4});
    release_record(p);
}

Gco_ptransf *create_ptransf(int mode, const Gco_feature_info *finfo, int int1, int i1, Ptext it1,
                            double v1, Ptext t1, const double *transform)
{
    const char *name = "create_ptransf";
    Gco_ptransf *p = gco_new_record<Gco_ptransf>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    // The transformation is required and must have 12 doubles, which are copied without any check
    // of their values. It comes last, so when it is missing the texts already duplicated are
    // released by discard.
    const bool ok = take_finfo(&p->finfo, finfo) && take_int_param(&p->iparam1, i1, it1, name) &&
                    take_param(&p->param1, v1, t1, name) &&
                    take_values(p->transform, transform, 12, name);
    return ok ? p : discard(p, free_ptransf);
}

Gco_ptransf *copy_ptransf(Gco_ptransf **p)
{
    if (!copy_source_ok(p, "copy_ptransf")) return nullptr;
    const Gco_ptransf *s = *p;
    // Without feature information the transformation isn't carried over, so the copy must not be
    // taken as a record that holds the source's matrix.
    if (!s->finfo) return create_ptransf(0);
    return copied(create_ptransf(GCO_CREATE_PSOL, s->finfo, s->int1, s->iparam1.value,
                                 s->iparam1.text, s->param1.value, s->param1.text, s->transform),
                  "copy_ptransf");
}

void free_ptransf(Gco_ptransf **p)
{
    if (!p || !*p) return;
    // The text pointer isn't cleared after the free, since the record itself is released two steps
    // later. The integer parameter needs this separate call because free_params handles real
    // parameters only.
    std::free((*p)->iparam1.text);
    free_params({&(*p)->param1});
    release_record(p);
}

// ---- variable fillet ------------------------------------------------------------------------------------------------------

Gco_pvfll *create_pvfll(int mode, const Gco_feature_info *finfo, int int1, int int2, int int3,
                        int int4, int int5, double tolerance, int nedges,
                        Gco_fillet_edge *const *fillet_edges)
{
    const char *name = "create_pvfll";
    Gco_pvfll *p = gco_new_record<Gco_pvfll>(name);
    if (!p || record_mode(mode, name) != MODE_FILL) return p;
    p->int1 = int1;
    p->int2 = int2;
    p->int3 = int3;
    p->int4 = int4;
    p->int5 = int5;
    p->tolerance = tolerance;
    bool ok = take_finfo(&p->finfo, finfo);
    // nedges counts the fillet edge records and is separate from the nedges inside the feature
    // information; the two are not compared.
    if (ok && nedges > 0) {
        if (!fillet_edges) {
            print_gco_error(GCO_ERR_NULL_POINTER, name);
            ok = false;
        } else if (!(p->fillet_edges = gco_new_array<Gco_fillet_edge *>(nedges))) {
            print_gco_error(GCO_ERR_MALLOC, name);
            ok = false;
        } else {
            // Set after the allocation has succeeded, which keeps the loop below and free_pvfll
            // within the array even when the filling fails.
            p->nedges = nedges;
        }
    }
    for (int i = 0; ok && i < p->nedges; ++i) {
        const Gco_fillet_edge *e = fillet_edges[i];
        // An empty slot is kept as null at the same position. free_fillet_edge accepts it on
        // release.
        if (!e) continue;
        // The edge is rebuilt from its fields, with its parameter texts and points, and p owns the
        // new record. The caller's edges remain the caller's to free.
        p->fillet_edges[i] =
            create_fillet_edge(GCO_CREATE_PSOL, e->edge_type, e->int2, e->int3, e->param1.value,
                               e->param1.text, e->param2.value, e->param2.text, e->npoints, e->points);
        // A failed edge ends the loop through ok, and the edges already made are released with the
        // record by discard.
        ok = p->fillet_edges[i] != nullptr;
    }
    return ok ? p : discard(p, free_pvfll);
}

Gco_pvfll *copy_pvfll(Gco_pvfll **p)
{
    if (!copy_source_ok(p, "copy_pvfll")) return nullptr;
    const Gco_pvfll *s = *p;
    if (!s->finfo) return create_pvfll(0);
    // s->nedges is the record's own edge count. If it is 0, fillet_edges is null and isn't looked
    // at, so a fillet with feature information and no edges copies without error.
    return copied(create_pvfll(GCO_CREATE_PSOL, s->finfo, s->int1, s->int2, s->int3, s->int4, s->int5,
                               s->tolerance, s->nedges, s->fillet_edges),
                  "copy_pvfll");
}

void free_pvfll(Gco_pvfll **p)
{
    if (!p || !*p) return;
    Gco_pvfll *v = *p;
    // The edges go first, each with its points and texts, then the pointer array. After a failed
    // array allocation the pointer is null and the step is skipped.
    if (v->fillet_edges) {
        for (int i = 0; i < v->nedges; ++i) free_fillet_edge(&v->fillet_edges[i]);
        std::free(v->fillet_edges);
    }
    release_record(p);
}

// ---- face feature attribute ---------------------------------------------------------------------------------------------

int add_int_array_attribute(Gco_data *gco_data, int index, int code, const char *name, int count,
                            const int *values)
{
    // Builds a temporary attribute list for the one int array. The 'i' is the type code passed for
    // the elements, and since values travels as an untyped pointer, code, count and pointer must
    // describe the same array of ints.
    Gco_attributes *list = create_attributes(GCO_CREATE_ATTRIBUTES_ARRAYS, 1, code,
                                             static_cast<int>(ATTR_UNKNOWN), name, static_cast<int>('i'),
                                             count, static_cast<const void *>(values));
    if (!list) return -1;
    // The result is kept in a variable because the list has to be released whether or not the
    // adding succeeded; returning directly would leak it.
    const int result = add_entity_attributes(gco_data, index, list);
    free_attributes(&list);
    // Every non-zero result is turned into -1, the value also used when the list could not be
    // made. A caller can tell success from failure but not one failure from another.
    return result == 0 ? 0 : -1;
}
