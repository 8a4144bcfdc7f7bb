// Composite curve, material, cst, sketch, constraint and expression
// entities: create by mode, deep copy and free.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "gco/param_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Copies n ints into *target; false (after GCO_ERR 7 or 6 under routine's
// name) when a positive count comes without its list or storage fails.
static bool take_int_list(int **target, int n, const int *source, const char *routine)
{
    *target = nullptr;
    // A count of zero or less succeeds with a null list, so an absent list is no error. The target
    // was nulled first, which keeps a later free of the half-built record harmless.
    if (n <= 0) return true;
    if (!source) {
        print_gco_error(GCO_ERR_NULL_POINTER, routine);
        return false;
    }
    *target = gco_copy_array(source, n);
    // The count is positive here, so a null copy is taken as a storage failure.
    if (*target) return true;
    print_gco_error(GCO_ERR_MALLOC, routine);
    return false;
}

// ---- composite curve -----------------------------------------------------------------------------------

Gco_comp_crv *create_comp_crv(int mode, int ncurves, const int *curve_ids, const int *directions,
                              const int *continuity, int closed, double tolerance)
{
    Gco_comp_crv *c = gco_new_record<Gco_comp_crv>("create_comp_crv");
    if (!c) return nullptr;
    c->gco_type = GCO_COMP_CRV;
    c->tolerance = -1.0;
    // Only the low 16 bits of the mode are compared, so 69236 (65536 + 3700) selects the same
    // branch as 3700.
    const int16_t m = static_cast<int16_t>(mode);
    if (m == 0 || m == -1) return c;
    if (m != GCO_CREATE_COMP_CRV) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_comp_crv");
        // An unknown mode still hands back a record, told apart from an empty one by tolerance 0.0
        // instead of -1.0. A null test on the result does not detect this case.
        c->tolerance = 0.0;
        return c;
    }
    c->closed = closed;
    c->tolerance = tolerance;
    // Leaving before ncurves is stored keeps the count at 0 with null lists, even when the caller
    // passed a negative number.
    if (ncurves <= 0) return c;
    c->ncurves = ncurves;
    // All three lists share the length ncurves, and each is required once that is positive. The
    // chain stops at the first failure; the lists not reached are still null, so free_comp_crv
    // releases just what was taken.
    if (!take_int_list(&c->curve_ids, ncurves, curve_ids, "create_comp_crv") ||
        !take_int_list(&c->directions, ncurves, directions, "create_comp_crv") ||
        !take_int_list(&c->continuity, ncurves, continuity, "create_comp_crv")) {
        free_comp_crv(&c);
        return nullptr;
    }
    return c;
}

Gco_comp_crv *copy_comp_crv(Gco_comp_crv **comp_crv)
{
    if (!comp_crv || !*comp_crv) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_comp_crv");
        return nullptr;
    }
    const Gco_comp_crv *s = *comp_crv;
    // Going through the create call gives the copy its own three lists. A source with a positive
    // ncurves but a missing list therefore yields null, not a partial copy.
    return create_comp_crv(GCO_CREATE_COMP_CRV, s->ncurves, s->curve_ids, s->directions,
                           s->continuity, s->closed, s->tolerance);
}

void free_comp_crv(Gco_comp_crv **comp_crv)
{
    if (!comp_crv || !*comp_crv) return;
    std::free((*comp_crv)->curve_ids);
    std::free((*comp_crv)->directions);
    std::free((*comp_crv)->continuity);
    std::free(*comp_crv);
    *comp_crv = nullptr;
}

// ---- material ---------------------------------------------------------------------------------------------

void free_material_parameter(Gco_material_parameter **parameter)
{
    if (!parameter || !*parameter) return;
    Gco_material_parameter *p = *parameter;
    std::free(p->ctype);
    // Only format 't' stores owned pointers in the item slots. For the other formats the same 8
    // bytes hold a character or number, and freeing them would treat that value as an address. The
    // format must therefore still match the items when the parameter is freed.
    if (p->item && p->format == 't')
        for (int i = 0; i < p->numitems; ++i) std::free(p->item[i].text_value);
    std::free(p->item);
    std::free(p);
    *parameter = nullptr;
}

// A new array of n parameter pointers: copies of the given parameters
// (copy true) or the given records themselves. Null with *ok false after a
// report when storage or a parameter copy fails.
static Gco_material_parameter **take_parameters(int n, Gco_material_parameter *const *given,
                                                bool copy, bool *ok)
{
    *ok = true;
    // Null is also the normal result for an empty list, so callers have to read *ok to recognise a
    // failure.
    if (n <= 0) return nullptr;
    if (!given) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_material");
        *ok = false;
        return nullptr;
    }
    // The pointer array is new in both modes. Even when the records are taken over, the caller's
    // own array stays with the caller.
    Gco_material_parameter **list = gco_new_array<Gco_material_parameter *>(n);
    if (!list) {
        print_gco_error(GCO_ERR_MALLOC, "create_material");
        *ok = false;
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        // Null entries keep their position in the list instead of being dropped, so list indexes
        // match the given ones in both modes.
        if (!copy || !given[i]) {
            list[i] = given[i];
            continue;
        }
        list[i] = create_material_parameter(GCO_COPY_MATERIAL_PARAMETER, given[i]);
        if (!list[i]) {
            // This point is reached only when copying, so the i entries before the failed one are
            // copies made here and none of the caller's records is released.
            for (int j = 0; j < i; ++j) free_material_parameter(&list[j]);
            std::free(list);
            *ok = false;
            return nullptr;
        }
    }
    return list;
}

// Ownership of the parameter records in mode 3502 passes only when a material is returned through
// the final return. On a null result they still belong to the caller, who has to free them.
Gco_material *create_material(int mode, const char *name, const char *family, int type,
                              int num_analysis, Gco_material_parameter *const *analysis,
                              int num_render, Gco_material_parameter *const *render)
{
    Gco_material *m = gco_new_record<Gco_material>("create_material");
    if (!m) return nullptr;
    m->gco_type = GCO_MATERIAL;
    const int16_t mo = static_cast<int16_t>(mode);
    const bool empty = (mo == 0 || mo == -1);
    if (!empty && mo != GCO_CREATE_MATERIAL && mo != GCO_CREATE_MATERIAL_TAKE) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_material");
        // The record returned for an unknown mode has null name and family, unlike an empty
        // material, whose strings are allocated. copy_material relies on that difference.
        return m;
    }
    // A null name or family is stored as an empty string, so a material built in a known mode has
    // both strings non-null.
    m->name = gco_strdup(empty || !name ? "" : name);
    m->family = gco_strdup(empty || !family ? "" : family);
    if (!m->name || !m->family) {
        print_gco_error(GCO_ERR_MALLOC, "create_material");
        free_material(&m);
        return nullptr;
    }
    if (empty) return m;
    m->type = static_cast<int16_t>(type);
    // Build both lists before storing the counts: a material taking records
    // over must not release the caller's records when it fails half-way.
    const bool copy = (mo == GCO_CREATE_MATERIAL);
    // take_parameters sets ok_a on every path, but the render call is skipped when the analysis
    // list fails, so ok_r needs its own starting value.
    bool ok_a, ok_r = true;
    Gco_material_parameter **a = take_parameters(num_analysis, analysis, copy, &ok_a);
    Gco_material_parameter **r = ok_a ? take_parameters(num_render, render, copy, &ok_r) : nullptr;
    if (!ok_a || !ok_r) {
        // When copying, the analysis entries were made here and are freed with their array. When
        // taking over, they are the caller's and only the array goes. If the analysis list itself
        // failed, a is null and the loop does not run.
        if (copy)
            for (int i = 0; a && i < num_analysis; ++i) free_material_parameter(&a[i]);
        std::free(a);
        std::free(r);
        // The material holds no lists or counts yet, so this releases just the two strings and the
        // record.
        free_material(&m);
        return nullptr;
    }
    // The counts are stored together with the lists they bound, and a negative count becomes 0,
    // matching the null list that take_parameters returned for it.
    m->num_analysis_parameters = num_analysis > 0 ? num_analysis : 0;
    m->analysis = a;
    m->num_render_parameters = num_render > 0 ? num_render : 0;
    m->render = r;
    return m;
}

Gco_material *copy_material(Gco_material **material)
{
    if (check_gco_structure(GCO_MATERIAL, material) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_material");
        return nullptr;
    }
    const Gco_material *s = *material;
    // A null name marks a record made with an unknown mode, and its copy becomes an empty
    // material. Otherwise mode 3501 is used whatever mode built the source, so the two materials
    // share no parameter record.
    Gco_material *c = !s->name ? create_material(0)
                               : create_material(GCO_CREATE_MATERIAL, s->name, s->family, s->type,
                                                 s->num_analysis_parameters, s->analysis,
                                                 s->num_render_parameters, s->render);
    if (check_gco_structure(GCO_MATERIAL, &c) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_material");
        return nullptr;
    }
    return c;
}

// Every non-null parameter in both lists is released, including those taken over with mode 3502. A
// record must therefore appear once at most across the two lists; a second entry would free it
// twice.
void free_material(Gco_material **material)
{
    if (!material || !*material) return;
    Gco_material *m = *material;
    std::free(m->name);
    std::free(m->family);
    if (m->analysis) {
        for (int i = 0; i < m->num_analysis_parameters; ++i) free_material_parameter(&m->analysis[i]);
        std::free(m->analysis);
    }
    if (m->render) {
        for (int i = 0; i < m->num_render_parameters; ++i) free_material_parameter(&m->render[i]);
        std::free(m->render);
    }
    std::free(m);
    *material = nullptr;
}

// ---- cst ----------------------------------------------------------------------------------------------------

void cst_code_layout(int code, int *ndirections, int *has_value)
{
    // Code 112 gives one direction for the 100, a second for the 10, and the remaining 2 asks for
    // the value. Code 100 gives one direction and no value, 5 gives a value alone, and 0 or a
    // negative code gives neither. Each step is taken once, so there are at most two directions:
    // 235 leaves 135, then 125, which counts as a value.
    int n = 0;
    int rest = code;
    if (code >= 100) {
        n = 1;
        rest = code - 100;
    }
    if (rest >= 10) {
        ++n;
        rest -= 10;
    }
    *ndirections = n;
    *has_value = rest > 0 ? 1 : 0;
}

// The point blocks of a cst and what they hold given back; the cst keeps none.
static void release_cst_points(Gco_cst *c)
{
    if (c->cst_pt_blk) {
        // num_points bounds this loop, so it must be set before any block receives arrays, and is
        // reset only after the blocks are gone.
        for (int i = 0; i < c->num_points; ++i) {
            std::free(c->cst_pt_blk[i].cst_vec);
            std::free(c->cst_pt_blk[i].cst_crv);
        }
        std::free(c->cst_pt_blk);
    }
    c->cst_pt_blk = nullptr;
    c->num_points = 0;
}

void free_cst(Gco_cst **cst)
{
    if (!cst || !*cst) return;
    release_cst_points(*cst);
    std::free(*cst);
    *cst = nullptr;
}

// Gives a point block the direction array and value its code asks for,
// filled from values (three per direction, then the value). False when
// storage fails.
static bool fill_cst_block(Gco_cst_point *b, const double *values)
{
    int ndir, has_value;
    cst_code_layout(b->constraints, &ndir, &has_value);
    if (ndir > 0) {
        b->cst_vec = gco_new_array<Gco_cst_vector>(ndir);
        // A block may be left with its direction array when the value's storage fails below; the
        // caller cleans up with release_cst_points.
        if (!b->cst_vec) return false;
        for (int d = 0; d < ndir; ++d)
            b->cst_vec[d] = Gco_cst_vector{values[3 * d], values[3 * d + 1], values[3 * d + 2]};
    }
    // The value follows the directions: with two of them, values[0] to values[5] are the vectors
    // and values[6] is the value.
    if (has_value) {
        b->cst_crv = gco_new_array<double>(1);
        if (!b->cst_crv) return false;
        *b->cst_crv = values[3 * ndir];
    }
    return true;
}

Gco_cst *create_cst(int mode, int num_points, int inv_dir, const int *pairs, const double *values)
{
    Gco_cst *c = gco_new_record<Gco_cst>("create_cst");
    if (!c) return nullptr;
    c->gco_type = GCO_CST;
    // Unlike the composite curve and material, the cst compares the whole mode, and an unknown one
    // gives null instead of a record.
    if (mode == 0 || mode == -1) return c;
    // The point count is stored in 16 bits: a count it cannot hold is refused,
    // not cut to another number of points than the values give.
    if (mode != GCO_CREATE_CST || num_points < 0 || num_points > INT16_MAX) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_cst");
        std::free(c);
        return nullptr;
    }
    // With no points neither array is read, so both may be null.
    if (num_points > 0 && (!pairs || !values)) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_cst");
        std::free(c);
        return nullptr;
    }
    c->inv_dir = static_cast<int16_t>(inv_dir);
    if (fill_cst_points(c, num_points, pairs, values) != 0) {
        // A failed fill_cst_points leaves the cst without blocks, so freeing the record alone is
        // enough.
        std::free(c);
        return nullptr;
    }
    return c;
}

// The cst must not own blocks yet, because the pointer is overwritten without a release. The count
// must also fit in 16 bits: create_cst checks this beforehand, while here it is simply narrowed.
int fill_cst_points(Gco_cst *c, int num_points, const int *pairs, const double *values)
{
    if (num_points <= 0) return 0;
    c->cst_pt_blk = gco_new_array<Gco_cst_point>(num_points);
    if (!c->cst_pt_blk) return -1;
    // The count is stored before the blocks are filled so that release_cst_points reaches the
    // filled ones after a failure. It also visits the untouched ones, which relies on their
    // pointers starting as null.
    c->num_points = static_cast<int16_t>(num_points);
    const double *v = values;
    for (int i = 0; i < num_points; ++i) {
        Gco_cst_point &b = c->cst_pt_blk[i];
        b.pt_lock_con = static_cast<int16_t>(pairs[2 * i]);
        b.constraints = static_cast<int16_t>(pairs[2 * i + 1]);
        std::memcpy(b.cst_pt, v, sizeof b.cst_pt);
        v += 3;
        if (!fill_cst_block(&b, v)) {
            release_cst_points(c);
            return -1;
        }
        int ndir, has_value;
        cst_code_layout(b.constraints, &ndir, &has_value);
        // The cursor has to advance by exactly what the block consumed, or every later point would
        // read shifted numbers. For code 112 a point takes 3 coordinates, 6 direction components
        // and 1 value, 10 doubles in all.
        v += 3 * ndir + has_value;
    }
    return 0;
}

// The blocks are duplicated one by one rather than through create_cst, which would need the points
// packed back into a pairs and a values array.
Gco_cst *copy_cst(Gco_cst **cst)
{
    if (!cst || !*cst) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_cst");
        return nullptr;
    }
    const Gco_cst *s = *cst;
    Gco_cst *c = gco_new_record<Gco_cst>("copy_cst");
    if (!c) return nullptr;
    c->gco_type = GCO_CST;
    c->inv_dir = s->inv_dir;
    if (s->num_points <= 0 || !s->cst_pt_blk) return c;
    c->cst_pt_blk = gco_new_array<Gco_cst_point>(s->num_points);
    if (!c->cst_pt_blk) {
        std::free(c);
        return nullptr;
    }
    // Set before the loop so that free_cst can release the arrays already copied if a later copy
    // fails.
    c->num_points = s->num_points;
    for (int i = 0; i < s->num_points; ++i) {
        const Gco_cst_point &sb = s->cst_pt_blk[i];
        Gco_cst_point &cb = c->cst_pt_blk[i];
        cb.constraints = sb.constraints;
        cb.pt_lock_con = sb.pt_lock_con;
        std::memcpy(cb.cst_pt, sb.cst_pt, sizeof cb.cst_pt);
        int ndir, has_value;
        cst_code_layout(sb.constraints, &ndir, &has_value);
        // The array length is not stored; it is derived again from the constraint code, so cst_vec
        // must hold as many vectors as the code asks for. An array missing in the source stays
        // null in the copy and does not count as a failure.
        if (ndir > 0 && sb.cst_vec && !(cb.cst_vec = gco_copy_array(sb.cst_vec, ndir))) goto failed;
        if (has_value && sb.cst_crv && !(cb.cst_crv = gco_copy_array(sb.cst_crv, 1))) goto failed;
    }
    return c;
failed:
    free_cst(&c);
    return nullptr;
}

// ---- sketch --------------------------------------------------------------------------------------------------

Gco_sketch *create_sketch(int mode, const double *frame, int nlist1, const int *list1, int nlist2,
                          const int *list2, int ndims, const int *dim_ids, const int *dim_links,
                          int nlist4, const int *list4)
{
    Gco_sketch *s = gco_new_record<Gco_sketch>("create_sketch");
    if (!s) return nullptr;
    s->gco_type = GCO_SKETCH;
    if (mode == 0 || mode == -1) {
        // An empty sketch gets unit x and y axes, so its frame is usable at once. The record
        // returned for an unknown mode below keeps zero axes.
        s->xvec[0] = 1.0;
        s->yvec[1] = 1.0;
        return s;
    }
    if (mode != GCO_CREATE_SKETCH) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_sketch");
        return s;
    }
    if (!frame) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_sketch");
        std::free(s);
        return nullptr;
    }
    // The nine doubles are the origin in 0 to 2, the x axis in 3 to 5 and the y axis in 6 to 8;
    // copy_sketch packs them in the same order.
    std::memcpy(s->origin, frame, sizeof s->origin);
    std::memcpy(s->xvec, frame + 3, sizeof s->xvec);
    std::memcpy(s->yvec, frame + 6, sizeof s->yvec);
    s->nlist1 = nlist1 > 0 ? nlist1 : 0;
    s->nlist2 = nlist2 > 0 ? nlist2 : 0;
    s->ndims = ndims > 0 ? ndims : 0;
    s->nlist4 = nlist4 > 0 ? nlist4 : 0;
    // dim_ids and dim_links run in parallel and share ndims, so both are required when it is
    // positive. After a failure the lists not yet taken are null, and free_sketch does not depend
    // on the counts already stored.
    if (!take_int_list(&s->list1, nlist1, list1, "create_sketch") ||
        !take_int_list(&s->list2, nlist2, list2, "create_sketch") ||
        !take_int_list(&s->dim_ids, ndims, dim_ids, "create_sketch") ||
        !take_int_list(&s->dim_links, ndims, dim_links, "create_sketch") ||
        !take_int_list(&s->list4, nlist4, list4, "create_sketch")) {
        free_sketch(&s);
        return nullptr;
    }
    return s;
}

Gco_sketch *copy_sketch(Gco_sketch **sketch)
{
    if (!sketch || !*sketch || (*sketch)->gco_type != GCO_SKETCH) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_sketch");
        return nullptr;
    }
    const Gco_sketch *s = *sketch;
    // create_sketch takes the frame as one array, so the three vectors are packed again here. An
    // empty sketch passes through the same path and keeps its default axes.
    double frame[9];
    std::memcpy(frame, s->origin, sizeof s->origin);
    std::memcpy(frame + 3, s->xvec, sizeof s->xvec);
    std::memcpy(frame + 6, s->yvec, sizeof s->yvec);
    return create_sketch(GCO_CREATE_SKETCH, frame, s->nlist1, s->list1, s->nlist2, s->list2,
                         s->ndims, s->dim_ids, s->dim_links, s->nlist4, s->list4);
}

void free_sketch(Gco_sketch **sketch)
{
    if (!sketch || !*sketch) return;
    Gco_sketch *s = *sketch;
    std::free(s->list1);
    std::free(s->list2);
    std::free(s->dim_ids);
    std::free(s->dim_links);
    std::free(s->list4);
    std::free(s);
    *sketch = nullptr;
}

// ---- constraint ------------------------------------------------------------------------------------------------

Gco_constraint *create_gco_constraint(int mode, int type, int ngeometry,
                                      Gco_constraint_geometry *const *geometry)
{
    Gco_constraint *c = gco_new_record<Gco_constraint>("create_gco_constraint");
    if (!c) return nullptr;
    c->gco_type = GCO_CONSTRAINT;
    if (mode == 0 || mode == -1) return c;
    if (mode != GCO_CREATE_CONSTRAINT) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_gco_constraint");
        return c;
    }
    if (ngeometry > 0 && !geometry) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_gco_constraint");
        std::free(c);
        return nullptr;
    }
    c->type = type;
    // Returning before the count is stored leaves ngeometry at 0 with a null array, also for a
    // negative argument.
    if (ngeometry <= 0) return c;
    c->geometry = gco_new_array<Gco_constraint_geometry *>(ngeometry);
    if (!c->geometry) {
        print_gco_error(GCO_ERR_MALLOC, "create_gco_constraint");
        std::free(c);
        return nullptr;
    }
    // With the count set first, free_constraint can clean up after a failure in the loop; slots
    // not reached yet must be null for that, as must those skipped below.
    c->ngeometry = ngeometry;
    for (int i = 0; i < ngeometry; ++i) {
        const Gco_constraint_geometry *g = geometry[i];
        // A null entry leaves a null slot and still counts in ngeometry, so code walking the array
        // has to test each pointer.
        if (!g) continue;
        c->geometry[i] = create_constraint_geometry(GCO_CREATE_CONSTRAINT, g->entity_id, g->int2,
                                                    g->int3, g->int4, g->point, g->value);
        if (!c->geometry[i]) {
            free_constraint(&c);
            return nullptr;
        }
    }
    return c;
}

Gco_constraint *copy_constraint(Gco_constraint **constraint)
{
    if (!constraint || !*constraint || (*constraint)->gco_type != GCO_CONSTRAINT) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_constraint");
        return nullptr;
    }
    const Gco_constraint *s = *constraint;
    // Each geometry record is duplicated by the create call, so source and copy can be changed or
    // freed independently. Null slots carry over at the same index.
    return create_gco_constraint(GCO_CREATE_CONSTRAINT, s->type, s->ngeometry, s->geometry);
}

void free_constraint(Gco_constraint **constraint)
{
    if (!constraint || !*constraint) return;
    Gco_constraint *c = *constraint;
    if (c->geometry) {
        // Slots may be null, which free_constraint_geometry accepts.
        for (int i = 0; i < c->ngeometry; ++i) free_constraint_geometry(&c->geometry[i]);
        std::free(c->geometry);
    }
    std::free(c);
    *constraint = nullptr;
}

// ---- expression -------------------------------------------------------------------------------------------------

Gco_expression *create_expression(int mode, int kind, const char *text, double value1,
                                  double value2, double value3)
{
    Gco_expression *e = gco_new_record<Gco_expression>("create_expression");
    if (!e) return nullptr;
    e->gco_type = GCO_EXPRESSION;
    if (mode == 0 || mode == -1) return e;
    if (mode != GCO_CREATE_EXPRESSION) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_expression");
        return e;
    }
    // Only a null text is refused; an empty string is stored like any other.
    if (!text) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_expression");
        std::free(e);
        return nullptr;
    }
    e->text = gco_strdup(text);
    if (!e->text) {
        print_gco_error(GCO_ERR_MALLOC, "create_expression");
        // The text was not obtained, so the record is all there is to release.
        std::free(e);
        return nullptr;
    }
    e->kind = kind;
    e->value1 = value1;
    e->value2 = value2;
    e->value3 = value3;
    return e;
}

Gco_expression *copy_expression(Gco_expression **expression)
{
    if (!expression || !*expression || (*expression)->gco_type != GCO_EXPRESSION) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_expression");
        return nullptr;
    }
    const Gco_expression *s = *expression;
    // An expression built empty has no text; its copy is empty too.
    if (!s->text) return create_expression(0);
    return create_expression(GCO_CREATE_EXPRESSION, s->kind, s->text, s->value1, s->value2,
                             s->value3);
}

void free_expression(Gco_expression **expression)
{
    if (!expression || !*expression) return;
    // The text is null in an expression built empty or with an unknown mode, and free accepts
    // that.
    std::free((*expression)->text);
    std::free(*expression);
    *expression = nullptr;
}
