// morvelt converting CATIA V4 free-form geometry end to end: curves with and
// without their B-spline blocks, surfaces, planes, constraints and NURBS
// elements of a builder model in both part kinds, with and without the
// continuity option; the listing, one write line per entity, and the curves
// and surfaces of the RERERE file loaded back and evaluated against the
// geometry computed by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "platform/icem/dbasis.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace {


// The total of a row of the entity listing ("  Curves        3 ..."); -1 when
// the listing has no such row.
int row_total(const std::string &text, const std::string &label)
{
    // The label is framed by two blanks before and one after, so "Curves" cannot match inside a
    // longer label. The search also wants a line break in front, which means a row on the very
    // first line of the text is not found.
    const std::string head = "  " + label + " ";
    const size_t at = text.find("\n" + head);
    if (at == std::string::npos) return -1;
    // Skips the line break and the label, and atoi then passes over the padding. For "  Curves
    // 3" the head is 9 characters long, so reading starts 10 characters after the line break and
    // gives 3.
    return std::atoi(text.c_str() + at + 1 + head.size());
}

using Point = std::array<double, 3>;
using Curve_shape = std::function<Point(double)>;
using Surface_shape = std::function<Point(double, double)>;

// The geometry of the free-form model's elements, s (and t) running 0 .. 1
// over each entity's parameter range.
const std::map<std::string, Curve_shape> &curve_shapes()
{
    // Keyed by the names the entities carry in the RERERE file, and built once on first use.
    // CURVE.1 and BCURVE.1 describe the same curve, so the B-spline block must give the same
    // result as the plain form: s = 0.5 gives (1, 1, 0) for both.
    static const std::map<std::string, Curve_shape> shapes = {
        {"CURVE.1", [](double s) { return Point{2 * s, 8 * s * s * s, 0}; }},
        {"BCURVE.1", [](double s) { return Point{2 * s, 8 * s * s * s, 0}; }},
        {"NCURVE.1",
         [](double s) {
             // The four cubic Bernstein weights. The control points are (0,0), (1,2), (3,2) and
             // (4,0) in the plane z = 0. At s = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125,
             // which gives x = 0.375 + 1.125 + 0.5 = 2 and y = 1.5.
             const double a = (1 - s) * (1 - s) * (1 - s), b = 3 * s * (1 - s) * (1 - s), c = 3 * s * s * (1 - s),
                          d = s * s * s;
             return Point{b + 3 * c + 4 * d, 2 * b + 2 * c, 0 * a};
         }},
    };
    return shapes;
}

const std::map<std::string, Surface_shape> &surface_shapes()
{
    // In all three shapes x depends on u alone and y on v alone, so exchanged directions show up
    // at once. For SURFACE.1 the middle u = v = 0.5 gives (10, 5, 0.875).
    static const std::map<std::string, Surface_shape> shapes = {
        {"SURFACE.1", [](double u, double v) { return Point{5 + 10 * u, 10 * v, u * u + 2 * u * v + v * v * v}; }},
        {"BSURFACE.1", [](double u, double v) { return Point{2 * u, v, 8 * u * u * u}; }},
        {"NSURFACE.1", [](double u, double v) { return Point{u, v, u * v}; }},
    };
    return shapes;
}

// The full knot vector of breakpoints and multiplicities in the GCO form.
std::vector<double> gco_knots(int nbp, const int *mults, const double *values)
{
    // Repeats each breakpoint by its multiplicity, then drops the first and the last knot, which
    // the GCO form does not keep. Breakpoints 0 and 1 with multiplicity 4 give eight knots, of
    // which 0 0 0 1 1 1 remain. The multiplicities must add up to at least two.
    std::vector<double> full;
    for (int i = 0; i < nbp; ++i) full.insert(full.end(), static_cast<size_t>(mults[i]), values[i]);
    return std::vector<double>(full.begin() + 1, full.end() - 1);
}

void expect_close(const double *got, const Point &want, const std::string &where)
{
    // The tolerance is absolute near zero and grows with the size of the expected value: 1e-9 for
    // a wanted 0, 1.1e-8 for a wanted 10.
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(got[d], want[d], 1e-9 * (1.0 + std::fabs(want[d]))) << where << " coordinate " << d;
}

// Rebuilds the stored spline as a GCO curve and compares points along it with the shape, so the
// control points, weights and knots are tested together. A failed ASSERT returns from this helper
// only: the failure is recorded, but the caller goes on and still counts the curve.
void check_curve(const DbasisSplCrv &c, const Curve_shape &shape, const std::string &name)
{
    const int n = c.get_n_control_points(), p = c.get_degree(), dim = c.get_dimension();
    ASSERT_EQ(dim, 3) << name;
    // The file keeps three coordinates per point and the weights in a separate array, while
    // create_pcurve is given four numbers per point. A curve that is not rational gets weight 1;
    // the coordinates are passed on as stored, not multiplied by the weight.
    std::vector<double> points(4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int d = 0; d < 3; ++d) points[4 * i + d] = c.get_control_points_ptr()[3 * i + d];
        points[4 * i + 3] = c.is_rational() ? c.get_weights_ptr()[i] : 1.0;
    }
    const std::vector<double> knots = gco_knots(c.get_n_bp(), c.get_bp_mult_ptr(), c.get_bp_val_ptr());
    // create_pcurve is passed no knot count, so the length has to be right before the call. A
    // cubic with 4 points needs 4 + 3 - 1 = 6 knots.
    ASSERT_EQ(static_cast<int>(knots.size()), n + p - 1) << name;
    const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, p, n, points.data(), knots.data(), origin, 0, extents, 0,
                                   c.is_rational() ? 1 : 0);
    ASSERT_NE(pc, nullptr);
    double range[2];
    c.get_parameter_range(range);
    for (int i = 0; i <= 8; ++i) {
        // Nine samples, both ends included. s runs from 0 to 1 and is stretched over the range in
        // the file, so the comparison does not depend on where that range begins or how long it
        // is.
        const double s = i / 8.0, t = range[0] + s * (range[1] - range[0]);
        double got[3];
        ASSERT_EQ(eval_nurbs_pcurve_points(pc, 1, &t, 0, got), 0);
        expect_close(got, shape(s), name + " at " + std::to_string(s));
    }
    free_pcurve(&pc);
}

// The same comparison as for curves, over a grid of 5 by 5 points that includes the boundaries.
void check_surface(const DbasisSplSrf &s, const Surface_shape &shape, const std::string &name)
{
    const int nu = s.get_n_control_points_u(), nv = s.get_n_control_points_v();
    std::vector<double> points(4 * static_cast<size_t>(nu) * nv);
    // Points and weights are copied in the order the file holds them, with one running index over
    // both directions. If create_psurface expected the other order, the samples off the diagonal
    // would not fit the shape.
    for (int i = 0; i < nu * nv; ++i) {
        for (int d = 0; d < 3; ++d) points[4 * i + d] = s.get_control_points_ptr()[3 * i + d];
        points[4 * i + 3] = s.is_rational() ? s.get_weights_ptr()[i] : 1.0;
    }
    const std::vector<double> uk = gco_knots(s.get_n_bp_u(), s.get_bp_mult_u_ptr(), s.get_bp_val_u_ptr());
    const std::vector<double> vk = gco_knots(s.get_n_bp_v(), s.get_bp_mult_v_ptr(), s.get_bp_val_v_ptr());
    const double origin[3] = {0, 0, 0};
    Gco_psurface *ps = create_psurface(GCO_CREATE_PSURFACE_N, s.get_degree_u(), s.get_degree_v(), nu, nv,
                                       points.data(), 0.0, uk.data(), vk.data(), origin, 0, 0,
                                       s.is_rational() ? 1 : 0);
    ASSERT_NE(ps, nullptr);
    // The first and last breakpoints of each direction bound the parameter range, onto which a and
    // b are stretched from 0 to 1.
    const double u0 = s.get_bp_val_u_ptr()[0], u1 = s.get_bp_val_u_ptr()[s.get_n_bp_u() - 1];
    const double v0 = s.get_bp_val_v_ptr()[0], v1 = s.get_bp_val_v_ptr()[s.get_n_bp_v() - 1];
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            const double a = i / 4.0, b = j / 4.0;
            const double uv[2] = {u0 + a * (u1 - u0), v0 + b * (v1 - v0)};
            double got[3];
            ASSERT_EQ(eval_psurface_points(ps, 1, uv, got), 0);
            expect_close(got, shape(a, b), name + " at " + std::to_string(a) + "," + std::to_string(b));
        }
    free_psurface(&ps);
}

struct Freeform_case {
    int mvs;
    bool cont;
};

class MorveltFreeformRead : public ::testing::TestWithParam<Freeform_case> {};

}  // namespace

// Reads the builder model with all kinds switched on, then judges the result twice: by the counts
// in the progress file, and by evaluating the curves and surfaces loaded back. The option cont
// must change neither.
TEST_P(MorveltFreeformRead, EveryKindReachesTheDatabase)
{
    const Freeform_case c = GetParam();
    const std::string name = std::string(c.mvs ? "mvs" : "aix") + (c.cont ? "_cont" : "");
    Scratch_dir dir("morvelt_freeform_" + name);
    const std::string input = dir.file("freeform.model"), output = dir.file("freeform.sea"),
                      log = dir.file("freeform.log"), mask = dir.file("all.mask");
    cat_write_bytes(input, cat_model_file_bytes({cat_freeform_model(c.mvs)}));
    // Switches on the kinds that this test needs beyond the default. Without the mask file the
    // NURBS elements are skipped, as the test of the default masks shows, and the counts of 3
    // below would be 2.
    write_file(mask, "ON BCU\nON BSU\nON NCU\nON NSU\n");
    std::vector<std::string> args = {"-i", input, "-o", output, "-l", log, "mask", mask, "ent_messages"};
    if (c.cont) args.push_back("cont");
    const Program_run run = run_program("morvelt", args, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;

    // Three curves, three surfaces, a plane and a constraint, each written.
    EXPECT_TRUE(contains(progress, "bspline curve catia id")) << progress;
    EXPECT_TRUE(contains(progress, "nurbs surface catia id")) << progress;
    // A curve may be reported as a curve or as a pcurve, so the sum is fixed and not the share of
    // either wording.
    EXPECT_EQ(count_of(progress, "type curve written as rerere id #") +
                  count_of(progress, "type pcurve written as rerere id #"),
              3)
        << progress;
    // 3 curves, 3 surfaces, 1 plane and 1 constraint make 8 lines.
    EXPECT_EQ(count_of(progress, " written as rerere id #"), 8) << progress;
    EXPECT_EQ(row_total(progress, "Curves"), 3) << progress;
    EXPECT_EQ(row_total(progress, "Surfaces"), 3) << progress;
    EXPECT_EQ(row_total(progress, "Planes"), 1) << progress;
    EXPECT_EQ(row_total(progress, "CST"), 1) << progress;
    EXPECT_FALSE(contains(progress, "Error")) << progress;

    DbasisApplication reader(nullptr, DbasisAllocationScheme(0), nullptr, nullptr, nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, output.c_str(), nullptr, 1, nullptr);
    ASSERT_NE(db, nullptr) << err.get_message();
    IcArray<DbasisRelPtr> entities;
    db->get_entities(0, entities);
    int curves = 0, surfaces = 0;
    for (int i = 0; i < entities.get_size(); ++i) {
        const DbasisEntity e = DbasisEntity::cast(entities[i]);
        const std::string ident = e.get_name();
        // The cast gives a null object when the entity is of another type, so each entity can be
        // tried as a curve and then as a surface. The name must also be known, because at() throws
        // for a missing key.
        const DbasisSplCrv curve = DbasisSplCrv::cast(entities[i]);
        if (!curve.is_null() && curve_shapes().count(ident)) {
            check_curve(curve, curve_shapes().at(ident), name + " " + ident);
            ++curves;
        }
        const DbasisSplSrf surface = DbasisSplSrf::cast(entities[i]);
        if (!surface.is_null() && surface_shapes().count(ident)) {
            check_surface(surface, surface_shapes().at(ident), name + " " + ident);
            ++surfaces;
        }
    }
    // Without these totals the test would pass if no entity matched, since the shape checks run
    // inside the loop and would then not run at all.
    EXPECT_EQ(curves, 3);
    EXPECT_EQ(surfaces, 3);
}

namespace {

// A case prints as its part kind and whether continuity is asked for.
void PrintTo(const Freeform_case &c, std::ostream *out) { *out << (c.mvs ? "mvs" : "aix") << (c.cont ? "_cont" : ""); }

}  // namespace

// The printed form of a case becomes part of the test's name, as in mvs_cont. GoogleTest allows
// letters, digits and underscores there, so PrintTo must not write anything else.
INSTANTIATE_TEST_SUITE_P(KindsAndContinuity, MorveltFreeformRead,
                         ::testing::Values(Freeform_case{0, false}, Freeform_case{0, true}, Freeform_case{1, false},
                                           Freeform_case{1, true}),
                         ::testing::PrintToStringParamName());

// With no mask file the two NURBS elements drop out, and the elements with B-spline blocks are
// still read. That leaves 2 curves, 2 surfaces, the plane and the constraint, hence 6 write lines.
TEST(MorveltFreeformMasks, DefaultMasksSkipNurbsAndReadBlocksAsPlainCurves)
{
    Scratch_dir dir("morvelt_freeform_default");
    const std::string input = dir.file("freeform.model"), log = dir.file("default.log");
    cat_write_bytes(input, cat_model_file_bytes({cat_freeform_model(0)}));
    const Program_run run = run_program("morvelt", {"-i", input, "-o", dir.file("default.sea"), "-l", log,
                                                    "ent_messages"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_FALSE(contains(progress, "nurbs")) << progress;
    EXPECT_EQ(row_total(progress, "Curves"), 2) << progress;
    EXPECT_EQ(row_total(progress, "Surfaces"), 2) << progress;
    EXPECT_EQ(count_of(progress, " written as rerere id #"), 6) << progress;
}

// A surface whose boundary collapses over its first patch only: marked,
// reported as a read error in the summary, and still written; the option
// "pdegen" leaves it unmarked.
TEST(MorveltFreeformMasks, PartlyDegenerateSurfaceIsAReadError)
{
    Scratch_dir dir("morvelt_freeform_pdegen");
    Cat_model_image m = cat_new_model("PDEGEN", 0);
    // x = u and y = u v, then y = u + v, then y = u + 1 + v, z = 0.
    std::vector<Cat_patch> patches(3);
    for (size_t j = 0; j < patches.size(); ++j) {
        // The 16 coefficients are powers of u within powers of v: index i + 4 * j belongs to u^i
        // v^j. So entry 1 is the u term, entry 4 the v term and entry 5 the u v term.
        Cat_patch &p = patches[j];
        p.ku = p.kv = 4;
        p.x.assign(16, 0.0);
        p.y.assign(16, 0.0);
        p.z.assign(16, 0.0);
        p.x[1] = 1;
        // In the first patch the edge u = 0 has x = 0 and y = 0 for all v and shrinks to a point;
        // in the other two it has length. The patches still join: the first ends at v = 1 with y =
        // u, where the second begins, and the second ends with y = u + 1, where the third begins.
        if (j == 0) {
            p.y[5] = 1;
        } else {
            p.y[0] = static_cast<double>(j) - 1;
            p.y[1] = 1;
            p.y[4] = 1;
        }
    }
    const Cat_elem_ref s = cat_add_surface_element(m, Cat_patch_grid{1, 3, patches}, "PDEGEN.1");
    cat_set_index_graphics(m, s.index, 0x86, 0x02);
    cat_set_master_workspace(m, cat_add_workspace(m, {{s.index}}));
    const std::string input = dir.file("pdegen.model");
    cat_write_bytes(input, cat_model_file_bytes({m}));
    // The same model runs without and with pdegen. Exit code and surface count must agree, so the
    // marking is the one difference the checks allow.
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        const std::string log = dir.file(option ? "option.log" : "plain.log");
        // The surface check gives the read leg's summary.
        std::vector<std::string> args = {"-i", input, "-o", dir.file(option ? "option.sea" : "plain.sea"), "-l", log,
                                         "surf_check", "surf_check_diags"};
        if (option) args.push_back("pdegen");
        const Program_run run = run_program("morvelt", args, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        EXPECT_EQ(row_total(progress, "Surfaces"), 1) << progress;
        // Each comparison of truth values demands the message without the option and its absence
        // with it.
        EXPECT_EQ(contains(progress, "Surface partial degeneracy Error\n"), !option) << progress;
        EXPECT_EQ(contains(progress, "<CHCK>|  READ errors reported  - check progress file for details       |"),
                  !option)
            << progress;
    }
}

// The README's sample with a left-handed axis system: axis systems,
// composite curves, texts, pipes and bars in both part kinds, the pipes
// grouped in a detail; axes and member curves loaded back by name.
class MorveltMultiRead : public ::testing::TestWithParam<int> {};

// The left-handed axis system is the special case: it is counted when read, then passed over with
// a warning, and must be missing from the file. The other elements are followed through their read
// lines and the listing.
TEST_P(MorveltMultiRead, AxesCurvesTextsPipesAndBars)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_multi_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("multi.model"), output = dir.file("multi.sea"), log = dir.file("multi.log");
    cat_write_bytes(input, cat_model_file_bytes({cat_readme_model(mvs, true)}));
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "ent_messages", "group_pipelines"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    for (const char *line : {"3d axis catia id", "line of ccv catia id", "conic of ccv catia id", "curve of ccv catia id",
                             "pipe line catia id", "pipe segment 3 catia id", "str catia id", "gpr catia id",
                             "Add pipeline detail id"})
        EXPECT_TRUE(contains(progress, line)) << line << "\n" << progress;
    // Counts both axis systems, including the mirrored one that is not written. This is therefore
    // no contradiction to the check that LEFT.1 is absent.
    EXPECT_EQ(row_total(progress, "Axis systems"), 2) << progress;
    EXPECT_EQ(row_total(progress, "Texts"), 1) << progress;
    EXPECT_EQ(row_total(progress, "Details"), 1) << progress;
    EXPECT_EQ(row_total(progress, "Dittos"), 1) << progress;
    EXPECT_GT(row_total(progress, "Primitives"), 0) << progress;
    EXPECT_TRUE(contains(progress, "Warning: Axis gco ")) << progress;
    EXPECT_TRUE(contains(progress, " ignored as it is mirrored")) << progress;
    EXPECT_FALSE(contains(progress, "*AXS1")) << progress;

    DbasisApplication reader(nullptr, DbasisAllocationScheme(0), nullptr, nullptr, nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, output.c_str(), nullptr, 1, nullptr);
    ASSERT_NE(db, nullptr) << err.get_message();
    IcArray<DbasisRelPtr> entities;
    db->get_entities(0, entities);
    // Counts how often each name occurs, so that the checks below notice a doubled entity as well
    // as a missing one.
    std::map<std::string, int> names;
    bool axis_is_plane = false;
    for (int i = 0; i < entities.get_size(); ++i) {
        const DbasisEntity e = DbasisEntity::cast(entities[i]);
        const std::string name = e.get_name();
        ++names[name];
        // The axis system comes back as a work plane. If its name is missing, the flag keeps its
        // false and the check after the loop fails.
        if (name == "AXIS.1") axis_is_plane = !DbasisWPlane::cast(entities[i]).is_null();
    }
    EXPECT_TRUE(axis_is_plane);
    EXPECT_EQ(names.count("LEFT.1"), 0u);
    // The composite curve is stored as separate curves: the first under the plain name, the others
    // with #1 and #2 added. Each name must occur exactly once.
    EXPECT_EQ(names["CCV.1"], 1);
    EXPECT_EQ(names["CCV.1#1"], 1);
    EXPECT_EQ(names["CCV.1#2"], 1);
    EXPECT_EQ(names["POINT.1"], 1);
}

// The values are the part kinds themselves, 0 for AIX and 1 for MVS, and serve unchanged as the
// names of the two cases.
INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltMultiRead, ::testing::Values(0, 1));
