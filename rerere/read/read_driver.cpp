// The RERERE read driver: read_rerere_gco opens a database through the
// database layer, finds its material table, sizes the block's entity array
// from an estimate over the group tree, writes the header entity, reads the
// work planes and working vectors of the entity list, walks the group tree
// handing every member to the reader of its type, and prints the read
// statistics. The entity readers are in their own files; this file owns the
// walk, the estimate, the growth rule and the reader run state.
#include "rerere/read/rerere_read.h"
#include "rerere/read/read_support.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "rerere/writer.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

// ---- reader run state -----------------------------------------------------------------------------

int rerere_read_layer(int database_layer)
{
    const Rerere_read_state &s = rerere_read_state;
    return (database_layer < s.lowest_layer || database_layer > s.highest_layer) ? s.base_layer : database_layer;
}

namespace {

// Database list mask of the entity list, show value of group members and
// global type of display lists: values the interface defines.
constexpr int ENTITY_LIST_MASK = 0x8000;
constexpr int MEMBERS_SHOWN = 0;
constexpr int DISPLAY_LIST_GLOBAL_TYPE = 8;
constexpr int COMPOSITE_SURFACE = 22;
constexpr int UNKNOWN_ATOM = 901;
constexpr int POLYGON_PIECE_POINTS = 1365;
// Deeper group trees than this are not read: real models nest a few levels,
// and the walk and the estimate recurse once per level.
constexpr int MAX_READ_GROUP_DEPTH = 256;
// Estimates stay far below the int range however large a database claims to be.
constexpr long long ESTIMATE_CAP = INT_MAX / 4;

int &group_depth = rerere_read_state.group_depth;

int saturated(long long n) { return static_cast<int>(n > ESTIMATE_CAP ? ESTIMATE_CAP : (n < 0 ? 0 : n)); }

// Directed edges of all loops of a face, outer and inner.
long long face_diredges(const DbasisFace &face)
{
    IcArray<DbasisRelPtr> loops;
    face.get_loops(1, loops);
    face.get_loops(2, loops);
    long long n = 0;
    for (int i = 0; i < loops.get_size(); ++i) {
        IcArray<DbasisRelPtr> diredges;
        n += DbasisLoop::cast(loops[i]).get_diredges(diredges);
    }
    return n;
}

bool hierarchy() { return translator_options.groups != 0; }

// The GCO group of a database group at next_id (group hierarchy only); it
// becomes the group that receives new entities. Its gco id, or -1.
int make_rerere_gco_group(const DbasisGroup &group, GCO_block_struct *block, int *next_id)
{
    if (ensure_rerere_read_room(block, *next_id, RERERE_READ_HEADROOM) != 0) return -1;
    Gco_detail *data = create_detail(2);
    if (!data) return -1;
    Gco_entity_header *header = create_entity_header(600, GCO_GROUP, rerere_read_layer(group.get_layer_number()), 'm',
                                                     'y', 'y', 'n');
    if (!header) {
        free_detail(&data);
        return -1;
    }
    const int id = *next_id;
    Gco_data &r = block->gco_data[id];
    r.entity = data;
    r.header = header;
    r.he_id = group.get_id();
    if (rerere_read_options.read_names && *group.get_name()) add_tag_attribute(block->gco_data, id, group.get_name());
    if (rerere_read_options.read_material && !rerere_read_state.active_material_table.is_null()) {
        int material = rerere_group_material(group);
        if (material >= 0) add_rerere_material_attributes(block->gco_data, id, material);
    }
    rerere_read_state.current_group_id = id;
    ++*next_id;
    block->num_ents = *next_id;
    return id;
}

}  // namespace

double rerere_face_tolerance(const char *source_name)
{
    const bool tight = source_name && std::strcmp(source_name, "RERERE") == 0;
    return 0.9 * (tight ? rerere_read_options.icem_tight_tol : rerere_read_options.icem_tol);
}

namespace {

// The source name of a face: the export name of its first export attribute.
void face_source_name(const DbasisFace &face, char name[128]) { entity_export_name(face, name); }

int read_face_member(const DbasisFace &face, GCO_block_struct *block, int *next_id)
{
    char source[128];
    face_source_name(face, source);
    const double tolerance = rerere_face_tolerance(source);
    int face_id = -1;
    return read_rerere_face(face, block, next_id, 1, &face_id, tolerance, source);
}

// One member through the dispatch table; *label and *read_line say how the
// walk reports it, *type_read whether a reader of its type ran. The
// reader's result, -1 for a type that is not read.
int dispatch_member(const DbasisEntity &member, int type, GCO_block_struct *block, int *next_id, const char **label,
                    bool *read_line, bool *type_read)
{
    *read_line = true;
    *type_read = true;
    switch (type) {
    case DBASIS_GROUP: {
        *label = "Group";
        const int parent = rerere_read_state.current_group_id;
        const int sub = *next_id;
        int result = read_rerere_group(DbasisGroup::cast(member), block, next_id);
        rerere_read_state.current_group_id = parent;
        if (result == 0 && hierarchy() && add_group_member(block->gco_data, parent, sub) != 0)
            print_progress_error("Error: Unable to add member to gco Group\n");
        return result;
    }
    case DBASIS_POINT:
        *label = "Point";
        return read_rerere_point(DbasisPoint::cast(member), block->gco_data, next_id);
    case DBASIS_LINE:
        *label = "Line";
        return read_rerere_line(DbasisLine::cast(member), block->gco_data, next_id);
    case DBASIS_ELLIPSE:
        *label = "Ellipse";
        return read_rerere_ellipse(DbasisEllipse::cast(member), block->gco_data, next_id);
    case DBASIS_SPLINE_CURVE:
        *label = "3D Spline";
        return read_rerere_3d_spline(DbasisSplCrv::cast(member), block->gco_data, next_id);
    case DBASIS_POLYGON:
        *label = "Polygon Curve";
        return read_rerere_polygon_curve(DbasisPolygon::cast(member), block->gco_data, next_id);
    case DBASIS_SPLINE_SURFACE:
        *label = "Spline Surface";
        return read_rerere_spline_surface(DbasisSplSrf::cast(member), block->gco_data, next_id);
    case DBASIS_SCAN:
        *label = "Scan";
        return read_rerere_scan(DbasisScan::cast(member), block->gco_data, next_id);
    case DBASIS_CURVE_COMPOSITE:
        *label = "Composite Curve";
        *read_line = false;
        return read_rerere_composite_curve(DbasisCurveComposite::cast(member), block, next_id);
    case COMPOSITE_SURFACE:
        *label = "Composite Surface";
        print_progress_info("COMPOSITE SURFACE not yet supported\n");
        *type_read = false;
        return -1;
    case DBASIS_SHELL:
        *label = "Shell";
        *read_line = false;
        return read_rerere_shell(DbasisShell::cast(member), block, next_id);
    case DBASIS_FACE:
        *label = "Face";
        *read_line = false;
        return read_face_member(DbasisFace::cast(member), block, next_id);
    case DBASIS_WORK_PLANE:
        *label = "Work Plane";
        return read_rerere_work_plane(DbasisWPlane::cast(member), block->gco_data, next_id);
    case DBASIS_WORKING_VECTOR:
        *label = "Line";
        return read_rerere_work_vector(DbasisWVector::cast(member), block->gco_data, next_id);
    case UNKNOWN_ATOM:
        *label = "Unknown Atom";
        *type_read = false;
        return -1;
    default:
        *label = "not recognised";
        *type_read = false;
        return -1;
    }
}

}  // namespace

// ---- estimate and growth --------------------------------------------------------------------------

int estimate_rerere_member(const DbasisEntity &member)
{
    switch (member.get_entity_type()) {
    case DBASIS_POLYGON: {
        // Pieces of at most 1365 points, each sharing its first point with
        // the end of the one before.
        long long n = DbasisPolygon::cast(member).get_n_points();
        return n < 2 ? 0 : saturated((n - 2) / (POLYGON_PIECE_POINTS - 1) + 1);
    }
    case DBASIS_CURVE_COMPOSITE: {
        IcArray<DbasisRelPtr> entities;
        return saturated(DbasisCurveComposite::cast(member).get_all_entities(entities) + 1LL);
    }
    case DBASIS_SHELL: {
        IcArray<DbasisRelPtr> faces;
        DbasisShell::cast(member).get_faces(faces);
        long long n = 0;
        for (int i = 0; i < faces.get_size() && n < ESTIMATE_CAP; ++i)
            n += 3 * face_diredges(DbasisFace::cast(faces[i])) + 3;
        return saturated(n);
    }
    case DBASIS_FACE:
        return saturated(3 * face_diredges(DbasisFace::cast(member)) + 3);
    default:
        return 1;
    }
}

namespace {

void count_group(const DbasisGroup &group, long long *count, int depth)
{
    IcArray<DbasisRelPtr> members;
    group.get_members(MEMBERS_SHOWN, members, false);
    for (int i = 0; i < members.get_size() && *count < ESTIMATE_CAP; ++i) {
        DbasisEntity member = DbasisEntity::cast(members[i]);
        if (member.get_entity_type() == DBASIS_GROUP) {
            if (depth < MAX_READ_GROUP_DEPTH) count_group(DbasisGroup::cast(member), count, depth + 1);
        } else {
            *count += estimate_rerere_member(member);
        }
    }
}

}  // namespace

int count_rerere_group_entities(const DbasisGroup &group, int *count)
{
    long long n = *count;
    count_group(group, &n, 0);
    *count = saturated(n);
    return 0;
}

int ensure_rerere_read_room(GCO_block_struct *gco_block, int next_id, int needed)
{
    // A member may need more records than the headroom (a long polygon
    // curve), and readers given only the entity array cannot grow it.
    const int room = needed > RERERE_READ_HEADROOM ? needed : RERERE_READ_HEADROOM;
    const long long free_records = static_cast<long long>(gco_block->nalloc) - next_id;
    if (free_records >= room) return 0;
    return grow_gco_data(gco_block, room);
}

// ---- the group walk --------------------------------------------------------------------------------

int read_rerere_group(const DbasisGroup &group, GCO_block_struct *gco_block, int *next_id)
{
    if (ensure_rerere_read_room(gco_block, *next_id, RERERE_READ_HEADROOM) != 0) return -1;
    if (group_depth >= MAX_READ_GROUP_DEPTH) {
        print_progress_error("Error: Group #%d nested deeper than %d levels, members not read\n", group.get_id(),
                             MAX_READ_GROUP_DEPTH);
        return -1;
    }
    IcArray<DbasisRelPtr> members;
    group.get_members(MEMBERS_SHOWN, members, false);
    if (hierarchy() && make_rerere_gco_group(group, gco_block, next_id) < 0) return -1;

    ++group_depth;
    for (int i = 0; i < members.get_size(); ++i) {
        DbasisEntity member = DbasisEntity::cast(members[i]);
        const int type = member.get_entity_type();
        const int needed = type == DBASIS_GROUP ? 1 : estimate_rerere_member(member);
        if (ensure_rerere_read_room(gco_block, *next_id, needed) != 0) {
            --group_depth;
            return -1;
        }
        const char *label = "not recognised";
        bool read_line = true, type_read = true;
        const int sub = *next_id;
        const int result = dispatch_member(member, type, gco_block, next_id, &label, &read_line, &type_read);
        const int id = member.get_id();
        if (result != 0) {
            count_rerere_read(type, RERERE_FAILED);
            print_progress_error("Error reading Rerere id #%d, type %s\n", id, label);
            // A member its reader failed on is lost data, and the run must
            // not pass for a clean one; a type that is not read stays a
            // counted omission.
            if (type_read) translator_options.read_errors = 1;
        } else {
            count_rerere_read(type, hierarchy() ? RERERE_SUBORDINATE : RERERE_STANDALONE);
            if (translator_options.ent_messages && read_line) {
                if (type != DBASIS_GROUP)
                    print_progress_read("Rerere id #%d type %s read - gco id %d\n", id, label, *next_id - 1);
                else if (hierarchy())
                    print_progress_read("Rerere id #%d type %s gco id %d, member(s) read\n", id, label, sub);
                else
                    print_progress_read("Rerere id #%d type %s, member(s) read\n", id, label);
            }
        }
        gco_block->num_ents = *next_id;
    }
    --group_depth;
    return 0;
}

int read_rerere_work_planes(const DbasisGroup &top_group, const IcArray<DbasisRelPtr> &entities,
                            GCO_block_struct *gco_block, int *next_id)
{
    Rerere_read_state &s = rerere_read_state;
    if (hierarchy() && s.current_group_id == -1 && !s.reading_work_planes &&
        make_rerere_gco_group(top_group, gco_block, next_id) < 0)
        return -1;

    s.reading_work_planes = 1;
    for (int i = 0; i < entities.get_size(); ++i) {
        DbasisEntity entity = DbasisEntity::cast(entities[i]);
        const int type = entity.get_entity_type();
        if (type != DBASIS_WORK_PLANE && type != DBASIS_WORKING_VECTOR) continue;
        if (ensure_rerere_read_room(gco_block, *next_id, RERERE_READ_HEADROOM) != 0) {
            s.reading_work_planes = 0;
            return -1;
        }
        const bool plane = type == DBASIS_WORK_PLANE;
        const char *label = plane ? "Work Plane" : "Work Vector";
        const int result = plane ? read_rerere_work_plane(DbasisWPlane::cast(entity), gco_block->gco_data, next_id)
                                 : read_rerere_work_vector(DbasisWVector::cast(entity), gco_block->gco_data, next_id);
        if (result != 0) {
            count_rerere_read(type, RERERE_FAILED);
            print_progress_error("Error reading Rerere id #%d, type %s\n", entity.get_id(), label);
            translator_options.read_errors = 1;
        } else {
            count_rerere_read(type, RERERE_STANDALONE);
            if (translator_options.ent_messages)
                print_progress_read("Rerere id #%d type %s read - gco id %d\n", entity.get_id(), label, *next_id - 1);
        }
        gco_block->num_ents = *next_id;
    }
    s.reading_work_planes = 0;
    return 0;
}

void list_rerere_display_lists(DbasisDatabase *db, GCO_block_struct *gco_block)
{
    (void)gco_block;  // display lists add no view to the block
    IcDBasisDbObj database_object(nullptr, IcDBasisDbDBKey(db));
    IcDBasisDbIterator iterator;
    database_object.attach_iterator(iterator);
    IcDBasisFilterByGlobalType filter(DISPLAY_LIST_GLOBAL_TYPE);
    if (!iterator.add_dbasis_filter(&filter)) {
        print_progress_info("db_iterator.add_dbasis_filter failed\n");
        return;
    }
    for (iterator.reset(); !iterator.done(); iterator.next()) {
        DbasisEntity entity = DbasisEntity::cast(iterator.current_item().get_db_entity());
        if (entity.is_null()) continue;
        IcString name;
        entity.get_entity_name(name, true, '/');
        print_progress_info("--i: DisplayList \"%s\"\n", name.as_const_c_string());
        if (entity.is_a(DBASIS_ENTITY_SET)) {
            IcArray<DbasisRelPtr> members;
            const int n = DbasisEntitySet::cast(entity).get_all_entities(members);
            std::fprintf(stderr, "--i: DisplayList Size %d\n", n);
            for (int i = 0; i < members.get_size(); ++i) {
                DbasisEntity member = DbasisEntity::cast(members[i]);
                if (member.is_null()) continue;
                member.get_entity_name(name, true, '/');
                print_progress_info("--i: DisplayList \"%s\"\n", name.as_const_c_string());
            }
        }
        print_progress_info(" \n");
    }
}

// ---- the driver -------------------------------------------------------------------------------------

namespace {

// A database that cannot be read: on the screen, and as the run's reason
// on standard error and in the progress file.
void report_database_failure(const char *what, const char *path)
{
    print_screen_message("%s \"%s\"\n\n", what, path);
    report_run_error("%s \"%s\"\n\n", what, path);
}

// The design entity in record 0: named after the file without directory
// and extension. 0, or -1 when it cannot be made.
int make_header_entity(const char *path, GCO_block_struct *block)
{
    std::string copy = path;
    char *dir = nullptr, *name = nullptr, *ext = nullptr;
    if (split_file_path(&copy[0], &dir, &name, &ext) != 0 || !name) name = &copy[0];
    Gco_design *design = create_design(900, name, static_cast<int>('v'), 0, 0, 1.0);
    if (!design) return -1;
    Gco_entity_header *header = create_entity_header(600, GCO_DESIGN, 0, 'm', 'n', 'n', 'n');
    if (!header) {
        free_design(&design);
        return -1;
    }
    Gco_data &r = block->gco_data[0];
    r.entity = design;
    r.header = header;
    r.he_id = 1;
    r.tg_id = 0;
    add_named_int_attribute(block->gco_data, 0, "KS_ATTR_READ_LEG_CODE", block->read_leg_code, ATTR_KNOWN);
    add_tag_attribute(block->gco_data, 0, name);
    return 0;
}

DbasisRelPtr find_active_material_table(DbasisDatabase *db)
{
    DbasisRelPtr table;
    DbasisViewLayout layout = DbasisViewLayout::cast(db->get_active_view_layout());
    if (!layout.is_null()) {
        DbasisViewPort port = DbasisViewPort::cast(layout.get_active_view_port());
        if (!port.is_null()) table = port.get_material_table();
    }
    if (table.is_null()) table = db->get_active_material_table();
    return table;
}

}  // namespace

int read_rerere_database(DbasisDatabase *db, const char *path, GCO_block_struct *gco_block)
{
    reset_rerere_read_state();
    rerere_read_state.active_material_table = find_active_material_table(db);
    if (gco_progress_globals.debug) print_rerere_materials();

    IcArray<DbasisRelPtr> entities;
    db->get_entities(ENTITY_LIST_MASK, entities);
    long long planes = hierarchy() ? 1 : 0;
    for (int i = 0; i < entities.get_size(); ++i)
        if (DbasisEntity::cast(entities[i]).get_entity_type() == DBASIS_WORK_PLANE) planes++;

    DbasisGroup top = DbasisGroup::cast(db->get_top_level_group());
    int estimate = 0;
    count_rerere_group_entities(top, &estimate);
    if (planes == 0 && estimate == 0) {
        report_run_error("Error: No entities found in the current database %s\n", path);
        return RERERE_READ_NO_ENTITIES;
    }

    const long long size = planes + estimate;
    Gco_data *array = size <= INT_MAX ? static_cast<Gco_data *>(gco_calloc(static_cast<size_t>(size), sizeof(Gco_data)))
                                      : nullptr;
    if (!array) {
        print_progress_error("Memory allocation error\n");
        return RERERE_READ_NO_MEMORY;
    }
    for (long long i = 0; i < size; ++i) array[i].he_id = GCO_ID_VACANT;
    std::free(gco_block->gco_data);
    gco_block->gco_data = array;
    gco_block->nalloc = static_cast<int>(size);
    gco_block->num_ents = 0;

    if (make_header_entity(path, gco_block) != 0) {
        print_progress_error("Memory allocation error\n");
        return RERERE_READ_NO_MEMORY;
    }
    int next_id = 1;
    gco_block->num_ents = 1;

    if (read_rerere_work_planes(top, entities, gco_block, &next_id) != 0) {
        print_progress_error("Error reading Work Planes from current database %s\n", path);
        translator_options.read_errors = 1;
    }

    const int top_gco_id = next_id;
    const int top_id = top.get_id();
    if (read_rerere_group(top, gco_block, &next_id) != 0) {
        print_progress_error("Error reading top level Group #%d\n", top_id);
        translator_options.read_errors = 1;
        count_rerere_read(DBASIS_GROUP, RERERE_FAILED);
    } else {
        count_rerere_read(DBASIS_GROUP, RERERE_STANDALONE);
        if (translator_options.ent_messages) {
            if (hierarchy())
                print_progress_read("Rerere id #%d type Group gco id %d, member(s) read\n", top_id, top_gco_id);
            else
                print_progress_read("Rerere id #%d type Group, member(s) read\n", top_id);
        }
    }
    gco_block->num_ents = next_id;

    if (rerere_read_options.read_variants) list_rerere_display_lists(db, gco_block);
    print_rerere_read_statistics();
    if (rerere_read_options.auto_face) auto_face_bezier_patches(gco_block);
    uppercase_espace_names(gco_block->gco_data, gco_block->num_ents);
    return RERERE_READ_OK;
}

int read_rerere_gco(const char *path, GCO_block_struct *gco_block)
{
    reset_rerere_read_statistics();
    if (!path || !gco_block) return RERERE_READ_NO_DATABASE;

    DbasisFileInfo info;
    // Only a readable regular file is asked about: a FIFO or a device would
    // hold the read, and anything else is a database that cannot be accessed.
    int error = 0;
    if (plat_check_input_file(path, &error) != PLAT_INPUT_READABLE ||
        !DbasisApplication::get_db_info(nullptr, path, info)) {
        report_database_failure("Error accessing database", path);
        return RERERE_READ_NO_DATABASE;
    }
    DbasisAllocationScheme scheme(0);
    // The application lives until the read returns; the database with it.
    auto application = std::make_unique<DbasisApplication>(nullptr, scheme, nullptr, nullptr, nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = application->open_database(&err, path, nullptr, 1, nullptr);
    if (!db) {
        report_database_failure("Error opening db", path);
        return RERERE_READ_NO_DATABASE;
    }
    return read_rerere_database(db, path, gco_block);
}
