// Evaluation caches die with their entity and are never copied; and every
// create and copy of the free-form records survives running out of storage
// at any allocation without a crash or a leak.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Memory from calloc starts with null pointers and zero counts, which the caches below rely on for
// the parts they leave unset. No constructor runs, so T has to be a plain structure.
template <typename T> T *zeroed(size_t count = 1) { return static_cast<T *>(std::calloc(count, sizeof(T))); }

// Returns a heap array that whoever holds it must release. Here it is handed to a cache, which
// frees it together with its other arrays.
double *doubles(std::initializer_list<double> values)
{
    double *d = static_cast<double *>(std::malloc(sizeof(double) * values.size()));
    std::copy(values.begin(), values.end(), d);
    return d;
}

// With shared_params the sample parameters are the very array of the break parameters, so two
// members point to one block. The release has to notice this and free it once; without sharing
// there are two blocks to free.
Gco_pcurve_segment_data *pcurve_cache(bool shared_params)
{
    auto *sd = zeroed<Gco_pcurve_segment_data>();
    sd->nbreaks = 3;
    sd->break_params = doubles({0, 1, 2});
    sd->break_index = zeroed<int>(3);
    sd->nsamples = 3;
    sd->sample_params = shared_params ? sd->break_params : doubles({0, 1, 2});
    // Three samples of six doubles each make 18.
    sd->samples = zeroed<double>(18);
    return sd;
}

TEST(EvaluationCaches, ReleasedOnceAndLeftNull)
{
    for (bool shared : {true, false}) {
        Gco_pcurve_segment_data *sd = pcurve_cache(shared);
        free_pcurve_segment_data(&sd);
        EXPECT_EQ(sd, nullptr);
        // The first call left sd null. A pointer to null and a null address must both be accepted
        // quietly, unlike in free_pcurve, which reports a null pcurve.
        free_pcurve_segment_data(&sd);  // nothing left to do
        free_pcurve_segment_data(nullptr);
    }

    auto *tc = zeroed<Gco_tcylinder_segment_data>();
    tc->count = 2;
    tc->params = doubles({0, 1});
    tc->points = zeroed<double>(6);
    free_tcylinder_segment_data(&tc);
    EXPECT_EQ(tc, nullptr);
    free_tcylinder_segment_data(&tc);

    auto *sr = zeroed<Gco_srevolution_segment_data>();
    sr->count = 3;
    sr->params = doubles({0.1, 0.5, 0.9});
    // Slot 1 stays null from the zeroed allocation, so the release has to step over a gap and
    // still reach the conic in slot 2.
    sr->circles = zeroed<Gco_conic *>(3);
    sr->circles[0] = create_conic(-1, nullptr);
    sr->circles[2] = create_conic(-1, nullptr);
    free_srevolution_segment_data(&sr);
    EXPECT_EQ(sr, nullptr);
    free_srevolution_segment_data(&sr);
}

// A psurface cache with mid-span iso-curves in u (2n - 1 of them) and plain
// ones in v; every pcurve must be released, which LeakSanitizer checks.
Gco_psurface_segment_data *psurface_cache(bool store_counts)
{
    auto *sd = zeroed<Gco_psurface_segment_data>();
    sd->nu = 3;
    sd->u_breaks = doubles({0, 1, 2});
    sd->u_mults = zeroed<int>(3);
    sd->u_iso_params = doubles({0.001, 0.5, 1.0, 1.5, 1.999});
    // With nu = 3 there are 2 * 3 - 1 = 5 curves in u. The array has six slots and the last stays
    // null.
    sd->u_iso_curves = zeroed<Gco_pcurve *>(6);
    for (int i = 0; i < 5; ++i) sd->u_iso_curves[i] = create_pcurve(GCO_CREATE_DEFAULT);
    sd->nv = 2;
    sd->v_breaks = doubles({0, 4});
    sd->v_mults = zeroed<int>(2);
    sd->v_iso_params = doubles({0.004, 3.996});
    sd->v_iso_curves = zeroed<Gco_pcurve *>(2);
    // Slot 0 is left null on purpose, so a release that stopped at the first gap would leak this
    // curve.
    sd->v_iso_curves[1] = create_pcurve(GCO_CREATE_DEFAULT);
    // Without this step both counts stay 0 although curves are present. The release must then find
    // them without the stored counts, and the test below runs both forms.
    if (store_counts) {
        sd->u_iso_count = 5;
        sd->v_iso_count = 2;
    }
    return sd;
}

TEST(EvaluationCaches, PsurfaceCacheReleasesEveryIsoCurve)
{
    for (bool stored : {false, true}) {
        Gco_psurface_segment_data *sd = psurface_cache(stored);
        free_psurface_segment_data(&sd);
        EXPECT_EQ(sd, nullptr);
        free_psurface_segment_data(&sd);
    }
}

TEST(EvaluationCaches, CopiesStartWithoutOneAndFreeingEitherSpareTheOther)
{
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_DEFAULT);
    pc->segment_data = pcurve_cache(true);
    Gco_pcurve *copy = copy_pcurve(&pc);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->segment_data, nullptr);
    // The copy gets a cache of its own, in the unshared form. Reading it after the source is freed
    // shows that releasing one pcurve leaves the other's cache alone.
    copy->segment_data = pcurve_cache(false);
    free_pcurve(&pc);
    EXPECT_EQ(copy->segment_data->break_params[2], 2.0);
    free_pcurve(&copy);

    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_DEFAULT);
    // An empty cache is enough here: it is not null, so a copied pointer would be noticed, and its
    // zero counts and null arrays give the release nothing more to free.
    tc->segment_data = zeroed<Gco_tcylinder_segment_data>();
    Gco_tcylinder *tc_copy = copy_tcylinder(&tc);
    EXPECT_EQ(tc_copy->segment_data, nullptr);
    free_tcylinder(&tc);
    free_tcylinder(&tc_copy);

    Gco_srevolution *sr = create_srevolution(GCO_CREATE_DEFAULT);
    sr->segment_data = zeroed<Gco_srevolution_segment_data>();
    Gco_srevolution *sr_copy = copy_srevolution(&sr);
    EXPECT_EQ(sr_copy->segment_data, nullptr);
    free_srevolution(&sr);
    free_srevolution(&sr_copy);

    Gco_psurface *ps = create_psurface(GCO_CREATE_DEFAULT);
    ps->segment_data = psurface_cache(false);
    Gco_psurface *ps_copy = copy_psurface(&ps);
    EXPECT_EQ(ps_copy->segment_data, nullptr);
    free_psurface(&ps);
    free_psurface(&ps_copy);
}

// ---- running out of storage ------------------------------------------------------------------

// Runs make with the n-th allocation failing, n = 1, 2, ... until a run
// needs no failure; each run must give null or a complete structure that
// release frees. Reports go to the standard output and are not examined.
void sweep_allocation_failures(const std::function<void *()> &make, const std::function<void(void *)> &release)
{
    // If make needs three allocations, the runs with n = 1, 2 and 3 each lose one of them, and the
    // run with n = 4 completes and ends the sweep. The limit of 200 stops a make that never gets
    // through.
    for (long n = 1; n < 200; ++n) {
        gco_alloc_fail_countdown = n;
        void *made = nullptr;
        capture_stdout([&] { made = make(); });
        // A countdown that has reached 0 means the failure happened during this run. It must be
        // read before the reset below.
        const bool failure_used = gco_alloc_fail_countdown == 0;
        // Clears what is left of the countdown, so that neither the release nor later code meets a
        // planned failure.
        gco_alloc_fail_countdown = 0;
        // Comes before the return so that the structure of the last, undisturbed run is freed as
        // well.
        if (made) release(made);
        if (!failure_used) return;
    }
    ADD_FAILURE() << "allocation sweep did not finish";
}

TEST(FreeformStorage, EveryAllocationFailureIsSurvived)
{
    // Four poles of four values make 16, and degree 3 with four poles needs 3 + 4 - 1 = 6 knots.
    const double poles[16] = {0, 0, 0, 1, 1, 1, 0, 2, 2, 0, 0, 1, 3, 1, 0, 1};
    const double knots[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {1, 2, 3}, ext[2] = {0, 1};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, poles, knots, origin, 0, ext, 0, 1, 0, 0, 0);
    Gco_psurface *ps = create_psurface(GCO_CREATE_DEFAULT);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_DEFAULT);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_DEFAULT);
    Gco_rsurface *rs = create_rsurface(GCO_CREATE_DEFAULT);
    Gco_generator *gen = create_generator(GCO_CREATE_GENERATOR, GCO_PSURFACE, &ps);
    // The sources are built with no countdown running, so a null here is a real fault and not a
    // planned failure.
    ASSERT_TRUE(pc && ps && tc && sr && rs && gen);

    // The sweep handles void pointers, so each release casts back to the real type first. The free
    // functions take the address of a pointer, hence the local variable.
    auto pcurve_release = [](void *p) {
        auto *c = static_cast<Gco_pcurve *>(p);
        free_pcurve(&c);
    };
    sweep_allocation_failures([&] { return copy_pcurve(&pc); }, pcurve_release);
    // Creation is swept as well as copying, because this mode allocates knots that it generates
    // itself besides the points.
    sweep_allocation_failures([&] { return create_pcurve(GCO_CREATE_PCURVE_S, 3, 4, poles); }, pcurve_release);
    sweep_allocation_failures([&] { return copy_psurface(&ps); }, [](void *p) {
        auto *s = static_cast<Gco_psurface *>(p);
        free_psurface(&s);
    });
    sweep_allocation_failures([&] { return copy_generator(&gen); }, [](void *p) {
        auto *g = static_cast<Gco_generator *>(p);
        free_generator(&g);
    });
    sweep_allocation_failures([&] { return copy_tcylinder(&tc); }, [](void *p) {
        auto *t = static_cast<Gco_tcylinder *>(p);
        free_tcylinder(&t);
    });
    sweep_allocation_failures([&] { return create_tcylinder(GCO_CREATE_DEFAULT); }, [](void *p) {
        auto *t = static_cast<Gco_tcylinder *>(p);
        free_tcylinder(&t);
    });
    sweep_allocation_failures([&] { return copy_srevolution(&sr); }, [](void *p) {
        auto *s = static_cast<Gco_srevolution *>(p);
        free_srevolution(&s);
    });
    sweep_allocation_failures([&] { return copy_rsurface(&rs); }, [](void *p) {
        auto *r = static_cast<Gco_rsurface *>(p);
        free_rsurface(&r);
    });
    sweep_allocation_failures([&] { return create_rsurface(GCO_CREATE_DEFAULT); }, [](void *p) {
        auto *r = static_cast<Gco_rsurface *>(p);
        free_rsurface(&r);
    });
    // The sources served every run of their sweeps, so they are released at the very end.
    free_pcurve(&pc);
    free_psurface(&ps);
    free_tcylinder(&tc);
    free_srevolution(&sr);
    free_rsurface(&rs);
    free_generator(&gen);
}

}  // namespace
