// The viewer file reader's driver: the file header, the entity frames with
// their header, relations and attributes records, the body readers by
// entity type, the source-system step on the first design and the polygon
// split at the end. A file is untrusted: the entity count and every count of
// the frame records are bounded by what the file still holds before they
// size an allocation.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gco/dumps.h"
#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// ---- frame records ----------------------------------------------------------------------------------

int get_entity_ids(Gco_file_reader *r, Gco_data *record)
{
    int he_id, tg_id;
    if (read_gco_int(r, &he_id) != 0 || read_gco_int(r, &tg_id) != 0) return -1;
    // An id is 0 or more, or one of the slot states down to the deleted
    // mark; a value below it is damage, and taken as a state it would drop
    // the entity from the model without a word.
    if (he_id < GCO_ID_DELETED) {
        print_progress_error("Error - entity id %d out of range\n", he_id);
        return -1;
    }
    record->he_id = he_id;
    record->tg_id = tg_id;
    return 0;
}

int get_entity_header_record(Gco_file_reader *r, Gco_data *record)
{
    int version, type, layer, realm, realm_id = 0, status, visible, usage;
    if (read_gco_int(r, &version) != 0 || read_gco_char(r, &type) != 0 || read_gco_int(r, &layer) != 0 ||
        read_gco_char(r, &realm) != 0)
        return -1;
    if (version == GCO_HEADER_RECORD_VERSION && read_gco_int(r, &realm_id) != 0) return -1;
    if (read_gco_char(r, &status) != 0 || read_gco_char(r, &visible) != 0 || read_gco_char(r, &usage) != 0) return -1;
    // The type byte is signed in the header: 200 and -56 are one code.
    Gco_entity_header *h = create_entity_header(600, static_cast<int>(static_cast<signed char>(type)), layer,
                                                static_cast<int>(static_cast<char>(realm)),
                                                static_cast<int>(static_cast<char>(status)),
                                                static_cast<int>(static_cast<char>(visible)),
                                                static_cast<int>(static_cast<char>(usage)));
    if (!h) return -1;
    h->realm_id = realm_id;
    record->header = h;
    return 0;
}

int get_relations_record(Gco_file_reader *r, Gco_data *record)
{
    int tag, count;
    if (read_gco_int(r, &tag) != 0 || read_gco_int(r, &count) != 0) return -1;
    if (count == 0) return 0;
    if (count < 0 || count > SHRT_MAX || check_gco_count(r, count, 3, 9) != 0) return -1;
    Gco_relations *list = static_cast<Gco_relations *>(std::calloc(1, sizeof(Gco_relations)));
    Gco_relation *records = static_cast<Gco_relation *>(std::calloc(count, sizeof(Gco_relation)));
    if (!list || !records) {
        std::free(list);
        std::free(records);
        return -1;
    }
    list->count = static_cast<int16_t>(count);
    list->records = records;
    record->relations = list;
    for (int k = 0; k < count; ++k) {
        int kind, id, value;
        if (read_gco_char(r, &kind) != 0 || read_gco_int(r, &id) != 0 || read_gco_int(r, &value) != 0) return -1;
        records[k].kind = static_cast<char>(kind);
        records[k].id = id;
        records[k].value = value;
    }
    return 0;
}

// The values of one attribute whose code and type are already in a; the
// slots are allocated and zeroed by the caller.
static int get_attribute_values(Gco_file_reader *r, Gco_attribute &a, int n)
{
    if (a.code == ATTR_VIEW_VISIBILITY) {
        if (n != 2) return -1;
        int nbits;
        if (read_gco_int(r, &nbits) != 0 || nbits < 0) return -1;
        int bytes = nbits / 8 + 1;
        if (check_gco_count(r, bytes, 1, 4) != 0) return -1;
        unsigned char *mask = static_cast<unsigned char *>(std::calloc(bytes, 1));
        if (!mask) return -1;
        a.values[0].i = nbits;
        int result = 0;
        for (int k = 0; k < bytes && result == 0; ++k) {
            int v;
            result = read_gco_int(r, &v);
            mask[k] = static_cast<unsigned char>(v & 0xFF);
        }
        // The list owns the mask it holds under the value type 't', as the
        // entity library's copy of a mask attribute does.
        a.value_type = 't';
        a.values[1].mask = mask;
        return result;
    }
    if (a.code == ATTR_COLOUR_RECORD) {
        if (n != 8) return -1;
        for (int k = 0; k < 8; ++k) {
            int result = (k == 2 || k == 4) ? read_gco_double(r, &a.values[k].d) : read_gco_int(r, &a.values[k].i);
            if (result != 0) return -1;
        }
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        int iv;
        double dv;
        switch (a.value_type) {
        case 'c':
            if (read_gco_char(r, &iv) != 0) return -1;
            a.values[k].c = static_cast<char>(iv);
            break;
        case 'd':
            if (read_gco_double(r, &a.values[k].d) != 0) return -1;
            break;
        case 'f':
            if (read_gco_double(r, &dv) != 0) return -1;
            a.values[k].f = static_cast<float>(dv);
            break;
        case 'i':
            if (read_gco_int(r, &a.values[k].i) != 0) return -1;
            break;
        case 's':
            if (read_gco_int(r, &iv) != 0) return -1;
            a.values[k].s = static_cast<int16_t>(iv);
            break;
        case 't':
            if (read_gco_string(r, &a.values[k].t) != 0) return -1;
            break;
        default: return 0;
        }
    }
    return 0;
}

int get_attributes_record(Gco_file_reader *r, Gco_data *record)
{
    int tag, count;
    if (read_gco_int(r, &tag) != 0 || read_gco_int(r, &count) != 0) return -1;
    if (count == 0) return 0;
    if (count < 0 || count > SHRT_MAX || check_gco_count(r, count, 5, 11) != 0) return -1;
    Gco_attributes *list = static_cast<Gco_attributes *>(std::calloc(1, sizeof(Gco_attributes)));
    Gco_attribute *records = static_cast<Gco_attribute *>(std::calloc(count, sizeof(Gco_attribute)));
    if (!list || !records) {
        std::free(list);
        std::free(records);
        return -1;
    }
    list->records = records;
    record->attributes = list;
    for (int k = 0; k < count; ++k) {
        Gco_attribute &a = records[k];
        int known, code, value_type, n;
        char *name = nullptr;
        if (read_gco_char(r, &known) != 0 || read_gco_int(r, &code) != 0 || read_gco_string(r, &name) != 0) return -1;
        a.name = intern_attribute_name(name);
        std::free(name);
        // Counted from here, so that a failure below releases this record too.
        list->count = static_cast<int16_t>(k + 1);
        a.known = static_cast<char>(known);
        a.code = code;
        if (read_gco_char(r, &value_type) != 0 || read_gco_int(r, &n) != 0) return -1;
        a.value_type = static_cast<char>(value_type);
        if (n < 0 || n > SHRT_MAX || check_gco_count(r, n, 1, 1) != 0) return -1;
        if (n > 0) {
            a.values = static_cast<Gco_attr_value *>(std::calloc(n, sizeof(Gco_attr_value)));
            if (!a.values) return -1;
        }
        a.count = static_cast<int16_t>(n);
        if (get_attribute_values(r, a, n) != 0) return -1;
    }
    return 0;
}

// ---- body dispatch ----------------------------------------------------------------------------------

namespace {

using Body_reader = int (*)(Gco_file_reader *, void **);

struct Body_entry {
    int type;
    Body_reader reader;
    const char *name;
};

const Body_entry body_table[] = {
    {GCO_POINT, get_point, "point"},
    {GCO_CONIC, get_conic, "conic"},
    {GCO_STRING, get_string, "string"},
    {GCO_TEXT, get_text, "text"},
    {GCO_PCURVE, get_pcurve, "pcurve"},
    {GCO_PSURFACE, get_psurface, "psurface"},
    {GCO_TCYLINDER, get_tcylinder, "tcylinder"},
    {GCO_SREVOLUTION, get_srevolution, "srevolution"},
    {GCO_RSURFACE, get_rsurface, "rsurface"},
    {GCO_DIMENSION, get_dimension, "dimension"},
    {GCO_DESIGN, get_design, "design"},
    {GCO_DRAWING, get_drawing, "drawing"},
    {GCO_VIEW, get_view, "view"},
    {GCO_ESPACE, get_espace, "espace"},
    {GCO_PLANE, get_plane, "plane"},
    {GCO_VERTEX, get_vertex, "vertex"},
    {GCO_EDGE, get_edge, "edge"},
    {GCO_FACE, get_face, "face"},
    {GCO_BSOLID, get_brep, "brep"},
    {GCO_OPEN_SOLID, get_brep, "brep"},
    {GCO_FSOL, get_fsol, "fsol"},
    {GCO_PSOL, get_psol, "psol"},
    {GCO_CSOL, get_csol, "csol"},
    {GCO_CYLINDER, get_cylinder, "cylinder"},
    {GCO_CONE, get_cone, "cone"},
    {GCO_SPHERE, get_sphere, "sphere"},
    {GCO_TORUS, get_torus, "torus"},
    {GCO_DETAIL, get_detail, "detail"},
    {GCO_DITTO, get_ditto, "ditto"},
    {GCO_DIMENSION2, get_dimension2, "dimension2"},
    {GCO_XHATCH, get_xhatch, "xhatch"},
    {GCO_CST, get_cst, "cst"},
    {GCO_CONSTRAINT, get_constraint, "constraint"},
    {GCO_SKETCH, get_sketch, "sketch"},
    {GCO_EXPRESSION, get_expression, "expression"},
    {GCO_COMP_CRV, get_comp_crv, "comp_crv"},
    {GCO_GROUP, get_detail, "group"},
    {GCO_VIEW_3D, get_view_3d, "3d view"},
    {GCO_FSOL2, get_fsol2, "fsol2"},
    {GCO_MATERIAL, get_material, "material"},
};

const Body_entry *find_body_entry(int type)
{
    for (const Body_entry &e : body_table)
        if (e.type == type) return &e;
    return nullptr;
}

// A group keeps as members exactly the ids read; a NUM_ALLOC above 0 is set
// to their number, as a group copy does, so that no member slot is claimed
// that the list does not hold.
void finish_group(Gco_data *gco_data, int index)
{
    Gco_detail *group = static_cast<Gco_detail *>(gco_data[index].entity);
    if (!group) return;
    group->gco_type = GCO_GROUP;
    int alloc = 0;
    get_num_alloc(gco_data, index, &alloc);
    if (alloc > 0) set_num_alloc(gco_data, index, group->num_ents);
}

// The body of record i by its header's type. 0, or -1 after the message.
int read_entity_body(Gco_file_reader *r, GCO_block_struct *block, int i, bool *design_seen)
{
    Gco_data &record = block->gco_data[i];
    int type = record.header->entity_type;
    if (type == 0) {
        const char *name = record.he_id == -24 ? "redundant edge" : record.he_id == -23 ? "redundant vertex" : "redundant";
        print_progress_read("gco id %d - %s entity read\n", i, name);
        return 0;
    }
    const Body_entry *entry = find_body_entry(type);
    if (!entry) {
        print_progress_error("Error - unrecognised entity type %d\n", type);
        return -1;
    }
    if (entry->reader(r, &record.entity) != 0) {
        print_progress_error("Error for gco id %d - %s entity\n", i, entry->name);
        return -1;
    }
    switch (type) {
    case GCO_DESIGN:
        if (!*design_seen) {
            *design_seen = true;
            add_cad_source(&record, &block->read_leg_code);
        }
        break;
    case GCO_BSOLID: {
        const Gco_brep *brep = static_cast<const Gco_brep *>(record.entity);
        if (brep && brep->complet != 0) record.header->entity_type = GCO_OPEN_SOLID;
        break;
    }
    case GCO_GROUP: finish_group(block->gco_data, i); break;
    case GCO_MATERIAL: print_gco_material(static_cast<const Gco_material *>(record.entity)); break;
    default: break;
    }
    print_progress_read("gco id %d - %s entity read\n", i, entry->name);
    return 0;
}

// ---- links between entities --------------------------------------------------------------------------

// The ids an entity's body holds name other records of the model; the code
// that walks the model after the read indexes the entity array with them.
// An id must name a record read (or be -1, none); a face's edge ids carry
// their sense in their sign. The first id outside is reported with the
// entity that holds it.
bool link_outside(int id, int count, bool signed_link)
{
    if (signed_link) return id == INT_MIN || (id < 0 ? -id : id) >= count;
    return id < -1 || id >= count;
}

int check_links(Gco_data *gco_data, int count)
{
    for (int i = 0; i < count; ++i) {
        const Gco_data &r = gco_data[i];
        if (!r.header || !r.entity) continue;
        int bad = INT_MIN + 1;  // no bad id yet
        auto check = [&](int id, bool signed_link = false) {
            if (bad == INT_MIN + 1 && link_outside(id, count, signed_link)) bad = id;
        };
        const char *name = nullptr;
        switch (r.header->entity_type) {
        case GCO_VERTEX: {
            auto v = static_cast<const Gco_vertex *>(r.entity);
            for (int k = 0; v->edgelist && k < v->ncurves; ++k) check(v->edgelist[k]);
            name = "vertex";
            break;
        }
        case GCO_EDGE: {
            auto e = static_cast<const Gco_edge *>(r.entity);
            check(e->curvid);
            for (int k = 0; k < 2; ++k) check(e->faceid[k]), check(e->vertid[k]);
            name = "edge";
            break;
        }
        case GCO_FACE: {
            auto f = static_cast<const Gco_face *>(r.entity);
            check(f->surfid);
            int n = 0;
            for (int k = 0; f->nedges && k < f->ndom; ++k) n += f->nedges[k];
            for (int k = 0; f->edgeptr && k < n; ++k) check(f->edgeptr[k], true);
            name = "face";
            break;
        }
        case GCO_BSOLID:
        case GCO_OPEN_SOLID: {
            auto b = static_cast<const Gco_brep *>(r.entity);
            int m = 0;
            for (int k = 0; b->nfaces && k < b->nshells; ++k) m += b->nfaces[k];
            for (int k = 0; b->faceid && k < m; ++k) check(b->faceid[k]);
            name = "brep";
            break;
        }
        case GCO_DETAIL:
        case GCO_GROUP: {
            // Negative members are dropped by the model's own clean-up.
            auto d = static_cast<const Gco_detail *>(r.entity);
            for (int k = 0; d->gco_ids && k < d->num_ents; ++k) check(d->gco_ids[k] < 0 ? -1 : d->gco_ids[k]);
            name = r.header->entity_type == GCO_GROUP ? "group" : "detail";
            break;
        }
        case GCO_DITTO:
            check(static_cast<const Gco_ditto *>(r.entity)->detail);
            name = "ditto";
            break;
        case GCO_COMP_CRV: {
            auto c = static_cast<const Gco_comp_crv *>(r.entity);
            for (int k = 0; c->curve_ids && k < c->ncurves; ++k) check(c->curve_ids[k]);
            name = "comp_crv";
            break;
        }
        default: break;
        }
        if (bad != INT_MIN + 1) {
            print_progress_error("Error for gco id %d - %s entity refers to gco id %d outside the model\n", i, name, bad);
            return -1;
        }
    }
    return 0;
}

// A frame is at least its fourteen values, each of at least one character
// or byte; a file cut short within its frames still reads up to the cut.
constexpr int FRAME_VALUES = 14;
constexpr int FRAME_BYTES = 14;

}  // namespace

// ---- driver ---------------------------------------------------------------------------------------------

int read_gco_stream(FILE *file, const char *path, GCO_block_struct *block)
{
    *block = GCO_block_struct{nullptr, 0, 0, READ_LEG_GCO_FILE};
    Gco_file_reader reader;
    Gco_file_reader *r = &reader;
    if (open_gco_stream_read(file, path, r) != 0) {
        close_gco_file_read(r);
        print_progress_error("Error in opening gco file %s\n", path);
        return -1;
    }
    int version, count;
    double units;
    if (read_gco_int(r, &version) != 0) {
        print_progress_error("Error in reading gco file version\n");
        close_gco_file_read(r);
        return -1;
    }
    if (read_gco_int(r, &count) != 0 || count < 0 || count > INT_MAX / 5 ||
        check_gco_count(r, count, FRAME_VALUES, FRAME_BYTES) != 0) {
        print_progress_error("Error in reading gco file entity count\n");
        close_gco_file_read(r);
        return -1;
    }
    if (count > 0) {
        block->gco_data = static_cast<Gco_data *>(std::calloc(5 * static_cast<size_t>(count), sizeof(Gco_data)));
        if (!block->gco_data) {
            print_progress_error("Memory allocation error\n");
            close_gco_file_read(r);
            return -1;
        }
    }
    block->num_ents = count;
    block->nalloc = 5 * count;
    if (read_gco_double(r, &units) != 0) {
        print_progress_error("Error in reading gco file units value\n");
        close_gco_file_read(r);
        return -1;
    }
    translator_options.units = units;

    int result = 0;
    bool design_seen = false;
    for (int i = 0; i < count && result == 0; ++i) {
        int marker;
        if (read_gco_id(r, &marker) != 0) {
            print_progress_error("Error in reading gco file entity %d header\n", i);
            close_gco_file_read(r);
            return -1;
        }
        if (marker != i) {
            print_progress_error("Error in synchronization of gco file entity %d header %d\n", i, marker);
            close_gco_file_read(r);
            return -1;
        }
        Gco_data *record = &block->gco_data[i];
        if (get_entity_ids(r, record) != 0 || get_entity_header_record(r, record) != 0 ||
            get_relations_record(r, record) != 0 || get_attributes_record(r, record) != 0) {
            // A damaged frame is named, so that the read never ends in silence.
            print_progress_error("Error in reading gco file entity %d header, relations or attributes\n", i);
            result = -1;
            break;
        }
        result = read_entity_body(r, block, i, &design_seen);
    }
    close_gco_file_read(r);
    if (result == 0) result = check_links(block->gco_data, count);
    split_fsol_polygons(block->gco_data, count);
    return result != 0 ? -1 : count;
}

int read_gco_file(const char *path, GCO_block_struct *block)
{
    // Only a regular file is opened: a FIFO at the name (a part's viewer
    // file in a shared folder) would hold the run in the open.
    return read_gco_stream(plat_fopen_input(path, "rb"), path, block);
}
