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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gco/library.h"
#include "gco/param_records.h"
#include "gco/record_copy.h"
#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"
#include "runtime/invariants.h"
#include "runtime/progress.h"

namespace {

// The number put_psol puts at the head of a body. It is kept apart from PSOL_CURRENT_LAYOUT
// although both are 8: this one says what is written, the other from which version on the hole and
// offset records are read in full. Raising this one must leave the other at 8, or version 8 bodies
// would be read in the older layout.
constexpr int PSOL_RECORD_VERSION = 8;
// get_csol expects the value list from version 4 on, and put_csol writes that list without a
// condition. A lower number here would make the reader stop ahead of the list and leave its ints
// unread.
constexpr int CSOL_RECORD_VERSION = 4;
constexpr int CST_RECORD_VERSION = 1;
// The readers of these three bodies read the number but choose nothing by it. A change to one of
// the layouts therefore needs a version test in its reader as well as a new number here, and the
// number is shared, so it moves for all three.
constexpr int DESIGN_INTENT_RECORD_VERSION = 8;   // constraint, sketch, expression
constexpr int MATERIAL_RECORD_VERSION = 4;
// Record versions below it hold the older hole and offset layouts.
constexpr int PSOL_CURRENT_LAYOUT = 8;

// ---- writing helpers ---------------------------------------------------------------------------------

void put_param_s(Gco_file_writer *w, const Gco_param &p, int *status)
{
    // Value first, then text. Two readers depend on this order: read_param, for fillet edges, and
    // the parameter cases of read_layout_fields, for the primitive records.
    put_double_s(w, p.value, status);
    put_string_s(w, p.text, status);
}

// The counterpart of Field::int_param in read_layout_fields, which takes the int and then the
// text.
void put_int_param_s(Gco_file_writer *w, const Gco_int_param &p, int *status)
{
    put_int_s(w, p.value, status);
    put_string_s(w, p.text, status);
}

// The count goes ahead of the values, as read_int_list and the int_list case of read_layout_fields
// expect. For an empty list the reader takes the 0 and asks for no values.
void put_int_list_s(Gco_file_writer *w, int n, const int *v, int *status)
{
    put_int_s(w, n, status);
    put_ints_s(w, v, n, status);
}

// Sub-record writers run a status of their own, starting at 0 and handed from one put to the next,
// and reduce it here to 0 or -1. A caller can assign that result straight to its own status, as
// put_cont_sol does with put_cont_dom.
int done(int status) { return status == 0 ? 0 : -1; }

// ---- reading helpers ---------------------------------------------------------------------------------

struct Param {
    // Holds one parameter between the read and the create call. The text belongs to the
    // Gco_read_text, which releases it when the Param goes out of scope, so a reader can return
    // early after a damaged field without any clean-up.
    double v = 0.0;
    Gco_read_text t;
};

// The library's read calls do not share one convention: read_gco_int, read_gco_char,
// read_gco_double and read_gco_string return 0 on success, while read_gco_doubles is true on
// success. The helpers here turn both into true for success.
bool read_param(Gco_file_reader *r, Param &p)
{
    return read_gco_double(r, &p.v) == 0 && read_gco_string(r, &p.t.p) == 0;
}

bool read_params(Gco_file_reader *r, Param *p, int n)
{
    // Stops at the first damaged parameter. The entries after it keep a value of 0.0, so the array
    // is of use to the caller only when the result is true.
    for (int k = 0; k < n; ++k)
        if (!read_param(r, p[k])) return false;
    return true;
}

// A count the file can still hold items of (values_per_item values, or
// bytes_per_item bytes, each); a negative count is a failed read.
bool read_count(Gco_file_reader *r, int *n, int values_per_item, int bytes_per_item)
{
    // The two sizes are the least one item takes. An int counts as 1 value and 4 bytes, a double
    // as 1 and 8, a text as 1 and 4 for its length alone. A contour domain item, an int, a double
    // and a text, thus gives 3 values and 4 + 8 + 4 = 16 bytes, the numbers get_cont_dom passes.
    return read_gco_int(r, n) == 0 && check_gco_count(r, *n, values_per_item, bytes_per_item) == 0;
}

// n has to come from a count that read_count accepted: a negative one would turn into a huge
// size_t in the assign. With n = 0 the vector ends up empty and nothing is read.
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
    // The order of the two calls matters, since n has no value until read_count has succeeded and
    // must not size the vector before it is checked.
    return read_count(r, &n, 1, 4) && read_int_values(r, v, n);
}

// Printed through "%s", so a percent sign in a message would not be taken as a format. The -1 lets
// an entity reader end with return fail(message); readers that return pointers ignore it and
// return null themselves.
int fail(const char *message)
{
    print_progress_error("%s", message);
    return -1;
}

// An empty vector's data() may or may not be null. This makes an empty list reach the create
// routines as null with a count of 0, whatever the vector does.
const int *data_or_null(const std::vector<int> &v) { return v.empty() ? nullptr : v.data(); }
int size_of(const std::vector<int> &v) { return static_cast<int>(v.size()); }

// ---- feature info, contours, fillet edges ------------------------------------------------------------

int put_feature_info(Gco_file_writer *w, const Gco_feature_info *f)
{
    // A null record is a failure and not an empty one: the file format has no mark for an absent
    // feature info, so the reader would take the next field's bytes for it.
    if (!f) return -1;
    int s = 0;
    put_int_s(w, f->type, &s);
    put_int_list_s(w, f->nedges, f->edges, &s);
    // One count serves both faces and face_values, which is why put_int_list_s is not used for
    // them. With two faces the file holds 2, then both faces, then both values; get_feature_info
    // matches this with one read_count of 2 values and 8 bytes per face.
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

// Returns a record the caller owns, or null after reporting the failure itself. read_layout_fields
// relies on that report and adds no message of its own when this field is damaged.
Gco_feature_info *get_feature_info(Gco_file_reader *r)
{
    int type, n;
    std::vector<int> edges, faces, values, edges2, faces2;
    double vec[9];
    // The chain stops at the first damaged field. It must name the fields in the order
    // put_feature_info writes them, because the file carries no tags that would reveal a mismatch.
    if (read_gco_int(r, &type) != 0 || !read_int_list(r, edges) || !read_count(r, &n, 2, 8) ||
        !read_int_values(r, faces, n) || !read_int_values(r, values, n) || !read_gco_doubles(r, vec, 9) ||
        !read_int_list(r, edges2) || !read_int_list(r, faces2)) {
        fail("Error in creation of feature info structure\n");
        return nullptr;
    }
    // The nine doubles were read in one go and are split here into the three vectors at offsets 0,
    // 3 and 6. The int lists are still owned by the local vectors and go away with them after the
    // call.
    Gco_feature_info *f = create_feature_info(GCO_CREATE_PSOL, type, size_of(edges), data_or_null(edges), n,
                                              data_or_null(faces), data_or_null(values), vec, vec + 3, vec + 6,
                                              size_of(edges2), data_or_null(edges2), size_of(faces2),
                                              data_or_null(faces2));
    if (!f) fail("Error in creation of feature info structure\n");
    return f;
}

int put_cont_dom(Gco_file_writer *w, const Gco_cont_dom *d)
{
    // One count covers ids, values and texts, and the three arrays follow each other whole. For a
    // count of 2 the order is 2, id, id, value, value, text, text, not item by item.
    if (!d) return -1;
    int s = 0;
    put_int_list_s(w, d->count, d->ids, &s);
    put_doubles_s(w, d->values, d->count, &s);
    // A missing texts array does not shorten the record: put_string_s is still called once per id,
    // since the reader expects as many texts as ids.
    for (int k = 0; k < d->count && s == 0; ++k) put_string_s(w, d->texts ? d->texts[k] : nullptr, &s);
    return done(s);
}

int put_cont_sol(Gco_file_writer *w, const Gco_cont_sol *sol)
{
    if (!sol) return -1;
    int s = 0;
    put_int_s(w, sol->count, &s);
    // The count is already in the file here, so an absent domain cannot be left out and fails the
    // write instead. The same holds for the solutions in put_cont_def.
    for (int k = 0; k < sol->count && s == 0; ++k) s = put_cont_dom(w, sol->domains ? sol->domains[k] : nullptr);
    put_int_s(w, sol->flag, &s);
    return done(s);
}

int put_cont_def(Gco_file_writer *w, const Gco_cont_def *def)
{
    if (!def) return -1;
    int s = 0;
    put_int_s(w, def->count, &s);
    // A contour definition nests two levels: it holds solutions and each solution holds domains. A
    // failure at the bottom comes back as -1 through both levels and ends the loop here before the
    // next solution.
    for (int k = 0; k < def->count && s == 0; ++k)
        s = put_cont_sol(w, def->solutions ? def->solutions[k] : nullptr);
    put_doubles_s(w, def->axes, 9, &s);
    return done(s);
}

Gco_cont_dom *get_cont_dom(Gco_file_reader *r)
{
    int n;
    std::vector<int> ids;
    // The count is checked once for all three arrays, so the vectors sized by n below cannot ask
    // for more items than the rest of the file could supply.
    if (!read_count(r, &n, 3, 16) || !read_int_values(r, ids, n)) {
        fail("Error in creation of contour domain structure\n");
        return nullptr;
    }
    std::vector<double> values(static_cast<size_t>(n));
    // Two vectors for the same texts: this one owns them and frees them on return, text_ptrs is
    // the plain pointer array that create_cont_dom takes.
    std::vector<Gco_read_text> texts(static_cast<size_t>(n));
    std::vector<const char *> text_ptrs(static_cast<size_t>(n));
    bool ok = read_gco_doubles(r, values.data(), n);
    for (int k = 0; k < n && ok; ++k) {
        // The pointer is copied after the read, because the read is what sets it. If the read
        // fails, ok keeps text_ptrs from being used.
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
    if (!read_count(r, &n, 1, 4)) {
        fail("Error in creation of contour solid structure\n");
        return nullptr;
    }
    // Filled with null first, so that the freeing loop below can run over the whole vector no
    // matter at which domain the reading stopped.
    std::vector<Gco_cont_dom *> domains(static_cast<size_t>(n), nullptr);
    bool ok = true;
    // The assignment comes before the test, so a domain is in the vector, and will be freed, as
    // soon as it exists.
    for (int k = 0; k < n && ok; ++k) ok = (domains[static_cast<size_t>(k)] = get_cont_dom(r)) != nullptr;
    ok = ok && read_gco_int(r, &flag) == 0;
    Gco_cont_sol *sol = ok ? create_cont_sol(GCO_CREATE_PSOL, n, domains.data(), flag) : nullptr;
    // Runs after success as well as failure: create_cont_sol has copied the domains, and the ones
    // read here are temporaries.
    for (Gco_cont_dom *d : domains) free_cont_dom(&d);
    if (!sol) fail("Error in creation of contour solid structure\n");
    return sol;
}

// Damage deep in a contour is reported once per level on the way out. A bad text in a prism's
// contour gives the domain message, the solid message, the definition message and then the linear
// sweep message from read_layout_fields.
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
    // axes has values only when the nine doubles were read, which ok stands for here; after a
    // failed solution they are neither read nor used.
    Gco_cont_def *def = ok ? create_cont_def(GCO_CREATE_PSOL, n, sols.data(), axes) : nullptr;
    for (Gco_cont_sol *s : sols) free_cont_sol(&s);
    if (!def) fail("Error in creation of contour definition structure\n");
    return def;
}

int put_fillet_point(Gco_file_writer *w, const Gco_fillet_point *p)
{
    if (!p) return -1;
    int s = 0;
    // A radius and its text have the same order in the file as a Gco_param, which lets
    // get_fillet_point read the two with read_param.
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
    // The points come last and are preceded by their count, so a fillet edge has a fixed head of
    // three ints, two parameters and a count. read_layout_fields uses the size of that head to
    // check the number of edges.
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
    // lambda, tangency_type and tangency have no initial values; the create call sits behind the
    // whole chain, so none of them is used unless it was read. A failed read and a failed create
    // share the one message below.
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
    // Three ints, two parameters and the point count, in the order of put_fillet_edge. Nothing has
    // been allocated for the points yet, so this return has nothing to free apart from the texts,
    // which the Param array owns.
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
    // The edge made above holds its own copies. Points after a failed one are still null from the
    // vector's construction.
    for (Gco_fillet_point *q : points) free_fillet_point(&q);
    if (!e) fail("Error in creation of fillet edge structure\n");
    return e;
}

// ---- the primitive records as field layouts -----------------------------------------------------------
// Each primitive record is a list of fields in file order; one walker writes
// every kind and one reads every kind, so a record's layout is stated once,
// as data. The reader fills the kind's empty record, which then owns what
// was read.

enum class Field : unsigned char {
    // In each layout that has a finfo it is the first entry. face_values depends on this when
    // reading: it takes the face count through the layout's entry 0.
    finfo,          // Gco_feature_info *
    contour,        // Gco_cont_def *
    int_value,      // int
    doubles,        // count doubles in place
    texts,          // count texts in place
    param,          // Gco_param
    int_param,      // Gco_int_param
    int_list,       // the int count at at, the int * at at2
    face_values,    // as many doubles (double * at at) and texts (char ** at at2) as the finfo has faces
    thick_list,     // the int count at at, the Gco_pthck ** at at2
    fillet_edges,   // the int count at at, the Gco_fillet_edge ** at at2
    // A parameter that older record versions hold as its value alone; the
    // text is then the value's.
    param_value_before,
    // A parameter that older record versions lack; it then repeats the one before it.
    param_repeated_before,
};

// at and at2 are byte offsets into the kind's structure. count matters to doubles and texts, which
// walk an array inside the structure; the other kinds ignore it, and the list kinds find their
// length in the record.
struct Field_entry {
    Field kind;
    int count;
    size_t at;
    size_t at2;
};

// One row per kind, used from both directions: put_psol calls put, and get_psol calls
// create_empty, then get, then copies the record if rebuilt is set. A row whose fields are null
// marks a kind without a record, which psol_layout turns into a null result.
struct Record_layout {
    const char *message;                // the reader's message for a damaged record; null for none
    void *(*create_empty)(void);
    const Field_entry *fields;
    int nfields;
    bool older_layouts;                 // the record version chooses between layouts
    // Built again through the kind's copy routine, whose creation checks the
    // values read (a sweep's direction of unit length, the plane's frame).
    bool rebuilt;
    // The kind's sub-record writer and reader, each a walk of this layout;
    // kinds of one layout share a writer.
    int (*put)(Gco_file_writer *w, const void *record);
    // Null for the thickness kind, which get_psol sends to get_pthck before it would reach this
    // pointer.
    bool (*get)(Gco_file_reader *r, void *record, int version);
};

// The macros take the structure's member by name and let offsetof find the place, so moving a
// member inside its structure needs no change in the layouts. Naming a member of the wrong type is
// not caught by the compiler, because the walkers cast the offset to the type the field kind
// stands for.
#define FIELD(kind, T, member) {Field::kind, 1, offsetof(T, member), 0}
#define FIELDS(kind, n, T, member) {Field::kind, n, offsetof(T, member), 0}
// For int_list, thick_list and fillet_edges the first member is the count and the second the
// array. For face_values both members are arrays, since its length comes from the finfo.
#define LIST(kind, T, count, list) {Field::kind, 1, offsetof(T, count), offsetof(T, list)}

// The order of the entries here is the order in the file, independent of the order of the members
// in the structure. Adding, removing or swapping an entry changes the file format for writing and
// reading at once, and bodies already written need a version test to stay readable.
const Field_entry prot_fields[] = {
    FIELD(finfo, Gco_prot, finfo), FIELDS(doubles, 3, Gco_prot, origin), FIELDS(doubles, 3, Gco_prot, axis),
    FIELD(param, Gco_prot, param1), FIELD(param, Gco_prot, param2),       FIELD(param, Gco_prot, param3),
};
// The texts entry stands for three pointers next to each other in length_texts; they follow the
// three lengths as a block, unlike a param, where each value is followed by its text.
const Field_entry ppipd_fields[] = {
    FIELD(finfo, Gco_ppipd, finfo),           FIELDS(doubles, 3, Gco_ppipd, origin),
    FIELDS(doubles, 3, Gco_ppipd, x_axis),    FIELDS(doubles, 3, Gco_ppipd, y_axis),
    FIELDS(doubles, 3, Gco_ppipd, z_axis),    FIELDS(doubles, 3, Gco_ppipd, lengths),
    FIELDS(texts, 3, Gco_ppipd, length_texts), FIELD(param, Gco_ppipd, param1),
};
const Field_entry prswp_fields[] = {
    FIELD(finfo, Gco_prswp, finfo),  FIELD(contour, Gco_prswp, contour),
    FIELDS(doubles, 3, Gco_prswp, axis_point), FIELDS(doubles, 3, Gco_prswp, axis_direction),
    FIELD(param, Gco_prswp, param1), FIELD(param, Gco_prswp, param2),
    FIELD(param, Gco_prswp, param3), FIELD(param, Gco_prswp, param4),
};
const Field_entry ppipe_fields[] = {
    FIELD(finfo, Gco_ppipe, finfo),  LIST(int_list, Gco_ppipe, nids, ids),
    FIELD(param, Gco_ppipe, param1), FIELD(param, Gco_ppipe, param2), FIELD(doubles, Gco_ppipe, tolerance),
};
const Field_entry plswp_fields[] = {
    FIELD(finfo, Gco_plswp, finfo),          FIELD(contour, Gco_plswp, contour),
    FIELDS(doubles, 3, Gco_plswp, direction), FIELD(int_value, Gco_plswp, sweep_flag),
    FIELD(param, Gco_plswp, param1),         FIELD(param, Gco_plswp, param2),
    FIELDS(doubles, 9, Gco_plswp, axes1),     FIELDS(doubles, 9, Gco_plswp, axes2),
    FIELD(param, Gco_plswp, param3),         FIELD(param, Gco_plswp, param4),
    FIELD(param, Gco_plswp, param5),         FIELD(int_value, Gco_plswp, end_flag),
};
const Field_entry prmd_fields[] = {
    FIELD(finfo, Gco_prmd, finfo), LIST(int_list, Gco_prmd, nids, ids),
    FIELDS(doubles, 9, Gco_prmd, axes), FIELDS(doubles, 3, Gco_prmd, apex),
};
// The one layout without a finfo. It comes to 4 + 3 * 3 = 13 doubles and nothing else.
const Field_entry plane_fields[] = {
    FIELD(doubles, Gco_plane, a), FIELD(doubles, Gco_plane, b), FIELD(doubles, Gco_plane, c),
    FIELD(doubles, Gco_plane, d), FIELDS(doubles, 3, Gco_plane, org), FIELDS(doubles, 3, Gco_plane, uvec),
    FIELDS(doubles, 3, Gco_plane, vvec),
};
const Field_entry pclos_fields[] = {FIELD(finfo, Gco_pclos, finfo), FIELD(int_value, Gco_pclos, id)};
// A version 7 body holds the finfo, the id and two bare doubles; from version 8 on each double is
// followed by its text. The writer knows the newer form alone.
const Field_entry pofst_fields[] = {
    FIELD(finfo, Gco_pofst, finfo), FIELD(int_value, Gco_pofst, id),
    FIELD(param_value_before, Gco_pofst, param1), FIELD(param_value_before, Gco_pofst, param2),
};
const Field_entry pproj_fields[] = {
    FIELD(finfo, Gco_pproj, finfo), FIELD(int_value, Gco_pproj, id),
    FIELDS(doubles, 3, Gco_pproj, direction), FIELDS(doubles, 9, Gco_pproj, axes),
};
// Also the slot's, which has no older layout.
const Field_entry phole_fields[] = {
    FIELD(finfo, Gco_phole, finfo),  FIELD(int_value, Gco_phole, int1), FIELD(param, Gco_phole, param1),
    FIELD(param, Gco_phole, param2), FIELD(param, Gco_phole, param3),   FIELD(int_value, Gco_phole, int2),
    FIELD(param, Gco_phole, param4), FIELD(param_repeated_before, Gco_phole, param5),
    FIELD(param, Gco_phole, param6), FIELD(param, Gco_phole, param7),
};
// Also the groove's.
const Field_entry pchmf_fields[] = {
    FIELD(finfo, Gco_pchmf, finfo),  FIELD(int_value, Gco_pchmf, int1), FIELD(param, Gco_pchmf, param1),
    FIELD(param, Gco_pchmf, param2), FIELD(param, Gco_pchmf, param3),
};
const Field_entry ppock_fields[] = {
    FIELD(finfo, Gco_ppock, finfo),  FIELD(int_value, Gco_ppock, int1), FIELD(param, Gco_ppock, param1),
    FIELD(param, Gco_ppock, param2), FIELD(param, Gco_ppock, param3),   FIELD(param, Gco_ppock, param4),
    FIELD(param, Gco_ppock, param5), FIELD(param, Gco_ppock, param6),   FIELD(param, Gco_ppock, param7),
};
const Field_entry pboss_fields[] = {
    FIELD(finfo, Gco_pboss, finfo),  FIELD(param, Gco_pboss, param1),
    FIELD(param, Gco_pboss, param2), FIELD(param, Gco_pboss, param3),
};
const Field_entry ppad_fields[] = {
    FIELD(finfo, Gco_ppad, finfo),  FIELD(int_value, Gco_ppad, int1), FIELD(param, Gco_ppad, param1),
    FIELD(param, Gco_ppad, param2), FIELD(param, Gco_ppad, param3),   FIELD(param, Gco_ppad, param4),
    FIELD(param, Gco_ppad, param5),
};
const Field_entry puser_fields[] = {FIELD(finfo, Gco_puser, finfo), FIELD(int_value, Gco_puser, int1)};
// Also the draft's.
const Field_entry pfill_fields[] = {FIELD(finfo, Gco_pfill, finfo), FIELD(param, Gco_pfill, param1)};
// This layout is walked from two places: for a psol of the thickness kind and for each item of a
// shell's thick_list. It carries no count of its own, so the finfo must stay ahead of the values.
const Field_entry pthck_fields[] = {FIELD(finfo, Gco_pthck, finfo), LIST(face_values, Gco_pthck, values, texts)};
// The thick_list makes the walkers call themselves: a shell's walk starts one walk of pthck_fields
// per item. It goes no deeper, as pthck_fields has no such list.
const Field_entry pshll_fields[] = {
    FIELD(finfo, Gco_pshll, finfo), FIELD(param, Gco_pshll, param1), FIELD(param, Gco_pshll, param2),
    LIST(thick_list, Gco_pshll, nthick, thick),
};
const Field_entry pswgd_fields[] = {
    FIELD(finfo, Gco_pswgd, finfo),  FIELD(contour, Gco_pswgd, contour), FIELD(param, Gco_pswgd, param1),
    FIELD(param, Gco_pswgd, param2), FIELD(param, Gco_pswgd, param3),    LIST(int_list, Gco_pswgd, nids, ids),
    FIELD(int_value, Gco_pswgd, id1), FIELD(int_value, Gco_pswgd, id2),
};
const Field_entry pinst_fields[] = {
    FIELD(finfo, Gco_pinst, finfo),         FIELD(int_value, Gco_pinst, int1),
    FIELD(int_param, Gco_pinst, iparam1),   FIELD(int_param, Gco_pinst, iparam2),
    FIELD(int_param, Gco_pinst, iparam3),   FIELD(param, Gco_pinst, param1),
    FIELD(param, Gco_pinst, param2),        FIELD(param, Gco_pinst, param3),
    FIELD(param, Gco_pinst, param4),
};
const Field_entry ptransf_fields[] = {
    FIELD(finfo, Gco_ptransf, finfo),       FIELD(int_value, Gco_ptransf, int1),
    FIELD(int_param, Gco_ptransf, iparam1), FIELD(param, Gco_ptransf, param1),
    FIELDS(doubles, 12, Gco_ptransf, transform),
};
const Field_entry pvfll_fields[] = {
    FIELD(finfo, Gco_pvfll, finfo),       FIELD(int_value, Gco_pvfll, int1), FIELD(int_value, Gco_pvfll, int2),
    FIELD(int_value, Gco_pvfll, int3),    FIELD(int_value, Gco_pvfll, int4), FIELD(int_value, Gco_pvfll, int5),
    FIELD(doubles, Gco_pvfll, tolerance), LIST(fillet_edges, Gco_pvfll, nedges, fillet_edges),
};

#undef FIELD
#undef FIELDS
#undef LIST

// The number of entries comes from the array's type, so a field added to a layout is counted
// without a further edit. It takes arrays alone; a pointer to a layout would not compile.
template <size_t N>
constexpr int count_of(const Field_entry (&)[N])
{
    return static_cast<int>(N);
}

// The plane's empty record; creation takes no defaults for its values.
Gco_plane *create_empty_plane(int mode) { return create_plane(mode, 0, 0, 0, 0, nullptr, nullptr, nullptr); }

// The sub-record writers and readers by their names; each is one walk over its kind's layout in the
// table below.
int put_kind_record(Gco_file_writer *w, int kind, const void *record);
// Declared ahead because of a circle: the table holds pointers to the wrappers below, the wrappers
// call these two functions, and these two index the table.
bool get_kind_fields(Gco_file_reader *r, int kind, void *record, int version);

// Also the writer of the other kinds that use prot_fields. A wrapper does not learn the kind it
// was called for and walks the sphere's row, which is right as long as those rows name the same
// fields.
int put_prot(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_SPHERE, record); }
int put_ppipd(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PPIPED, record); }
int put_prswp(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_VASE, record); }
int put_ppipe(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PIPE, record); }
int put_plswp(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PRISM, record); }
int put_prmd(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PYRAMID, record); }
int put_psol_plane(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PLANE, record); }
// Used for the user defined feature too. That record is walked with the offsets of Gco_pclos,
// which the static_assert ahead of the table ties to those of Gco_puser.
int put_pclos(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_CLOSE, record); }
int put_pofst(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_OFFSET, record); }
int put_pproj(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PROJECT, record); }
// Slots are written through this as well, with phole_fields for both. Writing has no older form,
// so the difference between the two rows does not show here as it does when reading.
int put_phole(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_HOLE, record); }
int put_ppock(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_POCKET, record); }
int put_pboss(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_BOSS, record); }
int put_ppad(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_PAD, record); }
// Shared with the draft, as put_pchmf is shared with the groove: the rows name the same field
// array, and the messages in which they differ are not used when writing.
int put_pfill(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_FILLET, record); }
int put_pchmf(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_CHAMFER, record); }
int put_pshll(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_SHELL, record); }
int put_pswgd(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_SWEEP, record); }
int put_pinst(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_INSTANCE, record); }
int put_ptransf(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_TRANSFORM, record); }
int put_pvfll(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_VFILLET, record); }
int put_pthck(Gco_file_writer *w, const void *record) { return put_kind_record(w, PSOL_THICKNESS, record); }

bool get_prot(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_SPHERE, to, version); }
bool get_ppipd(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PPIPED, to, version); }
bool get_prswp(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_VASE, to, version); }
bool get_ppipe(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PIPE, to, version); }
bool get_plswp(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PRISM, to, version); }
bool get_prmd(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PYRAMID, to, version); }
bool get_psol_plane(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PLANE, to, version); }
bool get_pclos(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_CLOSE, to, version); }
bool get_pofst(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_OFFSET, to, version); }
bool get_pproj(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PROJECT, to, version); }
bool get_phole(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_HOLE, to, version); }
// The slot shares the hole's writer but needs a reader of its own, because older_layouts is set
// for the hole and not for the slot. Read through get_phole, a version 7 slot would have param5
// filled from param4 and the rest of the record read from the wrong place.
bool get_pslot(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_SLOT, to, version); }
// Separate from get_pchmf for the message alone: the row chosen here decides what
// read_layout_fields reports for a damaged record. The same goes for get_puser and get_pdrft.
bool get_pgrve(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_GROOVE, to, version); }
bool get_ppock(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_POCKET, to, version); }
bool get_pboss(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_BOSS, to, version); }
bool get_ppad(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_PAD, to, version); }
bool get_puser(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_USER, to, version); }
bool get_pfill(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_FILLET, to, version); }
bool get_pdrft(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_DRAFT, to, version); }
bool get_pchmf(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_CHAMFER, to, version); }
bool get_pshll(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_SHELL, to, version); }
bool get_pswgd(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_SWEEP, to, version); }
bool get_pinst(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_INSTANCE, to, version); }
bool get_ptransf(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_TRANSFORM, to, version); }
bool get_pvfll(Gco_file_reader *r, void *to, int version) { return get_kind_fields(r, PSOL_VFILLET, to, version); }

// The user defined feature is written by the close surface's writer.
static_assert(offsetof(Gco_puser, finfo) == offsetof(Gco_pclos, finfo) &&
                  offsetof(Gco_puser, int1) == offsetof(Gco_pclos, id),
              "the user defined feature's record has the close surface's layout");

#define LAYOUT(message, create, fields, older, rebuilt, put, get) \
    {message, [] { return static_cast<void *>(create(0)); }, fields, count_of(fields), older, rebuilt, put, get}

// Indexed by kind; kinds 14 and 15 hold an entity id and have no record.
const Record_layout psol_layouts[] = {
    {nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr},
    LAYOUT("Error in creation of primitive rotation object\n", create_prot, prot_fields, false, false, put_prot, get_prot),
    LAYOUT("Error in creation of primitive parallelepiped object\n", create_ppipd, ppipd_fields, false, false, put_ppipd, get_ppipd),
    LAYOUT("Error in creation of primitive rotation object\n", create_prot, prot_fields, false, false, put_prot, get_prot),
    LAYOUT("Error in creation of primitive rotation object\n", create_prot, prot_fields, false, false, put_prot, get_prot),
    LAYOUT("Error in creation of primitive rotation object\n", create_prot, prot_fields, false, false, put_prot, get_prot),
    LAYOUT("Error in creation of primitive rotational sweep object\n", create_prswp, prswp_fields, false, true, put_prswp, get_prswp),
    LAYOUT("Error in creation of primitive pipe object\n", create_ppipe, ppipe_fields, false, false, put_ppipe, get_ppipe),
    LAYOUT("Error in creation of primitive linear sweep object\n", create_plswp, plswp_fields, false, true, put_plswp, get_plswp),
    LAYOUT("Error in creation of primitive pyramid object\n", create_prmd, prmd_fields, false, false, put_prmd, get_prmd),
    LAYOUT("Error in creation of plane object\n", create_empty_plane, plane_fields, false, true, put_psol_plane, get_psol_plane),
    LAYOUT("Error in creation of primitive close surface\n", create_pclos, pclos_fields, false, false, put_pclos, get_pclos),
    LAYOUT("Error in creation of primitive offset object\n", create_pofst, pofst_fields, true, false, put_pofst, get_pofst),
    LAYOUT("Error in creation of primitive project object\n", create_pproj, pproj_fields, false, false, put_pproj, get_pproj),
    {nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr},
    {nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr},
    LAYOUT("Error in creation of primitive hole feature object\n", create_phole, phole_fields, true, false, put_phole, get_phole),
    LAYOUT("Error in creation of primitive slot feature object\n", create_pslot, phole_fields, false, false, put_phole, get_pslot),
    LAYOUT("Error in creation of primitive groove feature object\n", create_pgrve, pchmf_fields, false, false, put_pchmf, get_pgrve),
    LAYOUT("Error in creation of primitive pocket feature object\n", create_ppock, ppock_fields, false, false, put_ppock, get_ppock),
    LAYOUT("Error in creation of primitive boss feature object\n", create_pboss, pboss_fields, false, false, put_pboss, get_pboss),
    LAYOUT("Error in creation of primitive pad feature object\n", create_ppad, ppad_fields, false, false, put_ppad, get_ppad),
    LAYOUT("Error in creation of primitive user defined feature object\n", create_puser, puser_fields, false, false, put_pclos, get_puser),
    LAYOUT("Error in creation of primitive fillet feature object\n", create_pfill, pfill_fields, false, false, put_pfill, get_pfill),
    LAYOUT("Error in creation of primitive draft feature object\n", create_pdrft, pfill_fields, false, false, put_pfill, get_pdrft),
    LAYOUT("Error in creation of primitive chamfer feature object\n", create_pchmf, pchmf_fields, false, false, put_pchmf, get_pchmf),
    LAYOUT("Error in creation of primitive shell feature object\n", create_pshll, pshll_fields, false, false, put_pshll, get_pshll),
    LAYOUT("Error in creation of primitive sweep along a spine object\n", create_pswgd, pswgd_fields, false, false, put_pswgd, get_pswgd),
    LAYOUT("Error in creation of primitive instance object\n", create_pinst, pinst_fields, false, false, put_pinst, get_pinst),
    LAYOUT("Error in creation of primitive transform object\n", create_ptransf, ptransf_fields, false, false, put_ptransf, get_ptransf),
    LAYOUT("Error in creation of primitive fillet feature object\n", create_pvfll, pvfll_fields, false, false, put_pvfll, get_pvfll),
    // No message of its own: the shell, or the psol, reports it.
    LAYOUT(nullptr, create_pthck, pthck_fields, false, false, put_pthck, nullptr),
};
// Catches a row that was left out or added, which would shift every kind after it. Two rows in
// swapped order would still pass, so the order has to be checked by hand against the kind numbers.
static_assert(sizeof psol_layouts / sizeof psol_layouts[0] == PSOL_THICKNESS + 1, "one layout per kind");

#undef LAYOUT

// Gives get_pthck its row by name, since the row has no reader pointer through which a walk could
// be started.
const Record_layout &pthck_layout = psol_layouts[PSOL_THICKNESS];

const Record_layout *psol_layout(int kind)
{
    // The range is tested before the table is indexed, so a kind from a damaged structure gives
    // null. The second test gives null for kinds 14 and 15, whose rows are empty.
    if (kind < PSOL_SPHERE || kind > PSOL_THICKNESS || !psol_layouts[kind].fields) return nullptr;
    return &psol_layouts[kind];
}

template <class T>
T *field_at(void *record, size_t at)
{
    // The offset counts bytes, hence the step over char. The caller answers for the type: it must
    // be that of the member the offset was taken from, as the kind of the field entry tells.
    return reinterpret_cast<T *>(static_cast<char *>(record) + at);
}

template <class T>
const T &field_of(const void *record, size_t at)
{
    // The read-only form for the writer. It yields a reference, so that taking its address, as for
    // doubles and texts, gives the first element of an array inside the record.
    return *reinterpret_cast<const T *>(static_cast<const char *>(record) + at);
}

// ---- the walkers ----------------------------------------------------------------------------------------

// The record is there: a caller whose record may be missing (one an allocation failed to make) checks it.
int put_layout_record(Gco_file_writer *w, const Record_layout &layout, const void *record)
{
    if (NEVER(!record)) return -1;
    // Remembered during the walk for a face_values entry further on, which has no other way to
    // learn its length. A face_values entry ahead of the finfo would write nothing.
    const Gco_feature_info *finfo = nullptr;
    int s = 0;
    // The loop ends as soon as a put fails; what was written until then stays in the file, and the
    // -1 tells the caller that the body is incomplete.
    for (int i = 0; i < layout.nfields && s == 0; ++i) {
        const Field_entry &f = layout.fields[i];
        switch (f.kind) {
        case Field::finfo:
            finfo = field_of<Gco_feature_info *>(record, f.at);
            if (put_feature_info(w, finfo) != 0) return -1;
            break;
        case Field::contour:
            if (put_cont_def(w, field_of<Gco_cont_def *>(record, f.at)) != 0) return -1;
            break;
        case Field::int_value: put_int_s(w, field_of<int>(record, f.at), &s); break;
        case Field::doubles: put_doubles_s(w, &field_of<double>(record, f.at), f.count, &s); break;
        case Field::texts:
            // The texts lie side by side in the record as pointers. The address of the first one,
            // indexed by k, reaches the others.
            for (int k = 0; k < f.count; ++k) put_string_s(w, (&field_of<char *>(record, f.at))[k], &s);
            break;
        case Field::param:
        case Field::param_value_before:
        // All three parameter kinds are written as value and text, since a written body carries
        // the current version. They differ in read_layout_fields, where a body can be older.
        case Field::param_repeated_before: put_param_s(w, field_of<Gco_param>(record, f.at), &s); break;
        case Field::int_param: put_int_param_s(w, field_of<Gco_int_param>(record, f.at), &s); break;
        case Field::int_list: put_int_list_s(w, field_of<int>(record, f.at), field_of<int *>(record, f.at2), &s); break;
        case Field::face_values: {
            const int n = finfo ? finfo->nfaces : 0;
            char *const *texts = field_of<char **>(record, f.at2);
            put_doubles_s(w, field_of<double *>(record, f.at), n, &s);
            // A record without a texts array still makes one put_string_s call per face, with
            // null, to keep the number of texts equal to the number of faces.
            for (int k = 0; k < n && s == 0; ++k) put_string_s(w, texts ? texts[k] : nullptr, &s);
            break;
        }
        case Field::thick_list: {
            const int n = field_of<int>(record, f.at);
            Gco_pthck *const *thick = field_of<Gco_pthck **>(record, f.at2);
            put_int_s(w, n, &s);
            // put_layout_record does not expect a null record, so a missing array or item is
            // turned into a failure here. put_fillet_edge below makes that test itself and can be
            // handed the null.
            for (int k = 0; k < n && s == 0; ++k) s = thick && thick[k] ? put_pthck(w, thick[k]) : -1;
            break;
        }
        case Field::fillet_edges: {
            const int n = field_of<int>(record, f.at);
            Gco_fillet_edge *const *edges = field_of<Gco_fillet_edge **>(record, f.at2);
            put_int_s(w, n, &s);
            for (int k = 0; k < n && s == 0; ++k) s = put_fillet_edge(w, edges ? edges[k] : nullptr);
            break;
        }
        }
    }
    return done(s);
}

// Needed ahead of read_layout_fields, which reads the items of a shell with it; get_pthck in turn
// calls read_layout_fields for its own fields.
Gco_pthck *get_pthck(Gco_file_reader *r);

// A list of count (read here) items, each made by make; the array is in
// the record before its first item is read, so that the record's free
// releases what a failure leaves.
template <class T>
bool read_record_list(Gco_file_reader *r, void *record, const Field_entry &f, int values_per_item,
                      int bytes_per_item, T *(*make)(Gco_file_reader *))
{
    // values_per_item and bytes_per_item are lower bounds for one item. A bound that is too small
    // just lets a damaged count get further, but one larger than a real item would refuse good
    // files.
    int n;
    if (!read_count(r, &n, values_per_item, bytes_per_item)) return false;
    T **items = gco_new_array<T *>(n);
    // A null array is a failure only when items were asked for; an empty list may have no array.
    if (n > 0 && !items) return false;
    *field_at<T **>(record, f.at2) = items;
    *field_at<int>(record, f.at) = n;
    // The record already holds the full count at this point. After a failure in the middle, the
    // record's free routine meets the items read so far and the slots that were not filled yet.
    for (int k = 0; k < n; ++k)
        if (!(items[k] = make(r))) return false;
    return true;
}

// The fields of the layout into the record, which owns what is read at
// once. false on a damaged field.
bool read_layout_fields(Gco_file_reader *r, const Record_layout &layout, void *record, bool older)
{
    // Reads one field after the other and leaves at the first damaged one. Nothing is undone here:
    // whatever has been read hangs on the record, and the caller frees it by freeing the record.
    for (int i = 0; i < layout.nfields; ++i) {
        const Field_entry &f = layout.fields[i];
        bool ok = true;
        switch (f.kind) {
        // The result is stored in the record before it is compared with null, so there is no
        // moment at which the new feature info belongs to nobody.
        case Field::finfo: ok = (*field_at<Gco_feature_info *>(record, f.at) = get_feature_info(r)) != nullptr; break;
        case Field::contour: ok = (*field_at<Gco_cont_def *>(record, f.at) = get_cont_def(r)) != nullptr; break;
        case Field::int_value: ok = read_gco_int(r, field_at<int>(record, f.at)) == 0; break;
        case Field::doubles: ok = read_gco_doubles(r, field_at<double>(record, f.at), f.count); break;
        case Field::texts:
            // Each text is read straight into its slot in the record. A failure at the second of
            // three leaves the first in place for the record's free.
            for (int k = 0; k < f.count && ok; ++k) ok = read_gco_string(r, &field_at<char *>(record, f.at)[k]) == 0;
            break;
        case Field::param: {
            Gco_param *p = field_at<Gco_param>(record, f.at);
            ok = read_gco_double(r, &p->value) == 0 && read_gco_string(r, &p->text) == 0;
            break;
        }
        case Field::param_value_before: {
            Gco_param *p = field_at<Gco_param>(record, f.at);
            ok = read_gco_double(r, &p->value) == 0;
            // In the current form the text comes from the file. In the older form nothing more may
            // be read for this field, because the next value in the file already belongs to the
            // next field.
            if (ok && !older) {
                ok = read_gco_string(r, &p->text) == 0;
            } else if (ok) {
                // Sixteen significant digits need at most 23 characters, as in
                // -1.234567890123456e-100, so 32 leaves room for the terminator. A value of 2.5
                // gives the text 2.5, without trailing zeros.
                char text[32];
                std::snprintf(text, sizeof text, "%.16g", p->value);
                ok = (p->text = gco_strdup(text)) != nullptr;
            }
            break;
        }
        case Field::param_repeated_before: {
            Gco_param *p = field_at<Gco_param>(record, f.at);
            if (!older) {
                ok = read_gco_double(r, &p->value) == 0 && read_gco_string(r, &p->text) == 0;
            } else {
                // Takes the entry just before this one, which therefore has to be a parameter that
                // has been read. In the hole's layout that is param4: if it holds 3.0 with the
                // text "d/2", param5 gets 3.0 and a copy of "d/2".
                const Gco_param &before = *field_at<Gco_param>(record, layout.fields[i - 1].at);
                p->value = before.value;
                // The text is duplicated, not shared, because the record frees both parameters. A
                // parameter without a text passes that on and is no failure.
                ok = !before.text || (p->text = gco_strdup(before.text)) != nullptr;
            }
            break;
        }
        case Field::int_param: {
            Gco_int_param *p = field_at<Gco_int_param>(record, f.at);
            ok = read_gco_int(r, &p->value) == 0 && read_gco_string(r, &p->text) == 0;
            break;
        }
        case Field::int_list: {
            int n;
            // n has no value if read_count fails, so the allocation is behind ok. After the break
            // the record keeps the empty list it was created with.
            ok = read_count(r, &n, 1, 4);
            int *ids = ok ? gco_new_array<int>(n) : nullptr;
            // An empty list may come back as a null array, which is accepted; null for a positive
            // count means the allocation failed.
            ok = ok && (n <= 0 || ids);
            if (!ok) break;
            *field_at<int *>(record, f.at2) = ids;
            *field_at<int>(record, f.at) = n > 0 ? n : 0;
            // Array and count are in the record by now, so a value that cannot be read needs no
            // freeing here.
            for (int k = 0; k < n && ok; ++k) ok = read_gco_int(r, &ids[k]) == 0;
            break;
        }
        case Field::face_values: {
            // Entry 0 of the layout must be a finfo that was read successfully, which holds
            // because the walk would have ended at a failed one.
            const int n = field_of<Gco_feature_info *>(record, layout.fields[0].at)->nfaces;
            // The count passed a check already, but for two ints per face. Here each face takes a
            // double and a text, at least 8 + 4 = 12 bytes, so the same number is measured again
            // against what is left of the file.
            ok = check_gco_count(r, n, 2, 12) == 0;
            // A record without faces keeps the arrays of the empty record and has nothing more to
            // read.
            if (!ok || n <= 0) break;
            double *values = gco_new_array<double>(n);
            char **texts = gco_new_array<char *>(n);
            *field_at<double *>(record, f.at) = values;
            *field_at<char **>(record, f.at2) = texts;
            // Both pointers are tested after both were stored in the record, so if one allocation
            // fails the other is still released with the record.
            ok = values && texts && read_gco_doubles(r, values, n);
            for (int k = 0; k < n && ok; ++k) ok = read_gco_string(r, &texts[k]) == 0;
            break;
        }
        case Field::thick_list: ok = read_record_list(r, record, f, 1, 4, get_pthck); break;
        // The least size of an edge is one without points: three ints of 4 bytes, two parameters
        // of 8 + 4 and a count of 4 make 12 + 24 + 4 = 40 bytes, in 3 + 4 + 1 = 8 values.
        case Field::fillet_edges: ok = read_record_list(r, record, f, 8, 40, get_fillet_edge); break;
        }
        if (!ok) {
            // A damaged feature information has reported itself.
            if (f.kind != Field::finfo && layout.message) fail(layout.message);
            return false;
        }
    }
    return true;
}

// A thickness record, also inside a shell; built by its create routine,
// which keeps the feature information of a record without faces.
Gco_pthck *get_pthck(Gco_file_reader *r)
{
    // The fields go into an empty record first, because read_layout_fields needs one to fill; the
    // record returned is made from it in a second step.
    Gco_pthck *read = create_pthck(0);
    Gco_pthck *p = nullptr;
    if (read && read_layout_fields(r, pthck_layout, read, false))
        p = create_pthck(GCO_CREATE_PSOL, read->finfo, read->values, read->texts);
    // Reached on each path, after success too, since p has its own copies. The caller gets null
    // for a damaged field and for a failed creation alike.
    free_pthck(&read);
    return p;
}

// Indexes the table without a test, which suits the wrappers because they pass fixed kinds that
// have a layout. A kind from outside goes through psol_layout first.
int put_kind_record(Gco_file_writer *w, int kind, const void *record)
{
    return put_layout_record(w, psol_layouts[kind], record);
}

bool get_kind_fields(Gco_file_reader *r, int kind, void *record, int version)
{
    const Record_layout &layout = psol_layouts[kind];
    // Two conditions decide on the older form. An offset of version 7 is read as older; a sphere
    // of version 7 is not, since its row does not set older_layouts, and an offset of version 8 is
    // not either.
    return read_layout_fields(r, layout, record, layout.older_layouts && version < PSOL_CURRENT_LAYOUT);
}

// ---- material parameters -----------------------------------------------------------------------------

int put_material_parameter_record(Gco_file_writer *w, const Gco_material_parameter *p)
{
    int s = 0;
    // The char goes through unsigned char so that a negative one is not sign extended on its way
    // to an int: -1 is handed over as 255. The reader casts back to char.
    put_char_s(w, static_cast<unsigned char>(p->unknown), &s);
    put_int_s(w, p->type, &s);
    put_string_s(w, p->ctype, &s);
    put_char_s(w, static_cast<unsigned char>(p->format), &s);
    put_int_s(w, p->numitems, &s);
    for (int k = 0; k < p->numitems && s == 0 && p->item; ++k) {
        const Gco_material_item &item = p->item[k];
        // The format letter was written ahead of the count, so the reader knows how to read the
        // items before the first one comes. Each item has the same format.
        switch (p->format) {
        case 'c': put_char_s(w, static_cast<unsigned char>(item.char_value), &s); break;
        case 's': put_int_s(w, item.short_value, &s); break;
        // A short goes out as an int and a float as a double, as the file calls here offer no
        // smaller forms; get_material_parameter_record narrows them again.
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
    // The least item size is 1 value and 1 byte, that of the char format. The limit of INT16_MAX
    // is there because numitems is stored as int16_t, where 32768 would not fit.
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
    // The empty record may hold a text of its own, which is released before its pointer is
    // replaced.
    std::free(p->ctype);
    p->ctype = ctype.p;
    // Ownership moves to the parameter. Without this line the local holder would free the text a
    // second time when the function returns.
    ctype.p = nullptr;
    p->format = static_cast<char>(format);
    std::free(p->item);
    // calloc makes the slots zero, so text slots that were not read are null for the free routine,
    // and items of formats without data have a defined content. At least one slot is asked for
    // because a null result for size 0 would be taken as a failed allocation.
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
        // Each case reads into a wide local and narrows it afterwards; iv and dv start at 0, so a
        // failed read stores 0. The text case is the exception and reads straight into the slot,
        // which then owns the text.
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
    // Covers the empty list as well, for which the loop never sets the count.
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
    // A null list counts as empty whatever n says. For n = 3 and the entries a, null, b the result
    // is 2.
    for (int k = 0; k < n && list; ++k) present += list[k] != nullptr;
    return present;
}

void put_material_list_s(Gco_file_writer *w, int n, Gco_material_parameter *const *list, int *status)
{
    put_int_s(w, count_present(n, list), status);
    // Skips the same entries that count_present left out. The two must agree, or the reader would
    // take the count for more or fewer parameters than follow.
    for (int k = 0; k < n && list && *status == 0; ++k)
        if (list[k] && put_material_parameter_record(w, list[k]) != 0) *status = -1;
}

bool read_material_list(Gco_file_reader *r, std::vector<Gco_material_parameter *> &list)
{
    int n;
    // A parameter takes at least a char, an int, a text length, a char and a count: 5 values and 1
    // + 4 + 4 + 1 + 4 = 14 bytes.
    if (!read_count(r, &n, 5, 14)) return false;
    // The vector belongs to the caller and is filled with null first, so after a false the caller
    // can free all of it, both the parameters read and the places not reached.
    list.assign(static_cast<size_t>(n), nullptr);
    for (int k = 0; k < n; ++k)
        if (!(list[static_cast<size_t>(k)] = get_material_parameter_record(r))) return false;
    return true;
}

}  // namespace

// ---- psol -------------------------------------------------------------------------------------------------

int put_psol(Gco_file_writer *w, const Gco_psol *psol, int *status)
{
    // A psol without a body fails here, before anything of it is written. The other body writers
    // begin the same way, except put_material, which has a form for missing data.
    if (missing_body_s(psol, status)) return *status;
    put_int_s(w, PSOL_RECORD_VERSION, status);
    put_int_s(w, psol->kind, status);
    if (*status != 0) return *status;
    // These two kinds refer to an entity and have its id in place of a sub-record; get_psol reads
    // the single int in the same place.
    if (psol->kind == PSOL_VOLUME || psol->kind == PSOL_ISOL) {
        put_int_s(w, psol->id, status);
        return *status;
    }
    // Kinds without a record of their own have no sub-record.
    const Record_layout *layout = psol_layout(psol->kind);
    // For a kind that has a layout, missing data is a failure: the kind is already in the file and
    // the reader will look for its record.
    if (layout && (!psol->data || layout->put(w, psol->data) != 0)) *status = -1;
    return *status;
}

int get_psol(Gco_file_reader *r, void **out)
{
    int version, kind;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &kind) != 0) return -1;
    // Tested before create_psol, so a number that is no kind makes no structure and out is left as
    // it was.
    if (kind < PSOL_SPHERE || kind > PSOL_THICKNESS) {
        print_progress_error("Error unrecognised primitive type %d\n", kind);
        return -1;
    }
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, kind);
    if (!psol) return -1;
    *out = psol;
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) return read_gco_int(r, &psol->id) == 0 ? 0 : -1;
    // The thickness record has its own path because it is made by get_pthck in two steps and not
    // filled in place.
    if (kind == PSOL_THICKNESS) return (psol->data = get_pthck(r)) ? 0 : -1;
    const Record_layout *layout = psol_layout(kind);
    if (!layout) return -1;
    // What a damaged record leaves is in the psol and is freed with it.
    if (!(psol->data = layout->create_empty())) return fail(layout->message);
    // The version is handed on to get_kind_fields, which alone uses it. A failure has been
    // reported further down, so no message is added here.
    if (!layout->get(r, psol->data, version)) return -1;
    if (!layout->rebuilt) return 0;
    // The record read is complete but its values are unchecked. Copying it runs the kind's
    // creation over them, so a value the creation refuses makes this copy fail and with it the
    // body.
    Gco_psol *built = copy_psol(&psol);
    if (!built || !built->data) {
        free_psol(&built);
        return fail(layout->message);
    }
    // The first psol is released only after the copy has succeeded. Until then out still points to
    // it, so a failure above leaves the caller a valid structure to free.
    free_psol(&psol);
    *out = built;
    return 0;
}

// ---- csol ------------------------------------------------------------------------------------------------

int put_csol(Gco_file_writer *w, const Gco_csol *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    put_int_s(w, CSOL_RECORD_VERSION, status);
    put_int_s(w, c->count, status);
    // Three ints per node, all nodes first, then one value per node. With a count of 2 there are 6
    // ints, then 2 ints, then the value list with its own count.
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
    // Each node takes 3 + 1 ints, which gives the 4 values and 16 bytes of the check; after it, 3
    // * n stays within the number of ints the file can hold.
    if (read_gco_int(r, &version) != 0 || !read_count(r, &n, 4, 16) || !read_int_values(r, nodes, 3 * n) ||
        !read_int_values(r, values, n))
        return fail(message);
    // The value list came with the fourth record version.
    if (version >= 4) {
        // A body of version 3 ends after the node values. nvals then stays 0 and vals empty, so
        // create_csol gets a count of 0 and null.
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
        // The constraint code alone determines how many directions and whether a value follow a
        // point. Nothing else in the file says so, which is why the writer and get_cst must use
        // the same routine.
        cst_code_layout(b.constraints, &ndir, &has_value);
        for (int k = 0; k < ndir; ++k) {
            // A direction the code calls for but the structure lacks is written as zeros, and so
            // is a missing value below. Leaving it out would shift everything after it for the
            // reader.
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
    // A point without directions or value takes three doubles and two ints: 5 values and 3 * 8 + 2
    // * 4 = 32 bytes.
    if (read_gco_int(r, &version) != 0 || !read_count(r, &n, 5, 32) || n > INT16_MAX ||
        read_gco_int(r, &inv_dir) != 0)
        return fail(message);
    // The point blocks take (pt_lock_con, code) pairs and the values in file order.
    std::vector<int> pairs(2 * static_cast<size_t>(n));
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
        // Room for the point, two directions and one value: 3 + 2 * 3 + 1 = 10. cst_code_layout
        // must not report more than two directions.
        double v[10];
        int lock, code;
        if (!read_gco_doubles(r, v, 3) || read_gco_int(r, &lock) != 0 || read_gco_int(r, &code) != 0)
            return fail(message);
        int ndir, has_value;
        cst_code_layout(static_cast<int16_t>(code), &ndir, &has_value);
        // With one direction and a value this is 3 * 1 + 1 = 4, so the point puts 3 + 4 = 7
        // doubles into values. With neither it is 0 and the point adds its 3 coordinates.
        const int extra = 3 * ndir + has_value;
        if (!read_gco_doubles(r, v + 3, extra)) return fail(message);
        // The pair of point i lies at 2 * i and 2 * i + 1, so point 2 has its lock at 4 and its
        // code at 5. values has no such fixed step; its user has to derive it from the codes.
        pairs[2 * static_cast<size_t>(i)] = lock;
        pairs[2 * static_cast<size_t>(i) + 1] = code;
        values.insert(values.end(), v, v + 3 + extra);
    }
    // The structure is made after all points have been read, so the returns for damaged points
    // above have no structure to free.
    Gco_cst *c = gco_new_structure<Gco_cst>(GCO_CST, "get_cst");
    if (!c) return fail(message);
    c->inv_dir = static_cast<int16_t>(inv_dir);
    // fill_cst_points works on a structure that exists already, so on failure it is freed here and
    // out stays unset.
    if (fill_cst_points(c, n, pairs.data(), values.data()) != 0) {
        free_cst(&c);
        return fail(message);
    }
    *out = c;
    return 0;
}

// ---- constraint ------------------------------------------------------------------------------------------

namespace {

// One geometry of a constraint: four ints, a point and a value.
int put_constraint_geometry(Gco_file_writer *w, const Gco_constraint_geometry *g)
{
    if (!g) return -1;
    int s = 0;
    // Collected in an array so that the four separate members can go out with one call, in the
    // order get_constraint_geometry hands them to the create routine.
    const int ints[4] = {g->entity_id, g->int2, g->int3, g->int4};
    put_ints_s(w, ints, 4, &s);
    put_gco_vec3(w, g->point, &s);
    put_double_s(w, g->value, &s);
    return done(s);
}

Gco_constraint_geometry *get_constraint_geometry(Gco_file_reader *r)
{
    int ints[4];
    double v[4];
    bool ok = true;
    // After the first failure ok keeps the remaining reads from being called, though the loop
    // itself runs to its end.
    for (int &x : ints) ok = ok && read_gco_int(r, &x) == 0;
    ok = ok && read_gco_doubles(r, v, 4);
    // The point and the value were read as four doubles in a row: v points to the three
    // coordinates and v[3] is the value.
    Gco_constraint_geometry *g =
        ok ? create_constraint_geometry(GCO_CREATE_CONSTRAINT, ints[0], ints[1], ints[2], ints[3], v, v[3]) : nullptr;
    if (!g) fail("Error in creation of constraint geometry object\n");
    return g;
}

}  // namespace

int put_constraint(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_constraint *c = static_cast<const Gco_constraint *>(data);
    put_int_s(w, DESIGN_INTENT_RECORD_VERSION, status);
    put_int_s(w, c->type, status);
    put_int_s(w, c->ngeometry, status);
    // A null geometry fails the write, because the count ahead of the list has already promised
    // it.
    for (int k = 0; k < c->ngeometry && *status == 0; ++k)
        if (put_constraint_geometry(w, c->geometry ? c->geometry[k] : nullptr) != 0) *status = -1;
    return *status;
}

int get_constraint(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of constraint object\n";
    int version, type, n;
    // One geometry is four ints and four doubles: 8 values and 4 * 4 + 4 * 8 = 48 bytes.
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &type) != 0 || !read_count(r, &n, 8, 48))
        return fail(message);
    std::vector<Gco_constraint_geometry *> geometry(static_cast<size_t>(n), nullptr);
    // Used on failure and on success, as the constraint holds copies. Places not reached are null
    // from the vector's construction.
    auto free_all = [&geometry] {
        for (Gco_constraint_geometry *g : geometry) free_constraint_geometry(&g);
    };
    for (int k = 0; k < n; ++k) {
        if (!(geometry[static_cast<size_t>(k)] = get_constraint_geometry(r))) {
            free_all();
            // The geometry has already printed its own message, so a damaged one gives two, first
            // for the geometry and then for the constraint.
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
    // One count for two arrays, dim_ids and dim_links, entry k of one belonging to entry k of the
    // other. The reader checks it with 2 ints, 8 bytes, per entry.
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
    // frame takes the origin and both vectors as nine doubles in a row, in the order put_sketch
    // writes them. The lists live in vectors, so each failure can return at once.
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
    // Gathers the three values so that they go out as one block, which get_expression reads back
    // with a single call.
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
    // A damaged field and a failed creation both leave e null and share the message below. The
    // text is released by its holder on each path, since the expression has its own copy.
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
    // Written before the test for data, unlike in the other writers: here a missing structure is
    // no failure, and the reader needs the version ahead of the -1.
    put_int_s(w, MATERIAL_RECORD_VERSION, status);
    const Gco_material *m = static_cast<const Gco_material *>(data);
    if (!m) {
        put_int_s(w, -1, status);
        return *status;
    }
    // The text's length is the first thing after the version, in the same place as the -1 of a
    // material without data. get_material tells the two apart by that int.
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
    // The int after the version is read as a bare number because it may be either the -1 mark or
    // the length of the name.
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &length) != 0) return -1;
    // Returns success without setting out, so the caller has to be ready for a material that was
    // read but has no data.
    if (length == -1) return 0;  // written without data
    Gco_read_text name, family;
    // The length has been consumed above, so just the characters are read here; read_gco_string
    // would take the first of them for another length.
    if (read_gco_string_chars(r, length, &name.p) != 0) return -1;
    std::vector<Gco_material_parameter *> analysis, render;
    // Captures the vectors by reference and so sees what has been read up to the moment it is
    // called, including a list that broke off in the middle.
    auto free_lists = [&] {
        for (Gco_material_parameter *p : analysis) free_material_parameter(&p);
        for (Gco_material_parameter *p : render) free_material_parameter(&p);
    };
    if (read_gco_string(r, &family.p) != 0 || read_gco_int(r, &type) != 0 || !read_material_list(r, analysis) ||
        !read_material_list(r, render)) {
        free_lists();
        return -1;
    }
    // With this mode the parameters pass to the material: they are not freed after success, in
    // contrast to the other readers here. The two strings stay with their holders and are released
    // on return.
    Gco_material *m = create_material(GCO_CREATE_MATERIAL_TAKE, name.p, family.p, type, static_cast<int>(analysis.size()),
                                      analysis.data(), static_cast<int>(render.size()), render.data());
    // When no material was made the parameters still belong to this function and have to be freed
    // here.
    if (!m) {
        free_lists();
        return fail("Error in creation of material object\n");
    }
    *out = m;
    return 0;
}
