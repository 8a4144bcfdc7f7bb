// Out of memory in the topology, solid, annotation, structure and feature
// records: every allocation of a create or copy is made to fail in turn. The
// routine must hand back null, report the failure (the cst alone fails
// silently, as its callers expect) and leak nothing (LeakSanitizer checks at
// exit).
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

const double records_zero3[3] = {0, 0, 0};
const double z3[3] = {0, 0, 1};
const double records_axes9[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// The same three numbers serve as ids, counts and values alike, since only the allocations matter
// here. The counts passed along must stay within three elements; for create_bsolid the leading 1
// is the face count of its single shell, so one face id is read.
const int ids[3] = {1, 2, 3};

// One operation to be put through every allocation failure. Its run must release whatever it
// managed to create, because the loop calls it again and again and sees only the bool.
struct Record_op {
    const char *name;
    bool reports;
    // std::function rather than a plain function pointer, because several operations capture the
    // sample records of the test.
    std::function<bool()> run;   // true when the operation failed
};

// Turns a created record into the answer run has to give. A record that did get made is released
// at once through the address of the local parameter, so the final, successful pass leaks nothing.
template <typename T>
bool failed(T *made, void (*release)(T **))
{
    if (!made) return true;
    release(&made);
    return false;
}

// Serves both as an input shared by the prism, thickness and transform records and as an operation
// under test of its own.
Gco_feature_info *sample_finfo()
{
    return create_feature_info(2600, 1, 2, ids, 3, ids, ids, records_zero3, z3, z3, 1, ids, 1, ids);
}

// Builds the contour from the inside out: domain, then solution, then definition. The inner
// records are freed before the definition is returned, so this relies on each level copying what
// it is given.
Gco_cont_def *sample_contour()
{
    const double values[3] = {0, 0, 0};
    const char *texts[3] = {"a", "b", "c"};
    Gco_cont_dom *dom = create_cont_dom(2600, 3, ids, values, texts);
    Gco_cont_sol *sol = create_cont_sol(2600, 1, &dom, 1);
    Gco_cont_def *def = create_cont_def(2600, 1, &sol, records_axes9);
    free_cont_dom(&dom);
    free_cont_sol(&sol);
    return def;
}

// Runs op with the n-th allocation failing, for every n until a run
// completes without meeting the failure.
void exercise_record(const Record_op &op)
{
    SCOPED_TRACE(op.name);
    // For an operation with three allocations, n = 1, 2 and 3 each hit one of them, and n = 4
    // finishes with the countdown still above zero, which ends the loop. The limit allows up to
    // 198 allocations and stops an operation that never finishes normally.
    for (int n = 1; n < 200; ++n) {
        gco_alloc_fail_countdown = n;
        bool result = false;
        std::string out = capture_stdout([&] { result = op.run(); });
        // A countdown that has reached zero means the failure was met. It has to be read before
        // the reset on the next line, which would make every run look like a hit.
        const bool hit = gco_alloc_fail_countdown == 0;
        gco_alloc_fail_countdown = 0;
        if (!hit) {
            EXPECT_FALSE(result) << "fails without an allocation failure";
            return;
        }
        EXPECT_TRUE(result) << "allocation " << n << " failed unnoticed";
        // Only the error prefix is looked for, because the message may come from a nested
        // constructor rather than from the routine named in the table.
        if (op.reports) {
            EXPECT_NE(out.find("%GCO_ERR% "), std::string::npos) << "allocation " << n;
        }
    }
    ADD_FAILURE() << "never completed";
}

// The sample records are built before any countdown is armed, so they are complete when the
// operations use them. They are captured by reference and must outlive the loop over the table.
TEST(RecordAllocationFailure, CreatesAndCopiesGiveNullAndLeakNothing)
{
    Gco_feature_info *finfo = sample_finfo();
    Gco_cont_def *contour = sample_contour();
    const int pairs[4] = {0, 111, 0, 1};
    const double cst_values[14] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 1, 1, 1, 0.25};
    const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double values[3] = {1, 2, 3};
    const char *texts[3] = {"1", "2", "3"};
    // The copy under test should have a loop array to duplicate, so one facet is given a loop by
    // hand. The array becomes {3, 0, 1, 2}, a count followed by that many indices, and free_fsol
    // releases it together with the record.
    Gco_fsol *fsol = create_fsol(2851, 3, 1);
    fsol->facets[0].nloops = 1;
    fsol->facets[0].loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
    for (int k = 0; k < 4; ++k) fsol->facets[0].loops[k] = k == 0 ? 3 : k - 1;
    // Made once outside the table so that the "prism copy" operation meets failures in the copy
    // alone.
    Gco_plswp *prism = create_plswp(2600, finfo, contour, z3, 1, 1.0, "1", 2.0, "2", records_axes9, records_axes9);
    const Record_op ops[] = {
        {"vertex", true, [] { return failed(create_vertex(2300, records_zero3, 1, 3, ids), free_vertex); }},
        {"edge", true, [] { return failed(create_edge(2200, 1, 2, ids, ids), free_edge); }},
        {"bsolid", true, [] { return failed(create_bsolid(2400, 1, 1, ids, ids), free_bsolid); }},
        {"csol", true, [] { return failed(create_csol(2800, 1, ids, ids, 2, ids), free_csol); }},
        {"dimension2", true, [] { return failed(create_dimension2(-2), free_dimension2); }},
        {"fsol", true, [] { return failed(create_fsol(2851, 3, 2), free_fsol); }},
        {"fsol copy", true, [&] { return failed(copy_fsol(&fsol), free_fsol); }},
        {"fsol2", true, [] { return failed(create_fsol2(2861, 3, 2), free_fsol2); }},
        {"comp_crv", true, [] { return failed(create_comp_crv(3700, 3, ids, ids, ids, 0, 0.1), free_comp_crv); }},
        {"material", true, [] { return failed(create_material(3501, "steel", "metal"), free_material); }},
        {"cst", false, [&] { return failed(create_cst(2900, 2, 0, pairs, cst_values), free_cst); }},
        {"sketch", true,
         [&] { return failed(create_sketch(3400, frame, 1, ids, 2, ids, 3, ids, ids, 1, ids), free_sketch); }},
        {"expression", true, [] { return failed(create_expression(3600, 1, "a*b"), free_expression); }},
        {"feature info", true, [] { return failed(sample_finfo(), free_feature_info); }},
        {"contour", true,
         [&] {
             return failed(create_cont_def(2600, contour->count, contour->solutions, contour->axes),
                           free_cont_def);
         }},
        {"prism", true,
         [&] {
             return failed(create_plswp(2600, finfo, contour, z3, 1, 1.0, "1", 2.0, "2", records_axes9, records_axes9, 3.0,
                                        "3", 4.0, "4", 5.0, "5", 0),
                           free_plswp);
         }},
        {"prism copy", true, [&] { return failed(copy_plswp(&prism), free_plswp); }},
        {"thickness", true, [&] { return failed(create_pthck(2600, finfo, values, texts), free_pthck); }},
        {"transform", true,
         [&] {
             const double t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
             return failed(create_ptransf(2600, finfo, 1, 2, "2", 1.0, "1", t), free_ptransf);
         }},
    };
    for (const Record_op &op : ops) exercise_record(op);
    // The prism and its inputs are released separately, since the prism holds copies of the
    // feature info and the contour.
    free_plswp(&prism);
    free_fsol(&fsol);
    free_cont_def(&contour);
    free_feature_info(&finfo);
}

}  // namespace
