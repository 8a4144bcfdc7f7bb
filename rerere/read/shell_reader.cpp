// The shell reader of the RERERE read leg: the faces of a database shell are
// read into a scratch block of the shell's own, gathered into one open
// solid, sewn on a copy and lifted out compact, and only then appended to
// the model block, so that the model never holds a half-built shell. When
// sewing is off the faces stay one un-sewn body; when it cannot be done, or
// break_shells asks for it, every face becomes an open solid of its own.
// The angle-tolerance attribute setters that the shell's double attributes
// feed live here too.
#include "rerere/read/rerere_read.h"
#include "rerere/read/read_support.h"

#include <cstring>
#include <vector>

#include "brep/prepare/brep_copy.h"
#include "brep/sew/sew.h"
#include "reports/reports.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// ---- angle tolerance attributes -------------------------------------------------------------------

namespace {

void set_coded_angle_attribute(Gco_data *gco_data, int id, double value, int code, const char *name)
{
    if (!gco_data || id < 0 || !gco_data[id].header) return;
    const int type = gco_data[id].header->entity_type;
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID && type != GCO_COMP_CRV) return;
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) == 0 && position >= 0) {
        Gco_attribute &a = gco_data[id].attributes->records[position];
        if (a.value_type == 'd' && a.count >= 1) {
            a.values[0].d = value;
            return;
        }
    }
    add_entity_attribute(gco_data, id, code, ATTR_KNOWN, name, 'd', 1, value);
}

}  // namespace

void set_angle_tolerance_attribute(Gco_data *gco_data, int id, double value)
{
    set_coded_angle_attribute(gco_data, id, value, ATTR_ANGLE_TOLERANCE, "ANGLE_TOLERANCE");
}

void set_dormant_angle_tolerance_attribute(Gco_data *gco_data, int id, double value)
{
    set_coded_angle_attribute(gco_data, id, value, ATTR_DORMANT_ANGLE_TOLERANCE, "DORMANT_ANGLE_TOLERANCE");
}

namespace {

// ---- what the shell gives its body -------------------------------------------------------------------

constexpr int kAngleToleranceType = 5;

struct Shell_attributes {
    int id;
    const char *name;
    char source[128];
    double sew_tolerance;
    bool tolerance_marked;  // the tolerance came from sew_tol or from the shell
    bool has_angle;
    bool angle_dormant;
    double angle;
};

// The first double attribute of the angle type, dormant or not.
void find_shell_angle(const DbasisShell &shell, Shell_attributes &s)
{
    IcArray<DbasisRelPtr> attribs;
    const int n = shell.get_attribs(attribs, DBASIS_DOUBLE_ATTRIB);
    for (int i = 0; i < n; ++i) {
        const DbasisDoubleAttrib a = DbasisDoubleAttrib::cast(attribs[i]);
        if (a.is_null() || a.get_type_identifier() != kAngleToleranceType) continue;
        s.has_angle = true;
        s.angle_dormant = a.is_dormant();
        s.angle = a.get_value();
        return;
    }
}

// Name, source, sewing tolerance and angle, in that order; what the record
// holds already stays.
void give_shell_attributes(Gco_data *gco_data, int body, const Shell_attributes &s)
{
    if (rerere_read_options.read_names && s.name && *s.name) add_tag_attribute(gco_data, body, s.name);
    if (*s.source && std::strcmp(s.source, "RERERE") != 0 && std::strcmp(s.source, "NX") != 0)
        add_publish_attribute(gco_data, body, s.source);
    else
        add_named_text_attribute(gco_data, body, "ICEM_SRC", std::strcmp(s.source, "NX") == 0 ? "NX" : "RERERE");
    int position = -1;
    if (s.tolerance_marked && find_attribute(gco_data, body, ATTR_SEWING_TOLERANCE, &position) != 0)
        set_sewing_tolerance_attribute(gco_data, body, s.sew_tolerance);
    if (s.has_angle) {
        if (s.angle_dormant)
            set_dormant_angle_tolerance_attribute(gco_data, body, s.angle);
        else
            set_angle_tolerance_attribute(gco_data, body, s.angle);
    }
}

// ---- blocks ------------------------------------------------------------------------------------

// The records that live records of source take in a block they are
// appended to, counted from 0: the appended records keep their order, dead
// ones are passed over (and get -1).
std::vector<int> appended_positions(const GCO_block_struct &source)
{
    std::vector<int> positions(static_cast<size_t>(source.num_ents), -1);
    int k = 0;
    for (int i = 0; i < source.num_ents; ++i) {
        const Gco_data &r = source.gco_data[i];
        if (r.header && r.entity && r.he_id >= 0) positions[static_cast<size_t>(i)] = k++;
    }
    return positions;
}

bool is_live(const Gco_data &r, int type)
{
    return r.he_id >= 0 && r.header && r.entity && r.header->entity_type == type;
}

// The shell's body of the listed faces at the end of the block; its faces
// and the vertices of their edges name it. Its id, or -1.
int append_shell_body(GCO_block_struct *block, const std::vector<int> &faces, int layer, int he_id)
{
    if (block->nalloc - block->num_ents < 1 && grow_gco_data(block, 1) != 0) return -1;
    const int nfaces[1] = {static_cast<int>(faces.size())};
    Gco_brep *brep = create_bsolid(GCO_CREATE_BSOLID, 1, 1, nfaces, faces.data());
    Gco_entity_header *h = brep ? create_entity_header(600, GCO_OPEN_SOLID, layer, 'm', 'y', 'y', 'n') : nullptr;
    if (!h) {
        free_bsolid(&brep);
        return -1;
    }
    const int body = block->num_ents;
    Gco_data *d = block->gco_data;
    d[body].header = h;
    d[body].entity = brep;
    d[body].he_id = he_id;
    block->num_ents = body + 1;
    for (int f : faces) {
        Gco_face *face = static_cast<Gco_face *>(d[f].entity);
        face->solid = body;
        int total = 0;
        for (int l = 0; l < face->ndom; ++l) total += face->nedges[l];
        for (int k = 0; k < total; ++k) {
            const int e = face->edgeptr[k];
            if (e <= 0 || e >= body || !is_live(d[e], GCO_EDGE)) continue;
            for (int v : static_cast<const Gco_edge *>(d[e].entity)->vertid)
                if (v >= 0 && v < body && is_live(d[v], GCO_VERTEX)) static_cast<Gco_vertex *>(d[v].entity)->solid = body;
        }
    }
    return body;
}

// The sewing's outcome by its result and body count: true when the body
// came through (sewn, or left alone as one face).
bool report_sewing(int shell_id, int result, int count)
{
    if (result == SEW_OK && count == 1) return true;
    if (result == SEW_TOO_FEW_FACES) {
        print_progress_warn("Warning: Shell #%d not sewn\n", shell_id);
        print_progress_warn("  - only one face\n");
        read_warnings_found = 1;
        return true;
    }
    print_progress_error("Error whilst sewing Shell #%d\n", shell_id);
    switch (result) {
    case SEW_OK: print_progress_error("  - sew resulted in >1 shell\n"); break;
    case SEW_BAD_BODY: print_progress_error("  - invalid entity id\n"); break;
    case SEW_NO_MEMORY: print_progress_error("  - memory allocation failure\n"); break;
    case SEW_TOPOLOGY: print_progress_error("  - edge matching failure\n"); break;
    case SEW_BODY_COUNT: print_progress_error("  - possible isolated Face in Shell\n"); break;
    default: print_progress_error("  - unknown error %d\n", result); break;
    }
    translator_options.read_errors = 1;
    return false;
}

int separate_faces(GCO_block_struct *scratch)
{
    if (make_face_open_solids(scratch) == 0) return 0;
    print_progress_error("Error creating Opensols for the Faces\n");
    translator_options.read_errors = 1;
    return -1;
}

int shell_error(const char *format, int shell_id)
{
    print_progress_error(format, shell_id);
    translator_options.read_errors = 1;
    return -1;
}

}  // namespace

// ---- the shell reader -------------------------------------------------------------------------------

int read_rerere_shell(const DbasisShell &shell, GCO_block_struct *gco_block, int *next_id)
{
    Shell_attributes s{};
    s.id = shell.get_id();
    s.name = shell.get_name();
    entity_export_name(shell, s.source);
    find_shell_angle(shell, s);
    IcArray<DbasisRelPtr> faces;
    shell.get_faces(faces);
    const int F = faces.get_size();
    const int break_shells = rerere_read_options.break_shells ? 1 : 0;
    bool separate = break_shells != 0;
    std::vector<int> face_ids;
    if (!break_shells) face_ids.reserve(static_cast<size_t>(F));
    if (translator_options.ent_messages) print_progress_read("Beginning read of shell rerere id #%d\n", s.id);

    Scratch_block scratch;
    int scratch_next = 0;
    const double tolerance = rerere_face_tolerance(s.source);
    int nread = 0;
    rerere_read_state.reading_shell_faces = 1;
    for (int i = 0; i < F; ++i) {
        const DbasisFace face = DbasisFace::cast(faces[i]);
        int face_id = -1;
        const int first_new = scratch_next;
        const int r = face.is_null() ? -1
                                     : read_rerere_face(face, &scratch.b, &scratch_next, break_shells, &face_id,
                                                        tolerance, s.source);
        // What a failed face left stays with the rest; the block counts it.
        if (scratch.b.num_ents < scratch_next) scratch.b.num_ents = scratch_next;
        if (r != 0) {
            count_rerere_read(DBASIS_FACE, RERERE_FAILED);
            print_progress_error("Error: Unable to read Face #%d of Shell #%d\n", face.is_null() ? -1 : face.get_id(),
                                 s.id);
            translator_options.read_errors = 1;
            continue;
        }
        ++nread;
        count_rerere_read(DBASIS_FACE, RERERE_SUBORDINATE);
        if (break_shells) continue;
        face_ids.push_back(face_id);
        // Pieces that the knot-line split cut off this face follow it in the
        // block and join the shell right after it, so that the body holds
        // every piece.
        for (int id = (face_id > first_new ? face_id : first_new) + 1; id < scratch.b.num_ents; ++id)
            if (is_live(scratch.b.gco_data[id], GCO_FACE)) face_ids.push_back(id);
    }
    rerere_read_state.reading_shell_faces = 0;

    bool sew = !break_shells && rerere_read_options.sew_shells != 0;
    if (nread < F) {
        print_progress_warn("Warning: Not all faces read for Shell #%d\n", s.id);
        if (nread == 0) return shell_error("Error: No faces left in Shell #%d\n", s.id);
        if (sew) {
            read_warnings_found = 1;
            print_progress_warn("         Unable to perform sewing.\n");
            print_progress_warn("         Faces read will be treated seperately\n");
            sew = false;
            separate = true;
            if (separate_faces(&scratch.b) != 0) return -1;
        }
    }

    Scratch_block sewing;
    if (sew && append_gco_block(&scratch.b, &sewing.b) != 0)
        return shell_error("Error whilst preparing for sewing process for Shell #%d\n", s.id);
    GCO_block_struct *work = sew ? &sewing.b : &scratch.b;
    if (work->num_ents == 0) return 0;

    const int layer = rerere_read_layer(shell.get_layer_number());
    int body = -1;
    if (!separate) {
        // In the sewing block the faces sit where the copy put them.
        std::vector<int> listed(face_ids);
        if (sew) {
            const std::vector<int> positions = appended_positions(scratch.b);
            for (int &f : listed) f = positions[static_cast<size_t>(f)];
        }
        body = append_shell_body(work, listed, layer, s.id);
        if (body < 0) {
            print_progress_error("Memory allocation error\n");
            translator_options.read_errors = 1;
            return -1;
        }
    }

    const double edge_tolerance = shell.get_edge_tolerance();
    s.tolerance_marked = true;
    if (rerere_read_options.sew_tol > 0.0)
        s.sew_tolerance = rerere_read_options.sew_tol;
    else if (edge_tolerance > 0.0)
        s.sew_tolerance = edge_tolerance;
    else {
        const double units = translator_options.units > 0.0 ? translator_options.units : 1.0;
        s.sew_tolerance = 0.09 / units;
        s.tolerance_marked = false;
    }

    int result = 0;
    if (sew) {
        int ids[1] = {body}, count = 1;
        const int r = sew_brep_bodies(&sewing.b, ids, &count, s.sew_tolerance);
        if (report_sewing(s.id, r, count)) {
            body = ids[0];
            Gco_data &b = sewing.b.gco_data[body];
            // The header alone tells an open solid: the body record's own
            // type code stays 26 for both kinds of body.
            b.header->entity_type = GCO_OPEN_SOLID;
            b.header->layer_number = layer;
            scratch.release();
            if (copy_brep_block(sewing.b.gco_data, body, &scratch.b) != 0)
                return shell_error("Error whilst copying sewn Shell #%d\n", s.id);
            body = 0;
        } else {
            print_progress_info("Shell's faces will be translated seperately\n");
            if (separate_faces(&scratch.b) != 0) return -1;
            separate = true;
            body = -1;
            result = -1;
        }
        sewing.release();
    }

    // A shell that failed gives its faces none of its own attributes.
    if (result == 0 && !separate) {
        give_shell_attributes(scratch.b.gco_data, body, s);
    } else if (result == 0) {
        // No body of its own: what the shell says goes to every open solid
        // made from its faces.
        for (int id = 0; id < scratch.b.num_ents; ++id)
            if (is_live(scratch.b.gco_data[id], GCO_OPEN_SOLID)) give_shell_attributes(scratch.b.gco_data, id, s);
    }

    const int former = *next_id;
    gco_block->num_ents = former;
    const int body_position = body >= 0 ? appended_positions(scratch.b)[static_cast<size_t>(body)] : -1;
    if (append_gco_block(&scratch.b, gco_block) != 0)
        return shell_error("Error adding Shell #%d to main data block\n", s.id);
    scratch.release();
    *next_id = gco_block->num_ents;

    Gco_data *d = gco_block->gco_data;
    const int material = rerere_read_options.read_material && !rerere_read_state.active_material_table.is_null()
                             ? rerere_shell_material(shell)
                             : -1;
    for (int id = former; id < *next_id; ++id) {
        if (!is_live(d[id], GCO_OPEN_SOLID)) continue;
        if (material >= 0) add_rerere_material_attributes(d, id, material);
        if (translator_options.groups && rerere_read_state.current_group_id >= 0)
            add_group_member(d, rerere_read_state.current_group_id, id);
    }

    if (!separate) {
        body = former + body_position;
        const Gco_brep *b = static_cast<const Gco_brep *>(d[body].entity);
        if (b->nshells > 0 && b->nfaces[0] == 1) add_single_face_skin_attribute(d, body);
        if (translator_options.ent_messages)
            print_progress_read("Rerere id #%d type shell read - gco id %d\n", s.id, body);
    } else if (translator_options.ent_messages) {
        print_progress_read("Rerere id #%d type shell read as seperate faces\n", s.id);
    }
    return result;
}
