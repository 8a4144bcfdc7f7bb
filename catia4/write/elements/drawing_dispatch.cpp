// The drawing pass: after the master workspace, every drawing's entities
// are sent view by view to the drawing writers, the right view made current
// before each and the draft view again after it; and the draw projection
// that gives a standalone model entity its visibility in the drafts' views.
#include <cstdlib>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/dumps.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Routes the entities of a block to the drawing writers, one pass over the whole block per
// drawing. The outer function walks the draft table and hands each drawing a private copy of its
// rows, which the pass turns into a view table and frees. Within the pass, an entity's realm
// decides whether it belongs to the drawing itself, to one of its views or to the model, and that
// picks the current view and the scale. The marks of 2D entities already taken are shared between
// drawings and cleared at the start of each block. Projecting a standalone entity into the views
// is a separate entry point.
bool debug20() { return catia_write_options.debug_level == 20; }

// The 2D entities that a drawing of this model has taken: a later drawing
// that does not hold them leaves their target ids as that drawing set them.
constexpr std::vector<char> &taken_2d = catia_write_state.drawing.taken_2d;

// Entry 0 carries the drawing number as its realm id, so a 'd' entity is matched against that
// alone and any other realm against entries 1 to n. The table must not be empty.
bool holds_2d(const Gco_data &r, const std::vector<Draw_view_entry> &views)
{
    if (r.header->realm == 'd') return r.header->realm_id == views[0].realm_id;
    for (size_t k = 1; k < views.size(); ++k)
        if (views[k].realm_id == r.header->realm_id) return true;
    return false;
}

// Makes a view current; the status.
int show_view(int model, int element)
{
    int status = 0;
    make_view_current(model, element, &status);
    return status;
}

// A dimension2 that is one plain text: type 9, no symbols, no graphics, at
// most one text block of at most one sub-text.
bool plain_text(const Gco_dimension2 *d)
{
    if (d->dim_type != 9 || d->nsymbols > 0 || d->ngraphics > 0 || d->ntext > 1) return false;
    // A missing text array or first block counts as plain, and these tests come first so that
    // nstxt is read only from an existing block.
    return d->ntext == 0 || !d->text || !d->text[0] || d->text[0]->nstxt <= 1;
}

// Entry 0 is the draft view and is never searched, which leaves 0 free to mean that the realm id
// is not among this drawing's views.
int find_view_row(const std::vector<Draw_view_entry> &views, int realm_id)
{
    for (size_t k = 1; k < views.size(); ++k)
        if (views[k].realm_id == realm_id) return int(k);
    return 0;
}

}  // namespace

// Takes ownership of rows, which must come from malloc: each return path frees it, so the caller
// must not touch it afterwards. The count in written is raised, not reset, so it adds up over
// several drawings.
int write_drawing_entities(int model, int drawing, GCO_block_struct *block, int num_ents, int *written,
                           Draft_row *rows, int row_count)
{
    // The -1 serves only as the number printed when the drawing is rejected.
    int status = -1;
    Gco_data *g = block->gco_data;
    if (drawing < 0 || drawing >= num_ents || !g[drawing].header || g[drawing].header->entity_type != GCO_DRAWING ||
        g[drawing].he_id < 0 || !g[drawing].entity || !rows || row_count < 1) {
        print_progress_error("Error %d invalid drawing id, id was %i\n", status, drawing);
        translator_options.write_errors = 1;
        free(rows);
        return DRAFT_BAD_DRAWING;
    }
    const auto *d = static_cast<const Gco_drawing *>(g[drawing].entity);
    print_progress_info("Drawing id %i %s found\n", drawing, d->name ? d->name : "");
    const int first_view = tgid_map_get_jele(g[drawing].tg_id);
    std::vector<Draw_view_entry> views;
    // Entry 0 pairs the drawing with its draft view element. The other entries take slots 0, 1 and
    // 3 of their row and leave out slot 2, so a table of 4 rows gives n = 3 views.
    views.push_back(Draw_view_entry{drawing, d->number, rows[0].v[3]});
    for (int k = 1; k < row_count; ++k) views.push_back(Draw_view_entry{rows[k].v[0], rows[k].v[1], rows[k].v[3]});
    const int n = int(views.size()) - 1;
    const int draft_view = views[0].view_element;
    if (int s = view_display(model, g, views.data(), n, num_ents); s != 0) {
        print_progress_error("Error %d view display failed\n", s);
        free(rows);
        return DRAWING_VIEW_DISPLAY_FAILED;
    }
    if (int s = show_view(model, draft_view); s != 0) {
        print_progress_error("Error %d view reset to draft view failed\n", s);
        free(rows);
        return DRAWING_DRAFT_VIEW_FAILED;
    }
    const Catia_write_options &wo = catia_write_options;
    int dimensions = 0;
    // The loop covers the whole block, not just this drawing's entities, so each case below has to
    // test realm and realm id itself.
    for (int i = 0; i < num_ents; ++i) {
        Gco_data &r = g[i];
        if (r.he_id < 0 || !r.header || !r.entity) continue;
        const char realm = r.header->realm;
        const bool own = realm == 'd' && r.header->realm_id == d->number;
        if (wo.draw_nfigs && own) {
            if (const char *name = entity_symbol_name(g, i)) {
                (void)show_view(model, draft_view);
                // A status of 0 means the entity went out with its named symbol. On any other
                // status it falls through to the ordinary writers, unless the call has made its
                // he_id negative; r is a reference, so that change is seen here.
                if (write_nfig_symbol(model, drawing, g, i, num_ents, name, written, 1.0) == 0) continue;
                if (r.he_id < 0) continue;
            }
        }
        const int type = r.header->entity_type;
        const bool dimension_class = entmask[MASK_DIMENSION] == 1;
        switch (type) {
        case GCO_POINT:
        case GCO_CONIC:
        case GCO_STRING:
        case GCO_PCURVE:
            if (realm == 'm' || entmask[MASK_LINE] != 1) break;
            if (!holds_2d(r, views)) {
                // An entity this drawing does not hold is skipped only if an earlier one has taken
                // it. If drawing A holds entity 12, drawing B leaves it alone; if B comes first,
                // entity 12 still goes to the 2D writer for B and again for A.
                if (size_t(i) < taken_2d.size() && taken_2d[size_t(i)]) break;
            } else {
                // The block pass sizes the marks beforehand; growing them here keeps the index
                // valid when they are shorter than the block.
                if (taken_2d.size() < size_t(num_ents)) taken_2d.resize(size_t(num_ents), 0);
                taken_2d[size_t(i)] = 1;
            }
            (void)write_draw_2d_entity(model, g, num_ents, i, n, views.data());
            (void)show_view(model, draft_view);
            break;
        case GCO_DIMENSION2: {
            if (!dimension_class) break;
            auto *dim = static_cast<Gco_dimension2 *>(r.entity);
            if (own) {
                if (debug20()) print_gco_dimension2(dim);
                ++dimensions;
                // With draw_symbols 2 each of the drawing's own dimensions becomes a symbol, with
                // 1 only those that are not plain text, and with 0 none. A type 9 text with one
                // block of two sub-texts therefore becomes a symbol under 1.
                if (wo.draw_symbols == 2 || (wo.draw_symbols == 1 && !plain_text(dim))) {
                    status = write_dimension_symbol(model, g, i, 1.0);
                    if (status != 0) print_progress_error("Error in symbol dimension %d\n", i);
                } else {
                    if (dim->ngraphics <= 0 && dim->nsymbols <= 0 && dim->ntext <= 0) {
                        print_progress_warn("Warn ignoring dimension %d as it has no graphics or text\n", i);
                        r.tg_id = TGID_EMPTY_DIMENSION;
                    }
                    status = write_draw_dimension(model, g, i, 1.0);
                    if (status != 0) print_progress_error("Error in dimension %d\n", i);
                }
                if (status == 0) ++*written;
            } else if (realm == 'm' && wo.draw_model_text && n == 1) {
                (void)show_view(model, views[1].view_element);
                if (debug20()) print_gco_dimension2(dim);
                ++dimensions;
                status = write_draw_dimension(model, g, i, 1.0);
                if (status != 0) print_progress_error("Error in dimension %d\n", i);
                if (status == 0) ++*written;
                (void)show_view(model, draft_view);
            } else if (realm == 'v') {
                // Row 0 means the dimension's view is not in this drawing's table, so this pass
                // leaves it out.
                const int row = find_view_row(views, r.header->realm_id);
                if (row == 0) break;
                if (show_view(model, views[size_t(row)].view_element) != 0) {
                    print_progress_error("Error in orientating dimension %d\n", i);
                    break;
                }
                if (debug20()) print_gco_dimension2(dim);
                ++dimensions;
                const auto *view = static_cast<const Gco_view *>(g[views[size_t(row)].gco_id].entity);
                // Only the x component of the view's scale is used; a view without entity data
                // counts as unscaled.
                const double scale = view ? view->scale.x : 1.0;
                // Narrower than the test for the drawing's own dimensions: under setting 1 only
                // the type and the symbol count matter. A type 9 text with two blocks becomes a
                // symbol on the drawing itself but an ordinary dimension in a view.
                if (wo.draw_symbols == 2 || (wo.draw_symbols == 1 && (dim->dim_type != 9 || dim->nsymbols > 0))) {
                    status = write_dimension_symbol(model, g, i, scale);
                    if (status != 0) print_progress_error("Error in symbol dimension gco id %d\n", i);
                } else {
                    status = write_draw_dimension(model, g, i, scale);
                    if (status != 0) print_progress_error("Error in dimension gco id %d\n", i);
                }
                if (status == 0) ++*written;
                (void)show_view(model, draft_view);
            }
            break;
        }
        case GCO_XHATCH: {
            if (!dimension_class) break;
            if (own) {
                if (debug20()) print_gco_xhatch(static_cast<const Gco_xhatch *>(r.entity));
                ++dimensions;
                // Hatches have no form other than a symbol here. With draw_symbols 0 they enter
                // the debug total but are neither written nor counted in written.
                if (wo.draw_symbols > 0) {
                    status = write_xhatch_symbol(model, g, i, 1.0);
                    if (status != 0) print_progress_error("Error in symbol xhatch %d\n", i);
                    if (status == 0) ++*written;
                }
            } else if (realm == 'v') {
                const int row = find_view_row(views, r.header->realm_id);
                if (row == 0) break;
                // The view is made current before the hatch is written, and the draft view is
                // restored afterwards so that the next entity starts from it.
                if (show_view(model, views[size_t(row)].view_element) != 0) {
                    print_progress_error("Error in orientating xhatch %d\n", i);
                    break;
                }
                if (debug20()) print_gco_xhatch(static_cast<const Gco_xhatch *>(r.entity));
                ++dimensions;
                const auto *view = static_cast<const Gco_view *>(g[views[size_t(row)].gco_id].entity);
                if (wo.draw_symbols > 0) {
                    status = write_xhatch_symbol(model, g, i, view ? view->scale.x : 1.0);
                    if (status != 0) print_progress_error("Error in symbol xhatch gco id %d\n", i);
                    if (status == 0) ++*written;
                }
                (void)show_view(model, draft_view);
            }
            break;
        }
        default:
            // Nothing is written for other types, so nothing is counted.
            break;
        }
    }
    if (debug20()) print_progress_debug("DEBUG Number of dimensions was %i\n", dimensions);
    free(rows);
    // The drawing's result is that of the last view switch: the entity
    // writers report their own failures.
    status = first_view > 0 ? show_view(model, first_view) : 0;
    if (status != 0) {
        print_progress_error("Error %d view reset to first draft view failed\n", status);
        translator_options.write_errors = 1;
        return DRAWING_FIRST_VIEW_FAILED;
    }
    // Reached only with status 0, either because the view switch succeeded or because the drawing
    // has no mapped element to return to.
    return status;
}

// Returns the status of the last drawing passed on, or 0 when no table entry qualifies. A failed
// copy of the rows ends the walk at once, leaving the remaining drawings unwritten.
int put_draft_contents(GCO_block_struct *block, int *written)
{
    int status = 0;
    // Clearing the marks once per block, not per drawing, lets a later drawing see what an earlier
    // one took.
    taken_2d.assign(size_t(block->num_ents), 0);
    for (int k = 0; k < draft_table_count(); ++k) {
        const Draft_table_entry *e = draft_table_entry(k);
        if (!e || !e->rows || e->gco_id < 0 || e->gco_id >= block->num_ents) continue;
        // The table's rows stay with the model (the view groups of later
        // entities read them); the pass works on its own copy.
        auto *rows = static_cast<Draft_row *>(malloc(sizeof(Draft_row) * size_t(e->row_count)));
        if (!rows) return DRAFT_RECORDS_FAILED;
        for (int r = 0; r < e->row_count; ++r) rows[r] = e->rows[r];
        // The copy now belongs to the callee, which is why it is not freed here.
        status = write_drawing_entities(1, e->gco_id, block, block->num_ents, written, rows, e->row_count);
    }
    if (catia_write_options.debug_level == 4) print_progress_debug("DEBUG put draft complete\n");
    return status;
}

// The lists are emptied before the check for views, so an entity in a model without drafts cannot
// inherit the records of the one before it. The entity must have a header, since its type is read
// without a test.
void project_entity_into_views(Gco_data *gco_data, int num_ents, int gco_id)
{
    const View_group *groups = nullptr;
    const int n = drawing_view_groups(&groups);
    clear_view_lists();
    if (n == 0) return;
    const int type = gco_data[gco_id].header->entity_type;
    if (type == GCO_CONIC || type == GCO_STRING || type == GCO_PCURVE)
        build_zclip_list(gco_data, num_ents, gco_id, n, groups);
    else
        build_view_erase_list(gco_data, num_ents, gco_id, n, groups);
}
