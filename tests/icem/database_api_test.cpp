// The database layer's calls: transactions, refused definitions, the
// conventions between writer and reader, and the topology queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"
#include "platform/icem/dbasis_list.h"
#include "platform/icem/dbasis_store.h"
#include "tests/icem/icem_model.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

const double kPi = 3.14159265358979323846;

// Each test builds its own fixture, so entities, open transactions and names from one test cannot
// reach another.
struct Fixture {
    DbasisMApplication app{nullptr, DbasisAllocationScheme(0), "morvelt", "Korvale", "27.0.001", nullptr, nullptr};
    DbasisDatabase *db = nullptr;
    DbasisEntry entry;
    Fixture()
    {
        // A path where no file exists gives a new database.
        db = app.open_database(nullptr, nullptr, "/nonexistent-dir-for-icem-tests/x", 1, nullptr);
        // Creation calls take their target from the entry. Tests that need other settings, such as
        // a group, change a copy, so this one keeps pointing at the plain database.
        entry.set_db(db);
    }
};

// Point of a NURBS curve by de Boor's algorithm (NURBS Book A3.1 on
// homogeneous points), from the distinct-knot form.
std::vector<double> eval_spline(int p, const std::vector<int> &mults, const std::vector<double> &knots,
                                const double *poles, const double *weights, int n, int dim, double t)
{
    // The flat knot vector repeats each distinct knot by its multiplicity: mults {3, 1, 2} with
    // knots {0, 1, 2} give 0, 0, 0, 1, 2, 2.
    std::vector<double> U;
    for (size_t i = 0; i < knots.size(); i++) U.insert(U.end(), static_cast<size_t>(mults[i]), knots[i]);
    // The span search starts at p and stops at n - 1, so a t at the upper end of the valid range
    // falls in the last span and not past it. For a cubic with 5 poles and knots 0 to 8, t = 3
    // gives k = 3 and t = 5 gives k = 4, whose span ends at 5.
    int k = p;
    while (k + 1 < n && U[static_cast<size_t>(k + 1)] <= t) k++;
    // The p + 1 working points have dim + 1 coordinates each: the pole times its weight, then the
    // weight itself. Blending them this way makes one loop serve rational and plain splines.
    std::vector<std::vector<double>> d(static_cast<size_t>(p + 1), std::vector<double>(static_cast<size_t>(dim + 1)));
    for (int j = 0; j <= p; j++) {
        int i = j + k - p;
        // A null weight pointer means a plain spline. Weight 1 then makes the final division
        // harmless.
        double w = weights ? weights[i] : 1.0;
        for (int c = 0; c < dim; c++) d[static_cast<size_t>(j)][static_cast<size_t>(c)] = poles[i * dim + c] * w;
        d[static_cast<size_t>(j)][static_cast<size_t>(dim)] = w;
    }
    // j runs downwards because each new point needs d[j - 1] of the previous round. Running
    // upwards would blend in a point already overwritten in this round.
    for (int r = 1; r <= p; r++)
        for (int j = p; j >= r; j--) {
            size_t i = static_cast<size_t>(j + k - p);
            // With j >= r the denominator reaches from a knot at or below U[k] to one at or above
            // U[k + 1], so it is zero only if the chosen span itself is empty.
            double a = (t - U[i]) / (U[i + static_cast<size_t>(p + 1 - r)] - U[i]);
            for (int c = 0; c <= dim; c++)
                d[static_cast<size_t>(j)][static_cast<size_t>(c)] =
                    (1 - a) * d[static_cast<size_t>(j - 1)][static_cast<size_t>(c)] + a * d[static_cast<size_t>(j)][static_cast<size_t>(c)];
        }
    std::vector<double> pt(static_cast<size_t>(dim));
    // Round p leaves the result in d[p]. Dividing by its last coordinate goes back from
    // homogeneous to ordinary coordinates.
    for (int c = 0; c < dim; c++) pt[static_cast<size_t>(c)] = d[static_cast<size_t>(p)][static_cast<size_t>(c)] / d[static_cast<size_t>(p)][static_cast<size_t>(dim)];
    return pt;
}

// The angle conversion a reader makes: from an angle measured from the major
// axis back to the parameter of the ellipse.
double reader_parameter(double theta, double a, double b)
{
    // The distance from the centre to the ellipse in direction theta. With it, r cos(theta) / a
    // and r sin(theta) / b are the cosine and sine of the parameter.
    double r = a * b / std::sqrt(a * a * std::sin(theta) * std::sin(theta) + b * b * std::cos(theta) * std::cos(theta));
    // Rounding can push the quotient slightly beyond 1, where acos and asin return NaN, hence the
    // clamp on both values.
    double c = std::fmax(-1.0, std::fmin(1.0, r * std::cos(theta) / a));
    double s = std::fmax(-1.0, std::fmin(1.0, r * std::sin(theta) / b));
    // The signs of s and c pick the quadrant, since asin and acos each cover only half a turn. The
    // result lies in 0 to 2 pi: for parameter 4.0, c is about -0.654 and s is negative, so 2 pi -
    // acos(c) = 6.283 - 2.283 = 4.0.
    if (s >= 0 && c >= 0) return std::asin(s);
    if (s >= 0) return std::acos(c);
    if (c < 0) return 2 * kPi - std::acos(c);
    return 2 * kPi + std::asin(s);
}

// The prefix followed by the number, built by appending (GCC 12 warns
// falsely on a literal added to a temporary string).
std::string icem_numbered_name(const char *prefix, size_t number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

}  // namespace

// ---- transactions ------------------------------------------------------------------

TEST(IcemTransaction, CompleteZeroLeavesNothingOfWhatItDid)
{
    Fixture f;
    build_sample_database(f.db);
    // The image before the transaction is the yardstick. The steps below touch new entities,
    // existing records and database settings, and all of that has to be undone for the images to
    // match again.
    const std::string before = image_of(*f.db, true);

    ASSERT_EQ(DbasisMTransaction::begin_transaction(f.db, false, 0), DBASIS_OK);
    IcArray<DbasisRelPtr> top;
    DbasisGroup::cast(f.db->get_top_level_group()).get_members(0, top, false);
    // The group is set on a copy, so the later calls with f.entry do not put their entities into
    // it.
    DbasisEntry e = f.entry;
    e.set_group(top[0]);  // an older group receives a new member
    const double p[3] = {9, 9, 9};
    EXPECT_FALSE(DbasisM::create_point(e, nullptr, p).is_null());
    EXPECT_FALSE(DbasisM::create_group(f.entry, nullptr, 0, 0, 0).is_null());
    DbasisM::change_name(nullptr, top[0], "renamed", true);
    DbasisM::set_entity_layer_number(nullptr, top[0], 99);
    DbasisM::set_entity_dormant(nullptr, top[0], true);
    DbasisM::move_to_final_list(nullptr, top[0]);
    DbasisMAttrib::create_double_attrib(DbasisAttribEntry(top[0]), nullptr, 1.0, 1);
    const char16_t name[] = u"NX";
    DbasisMAttrib::create_export_attrib(DbasisAttribEntry(top[1]), nullptr, name);
    DbasisDefDataDisplayFacePar none;
    IcArray<DbasisRelPtr> all;
    f.db->get_entities(0x8000, all);
    IcDaGaSplineSurfaceAttrib sa;
    DbasisDefDataDisplaySurfacePar sp;
    IcDaGaDbasisMap::map_attribute(sa, sp);
    // The scan already has its display parameters: a second is refused.
    DbasisScan scan;
    // A cast to the wrong kind gives a null handle, so the loop picks out the scan among the mixed
    // entities. With several scans the last one would win.
    for (int i = 0; i < all.get_size(); i++)
        if (!DbasisScan::cast(all[i]).is_null()) scan = DbasisScan::cast(all[i]);
    DbasisErrorDescription err;
    DbasisDefDataDisplayScanPar scp;
    EXPECT_TRUE(DbasisMDisplay::create_scan_display_parameter(f.entry, &err, scan, scp).is_null());
    EXPECT_TRUE(err.is_error());
    // This grows an existing record in place. Dropping the newly made entities is not enough to
    // undo it; the old contents must come back too.
    scan.get_scan1_implementation().add_vertices(1, p);
    IcArray<DbasisRelPtr> mats;
    mats.append(DbasisMaterialTable::cast(f.db->get_active_material_table()).get_material(1));
    // Which table is active is a setting of the database, and the new table it points to
    // disappears with the rollback, so the setting has to go back as well.
    DbasisM::set_active_material_table(nullptr, f.db, DbasisM::create_material_table(f.entry, nullptr, 0, mats, 0, 10));
    // Without this check the comparison after the rollback would also pass if none of the calls
    // had changed anything.
    EXPECT_NE(image_of(*f.db, true), before);
    ASSERT_EQ(DbasisMTransaction::end_transaction(f.db, 0, true, 0), DBASIS_OK);
    EXPECT_EQ(image_of(*f.db, true), before);

    // Complete 1 keeps the work.
    DbasisMTransaction::begin_transaction(f.db, false, 0);
    // The same kind of change as in the first transaction, on the same entity, so the second
    // argument of end_transaction is what decides whether it stays.
    DbasisM::change_name(nullptr, top[0], "kept", true);
    DbasisMTransaction::end_transaction(f.db, 1, true, 0);
    EXPECT_STREQ(DbasisEntity::cast(top[0]).get_name(), "kept");
}

TEST(IcemTransaction, NestingAndEndWithoutBeginAreReported)
{
    Fixture f;
    DbasisErrorDescription err;
    // No transaction has been started on this new database, so ending one, even with complete 1,
    // must give its own status code and fill the error description.
    EXPECT_EQ(DbasisMTransaction::end_transaction(f.db, 1, true, 0, &err), DBASIS_NO_TRANSACTION);
    EXPECT_TRUE(err.is_error());
    ASSERT_EQ(DbasisMTransaction::begin_transaction(f.db, false, 0, &err), DBASIS_OK);
    const double p[3] = {1, 2, 3};
    DbasisM::create_point(f.entry, nullptr, p);
    EXPECT_EQ(DbasisMTransaction::begin_transaction(f.db, false, 0, &err), DBASIS_TRANSACTION_NESTED);
    EXPECT_TRUE(err.is_error());
    // The refused begin did not start a new transaction: taking back the
    // open one also takes back the point made before it.
    EXPECT_EQ(DbasisMTransaction::end_transaction(f.db, 0, true, 0), DBASIS_OK);
    // One entity is what the database counts without the point. A point that survived would make
    // it two.
    EXPECT_EQ(f.db->entity_count(), 1);
    EXPECT_EQ(DbasisMTransaction::begin_transaction(nullptr, false, 0), DBASIS_NO_DATABASE);
}

TEST(IcemTransaction, SaveWithAnOpenTransactionIsRefused)
{
    Fixture f;
    DbasisMTransaction::begin_transaction(f.db, false, 0);
    DbasisErrorDescription err;
    EXPECT_FALSE(f.app.save_and_close_database(&err, f.db, true, true, true, nullptr, nullptr, false));
    // The refusal is recognised by part of its message, so rewording the message in the library
    // has to keep this phrase or change the test with it.
    EXPECT_NE(std::string(err.get_message()).find("transaction is still open"), std::string::npos);
}

// ---- refused definitions ------------------------------------------------------------

TEST(IcemCreate, RefusedDefinitionsLeaveTheDatabaseAsItWas)
{
    Fixture f;
    // One spline definition per row, in the order make_spline_curve takes its arguments. The text
    // in why is printed when a check fails and tells the rows apart.
    struct Case {
        const char *why;
        int dimension, degree;
        std::vector<double> poles;
        std::vector<int> mults;
        std::vector<double> knots;
        std::vector<double> weights;
    };
    // NaN compares false with every number, so a check written only as a comparison against limits
    // could let it through.
    const double nan = std::nan("");
    // The multiplicities must add up to poles + degree + 1. Two poles of degree 1 need 4, so {2,
    // 1} with its sum of 3 is refused. In the row on interior multiplicity the sum is right, 2 + 2
    // + 2 = 4 + 1 + 1, and the middle 2 above degree 1 is what is wrong.
    const Case cases[] = {
        {"degree 0", 3, 0, {0, 0, 0, 1, 1, 1}, {1, 1}, {0, 1}, {}},
        {"multiplicities do not sum up", 3, 1, {0, 0, 0, 1, 1, 1}, {2, 1}, {0, 1}, {}},
        {"knots descending", 3, 1, {0, 0, 0, 1, 1, 1}, {2, 2}, {1, 0}, {}},
        {"interior multiplicity above the degree", 3, 1, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {2, 2, 2}, {0, 1, 2}, {}},
        {"pole not finite", 3, 1, {0, 0, 0, nan, 1, 1}, {2, 2}, {0, 1}, {}},
        {"zero weight", 3, 1, {0, 0, 0, 1, 1, 1}, {2, 2}, {0, 1}, {1, 0}},
        {"2D data for a space curve", 2, 1, {0, 0, 1, 1}, {2, 2}, {0, 1}, {}},
        {"empty parameter range", 3, 1, {0, 0, 0, 1, 1, 1}, {1, 2}, {0, 1}, {}},
    };
    // Taken once and compared at the end of the test, so it covers the refused curves, the face,
    // the ellipse and the composite together.
    const std::string before = image_of(*f.db, true);
    for (const Case &c : cases) {
        DbasisDefDataSplCurve *s = make_spline_curve(c.dimension, c.degree, c.poles, c.mults, c.knots, c.weights);
        // A new description for each row, so that an error left from an earlier row cannot satisfy
        // the check.
        DbasisErrorDescription err;
        EXPECT_TRUE(DbasisM::create_splcrv(f.entry, &err, *s).is_null()) << c.why;
        EXPECT_TRUE(err.is_error()) << c.why;
        // The definition still belongs to the caller after the call, refused or not.
        delete s;
    }
    // A face whose second directed edge has no 2D curve: nothing of the
    // face (surface, loop, first directed edge) stays.
    DbasisDefDataFace face;
    face.surface = new DbasisDefDataSurface;
    face.surface->set(make_unit_square_surface(0), true);
    auto *loop = new DbasisDefDataLoop;
    const double r[2] = {0, 1};
    loop->diredges.append(new DbasisDefDataDirEdge(make_uv_line(0, 0, 1, 0), r, false, nullptr, nullptr, false, r, false));
    loop->diredges.append(new DbasisDefDataDirEdge(nullptr, r, false, nullptr, nullptr, false, r, false));
    face.outer_loops.append(loop);
    DbasisErrorDescription err;
    // The definition can be checked without a database. It must come to the same verdict as
    // create_face below, which gets the same object.
    EXPECT_FALSE(face.is_valid(&err, true, false, nullptr, nullptr));
    EXPECT_TRUE(DbasisM::create_face(f.entry, &err, face).is_null());
    EXPECT_TRUE(err.is_error());
    // The centre at the origin is an ordinary one. What makes this ellipse impossible is the pair
    // of zero axis vectors, which give neither a direction nor a length.
    const double bad_centre[3] = {0, 0, 0}, zero[3] = {0, 0, 0}, ang[2] = {0, 1};
    EXPECT_TRUE(DbasisM::create_ellcrv(f.entry, &err, bad_centre, zero, zero, 1.0, ang).is_null());
    IcArray<DbasisRelPtr> none;
    // A composite needs at least one curve, so an empty list is refused rather than stored as an
    // empty curve.
    EXPECT_TRUE(DbasisM::create_curve_composite(f.entry, &err, none).is_null());
    EXPECT_EQ(image_of(*f.db, true), before);
}

// ---- conventions between writer and reader ------------------------------------------------

TEST(IcemConventions, OpenDatabaseTakesThePathFromEitherArgument)
{
    std::string path = std::string(KS_BINARY_DIR) + "/icem_open_either.db";
    // A file left by an earlier run would be opened instead of a new database being made, so it
    // has to go first.
    std::remove(path.c_str());
    {
        // The writer passes the path as the file name (third argument).
        DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "vinscar", "K", "1", nullptr, nullptr);
        DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
        build_sample_database(db);
        // The file exists for the reader only after this save, so a failure stops the test here.
        // The block then ends the writer application before the reader starts.
        ASSERT_TRUE(app.save_and_close_database(nullptr, db, true, true, false, nullptr, nullptr, false));
    }
    // The reader passes it as the name (second argument).
    DbasisApplication reader(nullptr, DbasisAllocationScheme(0), nullptr, nullptr, nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, path.c_str(), nullptr, 1, nullptr);
    ASSERT_NE(db, nullptr) << err.get_message();
    // The writer's name can only come out of the file. It shows that the reader opened the saved
    // database and did not start a new one.
    EXPECT_EQ(db->application_name, "vinscar");
    std::remove(path.c_str());
}

TEST(IcemConventions, EllipseAnglesAreReadFromTheMajorAxis)
{
    Fixture f;
    // Semi-axes and the start and end as ellipse parameters, not as angles. The rows include an
    // arc that passes 2 pi, a full circle and a negative start.
    struct Case { double a, b, t0, t1; };
    const Case cases[] = {
        {2, 1, 0.3, 1.2}, {2, 1, 5.0, 1.0 + 2 * kPi}, {10, 10, 0, 2 * kPi}, {3, 0.5, 2.0, 4.0}, {5, 2, -1.0, 0.5},
    };
    for (const Case &c : cases) {
        // The major axis points along y and the minor along -x, so code that took the major axis
        // to be x would not pass unnoticed by accident of the layout.
        const double centre[3] = {1, 2, 3}, major[3] = {0, c.a, 0}, minor[3] = {-c.b, 0, 0}, ang[2] = {c.t0, c.t1};
        DbasisEllipse e = DbasisEllipse::cast(DbasisM::create_ellcrv(f.entry, nullptr, centre, major, minor, c.b / c.a, ang));
        ASSERT_FALSE(e.is_null());
        // Only the row with a = b = 10 is a circle.
        EXPECT_EQ(e.is_circle(), c.a == c.b);
        EXPECT_DOUBLE_EQ(e.get_length_axis_1(), c.a);
        EXPECT_DOUBLE_EQ(e.get_length_axis_2(), c.b);
        double th[2];
        e.get_parameter_range(th);
        // The points at the reported angles are the points of the parameters.
        for (int k = 0; k < 2; k++) {
            double t = k ? c.t1 : c.t0;
            // The same distance from the centre as in reader_parameter. For a = 2, b = 1 and t =
            // 0.3 the point is about (1.911, 0.296), so the reported angle should be about 0.153
            // and not 0.3.
            double r = c.a * c.b / std::hypot(c.a * std::sin(th[k]), c.b * std::cos(th[k]));
            EXPECT_NEAR(r * std::cos(th[k]), c.a * std::cos(t), 1e-12);
            EXPECT_NEAR(r * std::sin(th[k]), c.b * std::sin(t), 1e-12);
            // The reader's conversion gives back the parameter (mod 2 pi).
            double back = reader_parameter(th[k], c.a, c.b);
            // The conversion returns values from 0 to 2 pi, while the given parameter may lie
            // outside. For t = 1 + 2 pi it gives 1.0, and remainder turns the difference of -2 pi
            // into 0.
            EXPECT_NEAR(std::remainder(back - t, 2 * kPi), 0.0, 1e-12);
        }
        // The checks above cannot tell an angle from the same angle plus a full turn. This one
        // can: the full circle must not shrink to an empty range, and the arc past 2 pi must still
        // end after it starts.
        EXPECT_GT(th[1], th[0]);
    }
}

TEST(IcemConventions, SurfaceCurveSenseIsItsOwnNotThe3DSense)
{
    Fixture f;
    DbasisDefDataFace face;
    face.surface = new DbasisDefDataSurface;
    face.surface->set(make_unit_square_surface(0), true);
    auto *loop = new DbasisDefDataLoop;
    const double r[2] = {0, 1};
    // Used against its 3D curve, its 2D curve along the loop.
    loop->diredges.append(new DbasisDefDataDirEdge(make_uv_line(0, 0, 1, 1), r, false, nullptr, nullptr, true, r, true));
    // A 2D curve that itself runs against the loop.
    loop->diredges.append(new DbasisDefDataDirEdge(make_uv_line(0, 0, 1, 1), r, true, nullptr, nullptr, false, r, false));
    face.outer_loops.append(loop);
    DbasisFace made = DbasisFace::cast(DbasisM::create_face(f.entry, nullptr, face));
    ASSERT_FALSE(made.is_null());
    IcArray<DbasisRelPtr> loops, ds;
    ASSERT_EQ(made.get_loops(1, loops), 1);
    // The face has no inner loops. The same array is used again below for the outer loop, so a
    // query that finds nothing must leave its contents alone.
    EXPECT_EQ(made.get_loops(2, loops), 0);
    ASSERT_EQ(DbasisLoop::cast(loops[0]).get_diredges(ds), 2);
    // The two edges have opposite 2D and 3D senses: false and true for the first, true and false
    // for the second. Returning the 3D sense by mistake would therefore fail both checks.
    EXPECT_FALSE(DbasisDirEdge::cast(ds[0]).is_reversed_from_loop());
    EXPECT_TRUE(DbasisDirEdge::cast(ds[1]).is_reversed_from_loop());
}

TEST(IcemConventions, SplinesAreStoredClampedWithTheirShape)
{
    Fixture f;
    // The spline as given, plus the parameter range over which it is defined.
    struct Case {
        const char *what;
        int degree;
        std::vector<double> poles;
        std::vector<int> mults;
        std::vector<double> knots;
        std::vector<double> weights;
        double lo, hi;  // valid range
    };
    // The valid range runs from flat knot number p to number n, counted from 0, with n poles. The
    // cubic has 5 poles, so it runs from knot 3 to knot 5, which is 3 to 5. In the last row the
    // flat knots are 0, 0, 0, 1, 2, 2, so with 3 poles the range ends at 1 and the double knot at
    // 2 lies outside it.
    const Case cases[] = {
        {"uniform cubic", 3, {0, 0, 0, 1, 2, 0, 3, 3, 1, 4, 0, 2, 6, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 3, 5},
        {"rational quadratic open at the end", 2, {0, 0, 0, 1, 1, 0, 2, 0, 1, 3, 1, 1}, {3, 1, 1, 1, 1}, {0, 1, 2, 3, 4}, {1, 0.5, 2, 1}, 0, 2},
        {"clamped start, double knot at the end", 2, {0, 0, 0, 1, 1, 0, 2, 0, 0}, {3, 1, 2}, {0, 1, 2}, {}, 0, 1},
    };
    for (const Case &c : cases) {
        int n = static_cast<int>(c.poles.size() / 3);
        DbasisDefDataSplCurve *s = make_spline_curve(3, c.degree, c.poles, c.mults, c.knots, c.weights);
        DbasisErrorDescription err;
        DbasisSplCrv made = DbasisSplCrv::cast(DbasisM::create_splcrv(f.entry, &err, *s));
        ASSERT_FALSE(made.is_null()) << c.what << ": " << err.get_message();
        int nb = made.get_n_bp();
        // Multiplicities and knots are copied into vectors because eval_spline takes them in that
        // form, the same one as the test data.
        std::vector<int> m(made.get_bp_mult_ptr(), made.get_bp_mult_ptr() + nb);
        std::vector<double> k(made.get_bp_val_ptr(), made.get_bp_val_ptr() + nb);
        // Clamped means degree + 1 equal knots at each end, so that the curve starts and ends on
        // its first and last pole.
        EXPECT_EQ(m.front(), c.degree + 1) << c.what;
        EXPECT_EQ(m.back(), c.degree + 1) << c.what;
        EXPECT_EQ(k.front(), c.lo) << c.what;
        EXPECT_EQ(k.back(), c.hi) << c.what;
        // Nine samples, both ends included. The uniform cubic is sampled from 3 to 5 in steps of
        // 0.25, which also hits its interior knot at 4.
        for (int i = 0; i <= 8; i++) {
            double t = c.lo + (c.hi - c.lo) * i / 8.0;
            std::vector<double> want = eval_spline(c.degree, c.mults, c.knots, c.poles.data(),
                                                   c.weights.empty() ? nullptr : c.weights.data(), n, 3, t);
            // Evaluated at the same t as the original, so clamping must keep the parametrisation
            // and not only the outline of the curve.
            std::vector<double> got = eval_spline(c.degree, m, k, made.get_control_points_ptr(), made.get_weights_ptr(),
                                                  made.get_n_control_points(), 3, t);
            for (int d = 0; d < 3; d++) EXPECT_NEAR(got[static_cast<size_t>(d)], want[static_cast<size_t>(d)], 1e-12) << c.what << " t " << t;
        }
        delete s;
    }
    // A clamped Bezier keeps its knots and its flag.
    DbasisDefDataSplCurve *bz = make_spline_curve(3, 3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, {4, 4}, {0, 1});
    // Set by hand, since make_spline_curve is not told about it. The data fit the flag: 4 poles of
    // degree 3 on a single span.
    bz->bezier = true;
    DbasisSplCrv made = DbasisSplCrv::cast(DbasisM::create_splcrv(f.entry, nullptr, *bz));
    EXPECT_TRUE(made.is_bezier());
    EXPECT_EQ(made.get_n_control_points(), 4);
    EXPECT_EQ(made.get_bp_val_ptr()[1], 1.0);
    delete bz;

    // A surface open in u: clamped in u, its v knots as given.
    DbasisDefDataSplSurface *srf = make_spline_surface(
        1, 1, 3, 2, {0, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}, {2, 2}, {0, 1});
    DbasisSplSrf ms = DbasisSplSrf::cast(DbasisM::create_splsrf(f.entry, nullptr, *srf, false));
    ASSERT_FALSE(ms.is_null());
    // The flat u knots are 0 to 4, and 3 poles of degree 1 are valid from knot 1 to knot 3. What
    // stays is 1, 2, 3 with multiplicities 2, 1, 2, which add up to 3 + 1 + 1 = 5.
    EXPECT_EQ(ms.get_n_bp_u(), 3);
    EXPECT_EQ(ms.get_bp_mult_u_ptr()[0], 2);
    EXPECT_EQ(ms.get_bp_val_u_ptr()[0], 1.0);
    EXPECT_EQ(ms.get_n_control_points_u(), 3);
    EXPECT_EQ(ms.get_n_control_points_v(), 2);
    // Degree 1: clamping only trims the knots; row 1, column 1 is still (1, 1, 1).
    EXPECT_EQ(ms.get_control_points_ptr()[(1 * 3 + 1) * 3 + 2], 1.0);
    delete srf;
}

// ---- topology queries ------------------------------------------------------------------

TEST(IcemQueries, ShellFacesShareEdgesAndVertices)
{
    Fixture f;
    build_sample_database(f.db);
    IcArray<DbasisRelPtr> all;
    f.db->get_entities(0x8000, all);
    DbasisShell shell;
    DbasisFace lone;
    int planes = 0, vectors = 0;
    // Casts to the wrong kind give null, so each handle ends up with the last match. For lone that
    // must be the face outside the shell, on which the later checks depend.
    for (int i = 0; i < all.get_size(); i++) {
        if (!DbasisShell::cast(all[i]).is_null()) shell = DbasisShell::cast(all[i]);
        if (!DbasisFace::cast(all[i]).is_null()) lone = DbasisFace::cast(all[i]);
        // The comparison counts as 0 or 1, so the sums are the numbers of entities of each type.
        planes += DbasisEntity::cast(all[i]).get_entity_type() == DBASIS_WORK_PLANE;
        vectors += DbasisEntity::cast(all[i]).get_entity_type() == DBASIS_WORKING_VECTOR;
    }
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(vectors, 1);
    ASSERT_FALSE(shell.is_null());
    EXPECT_EQ(shell.get_edge_tolerance(), 0.01);
    IcArray<DbasisRelPtr> faces;
    ASSERT_EQ(shell.get_faces(faces), 2);
    // Ids seen so far, each entered once. Comparing ids shows whether two faces refer to the same
    // entity or only to equal copies.
    std::vector<int> edges, vertices;
    int shared_uses = 0;
    for (int fi = 0; fi < 2; fi++) {
        IcArray<DbasisRelPtr> loops, ds;
        DbasisFace::cast(faces[fi]).get_loops(1, loops);
        DbasisLoop::cast(loops[0]).get_diredges(ds);
        ASSERT_EQ(ds.get_size(), 4);
        for (int k = 0; k < 4; k++) {
            DbasisDirEdge d = DbasisDirEdge::cast(ds[k]);
            // Within the shell the 3D curve hangs on the edge that faces share, so the directed
            // edge has none of its own.
            EXPECT_TRUE(d.get_geometry_3d().is_null());
            DbasisEdge e = DbasisEdge::cast(d.get_edge());
            ASSERT_FALSE(e.is_null());
            EXPECT_FALSE(DbasisEntity::cast(e.get_curve()).is_null());
            if (std::find(edges.begin(), edges.end(), e.get_id()) != edges.end()) shared_uses++;
            else edges.push_back(e.get_id());
            for (bool start : {true, false}) {
                DbasisVertex v = DbasisVertex::cast(e.get_vertex(start));
                ASSERT_FALSE(DbasisPoint::cast(v.get_point()).is_null());
                if (std::find(vertices.begin(), vertices.end(), v.get_id()) == vertices.end()) vertices.push_back(v.get_id());
            }
            double range[2];
            EXPECT_FALSE(DbasisSplSCrv::cast(d.get_surface_curve(range)).is_null());
            EXPECT_EQ(range[1], 1.0);
        }
    }
    // Two faces with four edges each make 8 uses. One edge is used twice, which leaves 7 edges,
    // and its two end points are shared too, which leaves 8 - 2 = 6 vertices.
    EXPECT_EQ(edges.size(), 7u);
    EXPECT_EQ(shared_uses, 1);
    EXPECT_EQ(vertices.size(), 6u);

    // The face on its own: its directed edges carry their 3D curves.
    ASSERT_FALSE(lone.is_null());
    IcArray<DbasisRelPtr> loops, ds;
    EXPECT_EQ(lone.get_loops(1, loops), 1);
    EXPECT_EQ(lone.get_loops(2, loops), 1);
    DbasisLoop::cast(loops[0]).get_diredges(ds);
    // The opposite of the shell faces: here the curve is found on the directed edge and get_edge
    // is null. A reader has to handle both forms.
    EXPECT_EQ(DbasisEntity::cast(DbasisDirEdge::cast(ds[0]).get_geometry_3d()).get_entity_type(), DBASIS_SPLINE_CURVE);
    EXPECT_EQ(DbasisEntity::cast(DbasisDirEdge::cast(ds[1]).get_geometry_3d()).get_entity_type(), DBASIS_ELLIPSE);
    EXPECT_TRUE(DbasisDirEdge::cast(ds[0]).get_edge().is_null());
    EXPECT_EQ(DbasisEntity::cast(lone.get_surface()).get_layer_number(), 40);
    EXPECT_TRUE(lone.is_a(DBASIS_KIND_GOBJECT));
    // A material table is an entity but not a geometric object, so is_a must tell the two apart.
    EXPECT_FALSE(DbasisEntity::cast(f.db->get_active_material_table()).is_a(DBASIS_KIND_GOBJECT));

    // No display lists here; the filter of display lists is known.
    IcDBasisDbObj obj(nullptr, IcDBasisDbDBKey(f.db));
    IcDBasisDbIterator it;
    ASSERT_TRUE(obj.attach_iterator(it));
    IcDBasisFilterByGlobalType unknown(5), lists(8);
    EXPECT_FALSE(it.add_dbasis_filter(&unknown));
    EXPECT_TRUE(it.add_dbasis_filter(&lists));
    // The filter is in place before the reset, so the iterator starts with it and is done at once,
    // although the database holds many entities of other kinds.
    it.reset();
    EXPECT_TRUE(it.done());
}

// ---- record storage ---------------------------------------------------------------------

TEST(IcemStorage, ListsMoveToTheHeapAndBackAndBlocksKeepAddresses)
{
    Dbasis_list<double, 3> a = {1, 2};
    EXPECT_EQ(a.size(), 2u);
    const double more[4] = {3, 4, 5, 6};
    a.insert(a.end(), more, more + 4);               // beyond the inline room
    // Two copies of 9 go in before the second element, so the tail has to move by two places.
    a.insert(a.begin() + 1, 2, 9.0);
    EXPECT_EQ(std::vector<double>(a.begin(), a.end()), (std::vector<double>{1, 9, 9, 2, 3, 4, 5, 6}));
    Dbasis_list<double, 3> b = a;                   // deep copy
    // Writing through the copy must not show in the original, which it would if both shared one
    // heap block.
    b[0] = -1;
    EXPECT_EQ(a[0], 1);
    // The list has to cope with reading from the storage it is writing to. Dropping the first two
    // of the 8 values leaves 6.
    a.assign(a.begin() + 2, a.end());               // a source inside the list itself
    EXPECT_EQ(std::vector<double>(a.begin(), a.end()), (std::vector<double>{9, 2, 3, 4, 5, 6}));
    // The argument refers to an element of b. If growing released the old storage before reading
    // the value, it would be read from freed memory.
    b.push_back(b[7]);                               // a value inside the storage that grows
    EXPECT_EQ(b.back(), 6);
    // From six numbers to one that fits the inline room of 3 again.
    a = {7};
    Dbasis_list<double, 3> c = std::move(b);
    EXPECT_EQ(c.size(), 9u);
    // The list promises to be empty after it has been moved from, so testing it here is allowed.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a.size(), 1u);
    // Four elements exceed the inline room once more, and the three new ones take the given value.
    a.resize(4, 0.5);
    EXPECT_EQ(a[3], 0.5);

    // Records that own heap storage, over more than two blocks: the ones a
    // shrink drops release theirs (LeakSanitizer sees any that do not).
    struct Item {
        int value = 0;
        std::string text;
    };
    using Store = Dbasis_block_store<Item>;
    // Two full blocks and 7 more records, so that a third block is started.
    const size_t n = 2 * Store::BLOCK_RECORDS + 7;
    Store store;
    // This pointer is held through all the growth below and compared afterwards.
    Item *first = store.emplace_back();
    first->value = 5;
    for (size_t k = 1; k < n; ++k) {
        Item *item = store.emplace_back();
        item->value = static_cast<int>(k);
        // 64 characters are more than a string keeps inside itself in the common libraries, so
        // these records really own heap memory.
        if (k % 997 == 0) item->text.assign(64, 'x');
    }
    EXPECT_EQ(store[0], first);                      // blocks never move
    EXPECT_EQ(store.size(), n);
    EXPECT_EQ(store[n - 1]->value, static_cast<int>(n - 1));
    // The first record of the second block, where a wrong split of the index into block and offset
    // would show.
    EXPECT_EQ(store[Store::BLOCK_RECORDS]->value, static_cast<int>(Store::BLOCK_RECORDS));
    store.resize(10);
    EXPECT_EQ(store.size(), 10u);
    Item *again = store.emplace_back();              // a shrunk record comes back clean
    // The record at index 10 held the value 10 before the shrink, so 0 shows that it was set up
    // anew.
    EXPECT_EQ(again->value, 0);
    EXPECT_TRUE(again->text.empty());
}

TEST(IcemStorage, ArenaRoomKeepsItsNumbersAndListsLeaveItWhenTheyGrow)
{
    Dbasis_number_arena arena;
    EXPECT_EQ(arena.take(0), nullptr);
    EXPECT_EQ(arena.take(Dbasis_number_arena::MAX_TAKE + 1), nullptr);
    // Neither refused request may have allocated a block.
    EXPECT_EQ(arena.blocks(), 0u);

    // Enough rooms of 3 and 6 to fill blocks of every size up to the largest.
    std::vector<double *> rooms;
    size_t numbers = 0;
    for (int k = 0; numbers * sizeof(double) < 2 * Dbasis_number_arena::BLOCK_BYTES + 4 * (16 << 10); ++k) {
        const size_t n = k % 2 ? 6 : 3;
        double *room = arena.take(n);
        ASSERT_NE(room, nullptr);
        // Each room gets numbers no other room has: i stays below 10, so room 7 holds 70 to 75.
        // The check comes only after all rooms are filled, when an overlap would have overwritten
        // an earlier one.
        for (size_t i = 0; i < n; ++i) room[i] = k * 10.0 + static_cast<double>(i);
        rooms.push_back(room);
        numbers += n;
    }
    EXPECT_GE(arena.blocks(), 8u);
    EXPECT_EQ(Dbasis_number_arena::block_bytes(0), size_t{16} << 10);
    EXPECT_EQ(Dbasis_number_arena::block_bytes(1), size_t{32} << 10);
    EXPECT_EQ(Dbasis_number_arena::block_bytes(7), Dbasis_number_arena::BLOCK_BYTES);
    // Shifting 16 KiB by 50 would leave the 64-bit range, so the size must be capped and not
    // simply shifted.
    EXPECT_EQ(Dbasis_number_arena::block_bytes(50), Dbasis_number_arena::BLOCK_BYTES);
    for (size_t k = 0; k < rooms.size(); ++k) {   // no room overlaps another
        const size_t n = k % 2 ? 6 : 3;
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(rooms[k][i], static_cast<double>(k) * 10.0 + static_cast<double>(i)) << k;
    }

    // A list takes the room with what it held, grows into it, then leaves it
    // for the heap with its numbers; a copy owns its own storage.
    Dbasis_list<double, 1> list = {1.5};
    double *room = arena.take(4);
    list.adopt(room, 4);
    EXPECT_EQ(list.data(), room);
    EXPECT_TRUE(list.borrowed());
    EXPECT_EQ(list.capacity(), 4u);
    const double more[3] = {2.5, 3.5, 4.5};
    // One number held and three more fill the room of 4 exactly, so the list must not move yet.
    list.insert(list.end(), more, more + 3);
    EXPECT_EQ(list.data(), room);
    Dbasis_list<double, 1> copy = list;
    EXPECT_NE(copy.data(), room);
    // The fifth number no longer fits the room, and only now does the list go to the heap.
    list.push_back(5.5);
    EXPECT_NE(list.data(), room);
    EXPECT_FALSE(list.borrowed());
    EXPECT_EQ(std::vector<double>(list.begin(), list.end()), (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5}));
    // The copy was made before 5.5 was added and must not have received it.
    EXPECT_EQ(std::vector<double>(copy.begin(), copy.end()), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    // Room too small for what the list holds, or no larger than inline, is refused.
    copy.adopt(arena.take(2), 2);
    // The copy holds 4 numbers, so a room of 2 would lose some. It keeps its storage and contents.
    EXPECT_EQ(copy.size(), 4u);
    Dbasis_list<double, 1> moved = std::move(list);
    EXPECT_EQ(moved.size(), 5u);
#if defined(__SANITIZE_ADDRESS__)
    // Room that was left, and room not yet handed out, stay closed.
    EXPECT_TRUE(__asan_address_is_poisoned(room));
    double *one = arena.take(1);
    EXPECT_FALSE(__asan_address_is_poisoned(one));
    // Only one number was asked for, so the address right after it has to stay closed, which lets
    // AddressSanitizer report a write past the end of a room.
    EXPECT_TRUE(__asan_address_is_poisoned(one + 1));
#endif
}

TEST(IcemStorage, NamesKeepTheirBytesAndAddresses)
{
    Dbasis_name_table names;
    EXPECT_EQ(names.add("", 0), 0u);
    EXPECT_EQ(names.at(0), "");
    // The length is given explicitly because the name has a zero byte in second place, where a
    // plain C string would end.
    const std::string odd("a\0b\"\xff", 5);   // a name from a file may hold any byte
    const uint32_t first = names.add(odd.data(), odd.size());
    EXPECT_NE(first, 0u);
    // The address is kept while thousands of names are added, to show that the table never moves a
    // stored name.
    const char *where = names.at(first).data();
    std::vector<uint32_t> index;
    for (int i = 0; i < 20000; ++i) {   // several blocks
        const std::string n = icem_numbered_name("POINT.", static_cast<size_t>(i));
        index.push_back(names.add(n.data(), n.size()));
    }
    const std::string huge(Dbasis_name_table::NAME_BLOCK_BYTES + 10, 'x');
    const uint32_t long_one = names.add(huge.data(), huge.size());
    // A name larger than a block is stored apart and marked by a bit in its index. The marked
    // index must still fit the room a record has for it.
    EXPECT_NE(long_one & Dbasis_name_table::LONG, 0u);
    EXPECT_LE(long_one, Dbasis_record::MAX_NAME_INDEX);
    EXPECT_EQ(names.at(long_one), huge);
    EXPECT_EQ(names.at(first), odd);
    EXPECT_EQ(names.at(first).data(), where);
    // A zero byte follows the 5 bytes of the name, so it can also be handed out as a C string.
    EXPECT_EQ(where[odd.size()], '\0');
    for (int i = 0; i < 20000; i += 997) EXPECT_EQ(names.at(index[static_cast<size_t>(i)]), icem_numbered_name("POINT.", static_cast<size_t>(i)));
    EXPECT_LE(index.back(), Dbasis_record::MAX_NAME_INDEX);
    EXPECT_EQ(names.at(Dbasis_name_table::LONG | 5u), "");   // no such long name
}

TEST(IcemStorage, PointsAndLinesBorrowTheirNumbersAndKeepNamesAndFlagsApart)
{
    Fixture f;
    const double a[3] = {1, 2, 3}, v[3] = {4, 5, 6};
    std::vector<DbasisRelPtr> made;
    for (int i = 0; i < 3000; ++i) {
        made.push_back(i % 2 ? DbasisM::create_lincrv(f.entry, nullptr, a, v) : DbasisM::create_point(f.entry, nullptr, a));
        ASSERT_FALSE(made.back().is_null());
        // The temporary string is gone after this statement. The names checked further down are
        // right only if the call made its own copy.
        DbasisM::change_name(nullptr, made.back(), icem_numbered_name("E", static_cast<size_t>(i)).c_str(), true);
    }
    EXPECT_GE(f.db->numbers.blocks(), 1u);
    const Dbasis_record *first = f.db->find(made[0].get_raw_id());
    for (size_t i = 0; i < made.size(); ++i) {
        const Dbasis_record *r = f.db->find(made[i].get_raw_id());
        EXPECT_TRUE(r->reals.borrowed());
        // A point has three numbers, a line six: its point and its vector.
        EXPECT_EQ(r->reals.capacity(), i % 2 ? 6u : 3u);   // exactly their room
        EXPECT_STREQ(DbasisEntity::cast(made[i]).get_name(), icem_numbered_name("E", i).c_str());
    }
    EXPECT_EQ(f.db->find(made[0].get_raw_id()), first);   // records never move
    EXPECT_EQ(DbasisLine::cast(made[1]).get_vector_ptr()[2], 6);

    // Flags and the name share one word without disturbing each other.
    DbasisM::set_entity_dormant(nullptr, made[2], true);
    DbasisM::move_to_final_list(nullptr, made[2]);
    // The name is written after the flags are set, so overwriting the whole shared word would
    // clear them.
    DbasisM::change_name(nullptr, made[2], "renamed", true);
    // The handle is obtained once and then asked again after later changes, so it must read the
    // record and not a state saved at the cast.
    DbasisEntity e = DbasisEntity::cast(made[2]);
    EXPECT_TRUE(e.is_dormant());
    EXPECT_TRUE(e.is_in_final_list());
    EXPECT_STREQ(e.get_name(), "renamed");
    // The other direction: clearing one flag must leave both the second flag and the name in
    // place.
    DbasisM::set_entity_dormant(nullptr, made[2], false);
    EXPECT_FALSE(e.is_dormant());
    EXPECT_TRUE(e.is_in_final_list());
    EXPECT_STREQ(e.get_name(), "renamed");
    // Without replace an existing name stays; an unnamed entity takes one.
    DbasisM::change_name(nullptr, made[2], "other", false);
    EXPECT_STREQ(e.get_name(), "renamed");
    const DbasisRelPtr fresh = DbasisM::create_point(f.entry, nullptr, a);
    DbasisM::change_name(nullptr, fresh, "other", false);
    EXPECT_STREQ(DbasisEntity::cast(fresh).get_name(), "other");

    // Topology records borrow their few numbers as well.
    Fixture g;
    build_sample_database(g.db);
    int borrowed = 0;
    for (const Dbasis_record *r : g.db->records) {
        if (r->type == DBASIS_EDGE || r->type == DBASIS_DIREDGE || r->type == DBASIS_SHELL) {
            EXPECT_TRUE(r->reals.borrowed()) << r->id;
            // The room is exactly as large as the numbers held, with nothing spare.
            EXPECT_EQ(r->reals.capacity(), r->reals.size()) << r->id;
            ++borrowed;
        }
    }
    // Ensures that the loop found such records at all; with none, its checks would pass without
    // testing anything.
    EXPECT_GT(borrowed, 3);
}
