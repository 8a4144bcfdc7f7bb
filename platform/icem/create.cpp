// Creators and mutators of the database layer (DbasisM, DbasisMAttrib,
// DbasisMDisplay). A creator builds its records, checks every one of them
// with the loader's own checks and only then links the new entity into its
// group, so that a refused call leaves the database as it was and nothing
// is ever created that a later load would refuse.
#include "platform/icem/dbasis_store.h"

#include <cmath>
#include <map>

namespace {

constexpr size_t kMaxExportName = 4096;  // 16-bit characters searched for the terminator

// Ends a refused creator: stores the reason if the caller wants one and returns a null handle.
DbasisRelPtr refuse(DbasisErrorDescription *err, const std::string &msg)
{
    if (err) err->set(msg);
    return DbasisRelPtr();
}

// The same ending for mutators, which report success as a bool.
bool refused(DbasisErrorDescription *err, const std::string &msg)
{
    if (err) err->set(msg);
    return false;
}

// Called first by the creators. It clears an earlier description, so what is found there
// afterwards belongs to this call; when it returns null the reason is already stored, and the
// creator just returns a null handle.
DbasisDatabase *entry_db(const DbasisEntry &entry, DbasisErrorDescription *err)
{
    if (err) err->clear();
    if (!entry.get_db()) refuse(err, "The creation context has no database");
    return entry.get_db();
}

// Null both for a handle without a database and for an id that the database no longer holds, so
// callers need a single test.
Dbasis_record *record_of(const DbasisRelPtr &p)
{
    return p.get_db() ? p.get_db()->find(p.get_raw_id()) : nullptr;
}

// Checks every record made since base; on failure removes them all.
bool check_new(DbasisDatabase &db, size_t base, std::string &msg)
{
    // New records are appended, so the count taken before a creator began marks where its own
    // records start. The checks run when all of them exist, because a parent is made before its
    // parts and refers forward to them.
    for (size_t i = base; i < db.records.size(); i++) {
        const Dbasis_record &r = *db.records[i];
        // The order matters: the reference check indexes lists whose lengths the data check has
        // just confirmed.
        if (!dbasis_check_record_data(r, msg) || !dbasis_check_record_refs(db, r, msg)) {
            // Cutting the list back to base removes the whole family of records, not just the
            // faulty one. Pointers to them are invalid from here on.
            db.records.resize(base);
            return false;
        }
    }
    return true;
}

// Group a model entity made with the context goes into: the context's group
// when it is a group of this database, else the active group.
int entry_group(const DbasisEntry &entry, DbasisDatabase &db)
{
    // A context whose group belongs to another database falls back to the active group, since ids
    // have meaning only within their own database.
    DbasisGroup g = DbasisGroup::cast(entry.get_group());
    return (!g.is_null() && g.get_db() == &db) ? g.get_raw_id() : db.top_group;
}

// The common ending of a creator: check, name, put into the group.
DbasisRelPtr finish(const DbasisEntry &entry, DbasisErrorDescription *err, DbasisDatabase &db, size_t base,
                    bool grouped)
{
    std::string msg;
    // Guards the access to records[base] below.
    if (db.records.size() <= base) return refuse(err, "Nothing was created");
    if (!check_new(db, base, msg)) return refuse(err, msg);
    // The first record made since base is the entity that is named, grouped and returned. A
    // creator must therefore make its main record before any parts, as the shell and face builders
    // do.
    Dbasis_record &main = *db.records[base];
    // The name and the group come after the checks, so a refused entity leaves no entry in a
    // group.
    dbasis_set_name(db, main, entry.get_name());
    // Materials, colours, their tables, work planes and working vectors are made with grouped
    // false and stay out of the groups.
    if (grouped) dbasis_add_to_group(db, main, entry_group(entry, db));
    return DbasisRelPtr(&db, main.id);
}

// Makes a record whose reals are the parts strung together. The parts and counts are matched by
// position, so both lists must have the same length; {3, 3, 3, 1, 2} gives an ellipse its 12
// values.
Dbasis_record *new_reals(DbasisDatabase &db, int type, int layer, std::initializer_list<const double *> parts,
                         std::initializer_list<size_t> counts)
{
    Dbasis_record *r = dbasis_new_record(db, type, layer);
    size_t n = 0;
    for (size_t c : counts) n += c;
    // The total is known before anything is appended, so room for all parts is asked for once.
    dbasis_reserve_reals(db, *r, n);
    auto c = counts.begin();
    for (const double *p : parts) {
        // A null part is filled with zeros instead of being refused. Creators for which zeros
        // would be a wrong answer must therefore test their pointers themselves.
        if (p) r->reals.insert(r->reals.end(), p, p + *c);
        else r->reals.insert(r->reals.end(), *c, 0.0);
        ++c;
    }
    return r;
}

// ---- splines --------------------------------------------------------------------

// Control points in homogeneous form (weighted, weight last) when rational.
std::vector<double> homogeneous(const std::vector<double> &poles, const std::vector<double> &weights, int dim)
{
    // Without weights the poles already are the points to work on.
    if (weights.empty()) return poles;
    std::vector<double> h;
    h.reserve(weights.size() * static_cast<size_t>(dim + 1));
    for (size_t i = 0; i < weights.size(); i++) {
        // A pole (2, 4, 6) of weight 0.5 becomes (1, 2, 3, 0.5). Knot operations combine
        // neighbouring points linearly, which gives the right rational curve only in this form.
        for (int d = 0; d < dim; d++) h.push_back(poles[i * static_cast<size_t>(dim) + static_cast<size_t>(d)] * weights[i]);
        h.push_back(weights[i]);
    }
    return h;
}

// The way back from homogeneous: splits each point into its pole and its weight. The results are
// sized from h and not from the original definition, because clamping may have changed the number
// of points.
void cartesian(const std::vector<double> &h, bool rational, int dim, std::vector<double> &poles,
               std::vector<double> &weights)
{
    if (!rational) {
        poles = h;
        weights.clear();
        return;
    }
    size_t stride = static_cast<size_t>(dim + 1), n = h.size() / stride;
    poles.assign(n * static_cast<size_t>(dim), 0.0);
    weights.assign(n, 0.0);
    for (size_t i = 0; i < n; i++) {
        // The weight is the last value of the point and divides the others: (1, 2, 3, 0.5) gives
        // back the pole (2, 4, 6). The check that ends both spline builders refuses poles that are
        // not finite.
        double w = h[i * stride + static_cast<size_t>(dim)];
        weights[i] = w;
        for (int d = 0; d < dim; d++) poles[i * static_cast<size_t>(dim) + static_cast<size_t>(d)] = h[i * stride + static_cast<size_t>(d)] / w;
    }
}

// Copies the knots into the record's own lists, because clamping changes them in place and the
// caller's arrays must stay as they are. Just the pointers and the count are tested here; the
// values are judged later.
bool copy_knots(int n_knots, const int *mults, const double *knots, std::vector<int> &m, std::vector<double> &k)
{
    if (n_knots < 2 || !mults || !knots) return false;
    m.assign(mults, mults + n_knots);
    k.assign(knots, knots + n_knots);
    return true;
}

// An empty list passes and stands for a spline that is not rational.
bool weights_usable(const std::vector<double> &w)
{
    for (double x : w)
        if (!(x > 0.0) || !std::isfinite(x)) return false;
    return true;
}

// Fills a spline curve record of type 14 or 17 from the definition record.
bool spline_curve_record(const DbasisDefDataSplCurve &d, Dbasis_record &r, std::string &msg)
{
    // The type already set on the record decides the dimension: three for a space curve, two for a
    // curve on a surface.
    int dim = r.type == DBASIS_SPLINE_CURVE ? 3 : 2;
    if (d.dimension != dim) return (msg = dbasis_format("spline curve of dimension %d not accepted here", d.dimension)), false;
    // The counts and pointers are tested before any pole is read. The record's lists serve as
    // working storage, so a failure from here on leaves it half filled; the caller has to discard
    // it.
    if (d.degree < 1 || d.n_poles < d.degree + 1 || !d.poles ||
        !copy_knots(d.n_knots, d.multiplicities, d.knots, r.mults_u(), r.knots_u()))
        return (msg = "invalid spline curve definition"), false;
    r.poles().assign(d.poles, d.poles + static_cast<size_t>(d.n_poles) * static_cast<size_t>(dim));
    if (d.weights) r.weights().assign(d.weights, d.weights + d.n_poles);
    // Tested before the weights are multiplied in, because the way back divides by them.
    if (!weights_usable(r.weights())) return (msg = "weights must be positive"), false;
    bool rational = d.weights != nullptr;
    std::vector<double> h = homogeneous(r.poles(), r.weights(), dim);
    // Clamping rewrites the multiplicities, the knots and the points together. A rational curve
    // has one more value per point, the weight, which is treated as a further coordinate.
    if (!dbasis_clamp_spline(d.degree, r.mults_u(), r.knots_u(), h, rational ? dim + 1 : dim, msg)) return false;
    cartesian(h, rational, dim, r.poles(), r.weights());
    // Counted anew from the result, as clamping can add or drop poles: 21 values of dimension 3
    // are 7 poles, whatever the definition said.
    int n = static_cast<int>(r.poles().size() / static_cast<size_t>(dim));
    // The order of these ints is the one that dbasis_check_record_data reads.
    r.ints() = {dim, d.degree, n, rational ? 1 : 0, d.bezier ? 1 : 0};
    return dbasis_check_record_data(r, msg);
}

// Clamps one direction of a surface; points are rows of nu poles (u fastest)
// of vd values each.
bool clamp_surface_direction(bool in_u, int degree, std::vector<int> &m, std::vector<double> &k,
                             std::vector<double> &h, int &nu, int &nv, int vd, std::string &msg)
{
    // The sizes are taken before clamping; nu or nv is updated at the end, so the next call works
    // with the new grid.
    size_t su = static_cast<size_t>(nu), sv = static_cast<size_t>(nv), d = static_cast<size_t>(vd);
    if (!in_u) {
        // A v "point" is a whole row: the layout is already point-major.
        if (!dbasis_clamp_spline(degree, m, k, h, static_cast<int>(su * d), msg)) return false;
        // The number of rows follows from the new length; the row width has not changed.
        nv = static_cast<int>(h.size() / (su * d));
        return true;
    }
    // In u the values of one point do not lie together, so the grid is turned: the values of pole
    // (i, j) move from place j * su + i to i * sv + j. A whole column then forms one point of sv *
    // d values.
    std::vector<double> cols(h.size());
    for (size_t j = 0; j < sv; j++)
        for (size_t i = 0; i < su; i++)
            for (size_t c = 0; c < d; c++) cols[(i * sv + j) * d + c] = h[(j * su + i) * d + c];
    if (!dbasis_clamp_spline(degree, m, k, cols, static_cast<int>(sv * d), msg)) return false;
    // From here su is the new number of columns, and the loops that turn the grid back must use
    // it.
    su = cols.size() / (sv * d);
    // Resized before it is filled, because the clamped grid may be larger or smaller than the one
    // that came in.
    h.assign(cols.size(), 0.0);
    for (size_t j = 0; j < sv; j++)
        for (size_t i = 0; i < su; i++)
            for (size_t c = 0; c < d; c++) h[(j * su + i) * d + c] = cols[(i * sv + j) * d + c];
    nu = static_cast<int>(su);
    return true;
}

// Takes the same path as spline_curve_record, once for each direction. It too leaves the record
// half filled on failure, for the caller to discard.
bool spline_surface_record(const DbasisDefDataSplSurface &d, Dbasis_record &r, std::string &msg)
{
    if (d.degree_u < 1 || d.degree_v < 1 || d.n_poles_u < d.degree_u + 1 || d.n_poles_v < d.degree_v + 1 ||
        !d.poles || !copy_knots(d.n_knots_u, d.multiplicities_u, d.knots_u, r.mults_u(), r.knots_u()) ||
        !copy_knots(d.n_knots_v, d.multiplicities_v, d.knots_v, r.mults_v(), r.knots_v()))
        return (msg = "invalid spline surface definition"), false;
    // Each factor is widened first, so the product of two int counts is not formed in an int.
    size_t n = static_cast<size_t>(d.n_poles_u) * static_cast<size_t>(d.n_poles_v);
    r.poles().assign(d.poles, d.poles + n * 3);
    if (d.weights) r.weights().assign(d.weights, d.weights + n);
    if (!weights_usable(r.weights())) return (msg = "weights must be positive"), false;
    bool rational = d.weights != nullptr;
    // A rational point has four values, x, y and z times the weight and then the weight. nu and nv
    // start from the definition and follow the grid as it is clamped.
    int vd = rational ? 4 : 3, nu = d.n_poles_u, nv = d.n_poles_v;
    std::vector<double> h = homogeneous(r.poles(), r.weights(), 3);
    // Clamping v may change nv, which the call for u then needs to turn the grid correctly. Each
    // call touches the knots of its own direction only, and the second is skipped when the first
    // fails.
    if (!clamp_surface_direction(false, d.degree_v, r.mults_v(), r.knots_v(), h, nu, nv, vd, msg) ||
        !clamp_surface_direction(true, d.degree_u, r.mults_u(), r.knots_u(), h, nu, nv, vd, msg))
        return false;
    cartesian(h, rational, 3, r.poles(), r.weights());
    // nu and nv are the counts after clamping, not those of the definition.
    r.ints() = {d.degree_u, d.degree_v, nu, nv, rational ? 1 : 0, d.bezier ? 1 : 0};
    return dbasis_check_record_data(r, msg);
}

// ---- faces and shells -------------------------------------------------------------

struct Build {
    // The database and the message are held by reference and must outlive the build.
    DbasisDatabase &db;
    int layer;
    std::string &msg;
    // From the address of a definition structure to the id of the record made for it. Two faces
    // that point at the same edge or vertex structure thus share one record, while two structures
    // with equal contents give two.
    std::map<const void *, int> edges, vertices, diredges;
    // Edges in the order they were made. A walk over the map would follow addresses, which differ
    // from run to run.
    std::vector<DbasisDefDataEdge *> edge_order;
};

// Keeps the first reason, which comes from the innermost failure and says the most. The message
// must be empty when a build starts, so each entry point clears it.
bool fail_build(Build &b, const std::string &why)
{
    if (b.msg.empty()) b.msg = why;
    return false;
}

// A curve of an edge or directed edge; 0 after a failure.
int build_curve(Build &b, const DbasisDefDataCurve &c, int spline_type, int parent)
{
    // A spline is preferred when several kinds are given. An ellipse or a line is accepted for a
    // space curve only, as a curve on a surface has to be a 2D spline.
    Dbasis_record *r = nullptr;
    if (c.spline) {
        r = dbasis_new_record(b.db, spline_type, b.layer);
        // The unfinished record stays behind here; whoever started the build removes everything
        // made since its base, or throws the scratch database away.
        if (!spline_curve_record(*c.spline, *r, b.msg)) return 0;
    } else if (c.ellipse && spline_type == DBASIS_SPLINE_CURVE) {
        const DbasisDefDataEllipse &e = *c.ellipse;
        r = new_reals(b.db, DBASIS_ELLIPSE, b.layer, {e.centre, e.major, e.minor, &e.ratio, e.angles}, {3, 3, 3, 1, 2});
    } else if (c.line && spline_type == DBASIS_SPLINE_CURVE) {
        r = new_reals(b.db, DBASIS_LINE, b.layer, {c.line->start, c.line->vector}, {3, 3});
    } else {
        fail_build(b, "curve record without a curve of an accepted kind");
        return 0;
    }
    // The owner is set for all three kinds in one place. Id 0 means that the curve has none.
    r->parent = parent;
    return r->id;
}

// Makes a vertex and the point it refers to, or returns the id of the one already made for this
// structure. The point belongs to the vertex, while the vertex belongs to the given parent.
int build_vertex(Build &b, const DbasisDefDataVertex *v, int parent)
{
    if (!v) return fail_build(b, "edge without vertices"), 0;
    auto it = b.vertices.find(v);
    if (it != b.vertices.end()) return it->second;
    Dbasis_record *r = dbasis_new_record(b.db, DBASIS_VERTEX, b.layer);
    r->parent = parent;
    r->ints() = {v->flag_a ? 1 : 0, v->flag_b ? 1 : 0};
    dbasis_set_reals(b.db, *r, {v->tolerance});
    Dbasis_record *p = new_reals(b.db, DBASIS_POINT, b.layer, {v->point}, {3});
    p->parent = r->id;
    r->refs() = {p->id};
    b.vertices[v] = r->id;
    return r->id;
}

// Makes an edge with its curve and its vertices the first time the structure is met. The record is
// still incomplete on return: the directed edges that use it are added by link_edge_uses, and
// until then it would fail the check, which wants at least four references.
int build_edge(Build &b, DbasisDefDataEdge *e, int parent)
{
    auto it = b.edges.find(e);
    if (it != b.edges.end()) return it->second;
    Dbasis_record *r = dbasis_new_record(b.db, DBASIS_EDGE, b.layer);
    int id = r->id;
    r->parent = parent;
    dbasis_set_reals(b.db, *r, {e->range[0], e->range[1], e->tolerance});
    // Entered in both places at once, so that each edge in edge_order has an id in the map.
    b.edges[e] = id;
    b.edge_order.push_back(e);
    int curve = 0;
    // A missing curve is allowed and stays 0 in the references; a curve that is given but cannot
    // be built ends the edge.
    if (e->curve && !(curve = build_curve(b, *e->curve, DBASIS_SPLINE_CURVE, id))) return 0;
    // The vertices get the edge's own parent, not the edge, since several edges can share them. A
    // closed edge may name one vertex twice and then gets the same id in both places.
    int v0 = build_vertex(b, e->start_vertex, parent);
    int v1 = v0 ? build_vertex(b, e->end_vertex, parent) : 0;
    if (!v1) return 0;
    // Looked up again by id after the nested builds have added records of their own.
    r = b.db.find(id);
    r->refs() = {curve, v0, v1};
    // The first int is copied as it is; the record check later accepts 1 or 2. One flag per use
    // follows it when the uses are linked.
    r->ints() = {e->ynu};
    return id;
}

int build_diredge(Build &b, DbasisDefDataDirEdge *d, int loop, int shell)
{
    // The 2D curve is required and must be a spline; the 3D curve and the edge are optional.
    if (!d || !d->curve_2d || !d->curve_2d->spline) return fail_build(b, "directed edge without a 2D curve"), 0;
    Dbasis_record *r = dbasis_new_record(b.db, DBASIS_DIREDGE, b.layer);
    int id = r->id;
    r->parent = loop;
    // Registered by address, because edges name the directed edges that made and use them in this
    // way.
    b.diredges[d] = id;
    int c2 = build_curve(b, *d->curve_2d, DBASIS_SURFACE_CURVE, id);
    if (!c2) return 0;
    // The used range cannot reach beyond the curve, whose domain clamping
    // may have narrowed to its valid part.
    const Dbasis_record *sc = b.db.find(c2);
    // After clamping, the first and last knot values are the ends of the curve's domain. They are
    // copied here, before further records are made.
    double lo = sc->knots_u().front(), hi = sc->knots_u().back();
    double t0 = d->range_2d[0], t1 = d->range_2d[1];
    // On a domain from 0 to 1 the range -0.2 to 1.3 becomes 0 to 1, and 1.5 to 2 shrinks to the
    // single value 1. A range given in descending order is stored as it came.
    if (t0 <= t1) {
        t0 = t0 < lo ? lo : (t0 > hi ? hi : t0);
        t1 = t1 > hi ? hi : (t1 < lo ? lo : t1);
    }
    int c3 = 0;
    if (d->curve_3d && !(c3 = build_curve(b, *d->curve_3d, DBASIS_SPLINE_CURVE, id))) return 0;
    int edge = 0;
    // The edge is made with the shell as its parent rather than this directed edge, because
    // directed edges of other faces may use it too.
    if (d->edge && !(edge = build_edge(b, d->edge, shell))) return 0;
    r = b.db.find(id);
    // A missing edge or 3D curve is stored as 0, so the three places keep their meaning.
    r->refs() = {c2, edge, c3};
    r->ints() = {d->reversed_2d ? 1 : 0, d->sense_3d ? 1 : 0, d->reversed_alone ? 1 : 0};
    dbasis_set_reals(b.db, *r, {t0, t1, d->range_3d[0], d->range_3d[1]});
    return id;
}

int build_loop(Build &b, const DbasisDefDataLoop *l, int loop_type, int face, int shell)
{
    // An empty loop is refused here because the record check wants at least one reference.
    if (!l || l->diredges.get_size() == 0) return fail_build(b, "loop without directed edges"), 0;
    Dbasis_record *r = dbasis_new_record(b.db, DBASIS_LOOP, b.layer);
    int id = r->id;
    r->parent = face;
    // The ids are collected in loop order and stored once all directed edges are built; the loop's
    // own id had to exist first, as it is their owner.
    std::vector<int> ds;
    for (int i = 0; i < l->diredges.get_size(); i++) {
        int d = build_diredge(b, l->diredges[i], id, shell);
        if (!d) return 0;
        ds.push_back(d);
    }
    r = b.db.find(id);
    r->refs() = std::move(ds);
    r->ints() = {loop_type};
    return id;
}

int build_face(Build &b, const DbasisDefDataFace *f, int parent, int shell)
{
    // The surface pointers are tested before the first record is made, and a surface of any other
    // kind than a spline is refused.
    if (!f || !f->surface || !f->surface->spline) return fail_build(b, "face without a spline surface"), 0;
    if (f->outer_loops.get_size() != 1) return fail_build(b, "a face needs exactly one outer loop"), 0;
    Dbasis_record *r = dbasis_new_record(b.db, DBASIS_FACE, b.layer);
    int id = r->id;
    r->parent = parent;
    // The surface belongs to the face and is made before the loops, so its id can lead the list of
    // references.
    Dbasis_record *s = dbasis_new_record(b.db, DBASIS_SPLINE_SURFACE, b.layer);
    s->parent = id;
    if (!spline_surface_record(*f->surface->spline, *s, b.msg)) return 0;
    std::vector<int> refs{s->id};
    // The outer loop goes first with type 1, then the inner loops with type 2. A face with two
    // holes ends up with four references: surface, outer loop, inner loop, inner loop.
    for (int pass = 0; pass < 2; pass++) {
        const IcArray<DbasisDefDataLoop *> &loops = pass == 0 ? f->outer_loops : f->inner_loops;
        for (int i = 0; i < loops.get_size(); i++) {
            int l = build_loop(b, loops[i], pass + 1, id, shell);
            if (!l) return 0;
            refs.push_back(l);
        }
    }
    b.db.find(id)->refs() = std::move(refs);
    return id;
}

// Links every shared edge to the directed edges that use it, now that all
// of them exist.
bool link_edge_uses(Build &b)
{
    // Must run after the last face is built: an edge between two faces names a directed edge of
    // the later one, which does not exist while the first is being made.
    for (DbasisDefDataEdge *e : b.edge_order) {
        Dbasis_record *r = b.db.find(b.edges[e]);
        auto maker = b.diredges.find(e->maker);
        // The making directed edge is required and must be among those of this build. The lookup
        // comes first, but its result is used only after the pointer has been found to be set.
        if (!e->maker || maker == b.diredges.end()) return fail_build(b, "edge made by a directed edge outside the shell");
        // A reference and its flag are appended as a pair, which keeps the ints two fewer than the
        // references. With the maker and one further use, the edge has 5 references and 3 ints.
        r->refs().push_back(maker->second);
        r->ints().push_back(e->sense ? 1 : 0);
        for (int i = 0; i < e->uses.get_size(); i++) {
            auto u = b.diredges.find(e->uses[i].diredge);
            // A use outside the build has no record here that the edge could refer to, so the
            // whole shell is refused.
            if (u == b.diredges.end()) return fail_build(b, "edge used by a directed edge outside the shell");
            r->refs().push_back(u->second);
            r->ints().push_back(e->uses[i].sense ? 1 : 0);
        }
    }
    return true;
}

}  // namespace

bool dbasis_check_curve(const DbasisDefDataCurve &curve, int spline_type, std::string &msg)
{
    // The curve is built and checked exactly as a real one would be, but in a database that ends
    // with this call; the caller's database is not involved.
    DbasisDatabase scratch;
    Build b{scratch, 0, msg, {}, {}, {}, {}};
    msg.clear();
    int id = build_curve(b, curve, spline_type, 0);
    // With base 0 the check covers all records of the scratch database. It is skipped when the
    // build has already failed and left its reason.
    return id && check_new(scratch, 0, msg);
}

// Builds a face that stands alone, with parent 0 and shell 0, so its edges and vertices have no
// owner. Returns the id of the face, or 0 with a reason in msg and the database cut back to its
// earlier length. Naming and grouping are left to the caller.
int dbasis_build_face_into(DbasisDatabase &db, const DbasisDefDataFace &face, std::string &msg, int layer)
{
    size_t base = db.records.size();
    msg.clear();
    Build b{db, layer, msg, {}, {}, {}, {}};
    int id = build_face(b, &face, 0, 0);
    // The edges must be linked before the check below, which refuses an edge without a directed
    // edge.
    if (id && !b.edge_order.empty()) id = link_edge_uses(b) ? id : 0;
    if (!id || !check_new(db, base, msg)) {
        // Makes sure that a refusal comes with a reason, even when the failing step left none.
        if (msg.empty()) msg = "invalid face definition";
        // Needed for the case where the build itself failed and check_new did not run; after a
        // failed check the list already has this length.
        db.records.resize(base);
        return 0;
    }
    return id;
}

int dbasis_build_shell_into(DbasisDatabase &db, const DbasisDefDataShell &shell, std::string &msg, int layer)
{
    size_t base = db.records.size();
    msg.clear();
    // One Build serves all faces of the shell; its maps are what lets neighbouring faces share
    // edges and vertices.
    Build b{db, layer, msg, {}, {}, {}, {}};
    // Made before the faces because they need its id as their owner, and because finish takes the
    // first new record for the entity to return.
    Dbasis_record *r = dbasis_new_record(db, DBASIS_SHELL, layer);
    int id = r->id;
    dbasis_set_reals(db, *r, {shell.tolerance_a, shell.tolerance_b});
    std::vector<int> faces;
    bool ok = shell.faces.get_size() > 0 || fail_build(b, "shell without faces");
    for (int i = 0; ok && i < shell.faces.get_size(); i++) {
        // The shell is both the owner of the face and the owner of the edges and vertices found
        // below it.
        int f = build_face(b, shell.faces[i], id, id);
        ok = f != 0;
        faces.push_back(f);
    }
    // Linked once for the whole shell, when the directed edges of all faces are known.
    ok = ok && link_edge_uses(b);
    if (ok) db.find(id)->refs() = std::move(faces);
    if (!ok || !check_new(db, base, msg)) {
        if (msg.empty()) msg = "invalid shell definition";
        db.records.resize(base);
        return 0;
    }
    return id;
}

// ---- DbasisM creators -----------------------------------------------------------------

DbasisRelPtr DbasisM::create_group(const DbasisEntry &entry, DbasisErrorDescription *err, int, int, int)
{
    // The creators share one course: take the database, note the record count, make the records
    // and hand over to finish. The count must be taken before the first record is made, since
    // everything after it is checked, and removed on failure.
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    dbasis_new_record(*db, DBASIS_GROUP, entry.get_layer_number());
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_point(const DbasisEntry &entry, DbasisErrorDescription *err, const double position[3],
                                   void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    // Tested here because new_reals would read a null pointer as zeros and place the point at the
    // origin.
    if (!position) return refuse(err, "No point position");
    size_t base = db->records.size();
    new_reals(*db, DBASIS_POINT, entry.get_layer_number(), {position}, {3});
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_lincrv(const DbasisEntry &entry, DbasisErrorDescription *err, const double start[3],
                                    const double vector[3], void *, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    if (!start || !vector) return refuse(err, "No line definition");
    size_t base = db->records.size();
    new_reals(*db, DBASIS_LINE, entry.get_layer_number(), {start, vector}, {3, 3});
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_ellcrv(const DbasisEntry &entry, DbasisErrorDescription *err, const double centre[3],
                                    const double major[3], const double minor[3], double ratio,
                                    const double angles[2], void *, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    if (!centre || !major || !minor || !angles) return refuse(err, "No ellipse definition");
    size_t base = db->records.size();
    // The single ratio is passed by its address, as a part of length 1. The axes' lengths and the
    // ratio are tested by the record check in finish.
    new_reals(*db, DBASIS_ELLIPSE, entry.get_layer_number(), {centre, major, minor, &ratio, angles}, {3, 3, 3, 1, 2});
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_working_vector(const DbasisEntry &entry, DbasisErrorDescription *err,
                                            const double components[6])
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    if (!components) return refuse(err, "No working vector definition");
    size_t base = db->records.size();
    new_reals(*db, DBASIS_WORKING_VECTOR, entry.get_layer_number(), {components}, {6});
    // Work planes and vectors live in the database's entity list, not in a
    // group, so that a reader that takes them from that list and walks the
    // groups meets each of them once.
    return finish(entry, err, *db, base, false);
}

DbasisRelPtr DbasisM::create_polygoncrv(const DbasisEntry &entry, DbasisErrorDescription *err, int polygon_type,
                                        int n_points, const double *points, void *, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    int stride = dbasis_polygon_stride(polygon_type);
    // A null array is accepted for a polygon without points: its part then has length 0 and
    // nothing is read or filled in.
    if (stride == 0 || n_points < 0 || (n_points > 0 && !points)) return refuse(err, "Invalid polygon definition");
    size_t base = db->records.size();
    // The number of values is the point count times the values per point for this type, multiplied
    // in size_t.
    Dbasis_record *r = new_reals(*db, DBASIS_POLYGON, entry.get_layer_number(), {points},
                                 {static_cast<size_t>(n_points) * static_cast<size_t>(stride)});
    r->ints() = {polygon_type, n_points};
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_splcrv(const DbasisEntry &entry, DbasisErrorDescription *err,
                                    const DbasisDefDataSplCurve &data, void *, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    Dbasis_record *r = dbasis_new_record(*db, DBASIS_SPLINE_CURVE, entry.get_layer_number());
    std::string msg;
    // This failure comes before finish, which would otherwise do the removal, so the half-filled
    // record is taken out here.
    if (!spline_curve_record(data, *r, msg)) {
        db->records.resize(base);
        return refuse(err, msg);
    }
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_splsrf(const DbasisEntry &entry, DbasisErrorDescription *err,
                                    const DbasisDefDataSplSurface &data, bool, void *, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    Dbasis_record *r = dbasis_new_record(*db, DBASIS_SPLINE_SURFACE, entry.get_layer_number());
    std::string msg;
    // As for curves, the record is removed here because finish is not reached.
    if (!spline_surface_record(data, *r, msg)) {
        db->records.resize(base);
        return refuse(err, msg);
    }
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_working_plane(const DbasisEntry &entry, DbasisErrorDescription *err,
                                           const DbasisDefDataWPlane &data)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    // Origin, two axes and the size make the 10 values that the record check expects. Grouped is
    // false, as for working vectors.
    new_reals(*db, DBASIS_WORK_PLANE, entry.get_layer_number(), {data.origin, data.first_axis, data.second_axis, &data.size},
              {3, 3, 3, 1});
    return finish(entry, err, *db, base, false);
}

DbasisRelPtr DbasisM::create_scan(const DbasisEntry &entry, DbasisErrorDescription *err, bool)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    // All three ints at zero mean that the scan has no data yet; the record check accepts this
    // only while the other lists are empty.
    dbasis_new_record(*db, DBASIS_SCAN, entry.get_layer_number())->ints() = {0, 0, 0};
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_face(const DbasisEntry &entry, DbasisErrorDescription *err, const DbasisDefDataFace &data,
                                  void *, bool, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    std::string msg;
    // On failure the builder has already removed its records. On success finish checks them once
    // more and then names the face and puts it into its group.
    if (!dbasis_build_face_into(*db, data, msg, entry.get_layer_number())) return refuse(err, msg);
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_shell(const DbasisEntry &entry, DbasisErrorDescription *err,
                                   const DbasisDefDataShell &data, void *)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    std::string msg;
    // Edges, vertices and faces are reached through the shell; finish puts the shell alone into
    // the group.
    if (!dbasis_build_shell_into(*db, data, msg, entry.get_layer_number())) return refuse(err, msg);
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_curve_composite(const DbasisEntry &entry, DbasisErrorDescription *err,
                                             const IcArray<DbasisRelPtr> &members)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    if (members.get_size() == 0) return refuse(err, "Composite curve without members");
    std::vector<int> ids;
    for (int i = 0; i < members.get_size(); i++) {
        const Dbasis_record *m = record_of(members[i]);
        // The database is compared as well as the type, because an id taken from another database
        // could name an unrelated record in this one.
        if (!m || members[i].get_db() != db || !dbasis_is_curve_type(m->type))
            return refuse(err, "Composite curve member is not a curve of this database");
        ids.push_back(m->id);
    }
    // Taken after the members are checked; a refusal above needs no removal because nothing has
    // been made.
    size_t base = db->records.size();
    dbasis_new_record(*db, DBASIS_CURVE_COMPOSITE, entry.get_layer_number())->refs() = std::move(ids);
    return finish(entry, err, *db, base, true);
}

DbasisRelPtr DbasisM::create_material(const DbasisEntry &entry, DbasisErrorDescription *err, const DbasisRelPtr &,
                                      const DbasisDefDataMaterial &d, const DbasisDefDataMaterialTextures &t, int)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    // The order of these six values is part of the stored form: they follow the four colours as
    // reals 16 to 21.
    double scalars[6] = {d.shininess, d.transparency, d.bump_intensity, d.bump_softness, d.reflection, d.refraction};
    Dbasis_record *r = new_reals(*db, DBASIS_MATERIAL, entry.get_layer_number(),
                                 {d.diffuse, d.ambient, d.specular, d.emissive, scalars}, {4, 4, 4, 4, 6});
    r->ints() = {d.backface, d.texture_mode};
    // Five texts in fixed places, the number that the record check demands; a texture that is not
    // used still takes its place.
    r->texts() = {t.color_texture_file_name.str(), t.bumpmap_texture_file_name.str(), t.reflmap_texture_file_name.str(),
                t.material_type_name.str(), t.material_group_name.str()};
    return finish(entry, err, *db, base, false);
}

DbasisRelPtr DbasisM::create_material_table(const DbasisEntry &entry, DbasisErrorDescription *err, int,
                                            const IcArray<DbasisRelPtr> &materials, int, int)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    std::vector<int> ids;
    for (int i = 0; i < materials.get_size(); i++) {
        const Dbasis_record *m = record_of(materials[i]);
        // The table stores bare ids, so each material must already exist in this database. An
        // empty table is accepted.
        if (!m || materials[i].get_db() != db || m->type != DBASIS_MATERIAL)
            return refuse(err, "Material table entry is not a material of this database");
        ids.push_back(m->id);
    }
    size_t base = db->records.size();
    dbasis_new_record(*db, DBASIS_MATERIAL_TABLE, entry.get_layer_number())->refs() = std::move(ids);
    return finish(entry, err, *db, base, false);
}

DbasisRelPtr DbasisM::create_color(const DbasisEntry &entry, DbasisErrorDescription *err, const IcGcRGBAColor &color)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    size_t base = db->records.size();
    new_reals(*db, DBASIS_COLOR, entry.get_layer_number(), {color.get_rgba()}, {4});
    return finish(entry, err, *db, base, false);
}

DbasisRelPtr DbasisM::create_color_table(const DbasisEntry &entry, DbasisErrorDescription *err,
                                         const IcArray<DbasisRelPtr> &colors)
{
    DbasisDatabase *db = entry_db(entry, err);
    if (!db) return DbasisRelPtr();
    std::vector<int> ids;
    for (int i = 0; i < colors.get_size(); i++) {
        // A null handle is kept as an empty slot instead of being skipped, so the colours after it
        // keep their positions. A handle that is not null but names no record is refused below.
        if (colors[i].is_null()) {
            ids.push_back(0);
            continue;
        }
        const Dbasis_record *c = record_of(colors[i]);
        if (!c || colors[i].get_db() != db || c->type != DBASIS_COLOR)
            return refuse(err, "Colour table entry is not a colour of this database");
        ids.push_back(c->id);
    }
    size_t base = db->records.size();
    dbasis_new_record(*db, DBASIS_COLOR_TABLE, entry.get_layer_number())->refs() = std::move(ids);
    return finish(entry, err, *db, base, false);
}

// ---- DbasisM mutators ------------------------------------------------------------------

namespace {
// The record of an entity handle, or null after filling the description.
Dbasis_record *target(DbasisErrorDescription *err, const DbasisRelPtr &entity)
{
    // Clears the description first, so that a mutator that succeeds leaves no old message behind.
    if (err) err->clear();
    Dbasis_record *r = record_of(entity);
    if (!r && err) err->set("No such entity");
    return r;
}
}  // namespace

namespace {
// Makes the table (of the type) the database's active one, undone with the
// transaction.
bool set_active_table(DbasisErrorDescription *err, DbasisDatabase *db, const DbasisRelPtr &table, int type,
                      int DbasisDatabase::*active, const char *refusal)
{
    // One body serves both tables: active is a pointer to the member of the database that is to
    // change, and type is the kind of table it may hold.
    Dbasis_record *r = target(err, table);
    if (!r) return false;
    if (!db || table.get_db() != db || r->type != type) return refused(err, refusal);
    int old = db->*active;
    // The undo step is logged before the change and carries the old value with it, so that taking
    // it back does not depend on later state.
    dbasis_log_change(*db, 1, [db, old, active]() { db->*active = old; });
    db->*active = r->id;
    return true;
}
}  // namespace

bool DbasisM::set_active_material_table(DbasisErrorDescription *err, DbasisDatabase *db, const DbasisRelPtr &table)
{
    return set_active_table(err, db, table, DBASIS_MATERIAL_TABLE, &DbasisDatabase::active_material_table,
                            "Not a material table of this database");
}

bool DbasisM::set_active_color_table(DbasisErrorDescription *err, DbasisDatabase *db, const DbasisRelPtr &table)
{
    return set_active_table(err, db, table, DBASIS_COLOR_TABLE, &DbasisDatabase::active_color_table,
                            "Not a colour table of this database");
}

bool DbasisM::change_name(DbasisErrorDescription *err, const DbasisRelPtr &entity, const char *name, bool replace)
{
    Dbasis_record *r = target(err, entity);
    if (!r) return false;
    if (!name) return refused(err, "No name given");
    // With replace false an existing name is kept, and the call still counts as a success. Name
    // index 0 stands for no name.
    if (!replace && r->name_index() != 0) return true;
    DbasisDatabase *db = entity.get_db();
    int id = r->id;
    uint32_t old = r->name_index();
    // The undo step keeps the id and looks the record up again when it runs, instead of holding a
    // pointer to it. It restores the old index, not the text.
    dbasis_log_change(*db, id, [db, id, old]() { db->find(id)->set_name_index(old); });
    dbasis_set_name(*db, *r, name);
    return true;
}

bool DbasisM::set_entity_layer_number(DbasisErrorDescription *err, const DbasisRelPtr &entity, int layer, bool)
{
    Dbasis_record *r = target(err, entity);
    if (!r) return false;
    DbasisDatabase *db = entity.get_db();
    int id = r->id, old = r->layer;
    // The old layer is copied into the undo step; r->layer has changed by the time that step runs.
    dbasis_log_change(*db, id, [db, id, old]() { db->find(id)->layer = old; });
    r->layer = layer;
    return true;
}

bool DbasisM::set_entity_dormant(DbasisErrorDescription *err, const DbasisRelPtr &entity, bool dormant)
{
    Dbasis_record *r = target(err, entity);
    if (!r) return false;
    DbasisDatabase *db = entity.get_db();
    int id = r->id;
    // Read before the change, because the entity may already have the requested state and undo
    // must then leave it so.
    bool old = r->dormant();
    dbasis_log_change(*db, id, [db, id, old]() { db->find(id)->set_dormant(old); });
    r->set_dormant(dormant);
    return true;
}

bool DbasisM::move_to_final_list(DbasisErrorDescription *err, const DbasisRelPtr &entity)
{
    Dbasis_record *r = target(err, entity);
    if (!r) return false;
    DbasisDatabase *db = entity.get_db();
    int id = r->id;
    bool old = r->final_list();
    dbasis_log_change(*db, id, [db, id, old]() { db->find(id)->set_final_list(old); });
    // This call only sets the mark; the undo step above puts back whatever was there before.
    r->set_final_list(true);
    return true;
}

// ---- attributes and display parameters ------------------------------------------------------

namespace {

// Makes a record that belongs to owner (an attribute or display parameter);
// link adds it to the owner's own list.
DbasisRelPtr make_owned(DbasisErrorDescription *err, const DbasisRelPtr &owner, Dbasis_record &&proto, bool display)
{
    // Clears the description, finds the owner and fills the description when there is none; the
    // owner's database is used only after that.
    Dbasis_record *o = target(err, owner);
    if (!o) return DbasisRelPtr();
    DbasisDatabase &db = *owner.get_db();
    // An entity has room for one display record, whereas attributes are collected in a list.
    if (display && o->display != 0) return refuse(err, "The entity already has display parameters");
    std::string msg;
    // The owner is entered before the check and the layer is taken over from it, so the new record
    // follows its owner and needs no layer from the caller.
    proto.parent = o->id;
    proto.layer = o->layer;
    // The prototype is checked before a record is made for it, so a refusal leaves nothing to
    // remove.
    if (!dbasis_check_record_data(proto, msg)) return refuse(err, msg);
    Dbasis_record *r = dbasis_new_record(db, proto.type, proto.layer);
    int id = r->id, oid = o->id;
    // The id goes into the prototype first, because the move below overwrites the whole record and
    // would otherwise lose it.
    proto.id = id;
    *r = std::move(proto);
    DbasisDatabase *pdb = &db;
    if (display) {
        // The link from owner to record completes the pair that dbasis_check_record_refs demands:
        // the record names its owner and the owner names the record. Undo can simply write 0, as
        // the place was empty before.
        o->display = id;
        dbasis_log_change(db, oid, [pdb, oid]() { pdb->find(oid)->display = 0; });
    } else {
        o->attribs().push_back(id);
        // Undo removes the last entry, which is this attribute as long as changes are taken back
        // newest first.
        dbasis_log_change(db, oid, [pdb, oid]() { pdb->find(oid)->attribs().pop_back(); });
    }
    return DbasisRelPtr(&db, id);
}

// Shared by the five display creators. Data may be any definition that has a material member, the
// one value taken from it.
template <class Data>
DbasisRelPtr make_display(DbasisErrorDescription *err, const DbasisRelPtr &entity, int entity_type, int display_type,
                          const Data &data)
{
    if (err) err->clear();
    // The entity's type is compared with the one the caller stands for, so that a face, for
    // example, cannot be given the display record of a shell.
    if (DbasisEntity::cast(entity).get_entity_type() != entity_type)
        return refuse(err, "Display parameters of this kind do not fit the entity");
    Dbasis_record proto;
    proto.type = display_type;
    proto.ints() = {data.material};
    return make_owned(err, entity, std::move(proto), true);
}

}  // namespace

DbasisRelPtr DbasisMAttrib::create_export_attrib(const DbasisAttribEntry &entry, DbasisErrorDescription *err,
                                                 const char16_t *name)
{
    if (err) err->clear();
    if (!name) return refuse(err, "No export name");
    Dbasis_record proto;
    proto.type = DBASIS_EXPORT_ATTRIB;
    size_t n = 0;
    while (n < kMaxExportName && name[n] != 0) n++;
    // The search stops after kMaxExportName characters without having met a zero. The longest
    // accepted name therefore has 4095 characters, with its terminator as the 4096th.
    if (n == kMaxExportName) return refuse(err, "Export name is not terminated");
    // One more than the counted length, so that the terminator is stored too; the record check
    // insists on it. An empty name is stored as the terminator alone.
    proto.wtext().assign(name, name + n + 1);
    return make_owned(err, entry.get_entity(), std::move(proto), false);
}

DbasisRelPtr DbasisMAttrib::create_double_attrib(const DbasisAttribEntry &entry, DbasisErrorDescription *err,
                                                 double value, int type_identifier)
{
    if (err) err->clear();
    Dbasis_record proto;
    proto.type = DBASIS_DOUBLE_ATTRIB;
    // The identifier is stored unchecked, while a value that is NaN or infinite is refused by the
    // record check in make_owned.
    proto.ints() = {type_identifier};
    proto.reals = {value};
    return make_owned(err, entry.get_entity(), std::move(proto), false);
}

DbasisRelPtr DbasisMDisplay::create_group_display_parameter(const DbasisEntry &, DbasisErrorDescription *err,
                                                            const DbasisRelPtr &entity,
                                                            const DbasisDefDataDisplayGroupPar &data)
{
    // The creation context is not used here or in the four functions below: database, owner and
    // layer all come from the entity.
    return make_display(err, entity, DBASIS_GROUP, DBASIS_DISPLAY_GROUP, data);
}
DbasisRelPtr DbasisMDisplay::create_surface_display_parameter(const DbasisEntry &, DbasisErrorDescription *err,
                                                              const DbasisRelPtr &entity,
                                                              const DbasisDefDataDisplaySurfacePar &data)
{
    return make_display(err, entity, DBASIS_SPLINE_SURFACE, DBASIS_DISPLAY_SURFACE, data);
}
DbasisRelPtr DbasisMDisplay::create_scan_display_parameter(const DbasisEntry &, DbasisErrorDescription *err,
                                                           const DbasisRelPtr &entity,
                                                           const DbasisDefDataDisplayScanPar &data)
{
    return make_display(err, entity, DBASIS_SCAN, DBASIS_DISPLAY_SCAN, data);
}
DbasisRelPtr DbasisMDisplay::create_shell_display_parameter(const DbasisEntry &, DbasisErrorDescription *err,
                                                            const DbasisRelPtr &entity,
                                                            const DbasisDefDataDisplayShellPar &data)
{
    return make_display(err, entity, DBASIS_SHELL, DBASIS_DISPLAY_SHELL, data);
}
DbasisRelPtr DbasisMDisplay::create_face_display_parameter(const DbasisEntry &, DbasisErrorDescription *err,
                                                           const DbasisRelPtr &entity,
                                                           const DbasisDefDataDisplayFacePar &data)
{
    return make_display(err, entity, DBASIS_FACE, DBASIS_DISPLAY_FACE, data);
}
