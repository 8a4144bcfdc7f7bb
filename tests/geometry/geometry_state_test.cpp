// The kernel's run state: the reset at the start of a run leaves it as a
// fresh process has it, whatever the run before left behind, and reads the
// environment for the run then.
#include "gco/gco.h"
#include "geometry/surface_query.h"
#include "runtime/run_state.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A run that ends with an inversion context installed on a surface whose
// knots do not fit the context's inline block (storage of its own on the
// heap): the reset releases it, and an inversion on another surface then
// gives what it gives in a fresh process.
TEST(GeometryState, RunResetReleasesWhatARunLeftInstalled)
{
    reset_run_state();
    Psurface_owner probe(make_reference_psurface(0));
    const double P[3] = {13.05, 8.47, 2.31};
    double fresh_out[9], fresh_uv[2] = {0.0, 0.0};
    ASSERT_EQ(normal_project_psurface(P, probe.s, 1e-10, 0, 0, fresh_out, fresh_uv), 0);

    std::vector<double> net;
    const int n = 2500;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < n; ++i) net.insert(net.end(), {0.01 * i, 1.0 * j, 0.0});
    Psurface_owner wide(make_polynomial_psurface(3, 3, n, 4, net, 's'));
    ASSERT_EQ(install_psurface_inversion_context(wide.s), 0);
    ASSERT_NE(psurface_inversion_context()->heap, nullptr);

    reset_run_state();
    EXPECT_EQ(psurface_inversion_context()->surface, nullptr);
    EXPECT_EQ(psurface_inversion_context()->heap, nullptr);
    double out[9], uv[2] = {0.0, 0.0};
    ASSERT_EQ(normal_project_psurface(P, probe.s, 1e-10, 0, 0, out, uv), 0);
    EXPECT_EQ(uv[0], fresh_uv[0]);
    EXPECT_EQ(uv[1], fresh_uv[1]);
}

}  // namespace
