// The drawing side of the CATIA V4 writer: the z-clip list of 10,000
// pcurves in a drawing of 8 views with z limits and one ENT_VIS_ATTR range
// each, and the texts of 1,000 dimensions of four runs each (against the
// record builders as they stand).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/freeform.h"

namespace {

constexpr int VIEWS = 8;
constexpr int CURVES = 10000;
constexpr int DIMENSIONS = 1000;

// Appends a record that takes ownership of nothing new itself: it only stores the entity pointer
// and a fresh header. The block grows first and the reference into gco_data is taken after that,
// so it points into the array as it stands after growing. The returned index is also the record's
// he_id, and callers address the record by it from then on.
int add_record(GCO_block_struct &block, int type, char realm, void *entity)
{
    if (block.num_ents + 1 > block.nalloc) grow_gco_data(&block, 1024);
    const int i = block.num_ents++;
    Gco_data &r = block.gco_data[i];
    r.he_id = i;
    r.tg_id = 0;
    r.header = create_entity_header(600, type, 1, realm, 'y', 'y', 'n');
    r.entity = entity;
    return i;
}

struct View_model {
    GCO_block_struct block{nullptr, 0, 0, 1};
    View_group_entry entries[VIEWS + 1];
    // The group refers to the entries array of this same object, so a copied View_model would
    // still point at the entries of its source. The model is therefore handed around by reference.
    View_group group{VIEWS, entries};
    int first_curve = 0;
};

View_model &view_model()
{
    static View_model m;
    // A second call finds the block filled and returns it, so repeated runs of the benchmark do
    // not append the views and curves again.
    if (m.block.num_ents) return m;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Entry 0 carries record -1 and the views fill entries 1 to VIEWS. That is why the array has
    // nine entries while the group is given a count of eight.
    m.entries[0] = View_group_entry{-1, 0, 0};
    for (int v = 1; v <= VIEWS; ++v) {
        Gco_view *view = create_view(1600, "V", v, 0, -100.0, -100.0, 100.0, 100.0, -0.5, 0.5, 1.0, 1.0, 0.0, 0.0,
                                     identity, 0, nullptr, 0, nullptr);
        m.entries[v] = View_group_entry{add_record(m.block, GCO_VIEW, 'm', view), v, v};
    }
    // The views take records 0 to 7, so the first curve is record 8 and curve k is record 8 + k.
    m.first_curve = m.block.num_ents;
    for (int k = 0; k < CURVES; ++k) {
        // Four poles of x, y, z and weight 1. Their z runs -1, 0, 0.5, 1, which starts below and
        // ends above the -0.5 to 0.5 given to each view.
        const double points[16] = {0, 0, -1, 1, 1, 1, 0, 1, 2, -1, 0.5, 1, 3, 0, 1, 1};
        Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_Z, 3, 4, points);
        const int i = add_record(m.block, GCO_PCURVE, 'm', c);
        for (int v = 1; v <= VIEWS; ++v) {
            add_entity_attribute(m.block.gco_data, i, ATTR_COLOUR_RECORD, 'k', "ENT_VIS_ATTR", 'i', 8, v, 0, 0, 0, 0, 0,
                                 2, -1);
            // The attribute just added is looked up as the last one in the curve's list, and its
            // two range values are then set directly to 0.25 and 0.5. Each curve ends up with
            // eight such attributes, one per view number.
            Gco_attribute &a = m.block.gco_data[i].attributes->records[m.block.gco_data[i].attributes->count - 1];
            a.values[2].d = 0.25;
            a.values[4].d = 0.5;
        }
    }
    return m;
}

void BM_zclip_lists(benchmark::State &state)
{
    View_model &m = view_model();
    reset_catia_write_state();
    set_catia_write_option_defaults();
    // Set after the reset and the defaults, so that neither can overwrite it.
    catia_writer.model_size = 10000.0;
    for (auto _ : state) {
        for (int k = 0; k < CURVES; ++k) {
            build_zclip_list(m.block.gco_data, m.block.num_ents, m.first_curve + k, 1, &m.group);
            benchmark::DoNotOptimize(catia_writer.pending_curve_views_length);
        }
    }
    // An item is one curve against all eight views, not one curve and view pair.
    state.SetItemsProcessed(state.iterations() * CURVES);
}
BENCHMARK(BM_zclip_lists)->Unit(benchmark::kMillisecond);

// A dimension2 of one text block of four sub-texts of "R12.5".
Gco_dimension2 *four_run_dimension()
{
    Gco_dimension2 *d = create_dimension2(0);
    d->dim_type = 9;
    Gco_char_block2 *b = create_gco_char_block2(0);
    b->nlines = 1;
    b->params.justification = 'l';
    b->params.vjustification = 'b';
    b->nstxt = 4;
    // The array length must agree with nstxt, and the loop below fills all four slots.
    b->stxt = static_cast<Gco_dim2_subtext **>(calloc(4, sizeof(Gco_dim2_subtext *)));
    for (int s = 0; s < 4; ++s) {
        Gco_dim2_subtext *t = create_dimension2_stxt(0);
        const char *text = "R12.5";
        // Characters are stored as one int each with nchars as the length, so the five characters
        // are copied without the terminating zero.
        t->string->nchars = 5;
        t->string->gco_chars = static_cast<int *>(malloc(5 * sizeof(int)));
        for (int c = 0; c < 5; ++c) t->string->gco_chars[c] = text[c];
        t->params.height = 3.5;
        t->params.width = 2.5;
        t->params.line_spacing = 1.0;
        t->params.inter_char_spacing = 1.0;
        strcpy(t->params.font_name, "DSFT");
        b->stxt[s] = t;
    }
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2 **>(calloc(1, sizeof(Gco_char_block2 *)));
    d->text[0] = b;
    return d;
}

void BM_dimension_texts(benchmark::State &state)
{
    static GCO_block_struct block{nullptr, 0, 0, 1};
    // This block holds dimensions only, so dimension k is record k and the timed loop can pass k
    // as the index.
    if (!block.num_ents)
        for (int k = 0; k < DIMENSIONS; ++k) add_record(block, GCO_DIMENSION2, 'd', four_run_dimension());
    reset_catia_write_state();
    set_catia_write_option_defaults();
    for (auto _ : state) {
        for (int k = 0; k < DIMENSIONS; ++k) benchmark::DoNotOptimize(write_dimension_texts(1, block.gco_data, k, nullptr, 1.0));
    }
    state.SetItemsProcessed(state.iterations() * DIMENSIONS);
}
BENCHMARK(BM_dimension_texts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
