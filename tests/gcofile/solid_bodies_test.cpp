// The primitive, feature, CSG, constraint, sketch, expression and material
// bodies: a model holding every primitive kind written and read back in both
// forms, written again from what was read and found identical, with the
// fields checked that a symmetric fault of writer and reader could swap;
// the exact body lines the layout fixes; the older record versions and
// damaged bodies built value by value.
#include "tests/gcofile/gcofile_fixture.h"

#include "gco/param_records.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// Nine doubles read in threes: kFrame is the point (1, 2, 3), kFrame + 3 the direction (1, 0, 0)
// and kFrame + 6 the direction (0, 1, 0). The expected body texts further down spell these numbers
// out as 1,2,3,1,0,0,0,1,0, so a change here has to be made there as well.
const double kFrame[9] = {1, 2, 3, 1, 0, 0, 0, 1, 0};

// The seed, which is the primitive kind in sample_record, goes into the type, the first edge and
// the last face value. Kind 12 gives type 112, edges 15 and 4, and face values -1, 0, 12, so
// information that lands on the wrong primitive shows up. The caller frees the result.
Gco_feature_info *sample_finfo(int seed)
{
    const int edges[2] = {3 + seed, 4}, faces[3] = {5, 6, 7}, values[3] = {-1, 0, seed}, e2[1] = {8}, f2[2] = {9, 10};
    return create_feature_info(GCO_CREATE_PSOL, 100 + seed, 2, edges, 3, faces, values, kFrame, kFrame + 3,
                               kFrame + 6, 1, e2, 2, f2);
}

// Built from the inside out: two domains' data go into one domain record, that into a solution,
// that into the definition. The two inner records are freed before the return, so the definition
// cannot depend on them afterwards; the caller frees the definition. The text b=2 is longer than
// a, which gives two different text lengths in one list.
Gco_cont_def *sample_contour()
{
    const int ids[2] = {11, 12};
    const double values[2] = {0.25, -0.5};
    const char *texts[2] = {"a", "b=2"};
    Gco_cont_dom *dom = create_cont_dom(GCO_CREATE_PSOL, 2, ids, values, texts);
    Gco_cont_sol *sol = create_cont_sol(GCO_CREATE_PSOL, 1, &dom, 5);
    Gco_cont_def *def = create_cont_def(GCO_CREATE_PSOL, 1, &sol, kFrame);
    free_cont_dom(&dom);
    free_cont_sol(&sol);
    return def;
}

// The kind's record with distinct values in every field.
void *sample_record(int kind)
{
    // Made before the switch and freed once after it, whichever case runs. A case must therefore
    // pass it on without freeing it, and the record returned has to outlive it.
    Gco_feature_info *fi = sample_finfo(kind);
    const double o[3] = {1.5, -2, 3}, a[3] = {0, 0.6, 0.8}, twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const int ids[3] = {20, 21, 22};
    void *r = nullptr;
    switch (kind) {
    // Four kinds share one record type, so the kind itself is handed to the constructor to tell
    // them apart.
    case PSOL_SPHERE: case PSOL_CYLINDER: case PSOL_CONE: case PSOL_TORUS:
        r = create_prot(GCO_CREATE_PSOL, fi, o, a, 1.25, "r1", 2.5, "r2", kind, "k");
        break;
    // Lengths and their texts are numbered alike, L1 with 4 up to L3 with 6, so a text paired with
    // the wrong length can be told from the right one.
    case PSOL_PPIPED: {
        const double lengths[3] = {4, 5, 6};
        const char *texts[3] = {"L1", "L2", "L3"};
        r = create_ppipd(GCO_CREATE_PSOL, fi, o, a, kFrame + 3, kFrame + 6, lengths, texts, 0.5, "p");
        break;
    }
    case PSOL_VASE: {
        Gco_cont_def *c = sample_contour();
        r = create_prswp(GCO_CREATE_PSOL, fi, c, o, a, 1, "a1", 2, "a2", 3, "l1", 4, "l2");
        free_cont_def(&c);
        break;
    }
    // The three ids are 20, 21 and 22. The last argument, 1e-3, is a small value that has to
    // survive the number formatting of the ASCII form.
    case PSOL_PIPE: r = create_ppipe(GCO_CREATE_PSOL, fi, 3, ids, 1, "d", 2, "t", 1e-3); break;
    case PSOL_PRISM: {
        Gco_cont_def *c = sample_contour();
        r = create_plswp(GCO_CREATE_PSOL, fi, c, a, 2, 1, "h1", 2, "h2", kFrame, kFrame, 3, "x", 4, "y", 5, "z", 6);
        free_cont_def(&c);
        break;
    }
    case PSOL_PYRAMID: r = create_prmd(GCO_CREATE_PSOL, fi, 3, ids, o, kFrame); break;
    // The plane's constructor takes no feature information, so its body goes straight from the
    // kind to the plane's own numbers: 8,10,0,0,1,-3 and then the point and two directions. The fi
    // made above goes unused here and is still freed below.
    case PSOL_PLANE: r = create_plane(GCO_CREATE_PLANE, 0, 0, 1, -3, o, kFrame + 3, kFrame + 6); break;
    case PSOL_CLOSE: r = create_pclos(GCO_CREATE_PSOL, fi, 44); break;
    case PSOL_OFFSET: r = create_pofst(GCO_CREATE_PSOL, fi, 45, 2.5, "o1", 0.1, "o2"); break;
    case PSOL_PROJECT: r = create_pproj(GCO_CREATE_PSOL, fi, 46, a, kFrame); break;
    case PSOL_HOLE: case PSOL_SLOT: {
        // Both constructors must keep the same signature for this choice to compile. The arguments
        // run 1, then parameters 1 to 3, then 4, then parameters 5 to 8, each with its own digit
        // as text. So the second integer is 4, the fourth parameter is 5 and the seventh is 8,
        // which is what the round trip test looks for.
        auto make = kind == PSOL_HOLE ? create_phole : create_pslot;
        r = make(GCO_CREATE_PSOL, fi, 1, 1, "1", 2, "2", 3, "3", 4, 5, "5", 6, "6", 7, "7", 8, "8");
        break;
    }
    case PSOL_GROOVE: r = create_pgrve(GCO_CREATE_PSOL, fi, 3, 1, "g1", 2, "g2", 3, "g3"); break;
    case PSOL_CHAMFER: r = create_pchmf(GCO_CREATE_PSOL, fi, 4, 1, "c1", 2, "c2", 45, "ang"); break;
    case PSOL_POCKET:
        r = create_ppock(GCO_CREATE_PSOL, fi, 2, 1, "1", 2, "2", 3, "3", 4, "4", 5, "5", 6, "6", 7, "7");
        break;
    case PSOL_BOSS: r = create_pboss(GCO_CREATE_PSOL, fi, 1, "b1", 2, "b2", 3, "b3"); break;
    case PSOL_PAD: r = create_ppad(GCO_CREATE_PSOL, fi, 9, 1, "1", 2, "2", 3, "3", 4, "4", 5, "5"); break;
    case PSOL_USER: r = create_puser(GCO_CREATE_PSOL, fi, 47); break;
    case PSOL_FILLET: r = create_pfill(GCO_CREATE_PSOL, fi, 2.5, "R"); break;
    case PSOL_DRAFT: r = create_pdrft(GCO_CREATE_PSOL, fi, 3.5, "D"); break;
    case PSOL_SHELL: {
        const double v[3] = {0.1, 0.2, 0.3};
        const char *t[3] = {"t1", "t2", "t3"};
        // The first thickness record carries the full feature information and the second one gets
        // empty lists, so a shell body nests both a long and a short feature record. The second
        // slot stays null until the empty information it needs has been made.
        Gco_pthck *thick[2] = {create_pthck(GCO_CREATE_PSOL, fi, v, t), nullptr};
        Gco_feature_info *none = create_feature_info(GCO_CREATE_PSOL, 7, 0, nullptr, 0, nullptr, nullptr, kFrame,
                                                     kFrame + 3, kFrame + 6);
        thick[1] = create_pthck(GCO_CREATE_PSOL, none, v, t);
        r = create_pshll(GCO_CREATE_PSOL, fi, 1, "in", 2, "out", 2, thick);
        // The shell has been built from these records by now, so both thickness records and the
        // empty feature information are released here; the shell must not point into them.
        free_pthck(&thick[0]);
        free_pthck(&thick[1]);
        free_feature_info(&none);
        break;
    }
    case PSOL_SWEEP: {
        Gco_cont_def *c = sample_contour();
        r = create_pswgd(GCO_CREATE_PSOL, fi, c, 1, "1", 2, "2", 3, "3", 3, ids, 30, 31);
        free_cont_def(&c);
        break;
    }
    case PSOL_INSTANCE:
        // Values and texts are paired by number, with the leading integer apart: the third
        // parameter is 4 with text i4, which the round trip test checks by name.
        r = create_pinst(GCO_CREATE_PSOL, fi, 1, 2, "i2", 3, "i3", 4, "i4", 5, "5", 6, "6", 7, "7", 8, "8");
        break;
    case PSOL_TRANSFORM: r = create_ptransf(GCO_CREATE_PSOL, fi, 1, 2, "i", 3, "v", twelve); break;
    case PSOL_VFILLET: {
        // Two points with different text lengths and different trailing numbers go into one edge,
        // and the edge into the record. The second point ends in zeros, so a list of points read
        // with the wrong stride does not give the same numbers. Edge and points are freed once the
        // record exists.
        Gco_fillet_point *pts[2] = {create_fillet_point(GCO_CREATE_PSOL, 1, "r", 0.5, 2, 0.75),
                                    create_fillet_point(GCO_CREATE_PSOL, 2, "r2", 1, 0, 0)};
        Gco_fillet_edge *e = create_fillet_edge(GCO_CREATE_PSOL, 1, 2, 3, 4, "p1", 5, "p2", 2, pts);
        r = create_pvfll(GCO_CREATE_PSOL, fi, 1, 2, 3, 4, 5, 1e-4, 1, &e);
        free_fillet_edge(&e);
        free_fillet_point(&pts[0]);
        free_fillet_point(&pts[1]);
        break;
    }
    case PSOL_THICKNESS: {
        const double v[3] = {1, 2, 3};
        const char *t[3] = {"1", "2", "3"};
        r = create_pthck(GCO_CREATE_PSOL, fi, v, t);
        break;
    }
    // A kind without a case gives a null record. sample_psol does not come here for PSOL_VOLUME
    // and PSOL_ISOL, which hold an id in place of a record.
    default: break;
    }
    free_feature_info(&fi);
    return r;
}

// Volume and isol primitives get the id 7; the others get the record of their kind in data. The
// psol and its record then belong to whoever takes it, here a Test_block or the test that frees it
// with free_psol.
Gco_psol *sample_psol(int kind)
{
    Gco_psol *p = create_psol(GCO_CREATE_PSOL, kind);
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) p->id = 7;
    else p->data = sample_record(kind);
    return p;
}

// The format letter tells how the untyped values are to be read, so the array passed must have the
// matching element type: float for f, double for d, int16_t for s, int32_t for i, and char
// pointers for t. A mismatch compiles without complaint and reads the wrong bytes.
Gco_material_parameter *parameter(char format, int n, const void *values)
{
    return create_material_parameter(GCO_CREATE_MATERIAL_PARAMETER, 'k', 3, "ctype", format, n, values);
}

// One parameter for each format letter used here, with a null one in the middle of the analysis
// list and a letter x that is none of the value formats. An empty string is among the text items.
// The parameters are not freed here, unlike the parts of the other records: with
// GCO_CREATE_MATERIAL_TAKE they go over to the material.
Gco_material *sample_material()
{
    const float f[1] = {0.5f};
    const double d[2] = {0.1, -2};
    const char c[3] = {'a', 'b', 'c'};
    const int16_t s[2] = {-3, 300};
    // 70000 does not fit in 16 bits and 300 does not fit in 8, so an item stored or read in too
    // narrow a type comes back changed.
    const int32_t i[1] = {70000};
    const char *t[2] = {"red", ""};
    const double x[1] = {9};
    Gco_material_parameter *analysis[3] = {parameter('f', 1, f), nullptr, parameter('d', 2, d)};
    Gco_material_parameter *render[5] = {parameter('c', 3, c), parameter('s', 2, s), parameter('i', 1, i),
                                         parameter('t', 2, t), parameter('x', 1, x)};
    Gco_material *m = create_material(GCO_CREATE_MATERIAL_TAKE, "steel", "metals", 2, 3, analysis, 5, render);
    return m;
}

// Builds four points whose data differ in length, so that reading one point with the wrong code
// shifts all that follow. Each pair is a lock value and a code, and the values are taken in order
// as the codes demand.
Gco_cst *sample_cst()
{
    // Codes 105 (a direction and a value), 110 (two directions), 5 (a value), 0.
    const int pairs[8] = {0, 105, 1, 110, 0, 5, 2, 0};
    // Each point starts with its three coordinates. Code 105 then takes 3 + 1 numbers, 110 takes
    // 6, 5 takes 1 and 0 takes none, so the points use 7, 9, 4 and 3 numbers, 23 in all. The array
    // must hold exactly what the pairs call for, as no length is passed.
    const double values[] = {1, 2, 3, 0, 0, 1, 0.5, 4, 5, 6, 1, 0, 0, 0, 1, 0, 7, 8, 9, 0.25, 10, 11, 12};
    return create_cst(GCO_CREATE_CST, 4, 1, pairs, values);
}

// The order of the additions is relied on: primitives come first with kind k at index k - 1, and
// the constants below count on from there. An entity inserted in the middle moves the indices of
// those after it.
void build_design_model(Test_block &m)
{
    for (int kind = PSOL_SPHERE; kind <= PSOL_THICKNESS; ++kind) m.add(GCO_PSOL, sample_psol(kind));
    const int nodes[6] = {1, 0, 1, 2, -1, 3}, node_values[2] = {0, -2}, vals[2] = {4, 5};
    m.add(GCO_CSOL, create_csol(GCO_CREATE_CSOL, 2, nodes, node_values, 2, vals));
    m.add(GCO_CST, sample_cst());
    const double pt[3] = {1, 2, 3};
    // The two geometries differ in their integers and in the sign of the last number. They are
    // freed right after the constraint has been made from them, so the constraint in the model
    // stands on its own.
    Gco_constraint_geometry *g[2] = {create_constraint_geometry(GCO_CREATE_CONSTRAINT, 3, 4, 5, 6, pt, 0.5),
                                     create_constraint_geometry(GCO_CREATE_CONSTRAINT, 7, 0, 0, 1, pt, -1)};
    m.add(GCO_CONSTRAINT, create_gco_constraint(GCO_CREATE_CONSTRAINT, 12, 2, g));
    free_constraint_geometry(&g[0]);
    free_constraint_geometry(&g[1]);
    const int l1[2] = {1, 2}, l2[1] = {3}, dims[2] = {4, 5}, links[2] = {6, 7}, l4[3] = {8, 9, 10};
    // The four lists have lengths 2, 1, 2 and 3, and their numbers run on from 1 to 10 with the
    // links in between, so an item read into a neighbouring list is noticed.
    m.add(GCO_SKETCH, create_sketch(GCO_CREATE_SKETCH, kFrame, 2, l1, 1, l2, 2, dims, links, 3, l4));
    m.add(GCO_SKETCH, create_sketch(0));
    // The text contains a comma, which is also the separator of the ASCII form. It survives
    // because a text is stored after its length, here 12, and not up to the next comma. 1e300
    // needs the full exponent range of a double.
    m.add(GCO_EXPRESSION, create_expression(GCO_CREATE_EXPRESSION, 3, "a = b * 2, c", 1.5, -2, 1e300));
    m.add(GCO_MATERIAL, sample_material());
    m.add(GCO_MATERIAL, nullptr);
}

// The 31 primitives take indices 0 to 30. Then follow the csol at 31, the cst at 32, the
// constraint, two sketches and the expression at 33 to 36, and the material at 37; the null
// material is at 38.
constexpr int kMaterialIndex = 31 + 6;
constexpr int kCstIndex = 31 + 1;

}  // namespace

// Each form is written, read, checked field by field, and written again from what was read. The
// second file proves that reading loses nothing the writer puts out, while the named fields catch
// what that comparison cannot: two fields exchanged in both directions give identical files.
TEST_F(Gcofile_test, SolidAndDesignBodiesRoundTripInBothForms)
{
    Test_block model;
    build_design_model(model);
    const int n = model.block.num_ents;
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        const std::string first = path(mode ? "d.txt" : "d.bin"), again = path(mode ? "e.txt" : "e.bin");
        ASSERT_EQ(write_gco_file(first.c_str(), mode, model.data(), n), 0) << progress_text();
        Read_block read;
        // The progress log keeps growing over both modes, so its length is noted and the search
        // below is limited to what this read added. Otherwise the material dump of the ASCII pass
        // would satisfy the binary one.
        const size_t before = progress_text().size();
        ASSERT_EQ(read_gco_file(first.c_str(), &read.block), n) << progress_text();
        // The material read is dumped to the info lines.
        const std::string said = progress_text().substr(before);
        EXPECT_NE(said.find("----------- GCO MATERIAL OBJECT STRUCTURE ------------\n"), std::string::npos) << said;
        EXPECT_NE(said.find("rd->name = steel\n"), std::string::npos);
        for (int kind = PSOL_SPHERE; kind <= PSOL_THICKNESS; ++kind) {
            auto p = static_cast<const Gco_psol *>(read[kind - 1].entity);
            ASSERT_NE(p, nullptr) << kind;
            EXPECT_EQ(p->kind, kind);
            if (kind == PSOL_VOLUME || kind == PSOL_ISOL) EXPECT_EQ(p->id, 7);
            else EXPECT_NE(p->data, nullptr) << kind;
        }
        // Fields in their places (a swap made by writer and reader alike).
        auto prot = static_cast<const Gco_prot *>(static_cast<const Gco_psol *>(read[0].entity)->data);
        EXPECT_EQ(prot->origin[0], 1.5);
        EXPECT_EQ(prot->axis[2], 0.8);
        EXPECT_STREQ(prot->param2.text, "r2");
        // The sphere is kind 1, so its feature type is 100 + 1 and its last face value, checked
        // next, is the seed 1 itself.
        EXPECT_EQ(prot->finfo->type, 101);
        EXPECT_EQ(prot->finfo->face_values[2], 1);
        EXPECT_EQ(prot->finfo->faces2[1], 10);
        // Index 15 is kind 16, the hole. Its second integer sits between the third and fourth
        // parameters, so int2 = 4 and param4 = 5 together show that neither was taken for the
        // other.
        auto hole = static_cast<const Gco_phole *>(static_cast<const Gco_psol *>(read[15].entity)->data);
        EXPECT_EQ(hole->int2, 4);
        EXPECT_EQ(hole->param7.value, 8);
        EXPECT_STREQ(hole->param4.text, "5");
        // Index 25 is kind 26, the shell. Its first thickness record must still have its own
        // values and texts after the feature information nested in front of them, and the second
        // must have kept its empty face list.
        auto shell = static_cast<const Gco_pshll *>(static_cast<const Gco_psol *>(read[25].entity)->data);
        ASSERT_EQ(shell->nthick, 2);
        EXPECT_EQ(shell->thick[0]->values[2], 0.3);
        EXPECT_STREQ(shell->thick[0]->texts[1], "t2");
        EXPECT_EQ(shell->thick[1]->finfo->nfaces, 0);
        // Index 29 is kind 30. The tangency 0.75 is the last number of the first point, so it is
        // right only if the edge, its two parameters and the point were all read in step.
        auto vf = static_cast<const Gco_pvfll *>(static_cast<const Gco_psol *>(read[29].entity)->data);
        ASSERT_EQ(vf->nedges, 1);
        ASSERT_EQ(vf->fillet_edges[0]->npoints, 2);
        EXPECT_EQ(vf->fillet_edges[0]->points[0]->tangency, 0.75);
        EXPECT_STREQ(vf->fillet_edges[0]->param2.text, "p2");
        auto inst = static_cast<const Gco_pinst *>(static_cast<const Gco_psol *>(read[27].entity)->data);
        EXPECT_EQ(inst->iparam3.value, 4);
        EXPECT_STREQ(inst->iparam3.text, "i4");
        auto cst = static_cast<const Gco_cst *>(read[kCstIndex].entity);
        ASSERT_EQ(cst->num_points, 4);
        EXPECT_EQ(cst->inv_dir, 1);
        // The first point has code 105: its direction is (0, 0, 1), so k is 1, and its single
        // value 0.5 follows. The second has code 110 with two directions and no value, hence the
        // null cst_crv below.
        EXPECT_EQ(cst->cst_pt_blk[0].cst_vec[0].k, 1.0);
        EXPECT_EQ(*cst->cst_pt_blk[0].cst_crv, 0.5);
        EXPECT_EQ(cst->cst_pt_blk[1].pt_lock_con, 1);
        EXPECT_EQ(cst->cst_pt_blk[1].cst_vec[1].j, 1.0);
        EXPECT_EQ(cst->cst_pt_blk[1].cst_crv, nullptr);
        EXPECT_EQ(*cst->cst_pt_blk[2].cst_crv, 0.25);
        EXPECT_EQ(cst->cst_pt_blk[3].cst_vec, nullptr);
        // The last of the 23 numbers. It lands here only if the three points before it took the
        // right amounts.
        EXPECT_EQ(cst->cst_pt_blk[3].cst_pt[2], 12.0);
        auto mat = static_cast<const Gco_material *>(read[kMaterialIndex].entity);
        ASSERT_NE(mat, nullptr);
        EXPECT_STREQ(mat->name, "steel");
        EXPECT_STREQ(mat->family, "metals");
        // The missing analysis parameter is left out and the count says so.
        ASSERT_EQ(mat->num_analysis_parameters, 2);
        // The null between the two parameters has gone, so the one that was third in the sample,
        // with values 0.1 and -2, is now at index 1.
        EXPECT_EQ(mat->analysis[0]->item[0].float_value, 0.5f);
        EXPECT_EQ(mat->analysis[1]->item[1].double_value, -2.0);
        ASSERT_EQ(mat->num_render_parameters, 5);
        EXPECT_EQ(mat->render[0]->item[2].char_value, 'c');
        EXPECT_EQ(mat->render[1]->item[1].short_value, 300);
        EXPECT_EQ(mat->render[2]->item[0].int_value, 70000);
        EXPECT_STREQ(mat->render[3]->item[0].text_value, "red");
        // For the unknown format x the item count and the letter are compared, not a value.
        EXPECT_EQ(mat->render[4]->numitems, 1);
        EXPECT_EQ(mat->render[4]->format, 'x');
        // A material without data reads back as one, and the read went on.
        EXPECT_EQ(read[kMaterialIndex + 1].entity, nullptr);
        EXPECT_EQ(read[kMaterialIndex + 1].header->entity_type, GCO_MATERIAL);
        // Every other field: what was read writes the same file again.
        ASSERT_EQ(write_gco_file(again.c_str(), mode, read.block.gco_data, n), 0);
        // Compares whole files, so a field without a check of its own is covered too. The dropped
        // null material parameter does no harm here, since the first file already has the reduced
        // count of 2.
        EXPECT_EQ(read_file(again), read_file(first));
    }
}

// Every primitive kind's body to the byte: both forms by their length and
// fingerprint, and the ASCII bodies of the kinds with the layouts of their
// own (no feature information, older layouts, nested records) field by field.
TEST_F(Gcofile_test, PrimitiveBodiesKeepTheirBytesInBothForms)
{
    Test_block model;
    for (int kind = PSOL_SPHERE; kind <= PSOL_THICKNESS; ++kind) model.add(GCO_PSOL, sample_psol(kind));
    const int n = model.block.num_ents;
    ASSERT_EQ(write_gco_file(path("p.txt").c_str(), 1, model.data(), n), 0) << progress_text();
    ASSERT_EQ(write_gco_file(path("p.bin").c_str(), 0, model.data(), n), 0) << progress_text();
    const std::string ascii = read_file(path("p.txt")), binary = read_file(path("p.bin"));
    // The size is compared before the fingerprint: a different size points to a field added, lost
    // or printed differently, while an equal size with another fingerprint points to changed or
    // exchanged contents. Any change to the sample records alters these four numbers.
    EXPECT_EQ(ascii.size(), 4388u);
    EXPECT_EQ(file_fingerprint(ascii), 11330801889871573675ull);
    EXPECT_EQ(binary.size(), 8394u);
    EXPECT_EQ(file_fingerprint(binary), 17012740362103710887ull);
    // The bodies with their wrapped lines joined; entity i holds kind i + 1.
    std::vector<std::string> bodies;
    std::istringstream in(ascii);
    for (std::string line; std::getline(in, line);) {
        // A line starting with # opens a new entity, and the lines after it are its body. Lines
        // before the first # belong to the file header and are skipped, since there is no body yet
        // to add them to.
        if (line.rfind("#", 0) == 0) bodies.emplace_back();
        else if (!bodies.empty()) bodies.back() += line;
    }
    // One body for each entity is needed before the bodies can be indexed by kind below.
    ASSERT_EQ(bodies.size(), static_cast<size_t>(n));
    // The feature information of kind k: type 100 + k, edges (3 + k, 4),
    // faces 5 6 7 with values -1 0 k, the frame, edges2 (8), faces2 (9, 10).
    const std::string fi = ",4,3,5,6,7,-1,0,";
    // After the frame come the second lists, each behind its count: 1,8 is one edge and 2,9,10 are
    // two faces. The string starts and ends with a comma, so the last face value goes before it
    // and the record's own fields after it.
    const std::string frame = ",1,2,3,1,0,0,0,1,0,1,8,2,9,10,";
    struct Case {
        int kind;
        std::string body;
    };
    // Each body starts with the record version 8 and the kind. The offset, for example, reads
    // 8,12, then type 112, two edges 15 and 4, three faces 5 6 7 with values -1 0 12, the frame
    // and second lists, then 45 and two parameters, each as value, text length and text: 2.5,2,o1
    // and 0.1,2,o2.
    const Case cases[] = {
        {PSOL_PLANE, "8,10,0,0,1,-3,1.5,-2,3,1,0,0,0,1,0"},
        {PSOL_OFFSET, "8,12,112,2,15" + fi + "12" + frame + "45,2.5,2,o1,0.1,2,o2"},
        {PSOL_HOLE, "8,16,116,2,19" + fi + "16" + frame + "1,1,1,1,2,1,2,3,1,3,4,5,1,5,6,1,6,7,1,7,8,1,8"},
        {PSOL_SHELL, "8,26,126,2,29" + fi + "26" + frame + "1,2,in,2,3,out,2,126,2,29" + fi + "26" + frame +
                         "0.1,0.2,0.3,2,t1,2,t2,2,t3,7,0,0,1,2,3,1,0,0,0,1,0,0,0"},
        {PSOL_VFILLET, "8,30,130,2,33" + fi + "30" + frame + "1,2,3,4,5,0.0001,1,1,2,3,4,2,p1,5,2,p2,2,1,1,r,0.5,2,0.75,2,2,r2,1,0,0"},
        {PSOL_THICKNESS, "8,31,131,2,34" + fi + "31" + frame + "1,2,3,1,1,1,2,1,3"},
    };
    for (const Case &c : cases) EXPECT_EQ(bodies[static_cast<size_t>(c.kind - 1)], c.body) << c.kind;
}

// Checks short bodies line by line, among them a primitive of a kind the writer lets through and
// the reader refuses.
TEST_F(Gcofile_test, SolidAndConstraintBodyLinesAreTheLayouts)
{
    Test_block model;
    model.add(GCO_PSOL, sample_psol(PSOL_VOLUME));
    // Kind 40 is written as just its version and kind, 8,40, because it has no record. The write
    // returns 0; the refusal comes when the file is read back.
    model.add(GCO_PSOL, create_psol(GCO_CREATE_PSOL, 40));
    const int pairs[2] = {0, 105};
    const double values[7] = {1, 2, 3, 0, 0, 1, 0.5};
    model.add(GCO_CST, create_cst(GCO_CREATE_CST, 1, 0, pairs, values));
    model.add(GCO_MATERIAL, create_material(GCO_CREATE_MATERIAL, "m", "f", 1));
    model.add(GCO_SKETCH, create_sketch(0));
    ASSERT_EQ(write_gco_file(path("l.txt").c_str(), 1, model.data(), 5), 0);
    std::vector<std::string> lines;
    std::istringstream in(read_file(path("l.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The cst line reads as version 1, one point, direction flag 0, the point 1,2,3, lock 0, code
    // 105, the direction 0,0,1 and the value 0.5. In the material line the 1 before m and before f
    // is the length of each text, and the two closing zeros are the empty parameter lists.
    for (const char *want : {"8,14,7", "8,40", "1,1,0,1,2,3,0,105,0,0,1,0.5", "4,1,m,1,f,1,0,0",
                             "8,0,0,0,1,0,0,0,1,0,0,0,0,0"}) {
        // The wanted line may stand anywhere in the file, so the frame lines between the bodies
        // need not be known here. It must match as a whole line, not as a part of one.
        bool found = false;
        for (const std::string &l : lines) found = found || l == want;
        EXPECT_TRUE(found) << want;
    }
    Read_block read;
    // The bad primitive ends the whole read with -1, although the entities after it are well
    // formed.
    EXPECT_EQ(read_gco_file(path("l.txt").c_str(), &read.block), -1);
    EXPECT_NE(progress_text().find("Error unrecognised primitive type 40"), std::string::npos) << progress_text();
}

namespace {

// A feature info with nothing in its lists.
void empty_finfo(Gco_file_image &f) { f.i(0).i(0).i(0).doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}).i(0).i(0); }

}  // namespace

// Builds one file from records of older versions, which the writer does not produce, and follows
// them with a point. The records stand back to back, so a reader that takes one field too many or
// too few in any of them puts the next one out of step.
TEST_F(Gcofile_test, OlderSolidRecordsReadInTheirOwnLayouts)
{
    for (bool ascii : {true, false}) {
        SCOPED_TRACE(ascii);
        Gco_file_image f(ascii);
        f.file_header(5);
        // A hole of version 7: three parameters after the second int.
        f.frame(0, 0, 0, GCO_PSOL).no_lists().i(7).i(PSOL_HOLE);
        empty_finfo(f);
        // Version 7 has three parameters, an integer, and three more, whereas the current layout
        // has four after the integer. The letters a to f tell them apart, so it can be seen which
        // of d, e and f fills each of the four later fields.
        f.i(1).d(1).s("a").d(2).s("b").d(3).s("c").i(2).d(4).s("d").d(5).s("e").d(6).s("f").end_line();
        // An offset of version 7: values without texts.
        f.frame(1, 0, 0, GCO_PSOL).no_lists().i(7).i(PSOL_OFFSET);
        empty_finfo(f);
        // The two numbers come without texts. The reader makes the texts from the values, so 2.5
        // is expected below with the text 2.5 and 0.1 with 0.1.
        f.i(9).d(2.5).d(0.1).end_line();
        // A csol of version 3: no value list.
        f.frame(2, 0, 0, GCO_CSOL).no_lists().ints({3, 1, 1, 0, 0, 0}).end_line();
        // An fsol of the earliest layout: no trailing value after a facet's loops.
        f.frame(3, 0, 0, GCO_FSOL).no_lists().ints({GCO_FSOL_OLD_RECORD_VERSION, 3, 2}).end_line();
        for (int k = 0; k < 3; ++k) f.doubles({double(k), 0, 0}).end_line();
        // Each facet is one loop, a normal, and then the loop as its count 3 followed by points 0,
        // 1, 2. With nothing after that, a reader expecting a trailing value would swallow the
        // start of the next facet.
        for (int k = 0; k < 2; ++k) f.i(1).doubles({0, 0, 1}).ints({3, 0, 1, 2}).end_line();
        // An ordinary point closes the file. Its z of 3, checked at the end, shows that the facets
        // before it were read to their exact length.
        f.frame(4, 0, 0, GCO_POINT).no_lists().point_body(1, 2, 3);
        Read_block read;
        ASSERT_EQ(read_gco_file(image_file("old.gco", f.bytes()).c_str(), &read.block), 5) << progress_text();
        auto hole = static_cast<const Gco_phole *>(static_cast<const Gco_psol *>(read[0].entity)->data);
        // The three parameters after the second int are the fourth, sixth
        // and seventh; the fifth repeats the fourth.
        const Gco_param *after[4] = {&hole->param4, &hole->param5, &hole->param6, &hole->param7};
        // The file gives d, e and f with 4, 5 and 6. They are expected as d, d, e, f, so the one
        // shared by two fields is the first and not the last.
        const struct {
            double value;
            const char *text;
        } want[4] = {{4, "d"}, {4, "d"}, {5, "e"}, {6, "f"}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(after[k]->value, want[k].value) << k;
            EXPECT_STREQ(after[k]->text, want[k].text) << k;
        }
        auto ofst = static_cast<const Gco_pofst *>(static_cast<const Gco_psol *>(read[1].entity)->data);
        EXPECT_EQ(ofst->id, 9);
        EXPECT_STREQ(ofst->param1.text, "2.5");
        EXPECT_STREQ(ofst->param2.text, "0.1");
        auto csol = static_cast<const Gco_csol *>(read[2].entity);
        EXPECT_EQ(csol->count, 1);
        EXPECT_EQ(csol->nvals, 0);
        auto fsol = static_cast<const Gco_fsol *>(read[3].entity);
        ASSERT_EQ(fsol->nfac, 2);
        for (int k = 0; k < 2; ++k) {
            // The file holds no colour for these facets, so the reader supplies this default.
            EXPECT_EQ(fsol->facets[k].colour, 0x1000000);
            // The loop array keeps its count in front: index 0 is 3, and index 3 is the last point
            // number, 2.
            EXPECT_EQ(fsol->facets[k].loops[3], 2);
        }
        EXPECT_EQ(static_cast<const Gco_point *>(read[4].entity)->z, 3.0);
    }
}

// Each case is a file with one entity whose body goes wrong in a single place. The read must
// return -1 and log the message of the record that failed, in both forms, since counts and missing
// data are met by different code in text and in binary.
TEST_F(Gcofile_test, DamagedSolidAndDesignBodiesEndTheReadWithTheirMessage)
{
    struct Case {
        const char *name;
        int type;
        // Writes the body values into an image that already has its header and frame, so a case
        // lists nothing but the fields of its record and stops where the damage is.
        std::function<void(Gco_file_image &)> body;
        const char *message;
    };
    const Case cases[] = {
        {"kind 0", GCO_PSOL, [](Gco_file_image &f) { f.ints({8, 0}); }, "Error unrecognised primitive type 0"},
        {"feature list beyond the file", GCO_PSOL, [](Gco_file_image &f) { f.ints({8, 11, 0, 100000000}); },
         "Error in creation of feature info structure"},
        {"negative shell count", GCO_PSOL,
         [](Gco_file_image &f) {
             // Everything before the thickness count is valid: version, kind, empty feature
             // information and the two parameters. The failure can then come from the -1 alone.
             f.ints({8, PSOL_SHELL});
             empty_finfo(f);
             f.d(1).s("a").d(2).s("b").i(-1);
         },
         "Error in creation of primitive shell feature object"},
        {"contour of -2 solutions", GCO_PSOL,
         [](Gco_file_image &f) {
             f.ints({8, PSOL_VASE});
             empty_finfo(f);
             f.i(-2);
         },
         "Error in creation of contour definition structure"},
        {"contour solution of -1 domains", GCO_PSOL,
         [](Gco_file_image &f) {
             // The definition has one solution, and that solution has -1 domains. The inner record
             // fails first and the outer one after it, so two messages are expected, in that
             // order.
             f.ints({8, PSOL_VASE});
             empty_finfo(f);
             f.i(1).i(-1);
         },
         "Error in creation of contour solid structure\nError in creation of contour definition structure"},
        {"truncated fillet point", GCO_PSOL,
         [](Gco_file_image &f) {
             // After the five integers and the tolerance comes one edge with three integers, two
             // parameters and one point. The point has its value 1 and text r, but the three
             // numbers that should follow are missing, so the body ends inside the innermost
             // record.
             f.ints({8, PSOL_VFILLET});
             empty_finfo(f);
             f.ints({1, 2, 3, 4, 5}).d(0).ints({1, 0, 0, 0}).d(1).s("a").d(2).s("b").i(1).d(1).s("r");
         },
         "Error in creation of fillet edge structure"},
        {"csol of huge count", GCO_CSOL, [](Gco_file_image &f) { f.ints({4, 50000000}); },
         "Error in creation of csol object"},
        {"cst of -1 points", GCO_CST, [](Gco_file_image &f) { f.ints({1, -1, 0}); }, "Error in creation of cst object"},
        {"cst without its value", GCO_CST, [](Gco_file_image &f) { f.ints({1, 1, 0}).doubles({1, 2, 3}).ints({0, 5}); },
         "Error in creation of cst object"},
        {"constraint of -3 geometries", GCO_CONSTRAINT, [](Gco_file_image &f) { f.ints({8, 1, -3}); },
         "Error in creation of constraint object"},
        {"sketch cut short", GCO_SKETCH, [](Gco_file_image &f) { f.i(8).doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}).i(5); },
         "Error in creation of sketch object"},
        {"material parameter of -1 items", GCO_MATERIAL,
         [](Gco_file_image &f) { f.i(4).s("m").s("f").i(0).i(1).c('u').i(0).s("").c('d').i(-1); },
         "Error in creation of material_parameter object"},
    };
    for (bool ascii : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ascii ? " ascii" : " binary"));
            Gco_file_image f(ascii);
            f.file_header(1).frame(0, 0, 0, c.type).no_lists();
            c.body(f);
            f.end_line();
            Read_block read;
            // All cases write to the same log, and several expect the same message. Searching from
            // this position keeps an earlier case from passing a later one.
            const int before = static_cast<int>(progress_text().size());
            EXPECT_EQ(read_gco_file(image_file("bad.gco", f.bytes()).c_str(), &read.block), -1);
            EXPECT_NE(progress_text().find(c.message, before), std::string::npos) << progress_text();
        }
    }
    // A constraint geometry cut short is named before its constraint (the
    // binary form's count bound refuses such a file before its geometries).
    Gco_file_image f(true);
    f.file_header(1).frame(0, 0, 0, GCO_CONSTRAINT).no_lists();
    // The constraint announces two geometries. The first is complete with four integers, a point
    // and a value; the second has its four integers and a single coordinate. The failure is thus
    // met at the second geometry, after one has already been made.
    f.ints({8, 1, 2}).ints({1, 2, 3, 4}).doubles({0, 0, 0, 1}).ints({5, 6, 7, 8}).d(1).end_line();
    Read_block read;
    const size_t before = progress_text().size();
    EXPECT_EQ(read_gco_file(image_file("bad.gco", f.bytes()).c_str(), &read.block), -1);
    const std::string lines =
        "Error in creation of constraint geometry object\nError in creation of constraint object\n";
    EXPECT_NE(progress_text().find(lines, before), std::string::npos) << progress_text();
}

// A record that cannot be had: the cst record is its reader's own, so the
// reader is named and reports the cst; the design is its constructor's,
// which reports alone. Nothing is left in the slot.
TEST_F(Gcofile_test, RecordsThatCannotBeAllocatedAreNamedWhereTheyAreMade)
{
    struct Case {
        const char *name;
        std::function<void(Gco_file_image &)> body;
        // The readers are called directly through this pointer, without read_gco_file around them,
        // so the test sees their own result and output slot.
        int (*reader)(Gco_file_reader *, void **);
        const char *routine;
        const char *message;  // null: no message of the reader's
    };
    const Case cases[] = {
        {"cst", [](Gco_file_image &f) { f.ints({1, 1, 0}).doubles({1, 2, 3}).ints({0, 0}); }, get_cst, "get_cst",
         "Error in creation of cst object\n"},
        {"design", [](Gco_file_image &f) { f.i(1).s("D").c('v').ints({0, 0}).d(1.0); }, get_design, "create_design",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Binary form with nothing but the magic and the body. There is no file header or entity
        // frame, because the reader called below starts at the body.
        Gco_file_image f(false);
        f.magic();
        c.body(f);
        Gco_file_reader r;
        ASSERT_EQ(open_gco_file_read(image_file("one.gco", f.bytes()).c_str(), &r), 0);
        void *out = nullptr;
        int result = 0;
        const size_t before = progress_text().size();
        // The allocation error is printed to standard output and not to the progress log, so the
        // two are collected separately: screen for the routine's name, said for the reader's
        // message.
        const std::string screen = capture_stdout([&] {
            // A countdown of 1 makes the next counted allocation fail, which is the record itself.
            // It is set after the file has been opened and cleared straight after the call, so
            // neither the opening nor the closing of the file is hit.
            gco_alloc_fail_countdown = 1;
            result = c.reader(&r, &out);
            gco_alloc_fail_countdown = 0;
        });
        close_gco_file_read(&r);
        EXPECT_NE(result, 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_NE(screen.find(std::string("%GCO_ERR% 6 in Function [") + c.routine + "]"), std::string::npos) << screen;
        const std::string said = progress_text().substr(before);
        if (c.message)
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    }
}

// A record that an allocation failed to make is missing from its psol, or
// from a shell's thickness list: the write fails, in every build.
TEST_F(Gcofile_test, MissingPrimitiveRecordsFailTheWrite)
{
    // Covers two ways a record can be missing: the psol without its data, and a shell that is
    // complete except for one entry of its thickness list.
    const struct {
        const char *name;
        int kind;
        bool keep_record;  // the shell, with its second thickness record gone
    } cases[] = {{"fillet", PSOL_FILLET, false}, {"shell", PSOL_SHELL, true}, {"thickness", PSOL_THICKNESS, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psol *psol = sample_psol(c.kind);
        if (c.keep_record) {
            Gco_pshll *shell = static_cast<Gco_pshll *>(psol->data);
            ASSERT_EQ(shell->nthick, 2);
            // Leaves the count at 2 while the second entry is gone, so the writer meets the gap
            // only after it has dealt with the shell and the first thickness record.
            free_pthck(&shell->thick[1]);
        } else {
            // The full sample is replaced by a bare psol of the same kind. It names a kind that
            // needs a record, but has none.
            free_psol(&psol);
            psol = create_psol(GCO_CREATE_PSOL, c.kind);
        }
        Test_block model;
        model.add(GCO_PSOL, psol);
        int result = 0;
        // Standard output is captured to keep the error print out of the test's own output; its
        // text is not examined, the result is what counts.
        capture_stdout([&] { result = write_gco_file(path("missing.txt").c_str(), 1, model.data(), 1); });
        EXPECT_NE(result, 0);
    }
}

// Covers layer and entity masks with their bit counts, a view and a 3D view with all their fields,
// and a 3D view without data.
TEST_F(Gcofile_test, DrawingViewAndSavedViewBodiesRoundTripWithTheirMasks)
{
    Test_block model;
    const int ids[2] = {1, 2};
    // The first word has two different bytes, so a byte exchange shows: 0x0102 is 258, with its
    // bytes swapped 0x0201, which is 513. 0xFFFF stays the same either way. A mask takes one word
    // for each 16 bits begun, so 20 bits need both words and 16 bits need one.
    const uint16_t mask[2] = {0x0102, 0xFFFF};
    model.add(GCO_DRAWING, create_drawing(GCO_CREATE_DRAWING, "sheet 1", 3, 25.4, 0.0, 0.0, 420.0, 297.0, 0.5, 2, ids,
                                          20, mask, -20, mask, 111, 222));
    const double m[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    model.add(GCO_VIEW, create_view(GCO_CREATE_VIEW_FULL, "front", 1, 0, -1.0, -2.0, 3.0, 4.0, -5.0, 5.0, 2.0, 2.0,
                                    10.0, 20.0, m, -20, mask, 16, mask, 1, 0.5, 7.0, 8.0, 1, 2, 3, 4, 0.25, 5, 6, 7,
                                    8, 0.35, 9, 10, 11, 12, 13, 14));
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    model.add(GCO_VIEW_3D, create_view_3d(GCO_CREATE_VIEW_3D_FULL, "iso", o, x, y, 0, 2.0, 1, -10.0, 10.0, 1, 500.0,
                                          -1.0, 1.0, -2.0, 2.0));
    model.add(GCO_VIEW_3D, nullptr);
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        const std::string file = path(mode ? "v.txt" : "v.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), mode, model.data(), 4), 0) << progress_text();
        Read_block read;
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), 4) << progress_text();
        // Stops at three because the fourth entity is null and has no fields to compare; it is
        // checked on its own below.
        for (int i = 0; i < 3; ++i) expect_same_entity(model.data()[i].header->entity_type, model.data()[i].entity,
                                                       read[i].entity);
        auto d = static_cast<const Gco_drawing *>(read[0].entity);
        EXPECT_EQ(d->layer_mask[0], 0x0102);
        EXPECT_EQ(d->entity_mask, nullptr);  // the library keeps no negative count in a drawing
        auto v = static_cast<const Gco_view *>(read[1].entity);
        ASSERT_NE(v->layer_mask, nullptr);   // but two in a view
        EXPECT_EQ(v->layer_mask[1], 0xFFFF);
        EXPECT_EQ(read[3].entity, nullptr);
        if (mode == 1) {
            const std::string text = read_file(file);
            // The drawing's 20-bit mask appears as 20 and its two words, the first as 513 because
            // its bytes are swapped in the file. The next 0 is the mask given with -20, which ends
            // up as an empty one, and 111,222 are the last two arguments.
            EXPECT_NE(text.find("20,513,65535,0,111,222"), std::string::npos) << text;
            // The null 3D view is written as a body of its own, the version followed by -1, so the
            // entity keeps its place in the file.
            EXPECT_NE(text.find("\n4,-1\n"), std::string::npos);
        }
    }
}

// Builds a version 1 view and a version 3 3D view by hand and checks the values the reader fills
// in for fields those versions do not have.
TEST_F(Gcofile_test, OlderViewRecordsTakeTheDefaultsOfTheirVersion)
{
    for (bool ascii : {true, false}) {
        SCOPED_TRACE(ascii);
        Gco_file_image f(ascii);
        f.file_header(2);
        f.frame(0, 0, 0, GCO_VIEW).no_lists().i(1).s("v").i(1).i(0);
        // The 19 numbers are ten single values and a 3 by 3 identity matrix. After them come a
        // mask of 16 bits in one word, 513, which must read as 0x0102, and a second mask with no
        // bits. The record ends there, and draw_data is expected to be 0.
        f.doubles({0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).i(16).i(513).i(0).end_line();
        f.frame(1, 0, 0, GCO_VIEW_3D).no_lists().i(3).s("old").doubles({0, 0, 0, 1, 0, 0, 0, 1, 0});
        // The record stops before the four limits that the full 3D view has at its end. The reader
        // sets them to -1000 and 1000 in both directions.
        f.i(1).d(1).i(0).d(0).d(0).i(0).d(0).end_line();
        Read_block read;
        ASSERT_EQ(read_gco_file(image_file("views.gco", f.bytes()).c_str(), &read.block), 2) << progress_text();
        auto v = static_cast<const Gco_view *>(read[0].entity);
        EXPECT_EQ(v->layer_mask[0], 0x0102);
        EXPECT_EQ(v->draw_data, 0);
        auto v3 = static_cast<const Gco_view_3d *>(read[1].entity);
        EXPECT_EQ(v3->xmin, -1000.0);
        EXPECT_EQ(v3->xmax, 1000.0);
        EXPECT_EQ(v3->ymin, -1000.0);
        EXPECT_EQ(v3->ymax, 1000.0);
    }
}

namespace {

// The text has two strings, of which the first gets the given codes. The second stays at zero
// characters through calloc, so a text with an empty string beside a filled one is covered. An
// empty code list gives two empty strings.
Gco_char_block *sample_text(const char *font, std::initializer_list<int> codes)
{
    Gco_char_block *t = create_text(GCO_CREATE_TEXT, 2, 1.0, 2.0, 3.0, 'l', 'b', 'y', 'n', 2.5, 0.1, 0.2, 0.9, 0.3,
                                    1.2, 0.05, 7, font);
    t->string = static_cast<Gco_text_string *>(std::calloc(2, sizeof(Gco_text_string)));
    t->string[0].nchars = static_cast<int>(codes.size());
    t->string[0].gco_chars = static_cast<int *>(std::malloc(sizeof(int) * codes.size()));
    std::copy(codes.begin(), codes.end(), t->string[0].gco_chars);
    t->orient[0][1] = 0.5;
    return t;
}

}  // namespace

// The texts of a dimension sit in numbered slots, many of them empty, so each must come back in
// the slot it was put in. A second dimension with all its counts at zero checks that the empty
// lists are read as such.
TEST_F(Gcofile_test, TextAndDimensionBodiesRoundTripWithTheirSlots)
{
    Test_block model;
    // The code 8364 does not fit in one byte, so the characters must be kept as whole integers.
    model.add(GCO_TEXT, sample_text("Helvetica", {72, 105, 8364}));
    Gco_dimension *d = create_dimension(GCO_CREATE_DIMENSION, 2.0, 1, 1, 2, 1, 1, 4, 5, 6, 'y', 'n', 'y', 'n', 2, 4,
                                        'd', ',', 'n', "+-", 'y', "MM", "IN", 3, 'n', 2.5, 6.0, 9, 0.5, 0.25, 'n');
    // The constructor has already made the value arrays and the line, arc and datum records for
    // the counts it was given, so the lines below fill them without allocating. An index must stay
    // below its count: extline[1] is the second of two.
    d->value[0] = 10;
    d->upper_tol_value[0] = 0.2;
    d->lower_tol_value[0] = -0.1;
    d->value_text[0] = sample_text("f", {49, 48});
    // A text whose strings are both empty is still a text: it must come back as a record in slot 3
    // and not as an empty slot.
    d->suffix[3] = sample_text("g", {});
    d->text[9] = sample_text("h", {65});
    d->dimline[0]->end = {3, 4};
    d->extline[1]->start = {5, 6};
    d->dimarc[0]->radius = 7;
    d->datum[0]->dim_point = 8;
    model.add(GCO_DIMENSION, d);
    model.add(GCO_DIMENSION, create_dimension(GCO_CREATE_DIMENSION, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 'y', 'n', 'n', 'n',
                                              1, 3, 's', '.', 'y', "+-", 'n', "MM", "IN", 1, 'y', 1.5, 5.0, 0, 0.0,
                                              0.0, 'y'));
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        const std::string file = path(mode ? "t.txt" : "t.bin"), again = path(mode ? "u.txt" : "u.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), mode, model.data(), 3), 0) << progress_text();
        Read_block read;
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), 3) << progress_text();
        expect_same_entity(GCO_TEXT, model.data()[0].entity, read[0].entity);
        auto rd = static_cast<const Gco_dimension *>(read[1].entity);
        // The two tolerances have different sizes and signs, 0.2 and -0.1, so an exchange of upper
        // and lower is seen.
        EXPECT_EQ(rd->upper_tol_value[0], 0.2);
        EXPECT_EQ(rd->lower_tol_value[0], -0.1);
        expect_same_entity(GCO_TEXT, d->value_text[0], rd->value_text[0]);
        expect_same_entity(GCO_TEXT, d->suffix[3], rd->suffix[3]);
        expect_same_entity(GCO_TEXT, d->text[9], rd->text[9]);
        EXPECT_EQ(rd->value_text[1], nullptr);
        EXPECT_EQ(rd->dimline[0]->end.y, 4.0);
        EXPECT_EQ(rd->extline[1]->start.x, 5.0);
        // The test sets no arrow on this line, so the n comes from the constructor and has to
        // survive the file like any other field.
        EXPECT_EQ(rd->extline[1]->start_arrow, 'n');
        EXPECT_EQ(rd->dimarc[0]->radius, 7.0);
        EXPECT_EQ(rd->datum[0]->dim_point, 8);
        EXPECT_EQ(rd->appearance->decimal_separator, ',');
        EXPECT_EQ(rd->proj_angle, 0.25);
        EXPECT_EQ(static_cast<const Gco_dimension *>(read[2].entity)->nvals, 0);
        ASSERT_EQ(write_gco_file(again.c_str(), mode, read.block.gco_data, 3), 0);
        EXPECT_EQ(read_file(again), read_file(file));
    }
}

// Texts longer than the fixed field they fill are cut to it with a warning,
// never written past it: a text's font name and a dimension's first mode
// made too long in a written ASCII file.
TEST_F(Gcofile_test, OverlongFieldTextsAreCutToTheirFieldWithAWarning)
{
    Test_block model;
    model.add(GCO_TEXT, sample_text("Helvetica", {72}));
    model.add(GCO_DIMENSION, create_dimension(GCO_CREATE_DIMENSION, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 'y', 'n', 'n', 'n',
                                              1, 3, 's', '.', 'y', "+-", 'n', "MM", "IN", 1, 'y', 1.5, 5.0, 0, 0.0,
                                              0.0, 'y'));
    const std::string file = path("long.txt");
    ASSERT_EQ(write_gco_file(file.c_str(), 1, model.data(), 2), 0) << progress_text();
    std::string text = read_file(file);
    // A text field is stored as its length, a comma and the characters, so both parts are replaced
    // together: 9,Helvetica becomes 29,HelveticaCondensedBoldOblique and 2,MM becomes
    // 11,MILLIMETRES. With the old length left in place the reader would stop inside the text and
    // take the rest for other fields. The first match in the file is the one changed.
    auto lengthen = [&text](const std::string &from, const std::string &to) {
        const std::string was = std::to_string(from.size()) + "," + from;
        const size_t at = text.find(was);
        ASSERT_NE(at, std::string::npos) << was;
        text.replace(at, was.size(), std::to_string(to.size()) + "," + to);
    };
    const std::string font = "HelveticaCondensedBoldOblique", mode = "MILLIMETRES";
    lengthen("Helvetica", font);
    lengthen("MM", mode);
    write_file(file, text);
    Read_block read;
    ASSERT_EQ(read_gco_file(file.c_str(), &read.block), 2) << progress_text();
    const auto *t = static_cast<const Gco_char_block *>(read[0].entity);
    // One character of the field is kept for the terminating zero. With the 19 characters named in
    // the warning, the font name becomes HelveticaCondensedB.
    EXPECT_EQ(std::string(t->font_name), font.substr(0, GCO_FONT_NAME_SIZE - 1));
    EXPECT_NE(progress_text().find("Warning - font name \"" + font + "\" cut to 19 characters"), std::string::npos)
        << progress_text();
    const auto *d = static_cast<const Gco_dimension *>(read[1].entity);
    EXPECT_STREQ(d->appearance->first_mode, "MILLIME");
    // The field after the cut one is intact. The reader must have consumed all 11 characters of
    // the long text from the file, although it kept 7, and must not have written over the
    // neighbouring mode.
    EXPECT_STREQ(d->appearance->second_mode, "IN");
}

// Fills a cross hatch by hand with one graphic for each sub-type from 0 to 5, since the layout of
// a graphic depends on its sub-type. A second, blank hatch covers the empty lists.
TEST_F(Gcofile_test, CrossHatchBodyRoundTripsWithEveryGraphicKind)
{
    Test_block model;
    Gco_xhatch *x = create_xhatch(0);
    x->hatch_type = 3;
    x->nbnds = 2;
    x->nbnd_graphics = static_cast<int *>(std::calloc(2, sizeof(int)));
    // The two boundaries own 4 and 2 graphics, which together make the 6 of ngraphics below.
    x->nbnd_graphics[0] = 4;
    x->nbnd_graphics[1] = 2;
    x->ngraphics = 6;
    x->graphics = static_cast<Gco_dim_graphic **>(std::calloc(6, sizeof(Gco_dim_graphic *)));
    for (int k = 0; k < 6; ++k) {
        // Zeroed memory matters here: the conic and fsol graphics get no geometry values in this
        // test, and their fields are written as zeros, not as leftovers.
        Gco_dim_graphic *g = x->graphics[k] = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
        g->type = 10 + k;
        g->sub_type = k;  // line, arc, conic, pcurve, fsol, and a kind without geometry
        g->visible = 'y';
        g->line_width = 0.25 * k;
    }
    // The member of dim_graphics that is filled must agree with the sub_type given in the loop,
    // because that decides which one is written: 0 for the line, 1 for the arc, 3 for the pcurve.
    x->graphics[0]->dim_graphics.dim_line.start = {1, 2};
    x->graphics[0]->dim_graphics.dim_line.end = {3, 4};
    x->graphics[0]->nsymbols = 2;
    x->graphics[0]->term_symbols = static_cast<int *>(std::calloc(2, sizeof(int)));
    // The first symbol stays 0 and the second is 5, so the position in the list is checked along
    // with the value.
    x->graphics[0]->term_symbols[1] = 5;
    x->graphics[1]->dim_graphics.dim_arc.radius = 2.5;
    x->graphics[3]->dim_graphics.dim_pcurve = 17;
    x->nents = 1;
    x->ent_list = static_cast<int *>(std::calloc(1, sizeof(int)));
    x->angle = 45;
    x->offset = 0.5;
    x->tolerance = 1e-3;
    x->nlines = 1;
    x->lines = static_cast<Gco_xhatch_line **>(std::calloc(1, sizeof(Gco_xhatch_line *)));
    x->lines[0] = static_cast<Gco_xhatch_line *>(std::calloc(1, sizeof(Gco_xhatch_line)));
    x->lines[0]->end = {7, 8};
    model.add(GCO_XHATCH, x);
    model.add(GCO_XHATCH, create_xhatch(0));
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        const std::string file = path(mode ? "x.txt" : "x.bin"), again = path(mode ? "y.txt" : "y.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), mode, model.data(), 2), 0) << progress_text();
        Read_block read;
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), 2) << progress_text();
        auto rx = static_cast<const Gco_xhatch *>(read[0].entity);
        EXPECT_EQ(rx->gco_type, GCO_XHATCH);
        EXPECT_EQ(rx->hatch_type, 3);
        ASSERT_EQ(rx->ngraphics, 6);
        EXPECT_EQ(rx->graphics[0]->dim_graphics.dim_line.end.x, 3.0);
        EXPECT_EQ(rx->graphics[0]->dim_graphics.dim_line.end.y, 4.0);
        EXPECT_EQ(rx->graphics[0]->term_symbols[1], 5);
        EXPECT_EQ(rx->graphics[1]->dim_graphics.dim_arc.radius, 2.5);
        EXPECT_EQ(rx->graphics[3]->dim_graphics.dim_pcurve, 17);
        // Graphic 5 has no geometry, and its line width of 0.25 * 5 = 1.25 shows that the reader
        // expected none and went on with the common fields.
        EXPECT_EQ(rx->graphics[5]->line_width, 1.25);
        EXPECT_EQ(rx->lines[0]->end.y, 8.0);
        auto empty = static_cast<const Gco_xhatch *>(read[1].entity);
        // Lists with a count of zero come back as null pointers, not as allocated empty arrays.
        EXPECT_EQ(empty->graphics, nullptr);
        EXPECT_EQ(empty->nbnd_graphics, nullptr);
        if (mode == 1) {
            // The line's end point goes y first: (1, 2) to (3, 4) is 1,2,4,3.
            EXPECT_NE(read_file(file).find("6,10,0,1,2,4,3,121,"), std::string::npos) << read_file(file);
        }
        ASSERT_EQ(write_gco_file(again.c_str(), mode, read.block.gco_data, 2), 0);
        EXPECT_EQ(read_file(again), read_file(file));
    }
}

namespace {

// The fields not set here are zero from calloc. The units text is copied with its terminator and
// has to fit the fixed field, as the two-letter units used here do.
Gco_dim2_value_format *value_format(const char *units)
{
    auto f = static_cast<Gco_dim2_value_format *>(std::calloc(1, sizeof(Gco_dim2_value_format)));
    f->value_show = 1;
    f->linear_precision = 2;
    f->decimal_separator = '.';
    std::strcpy(f->units, units);
    return f;
}

// A dimension2 with an appearance (dual format when dual), one value, a text
// block of one sub-text with frame and score, a line graphic, a symbol and
// a datum.
Gco_dimension2 *sample_dimension2(bool dual)
{
    Gco_dimension2 *d = create_dimension2(0);
    d->dim_type = 2;
    d->appearance = static_cast<Gco_dim2_appearance *>(std::calloc(1, sizeof(Gco_dim2_appearance)));
    d->appearance->first_value = value_format("MM");
    if (dual) d->appearance->dual_value = value_format("IN");
    d->appearance->break_pos = 0.5;
    d->nvals = 1;
    d->value_factor = 1.5;
    // Pointers to the five array members let one loop allocate and fill them. In this order they
    // get 10 for the value, 11 for the lower and 12 for the upper tolerance, 13 and 14 for the
    // dual pair. The dual arrays are filled even when there is no dual format, so that the writer
    // has something to leave out.
    double **arrays[5] = {&d->value, &d->lower_tol_value, &d->upper_tol_value, &d->dual_lower_tol_value,
                          &d->dual_upper_tol_value};
    for (int a = 0; a < 5; ++a) {
        *arrays[a] = static_cast<double *>(std::calloc(1, sizeof(double)));
        (*arrays[a])[0] = 10 + a;
    }
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2 **>(std::calloc(1, sizeof(Gco_char_block2 *)));
    Gco_char_block2 *b = d->text[0] = create_gco_char_block2(0);
    b->nstxt = 2;
    b->stxt = static_cast<Gco_dim2_subtext **>(std::calloc(2, sizeof(Gco_dim2_subtext *)));
    b->stxt[0] = create_dimension2_stxt(0);
    // The string record comes with the sub-text from its constructor, so it is filled in place.
    // Its first character code remains 0 and the second is 66.
    Gco_text_string *s = b->stxt[0]->string;
    s->nchars = 2;
    s->gco_chars = static_cast<int *>(std::calloc(2, sizeof(int)));
    s->gco_chars[1] = 66;
    std::strcpy(b->stxt[0]->params.font_name, "Arial");
    b->stxt[0]->frame = static_cast<Gco_dim2_frame *>(std::calloc(1, sizeof(Gco_dim2_frame)));
    b->stxt[0]->frame->height = 3;
    b->stxt[1] = create_dimension2_stxt(0);
    // The second sub-text loses its string to cover an absent optional record. The characters go
    // first, since the pointer to them is inside the string record, and the member is set to null
    // so that the sub-text is seen as having none.
    std::free(b->stxt[1]->string->gco_chars);
    std::free(b->stxt[1]->string);
    b->stxt[1]->string = nullptr;
    b->score = static_cast<Gco_dim2_score *>(std::calloc(1, sizeof(Gco_dim2_score)));
    // The score hangs on the text block and not on a sub-text, so the test can tell the two places
    // apart.
    b->score->graphics = 1;
    d->ngraphics = 1;
    d->graphics = static_cast<Gco_dim_graphic **>(std::calloc(1, sizeof(Gco_dim_graphic *)));
    d->graphics[0] = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
    d->graphics[0]->dim_graphics.dim_line.start = {1, 2};
    d->graphics[0]->dim_graphics.dim_line.end = {3, 4};
    d->nsymbols = 1;
    d->term_symbols = static_cast<Gco_dim2_symbol **>(std::calloc(1, sizeof(Gco_dim2_symbol *)));
    d->term_symbols[0] = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
    d->term_symbols[0]->position = {5, 6};
    d->ndatum = 1;
    d->datum = static_cast<Gco_dim_datum **>(std::calloc(1, sizeof(Gco_dim_datum *)));
    d->datum[0] = static_cast<Gco_dim_datum *>(std::calloc(1, sizeof(Gco_dim_datum)));
    d->datum[0]->dim_point = 9;
    return d;
}

}  // namespace

// Three dimensions cover the optional records: one with a dual format, one without, and a blank
// one with no appearance at all. Each form is read back, checked and written again for a
// comparison of the files.
TEST_F(Gcofile_test, Dimension2BodyRoundTripsWithItsOptionalRecords)
{
    Test_block model;
    model.add(GCO_DIMENSION2, sample_dimension2(true));
    model.add(GCO_DIMENSION2, sample_dimension2(false));
    model.add(GCO_DIMENSION2, create_dimension2(0));
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        const std::string file = path(mode ? "d2.txt" : "d2.bin"), again = path(mode ? "e2.txt" : "e2.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), mode, model.data(), 3), 0) << progress_text();
        Read_block read;
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), 3) << progress_text();
        auto d = static_cast<const Gco_dimension2 *>(read[0].entity);
        EXPECT_EQ(d->value_factor, 1.5);
        // The loop in sample_dimension2 numbered the arrays from 10, so 11 is the lower and 12 the
        // upper tolerance, and 14 is the last of the dual pair.
        EXPECT_EQ(d->lower_tol_value[0], 11.0);
        EXPECT_EQ(d->upper_tol_value[0], 12.0);
        EXPECT_EQ(d->dual_upper_tol_value[0], 14.0);
        EXPECT_STREQ(d->appearance->dual_value->units, "IN");
        const Gco_char_block2 *b = d->text[0];
        ASSERT_EQ(b->nstxt, 2);
        EXPECT_EQ(b->stxt[0]->string->gco_chars[1], 66);
        EXPECT_STREQ(b->stxt[0]->params.font_name, "Arial");
        EXPECT_EQ(b->stxt[0]->frame->height, 3.0);
        // The sub-text has a frame but no score, while its block has a score. Each presence must
        // be recorded separately for these checks to hold.
        EXPECT_EQ(b->stxt[0]->score, nullptr);
        EXPECT_EQ(b->stxt[1]->string, nullptr);
        EXPECT_EQ(b->score->graphics, 1);
        EXPECT_EQ(d->graphics[0]->dim_graphics.dim_line.end.x, 3.0);
        EXPECT_EQ(d->term_symbols[0]->position.y, 6.0);
        EXPECT_EQ(d->datum[0]->dim_point, 9);
        // Dual arrays without a dual format are not written.
        auto single = static_cast<const Gco_dimension2 *>(read[1].entity);
        EXPECT_EQ(single->dual_lower_tol_value, nullptr);
        EXPECT_EQ(single->dual_upper_tol_value, nullptr);
        // The blank dimension has no appearance, and none may be made up for it on reading.
        EXPECT_EQ(static_cast<const Gco_dimension2 *>(read[2].entity)->appearance, nullptr);
        ASSERT_EQ(write_gco_file(again.c_str(), mode, read.block.gco_data, 3), 0);
        EXPECT_EQ(read_file(again), read_file(file));
    }
}

// The smallest graphic and symbol records at the very end of a binary
// file: a count is refused only when the bytes left cannot hold that many.
TEST_F(Gcofile_test, Dimension2EndingInItsSmallestRecordsReadsBack)
{
    for (bool symbol : {false, true}) {
        SCOPED_TRACE(symbol ? "one symbol" : "two graphics without geometry");
        Gco_dimension2 *d = create_dimension2(0);
        if (symbol) {
            d->nsymbols = 1;
            d->term_symbols = static_cast<Gco_dim2_symbol **>(std::calloc(1, sizeof(Gco_dim2_symbol *)));
            d->term_symbols[0] = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
        } else {
            d->ngraphics = 2;
            d->graphics = static_cast<Gco_dim_graphic **>(std::calloc(2, sizeof(Gco_dim_graphic *)));
            for (int k = 0; k < 2; ++k) {
                d->graphics[k] = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
                // Sub-type 5 has no geometry, which makes the graphic as short as it can be. Two
                // of them at the end of the file fail to read if the count is tested against the
                // size of a longer graphic.
                d->graphics[k]->sub_type = 5;
            }
        }
        Test_block model;
        model.add(GCO_DIMENSION2, d);
        const std::string file = path("small.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), 0, model.data(), 1), 0) << progress_text();
        Read_block read;
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), 1) << progress_text();
        auto back = static_cast<const Gco_dimension2 *>(read[0].entity);
        // The other list must come back empty, so the count has not been taken for that of the
        // neighbouring list.
        EXPECT_EQ(back->nsymbols, symbol ? 1 : 0);
        EXPECT_EQ(back->ngraphics, symbol ? 0 : 2);
    }
}

// Reads a version 7 record built by hand in both forms. Its value and two tolerances are 5, 6 and
// 7 in file order, so the upper tolerance is the last of them.
TEST_F(Gcofile_test, OlderAndFlaggedDimension2RecordsReadAsTheirLayoutSays)
{
    for (bool ascii : {true, false}) {
        SCOPED_TRACE(ascii);
        Gco_file_image f(ascii);
        f.file_header(1);
        // Version 7: no value factor; presence flag 2 is absent.
        f.frame(0, 0, 0, GCO_DIMENSION2).no_lists().ints({7, 1, 0, 2, 0, 1}).doubles({5, 6, 7}).i(0);
        // The y among these closing fields is the associative flag. It is read correctly only if
        // the reader neither expected a value factor nor tried to read an appearance before it.
        f.doubles({0, 0}).c('y').ints({0, 0, 0}).end_line();
        Read_block read;
        ASSERT_EQ(read_gco_file(image_file("d2old.gco", f.bytes()).c_str(), &read.block), 1) << progress_text();
        auto d = static_cast<const Gco_dimension2 *>(read[0].entity);
        EXPECT_EQ(d->appearance, nullptr);
        // The file has no value factor in this version, so the field stays at 0 and does not pick
        // up the next number in the record.
        EXPECT_EQ(d->value_factor, 0.0);
        EXPECT_EQ(d->value[0], 5.0);
        EXPECT_EQ(d->upper_tol_value[0], 7.0);
        EXPECT_EQ(d->associative, 'y');
    }
}
