// Text lines, csts, axis systems and faceted solids written into a model
// file and read back through the reader's entity decoders, on AIX and MVS
// targets: each comes back as the entity the reader makes of its element.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "gco/entities.h"
#include "gco/facetted.h"
#include "gco/misc_entities.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace element_read_back_test {

using namespace record_test;

// The allowed error is 1e-9 of the wanted value but not less than 1e-9 itself: 1e-8 for a wanted
// 10, 1e-9 for a wanted 0.5 or 0.
void expect_near_rel(double got, double want)
{
    EXPECT_NEAR(got, want, 1e-9 * std::fmax(1.0, std::fabs(want)));
}

// Each target has its own file. The ids that the writers return are kept and handed to the
// decoders after the file has been closed and opened for reading, so an id must still name the
// same element then.
TEST_F(Element_read_back, TextsCstsAxesAndFacetedSolidsOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        const std::string path = scratch_file(mvs ? "small_mvs.model" : "small_aix.model");
        ASSERT_TRUE(open_model(path, mvs));
        int status = 0;
        set_current_layer(1, 3, &status);

        char text[] = "LINE1";
        const double values[10] = {10, 20, 30, 0, 0, 0, 0, 0, 0, 0};
        int text_element = 0;
        write_text_element(&text_element, 5, text, values, 2, &status);
        ASSERT_EQ(status, 0);

        const double xyz[3] = {1, 2, 3}, second[3] = {0, 0, 1}, value[1] = {0.5}, none[3] = {0, 0, 0};
        const int lock[1] = {7}, yes[1] = {1}, no[1] = {0};
        const Cst_points points{1, xyz, lock, none, no, second, yes, value, yes, 0};
        int cst = 0;
        write_cst_element(&points, &cst, &status);
        ASSERT_EQ(status, 0);

        // X x Y of these axes is (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), so the system written with 0
        // has Z up. The one written with 2 has the same X and Y but Z down, which the sign of
        // mapping[2][2] shows after reading.
        const double origin[3] = {5, 6, 7}, x_axis[3] = {0, 1, 0}, y_axis[3] = {-1, 0, 0};
        int axes[2] = {0, 0};
        // The name is held by the writer until the next axis system takes it. The first write
        // clears it, so the second system goes out without it and the name is checked for k == 0
        // alone.
        ASSERT_EQ(catia_axis_name("FRAME"), 0);
        write_axis_element(origin, x_axis, y_axis, 0, &axes[0], &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(catia_writer.axis_name, nullptr);
        write_axis_element(origin, x_axis, y_axis, 2, &axes[1], &status);
        ASSERT_EQ(status, 0);

        const std::vector<std::array<double, 3>> corners = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
        // A loop starts with its number of corners, then gives indices into the corners. The
        // corners run counter-clockwise seen from outside: 0, 2, 1 on the base gives (0, 3, 0) x
        // (2, 0, 0) = (0, 0, -6), pointing down and out.
        std::vector<std::vector<int>> loops = {{3, 0, 2, 1}, {3, 0, 1, 3}, {3, 1, 2, 3}, {3, 0, 3, 2}};
        std::vector<Gco_fsol_facet> facets;
        // The facets point into the loop vectors, so loops must stay alive and unchanged until the
        // solid has been created.
        for (auto &l : loops) facets.push_back({{0, 0, 1}, 1, l.data(), FACET_NO_COLOUR});
        Gco_fsol fsol{};
        fsol.gco_type = GCO_FSOL;
        fsol.npts = 4;
        fsol.nfac = 4;
        fsol.points = reinterpret_cast<double(*)[3]>(const_cast<std::array<double, 3> *>(corners.data()));
        fsol.facets = facets.data();
        int solid = 0;
        ASSERT_EQ(create_catia_fsol(1, &fsol, &solid), 0);
        ASSERT_TRUE(close_and_read(path));

        Decoded t;
        decode(text_element, &t);
        ASSERT_EQ(t.status, 0);
        EXPECT_EQ(t.layer, 3);
        // The reader makes a point of a text line's element, at the line's
        // position.
        const auto *at = static_cast<const Gco_point *>(t.slot.entity);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->gco_type, GCO_POINT);
        expect_near_rel(at->x, 10);
        expect_near_rel(at->y, 20);
        expect_near_rel(at->z, 30);

        Decoded c;
        decode(cst, &c);
        ASSERT_EQ(c.status, 0);
        const auto *gc = static_cast<const Gco_cst *>(c.slot.entity);
        ASSERT_NE(gc, nullptr);
        EXPECT_EQ(gc->gco_type, GCO_CST);
        ASSERT_EQ(gc->num_points, 1);
        const Gco_cst_point &p = gc->cst_pt_blk[0];
        EXPECT_EQ(p.constraints, 11);
        EXPECT_EQ(p.pt_lock_con, 7);
        for (int k = 0; k < 3; ++k) expect_near_rel(p.cst_pt[k], xyz[k]);
        ASSERT_NE(p.cst_crv, nullptr);
        expect_near_rel(*p.cst_crv, 0.5);

        // The left-handed system keeps Z = -(X x Y).
        for (int k = 0; k < 2; ++k) {
            // Axis systems have their own decoder.
            Decoded a;
            int lmat = 0, show = 0, colour = 0, source = 0;
            entity_info(1, axes[k], &a.type, &a.stype, &lmat, &a.layer, &show, &colour, &source);
            EXPECT_EQ(a.type, 8);
            // The buffer size comes from the element's own entry. At least one word is allocated,
            // so that xmat.data() can be passed even when lmat is zero.
            std::vector<double> xmat(size_t(lmat > 0 ? lmat : 1));
            int model = 1, ier = 0, element = axes[k];
            read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
            ASSERT_EQ(ier, 0);
            a.status = dr_cat_axis(1, axes[k], xmat.data(), lmat, a.layer, 'n', &a.slot);
            ASSERT_EQ(a.status, 0) << k;
            const auto *e = static_cast<const Gco_espace *>(a.slot.entity);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->gco_type, GCO_ESPACE);
            if (k == 0) {
                ASSERT_NE(e->name, nullptr);
                EXPECT_EQ(std::string(e->name).substr(0, 5), "FRAME");
            }
            expect_near_rel(e->offset.x, 5);
            expect_near_rel(e->offset.y, 6);
            expect_near_rel(e->offset.z, 7);
            // Column 0 of the mapping is compared with X and column 1 with Y. With unit axes each
            // product is 1, so a match sums to 2; the absolute value also lets both axes come back
            // reversed.
            double dot = 0;
            for (int r = 0; r < 3; ++r) dot += e->mapping[r][0] * x_axis[r] + e->mapping[r][1] * y_axis[r];
            const double z = e->mapping[2][2];
            EXPECT_NEAR(std::fabs(dot), 2, 1e-9) << k;
            EXPECT_NEAR(z, k == 0 ? 1 : -1, 1e-9) << k;
            delete_gco_entity(&a.slot, 0);
        }

        Decoded f;
        decode(solid, &f);
        ASSERT_EQ(f.status, 0);
        const auto *back = static_cast<const Gco_fsol *>(f.slot.entity);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->gco_type, GCO_FSOL);
        ASSERT_EQ(back->npts, 4);
        EXPECT_EQ(back->nfac, 4);
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < 3; ++k) expect_near_rel(back->points[q][k], corners[size_t(q)][size_t(k)]);
        for (int i = 0; i < back->nfac; ++i) {
            // The sign of nloops is left open and its size must be 1. The loop has the same form
            // as on input, so its first entry is the corner count 3.
            ASSERT_EQ(std::abs(back->facets[i].nloops), 1);
            EXPECT_EQ(back->facets[i].loops[0], 3);
        }
        delete_gco_entity(&t.slot, 0);
        delete_gco_entity(&c.slot, 0);
        delete_gco_entity(&f.slot, 0);
    }
}

}  // namespace element_read_back_test
