// Builders and deep comparisons of GCO records for the entity library tests.
#include "tests/support/gco_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Fills a block with entity records and checks that two records are equal in value yet share no
// storage. Test_block owns what is added: its destructor deletes every entity by index and only
// then frees the array, so entities must be ones that delete_gco_entity can release.
// add_sample_lists hangs relations and attributes of many value types on a record.
// expect_same_record then compares ids, header, both lists and the entity, the last by a switch on
// the entity type. A fatal check ends only the helper it stands in, so the remaining comparisons
// still run.
Test_block::~Test_block()
{
    for (int i = 0; i < block.num_ents; ++i) delete_gco_entity(block.gco_data, i);
    std::free(block.gco_data);
}

int Test_block::add(int entity_type, void *entity)
{
    // Growth comes before the record is addressed, since grow_gco_data can replace the block's
    // array; a reference taken earlier could dangle. The check is EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    if (block.num_ents + 1 > block.nalloc) {
        EXPECT_EQ(grow_gco_data(&block, 1), 0);
    }
    int i = block.num_ents++;
    Gco_data &r = block.gco_data[i];
    r.he_id = i;
    // The two ids differ on purpose, so that a mix-up shows: the third record has he_id 2 and
    // tg_id 102.
    r.tg_id = 100 + i;
    r.header = create_entity_header(600, entity_type, 7, 'm', 'y', 'y', 'n');
    r.entity = entity;
    return i;
}

// Counts one more record without setting its fields, for tests that fill the slot themselves. The
// returned index is the old count, as in add.
int Test_block::add_slot()
{
    if (block.num_ents + 1 > block.nalloc) {
        EXPECT_EQ(grow_gco_data(&block, 1), 0);
    }
    return block.num_ents++;
}

// Gives one record two relations and four attribute lists that together cover the value types i,
// t, d, f, s and c and a visibility mask. The relations pointer is overwritten, so the record
// should have none before the call.
void add_sample_lists(Gco_data *gco_data, int index)
{
    gco_data[index].relations = create_relations(1700, 2, 10, 'p', 4, 11, 'q', -5);
    const char *texts[2] = {"first", nullptr};
    const short shorts[3] = {-1, 2, 300};
    const char chars[2] = {'a', 'z'};
    const float floats[1] = {2.5f};
    // With 1900 the values stand in the argument list itself, as many as the count before them:
    // MPROPS announces 5 and five doubles follow. The lists made with 1902 pass one pointer to an
    // array instead.
    Gco_attributes *list = create_attributes(
        1900, 4, ATTR_COLOUR, 'u', "COLOUR", 'i', 2, 100, 0x102030, ATTR_TAG, 'k', "TAG", 't', 1, "name",
        80001, 'u', "MPROPS", 'd', 5, 1.0, 2.0, 3.0, 4.0, 5.0, 77, 'u', "F", 'f', 1, 1.25);
    // The casts matter because a variable argument list converts no pointer types. Each count must
    // equal the length of its array, as nothing else tells where the array ends.
    Gco_attributes *more = create_attributes(1902, 3, 900, 'u', "TEXTS", 't', 2, static_cast<const void *>(texts),
                                             901, 'u', "SHORTS", 's', 3, static_cast<const void *>(shorts), 902,
                                             'k', "CHARS", 'c', 2, static_cast<const void *>(chars));
    Gco_attributes *floats_list = create_attributes(1902, 1, 903, 'u', "FLOATS", 'f', 1,
                                                    static_cast<const void *>(floats));
    // A view visibility mask as the reader makes it, then copied so that the
    // list owns its mask (value type 't').
    static unsigned char reader_mask[3] = {0xA5, 0x0F, 0x01};
    // 20 is the mask's bit count, which the comparison below turns into (20 + 8) / 8 = 3 bytes,
    // the length of reader_mask. The 0 only holds the place of the mask pointer set next.
    Gco_attributes *mask_source = create_attributes(1900, 1, ATTR_VIEW_VISIBILITY, 'u', "VIEW ENT VIS BITMASK",
                                                    'i', 2, 20, 0);
    mask_source->records[0].values[1].mask = reader_mask;
    // The copy has to be made while the mask pointer is in place, and before the source list is
    // freed.
    Gco_attributes *mask = copy_attributes(&mask_source);
    // reader_mask is static storage and must not reach a free, so the pointer is taken out before
    // the list goes.
    mask_source->records[0].values[1].mask = nullptr;
    free_attributes(&mask_source);
    EXPECT_EQ(add_entity_attributes(gco_data, index, list), 0);
    EXPECT_EQ(add_entity_attributes(gco_data, index, more), 0);
    EXPECT_EQ(add_entity_attributes(gco_data, index, floats_list), 0);
    EXPECT_EQ(add_entity_attributes(gco_data, index, mask), 0);
    // The lists still belong to this function after they were added, so all four are freed here.
    free_attributes(&list);
    free_attributes(&more);
    free_attributes(&floats_list);
    free_attributes(&mask);
}

// Two absent headers count as equal. Two present ones must be separate objects with equal fields,
// so a copy that only shares the pointer fails.
void expect_same_header(const Gco_entity_header *a, const Gco_entity_header *b)
{
    // Fatal, because with just one null the field checks below would read through it.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_NE(a, b);
    EXPECT_EQ(a->entity_type, b->entity_type);
    EXPECT_EQ(a->layer_number, b->layer_number);
    EXPECT_EQ(a->realm, b->realm);
    EXPECT_EQ(a->realm_id, b->realm_id);
    EXPECT_EQ(a->status, b->status);
    EXPECT_EQ(a->visible, b->visible);
    EXPECT_EQ(a->usage, b->usage);
}

void expect_same_relations(const Gco_relations *a, const Gco_relations *b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_NE(a, b);
    // Fatal, because the loop runs to a's count and would read past a shorter array in b.
    ASSERT_EQ(a->count, b->count);
    // Empty lists may both have a null array, so separate storage is asked for only when there are
    // records.
    if (a->count > 0) {
        EXPECT_NE(a->records, b->records);
    }
    for (int i = 0; i < a->count; ++i) {
        EXPECT_EQ(a->records[i].kind, b->records[i].kind);
        EXPECT_EQ(a->records[i].id, b->records[i].id);
        EXPECT_EQ(a->records[i].value, b->records[i].value);
    }
}

// Compares record by record in order, so the same attributes in another order fail. How a value is
// compared depends on both the attribute's code and its value type.
void expect_same_attributes(const Gco_attributes *a, const Gco_attributes *b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_NE(a, b);
    ASSERT_EQ(a->count, b->count);
    if (a->count > 0) {
        EXPECT_NE(a->records, b->records);
    }
    for (int i = 0; i < a->count; ++i) {
        const Gco_attribute &x = a->records[i], &y = b->records[i];
        EXPECT_EQ(x.known, y.known);
        EXPECT_EQ(x.code, y.code);
        EXPECT_STREQ(x.name, y.name);
        EXPECT_EQ(x.value_type, y.value_type);
        ASSERT_EQ(x.count, y.count);
        if (x.count > 0) {
            EXPECT_NE(x.values, y.values);
        }
        for (int k = 0; k < x.count; ++k) {
            if (x.code == ATTR_VIEW_VISIBILITY && k > 0) {
                // Value 0 holds the bit count and the later values point to masks. The length
                // (bits + 8) / 8 is always one more than the whole bytes: 20 bits give 3, and 16
                // bits also give 3.
                int bytes = (x.values[0].i + 8) / 8;
                EXPECT_NE(x.values[k].mask, y.values[k].mask);
                EXPECT_EQ(std::memcmp(x.values[k].mask, y.values[k].mask, bytes), 0);
            } else if (x.value_type == 't' && !(x.code == ATTR_VIEW_VISIBILITY && k == 0)) {
                // Texts must be equal but separately stored. Value 0 of a visibility list is kept
                // out of this branch, since it is a number even where the list's type is 't' and
                // would be followed as a pointer.
                EXPECT_NE(x.values[k].t, y.values[k].t);
                EXPECT_STREQ(x.values[k].t, y.values[k].t);
            } else {
                // Numbers and characters are compared over the whole Gco_attr_value, so bytes
                // beyond a short type's own width have to agree as well.
                EXPECT_EQ(std::memcmp(&x.values[k], &y.values[k], sizeof(Gco_attr_value)), 0);
            }
        }
    }
}

namespace {

// Compares with ==, without tolerance: 0.0 equals -0.0, and a NaN fails even against itself. The
// index in the message tells which entry of a gathered array differs.
void expect_same_doubles(const double *a, const double *b, int n)
{
    for (int k = 0; k < n; ++k) EXPECT_EQ(a[k], b[k]) << "at " << k;
}

// Accepts two nulls, otherwise wants equal text at different addresses.
void expect_same_text(const char *a, const char *b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, b);
}

// Compares bit for bit, so unlike expect_same_doubles it tells 0.0 from -0.0. With n of zero or
// less nothing is checked, not even the pointers, because an empty array may be null or not.
template <typename T> void expect_same_array(const T *a, const T *b, int n)
{
    if (n <= 0) return;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof(T) * n), 0);
}

// Number of 16-bit words that hold the given bits, rounded up: 16 gives 1, 17 gives 2. Zero and
// negative counts give 0, which makes expect_same_array skip the mask.
int words(int bits) { return bits > 0 ? (bits + 15) / 16 : 0; }

}  // namespace

// Both pointers are cast to the record of entity_type without a check, so the caller must pass the
// type that belongs to them. Fields are compared one by one or gathered into arrays where a record
// owns storage, since its pointers must differ while their contents agree.
void expect_same_entity(int entity_type, const void *pa, const void *pb)
{
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_NE(pa, pb);
    switch (entity_type) {
    case GCO_POINT:
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS:
    case GCO_DITTO: {
        // Flat records: the type code, then plain values without padding
        // (from the ditto's detail id, from the first double of the others).
        size_t size = entity_type == GCO_POINT      ? sizeof(Gco_point)
                      : entity_type == GCO_PLANE    ? sizeof(Gco_plane)
                      : entity_type == GCO_CONE     ? sizeof(Gco_cone)
                      : entity_type == GCO_TORUS    ? sizeof(Gco_torus)
                      : entity_type == GCO_DITTO    ? sizeof(Gco_ditto)
                                                    : sizeof(Gco_cylinder);
        // Where doubles are aligned to 8 bytes, a gap follows the 4-byte type code. Its bytes are
        // unspecified and could differ between equal records, so the comparison starts behind it
        // and the code is checked by itself.
        size_t from = entity_type == GCO_DITTO ? offsetof(Gco_ditto, detail) : offsetof(Gco_point, x);
        EXPECT_EQ(*static_cast<const int *>(pa), *static_cast<const int *>(pb));
        EXPECT_EQ(std::memcmp(static_cast<const char *>(pa) + from, static_cast<const char *>(pb) + from, size - from), 0);
        break;
    }
    case GCO_CONIC: {
        const Gco_conic *a = static_cast<const Gco_conic *>(pa), *b = static_cast<const Gco_conic *>(pb);
        EXPECT_EQ(a->gco_type, b->gco_type);
        EXPECT_EQ(a->type, b->type);
        // Gathering the fields leaves the record's padding out of the comparison. Both arrays must
        // keep the same order and the length passed below, 8.
        const double fa[] = {a->vertex.x, a->vertex.y, a->vertex.z, a->theta, a->hmajor, a->hminor,
                             a->start_angle, a->end_angle};
        const double fb[] = {b->vertex.x, b->vertex.y, b->vertex.z, b->theta, b->hmajor, b->hminor,
                             b->start_angle, b->end_angle};
        expect_same_doubles(fa, fb, 8);
        // The frame's axes may differ by up to 1e-15, while the eight values above have to match
        // exactly.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(a->orient[i][j], b->orient[i][j], 1e-15);
        break;
    }
    case GCO_STRING: {
        const Gco_string *a = static_cast<const Gco_string *>(pa), *b = static_cast<const Gco_string *>(pb);
        ASSERT_EQ(a->nsections, b->nsections);
        if (a->nsections > 0) {
            EXPECT_NE(a->sections, b->sections);
        }
        for (int i = 0; i < a->nsections; ++i) {
            ASSERT_EQ(a->sections[i].npoints, b->sections[i].npoints);
            // npoints counts points, and each takes three doubles, so 2 points compare 6 values.
            expect_same_array(a->sections[i].points, b->sections[i].points, 3 * a->sections[i].npoints);
        }
        break;
    }
    case GCO_TEXT: {
        const Gco_char_block *a = static_cast<const Gco_char_block *>(pa),
                             *b = static_cast<const Gco_char_block *>(pb);
        EXPECT_EQ(a->gco_type, b->gco_type);
        ASSERT_EQ(a->nlines, b->nlines);
        ASSERT_EQ(a->string == nullptr, b->string == nullptr);
        // A block can announce lines and still have no string array; the pointer test then skips
        // the loop. The check above has made sure that b's array is absent too.
        for (int i = 0; a->string && i < a->nlines; ++i) {
            ASSERT_EQ(a->string[i].nchars, b->string[i].nchars);
            expect_same_array(a->string[i].gco_chars, b->string[i].gco_chars, a->string[i].nchars);
        }
        EXPECT_EQ(a->origin.x, b->origin.x);
        EXPECT_EQ(a->origin.y, b->origin.y);
        EXPECT_EQ(a->origin.z, b->origin.z);
        const Gco_text_params &x = a->params, &y = b->params;
        EXPECT_EQ(x.justification, y.justification);
        EXPECT_EQ(x.vjustification, y.vjustification);
        EXPECT_EQ(x.proportional, y.proportional);
        EXPECT_EQ(x.mirror, y.mirror);
        const double px[] = {x.height, x.thickness, x.slant, x.width, x.base_angle, x.line_spacing, x.inter_char_spacing};
        const double py[] = {y.height, y.thickness, y.slant, y.width, y.base_angle, y.line_spacing, y.inter_char_spacing};
        expect_same_doubles(px, py, 7);
        EXPECT_EQ(std::memcmp(a->orient, b->orient, sizeof a->orient), 0);
        EXPECT_EQ(a->font_id, b->font_id);
        EXPECT_STREQ(a->font_name, b->font_name);
        break;
    }
    case GCO_DESIGN: {
        const Gco_design *a = static_cast<const Gco_design *>(pa), *b = static_cast<const Gco_design *>(pb);
        expect_same_text(a->name, b->name);
        EXPECT_EQ(a->design_code, b->design_code);
        EXPECT_EQ(a->creation_date, b->creation_date);
        EXPECT_EQ(a->last_modification_date, b->last_modification_date);
        EXPECT_EQ(a->units_factor, b->units_factor);
        break;
    }
    case GCO_DETAIL:
    case GCO_GROUP: {
        // A group is read through Gco_detail too, so this case holds only while both records lay
        // out these fields alike.
        const Gco_detail *a = static_cast<const Gco_detail *>(pa), *b = static_cast<const Gco_detail *>(pb);
        EXPECT_EQ(a->gco_type, b->gco_type);
        ASSERT_EQ(a->num_ents, b->num_ents);
        expect_same_array(a->gco_ids, b->gco_ids, a->num_ents);
        break;
    }
    case GCO_DRAWING: {
        const Gco_drawing *a = static_cast<const Gco_drawing *>(pa), *b = static_cast<const Gco_drawing *>(pb);
        expect_same_text(a->name, b->name);
        EXPECT_EQ(a->number, b->number);
        EXPECT_EQ(a->units, b->units);
        EXPECT_EQ(std::memcmp(&a->extents, &b->extents, sizeof a->extents), 0);
        EXPECT_EQ(a->scale, b->scale);
        ASSERT_EQ(a->view_count, b->view_count);
        expect_same_array(a->view_ids, b->view_ids, a->view_count);
        ASSERT_EQ(a->layer_mask_count, b->layer_mask_count);
        // Mask counts are in bits while the arrays hold 16-bit words: a count of 20 compares 2
        // words, including the unused bits of the last one.
        expect_same_array(a->layer_mask, b->layer_mask, words(a->layer_mask_count));
        ASSERT_EQ(a->entity_mask_count, b->entity_mask_count);
        expect_same_array(a->entity_mask, b->entity_mask, words(a->entity_mask_count));
        EXPECT_EQ(a->creation_date, b->creation_date);
        EXPECT_EQ(a->last_modification_date, b->last_modification_date);
        break;
    }
    case GCO_VIEW: {
        const Gco_view *a = static_cast<const Gco_view *>(pa), *b = static_cast<const Gco_view *>(pb);
        expect_same_text(a->name, b->name);
        EXPECT_EQ(a->number, b->number);
        EXPECT_EQ(a->drawing_id, b->drawing_id);
        EXPECT_EQ(std::memcmp(&a->extents, &b->extents, sizeof a->extents), 0);
        const double fa[] = {a->zmin, a->zmax, a->scale.x, a->scale.y, a->model_origin.x, a->model_origin.y,
                             a->draw_angle, a->draw_tr[0], a->draw_tr[1]};
        const double fb[] = {b->zmin, b->zmax, b->scale.x, b->scale.y, b->model_origin.x, b->model_origin.y,
                             b->draw_angle, b->draw_tr[0], b->draw_tr[1]};
        expect_same_doubles(fa, fb, 9);
        EXPECT_EQ(std::memcmp(a->model_to_draw, b->model_to_draw, sizeof a->model_to_draw), 0);
        ASSERT_EQ(a->layer_mask_count, b->layer_mask_count);
        // A view's layer mask count may be negative. Its sign is compared above, and the absolute
        // value gives the length: -20 still compares 2 words, where words(-20) would give 0 and
        // leave the mask unchecked.
        expect_same_array(a->layer_mask, b->layer_mask, words(std::abs(a->layer_mask_count)));
        ASSERT_EQ(a->entity_mask_count, b->entity_mask_count);
        expect_same_array(a->entity_mask, b->entity_mask, words(a->entity_mask_count));
        EXPECT_EQ(a->draw_data, b->draw_data);
        // The parameters are optional: both views have them, in separate storage, or neither does.
        ASSERT_EQ(a->parms == nullptr, b->parms == nullptr);
        if (a->parms) {
            EXPECT_NE(a->parms, b->parms);
            const Gco_view_parms &x = *a->parms, &y = *b->parms;
            const int ix[] = {x.hidden_line, x.hidden_line_colour, x.hidden_line_font, x.hidden_line_density,
                              x.smooth_edges, x.smooth_edge_colour, x.smooth_edge_font, x.smooth_edge_density,
                              x.silhouettes, x.section_background, x.section_xhatch};
            const int iy[] = {y.hidden_line, y.hidden_line_colour, y.hidden_line_font, y.hidden_line_density,
                              y.smooth_edges, y.smooth_edge_colour, y.smooth_edge_font, y.smooth_edge_density,
                              y.silhouettes, y.section_background, y.section_xhatch};
            // 11 is the length of both arrays above. A field added to the parameters needs an
            // entry in each and a higher bound here, or it goes uncompared.
            for (int k = 0; k < 11; ++k) EXPECT_EQ(ix[k], iy[k]);
            EXPECT_EQ(x.hidden_line_width, y.hidden_line_width);
            EXPECT_EQ(x.smooth_edge_width, y.smooth_edge_width);
        }
        EXPECT_EQ(a->view_type, b->view_type);
        EXPECT_EQ(a->parent_view, b->parent_view);
        EXPECT_EQ(a->section_line, b->section_line);
        break;
    }
    case GCO_VIEW_3D: {
        const Gco_view_3d *a = static_cast<const Gco_view_3d *>(pa), *b = static_cast<const Gco_view_3d *>(pb);
        expect_same_text(a->name, b->name);
        expect_same_doubles(a->origin, b->origin, 3);
        expect_same_doubles(a->xvec, b->xvec, 3);
        expect_same_doubles(a->yvec, b->yvec, 3);
        EXPECT_EQ(a->autofit, b->autofit);
        EXPECT_EQ(a->zclip, b->zclip);
        EXPECT_EQ(a->perspective, b->perspective);
        // Autofit, zclip and perspective are checked singly above; the eight doubles here need the
        // same order in both arrays.
        const double fa[] = {a->scale, a->zmin, a->zmax, a->pdist, a->xmin, a->xmax, a->ymin, a->ymax};
        const double fb[] = {b->scale, b->zmin, b->zmax, b->pdist, b->xmin, b->xmax, b->ymin, b->ymax};
        expect_same_doubles(fa, fb, 8);
        break;
    }
    case GCO_ESPACE: {
        const Gco_espace *a = static_cast<const Gco_espace *>(pa), *b = static_cast<const Gco_espace *>(pb);
        expect_same_text(a->name, b->name);
        // Offset, scale and mapping lie inside the record, so their bytes are compared directly
        // and no check for separate storage is needed.
        EXPECT_EQ(std::memcmp(&a->offset, &b->offset, sizeof a->offset), 0);
        EXPECT_EQ(std::memcmp(&a->scale, &b->scale, sizeof a->scale), 0);
        EXPECT_EQ(std::memcmp(a->mapping, b->mapping, sizeof a->mapping), 0);
        break;
    }
    default:
        // A type without a case fails, so a new entity type cannot pass uncompared.
        ADD_FAILURE() << "no comparison for entity type " << entity_type;
    }
}

void expect_same_record(const Gco_data &a, const Gco_data &b)
{
    EXPECT_EQ(a.he_id, b.he_id);
    EXPECT_EQ(a.tg_id, b.tg_id);
    expect_same_header(a.header, b.header);
    expect_same_relations(a.relations, b.relations);
    expect_same_attributes(a.attributes, b.attributes);
    // The type in a's header picks the comparison for both entities. Without a header there is no
    // type to go by, and the entities are left out.
    if (a.header) expect_same_entity(a.header->entity_type, a.entity, b.entity);
}
