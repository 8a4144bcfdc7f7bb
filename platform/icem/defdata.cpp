// Definition records of the database layer: construction, the release of
// what each record owns, and the validity questions the writer may ask
// before it creates an entity. A face or shell is asked by building it into
// a scratch database, so the answer is exactly the one create_face or
// create_shell would give.
#include "platform/icem/dbasis_store.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds, frees and checks the records that describe geometry before it is stored. Ownership runs
// downwards: a shell deletes its faces, a face its surface and loops, a loop its directed edges,
// and each of these the curve wrappers it holds. Curve and surface wrappers carry an owns flag
// that decides whether the geometry inside goes with them. The is_valid methods gather a message
// in which empty text means valid, and pass it through one helper that fills the caller's report.
DbasisDefDataSplCurve::~DbasisDefDataSplCurve()
{
    std::free(multiplicities);
    std::free(knots);
    std::free(poles);
    std::free(weights);
}

// The arrays are released with free, so whoever fills them must allocate with malloc or its kin,
// not new[]. Null arrays are harmless.
DbasisDefDataSplSurface::~DbasisDefDataSplSurface()
{
    std::free(multiplicities_u);
    std::free(multiplicities_v);
    std::free(knots_u);
    std::free(knots_v);
    std::free(poles);
    std::free(weights);
}

DbasisDefDataEllipse::DbasisDefDataEllipse(const double c[3], const double ma[3], const double mi[3], double r,
                                           const double a[2])
    : ratio(r)
{
    // The size is taken from the member because an array parameter is really a pointer: sizeof c
    // would give the size of a pointer, not of three doubles.
    std::memcpy(centre, c, sizeof centre);
    std::memcpy(major, ma, sizeof major);
    std::memcpy(minor, mi, sizeof minor);
    std::memcpy(angles, a, sizeof angles);
}

DbasisDefDataLine::DbasisDefDataLine(const double s[3], const double v[3])
{
    std::memcpy(start, s, sizeof start);
    std::memcpy(vector, v, sizeof vector);
}

// Each constructor sets one of the three pointers. The destructor deletes all three, so the other
// two have to be null by their default initialisers.
DbasisDefDataCurve::DbasisDefDataCurve(DbasisDefDataSplCurve *record, bool take_over) : spline(record), owns(take_over) {}
DbasisDefDataCurve::DbasisDefDataCurve(DbasisDefDataEllipse *record, bool take_over) : ellipse(record), owns(take_over) {}
DbasisDefDataCurve::DbasisDefDataCurve(DbasisDefDataLine *record, bool take_over) : line(record), owns(take_over) {}

DbasisDefDataCurve::~DbasisDefDataCurve()
{
    if (!owns) return;
    delete spline;
    delete ellipse;
    delete line;
}

void DbasisDefDataSurface::set(DbasisDefDataSplSurface *record, bool take_over)
{
    // Setting the record already held must not delete it; such a call only changes who owns it. A
    // different record replaces the old one, which is freed only if it was owned.
    if (owns && spline != record) delete spline;
    spline = record;
    owns = take_over;
}

DbasisDefDataSurface::~DbasisDefDataSurface()
{
    if (owns) delete spline;
}

DbasisDefDataVertex::DbasisDefDataVertex(const double p[3], double tol, bool a, bool b)
    : tolerance(tol), flag_a(a), flag_b(b)
{
    std::memcpy(point, p, sizeof point);
}

DbasisDefDataEdge::DbasisDefDataEdge(DbasisDefDataCurve *c, DbasisDefDataDirEdge *m, bool s, const double r[2],
                                     double tol, int kind)
    : curve(c), maker(m), sense(s), tolerance(tol), ynu(kind)
{
    std::memcpy(range, r, sizeof range);
}

// Only the curve wrapper goes. The maker and the vertices are merely referred to and must be
// released elsewhere.
DbasisDefDataEdge::~DbasisDefDataEdge() { delete curve; }

// The one rev argument sets both reversed and sense_3d, while the 2D curve has its own rev2.
DbasisDefDataDirEdge::DbasisDefDataDirEdge(DbasisDefDataCurve *c2, const double r2[2], bool rev2,
                                           DbasisDefDataCurve *c3, void *reserved, bool rev, const double r3[2],
                                           bool rev_alone)
    : curve_2d(c2), reversed_2d(rev2), curve_3d(c3), reversed(rev), sense_3d(rev), reversed_alone(rev_alone)
{
    (void)reserved;
    std::memcpy(range_2d, r2, sizeof range_2d);
    std::memcpy(range_3d, r3, sizeof range_3d);
}

DbasisDefDataDirEdge::~DbasisDefDataDirEdge()
{
    // Both wrappers are deleted, so one wrapper must not serve as both the 2D and the 3D curve.
    delete curve_2d;
    delete curve_3d;
}

DbasisDefDataLoop::~DbasisDefDataLoop()
{
    for (int i = 0; i < diredges.get_size(); i++) delete diredges[i];
}

DbasisDefDataFace::~DbasisDefDataFace()
{
    delete surface;
    // A loop may stand in only one of the two lists, and once, or it would be deleted twice.
    for (int i = 0; i < outer_loops.get_size(); i++) delete outer_loops[i];
    for (int i = 0; i < inner_loops.get_size(); i++) delete inner_loops[i];
}

DbasisDefDataShell::~DbasisDefDataShell()
{
    // Deleting the faces frees directed edges that listed edges may still name as maker. That is
    // harmless here because an edge's destructor never follows that pointer.
    for (int i = 0; i < faces.get_size(); i++) delete faces[i];
    for (int i = 0; i < shell_edge_list.get_size(); i++) delete shell_edge_list[i];
    for (int i = 0; i < shell_vertex_list.get_size(); i++) delete shell_vertex_list[i];
}

DbasisDefDataWPlane::DbasisDefDataWPlane(const double o[3], const double a[3], const double b[3], double s) : size(s)
{
    std::memcpy(origin, o, sizeof origin);
    std::memcpy(first_axis, a, sizeof first_axis);
    std::memcpy(second_axis, b, sizeof second_axis);
}

// ---- validity ------------------------------------------------------------------------

namespace {

bool answer(DbasisErrorDescription *problem, const std::string &msg)
{
    // The report is optional. It is cleared even on success, so a message from an earlier check
    // cannot survive.
    if (problem) {
        problem->clear();
        if (!msg.empty()) problem->set(msg);
    }
    return msg.empty();
}

}  // namespace

bool DbasisDefDataVertex::is_valid(DbasisErrorDescription *problem, bool, bool, const IcArray<DbasisDefDataEdge *> *,
                                   const IcArray<DbasisDefDataVertex *> *) const
{
    Dbasis_record r;
    r.type = DBASIS_POINT;
    r.reals.assign(point, point + 3);
    std::string msg;
    // The tolerance is looked at only once the point has passed, so the first problem found is the
    // one reported.
    if (dbasis_check_record_data(r, msg) && !std::isfinite(tolerance)) msg = "vertex tolerance is not finite";
    return answer(problem, msg);
}

bool DbasisDefDataEdge::is_valid(DbasisErrorDescription *problem, bool, bool, const IcArray<DbasisDefDataEdge *> *,
                                 const IcArray<DbasisDefDataVertex *> *) const
{
    std::string msg;
    if (!start_vertex || !end_vertex) msg = "edge without vertices";
    else if (!maker) msg = "edge without a directed edge";
    else if (curve && !dbasis_check_curve(*curve, DBASIS_SPLINE_CURVE, msg)) {}
    else if (ynu != 1 && ynu != 2) msg = "invalid edge kind";
    return answer(problem, msg);
}

bool DbasisDefDataDirEdge::is_valid(DbasisErrorDescription *problem, bool, bool, const IcArray<DbasisDefDataEdge *> *,
                                    const IcArray<DbasisDefDataVertex *> *) const
{
    std::string msg;
    // The 2D curve is required and must be a spline; the 3D curve below is optional.
    if (!curve_2d || !curve_2d->spline) msg = "directed edge without a 2D spline curve";
    else if (!dbasis_check_curve(*curve_2d, DBASIS_SURFACE_CURVE, msg)) {}
    else if (curve_3d && !dbasis_check_curve(*curve_3d, DBASIS_SPLINE_CURVE, msg)) {}
    return answer(problem, msg);
}

bool DbasisDefDataLoop::is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                                 const IcArray<DbasisDefDataEdge *> *edges,
                                 const IcArray<DbasisDefDataVertex *> *vertices) const
{
    if (diredges.get_size() == 0) return answer(problem, "loop without directed edges");
    for (int i = 0; i < diredges.get_size(); i++) {
        if (!diredges[i]) return answer(problem, "loop with an empty directed edge");
        // The directed edge has already filled the report, so false is returned directly; going
        // through answer with an empty message would clear it and report success.
        if (!diredges[i]->is_valid(problem, deep, repair, edges, vertices)) return false;
    }
    return answer(problem, "");
}

bool DbasisDefDataFace::is_valid(DbasisErrorDescription *problem, bool, bool, const IcArray<DbasisDefDataEdge *> *,
                                 const IcArray<DbasisDefDataVertex *> *) const
{
    DbasisDatabase scratch;
    std::string msg;
    // The builder's outcome is read from msg alone. The scratch database is discarded on return,
    // so the caller's data gains no entities.
    dbasis_build_face_into(scratch, *this, msg);
    return answer(problem, msg);
}

bool DbasisDefDataShell::is_valid(DbasisErrorDescription *problem, bool, bool, const IcArray<DbasisDefDataEdge *> *,
                                  const IcArray<DbasisDefDataVertex *> *) const
{
    DbasisDatabase scratch;
    std::string msg;
    dbasis_build_shell_into(scratch, *this, msg);
    return answer(problem, msg);
}
