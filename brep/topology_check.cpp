// The topology check of one solid: every link between solid, faces, edges
// and vertices is tested from both ends, and every finding is written so
// that one run lists all the damage of a body.
#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"

#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/progress.h"

namespace {

using edge_uv::record_type;
using face_edge::edge_record;
using face_edge::face_record;
using face_edge::vertex_record;

// Slot entries carry their meaning in the sign: a positive entry is an edge id, 0 is a slot
// without an edge (a degenerate side at a pole), and a negative entry is a vertex loop holding
// minus the vertex id.
bool holds_edge(const Gco_face *face, int slot) { return face->edgeptr[slot] > 0; }

// The first slot after start (all loops, in slot order) that holds edge_id.
int find_slot_of_edge(const Gco_face *face, int edge_id, int start)
{
    // A start equal to the slot count is allowed and finds nothing, which happens when the first
    // use of a seam edge sits in the last slot.
    const int n = face_edge::total_slots(face);
    for (int s = start; s < n; ++s)
        if (face->edgeptr[s] == edge_id) return s;
    return -1;
}

// The counters feed both the summary and the verdict: a nonzero entity_type makes the body
// corrupt, while the other kinds alone make it faulty.
struct Topology_counts {
    int entity_type = 0;
    int back_pointer = 0;
    int orientation = 0;
    int continuity = 0;
    int unclassified = 0;
    bool any() const { return entity_type + back_pointer + orientation + continuity + unclassified > 0; }
};

const char *const RULE = "#TMSG0 *******************************************************************\n";

// Called once per body, and only when some counter is nonzero. Continuity breaks have no line
// here; they were written when found, and their count decides whether the back pointer total is
// shown.
void write_summary(int solid_id, const Topology_counts &c)
{
    print_progress_info("#TMSG0\n");
    print_progress_info("%s", RULE);
    print_progress_info("#TMSG0 Topology exceptions for solid id %d ...\n", solid_id);
    if (c.orientation > 0) {
        print_progress_info("#TMSG0\n");
        print_progress_info("#TMSG0 %5d Orientation errors\n", c.orientation);
    }
    if (c.entity_type > 0) {
        print_progress_info("#TMSG0\n");
        print_progress_info("#TMSG0 %5d Entity type errors - corrupt body\n", c.entity_type);
    }
    // Back pointer totals are held back as soon as one continuity break exists: 3 back pointer
    // errors with 1 break print no total. The resew hint also needs a body without entity type
    // errors.
    if (c.back_pointer > 0 && c.continuity == 0) {
        print_progress_info("#TMSG0\n");
        print_progress_info("#TMSG0 %5d Back pointer errors\n", c.back_pointer);
        if (c.entity_type == 0) print_progress_info("#TMSG0 It may be possible to extract and resew the faces\n");
    }
    if (c.unclassified > 0) {
        print_progress_info("#TMSG0\n");
        print_progress_info("#TMSG0 %5d Unclassified errors\n", c.unclassified);
    }
    print_progress_info("#TMSG0\n");
    print_progress_info("%s", RULE);
}

// Steps for one slot holding an edge id of a face of the solid.
void check_edge_slot(Gco_data *gco_data, int solid_id, bool open_solid, int face_id, const Gco_face *face,
                     int slot, int loop, int first, int last, Topology_counts &c)
{
    const int edge_id = face->edgeptr[slot];
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    // Everything below reads the edge record, so a bad id ends the checks of this slot after one
    // finding.
    if (!edge) {
        print_progress_info("#TMSG1 Error - solid %d face id %d edge id %d is not an edge\n", solid_id, face_id,
                            edge_id);
        ++c.entity_type;
        return;
    }
    // A damaged count is clamped to the two face links that are read: 7 becomes 2 and -1 becomes
    // 0, which then reports the edge as not linked.
    const int nface = edge->nface < 0 ? 0 : (edge->nface > 2 ? 2 : edge->nface);
    bool linked = false;
    for (int k = 0; k < nface; ++k) linked = linked || edge->faceid[k] == face_id;
    if (!linked) {
        print_progress_info("#TMSG2 Error - solid %d face id %d edge id %d does not link to face\n", solid_id,
                            face_id, edge_id);
        ++c.back_pointer;
    } else {
        // A seam edge names the same face in both links, and only then may that face use it twice.
        const bool double_link = edge->nface == 2 && edge->faceid[0] == edge->faceid[1];
        // Looking back over the earlier slots of this loop reports a pair once, at its later slot.
        // With uses at slots 4 and 6, slot 4 finds nothing and slot 6 finds slot 4.
        for (int s = first; s < slot && !double_link; ++s) {
            if (face->edgeptr[s] != edge_id) continue;
            print_progress_info("#TMSG2 Error - solid %d face id %d edge id %d used twice by face does not have "
                                "double link\n",
                                solid_id, face_id, edge_id);
            ++c.back_pointer;
        }
    }

    int code;
    // In an open solid an edge with one face is a legitimate border, so it passes when that face
    // is this one. Other edges must have two uses that run in opposite senses.
    if (open_solid && edge->nface == 1)
        code = edge->faceid[0] == face_id ? EDGE_SENSES_OPPOSED : EDGE_SENSES_UNLINKED;
    else
        code = check_edge_face_senses(gco_data, edge_id);
    // The senses are tested once per slot, so a bad edge between two faces of this solid is
    // reported from both of them and counted twice.
    if (code != EDGE_SENSES_OPPOSED) {
        print_progress_info("#TMSG3 Error - solid %d face id %d edge id %d ", solid_id, face_id, edge_id);
        if (code == EDGE_SENSES_NOT_TWO_FACES) {
            // An open solid's edge with a face count other than 1 or 2 ends
            // its line the way a brep solid's does.
            print_progress_info("- nfaces incorrect %d\n", edge->nface);
            ++c.back_pointer;
        } else if (code == EDGE_SENSES_BOTH_FORWARD || code == EDGE_SENSES_BOTH_REVERSED) {
            print_progress_info("- usage incorrect %d\n", code);
            ++c.orientation;
        } else if (code == EDGE_SENSES_UNLINKED) {
            print_progress_info("- linkage incorrect\n");
            ++c.back_pointer;
        } else {
            print_progress_info(" \n");
            ++c.unclassified;
        }
    }

    // Both ends are tested even if the first fails. A closed edge has the same vertex at both
    // ends, so damage to that vertex shows up twice.
    for (int k = 0; k < 2; ++k) {
        const int vertex_id = edge->vertid[k];
        if (vertex_id <= 0) {
            print_progress_info("#TMSG4 Error - solid %d face id %d  edge id %d  vertex id %d  invalid\n", solid_id,
                                face_id, edge_id, vertex_id);
            ++c.entity_type;
            continue;
        }
        const Vertex_links v = check_vertex_links(gco_data, vertex_id, edge_id, solid_id);
        if (v == VERTEX_LINKS_SOUND) continue;
        print_progress_info("#TMSG4 Error - solid %d face id %d edge id %d ", solid_id, face_id, edge_id);
        switch (v) {
        case VERTEX_LINKS_NOT_A_VERTEX:
            print_progress_info("vertex %d (id %d) is not a vertex\n", k, vertex_id);
            ++c.entity_type;
            break;
        case VERTEX_LINKS_EDGE_NOT_LISTED:
            print_progress_info("vertex %d (id %d) does not link to edge\n", k, vertex_id);
            ++c.back_pointer;
            break;
        case VERTEX_LINKS_OTHER_SOLID:
            print_progress_info("vertex %d (id %d) does not link to solid\n", k, vertex_id);
            ++c.back_pointer;
            break;
        default:
            print_progress_info(" \n");
            ++c.unclassified;
            break;
        }
    }

    // A positive direction walks the edge from vertid[0] to vertid[1]. With vertices 5 and 9,
    // direction 1 ends at 9 and direction -1 ends at 5.
    const int end_vertex = face->direction[slot] > 0 ? edge->vertid[1] : edge->vertid[0];
    int next = -1;
    // Without a following edge within reach there is nothing to compare, so the slot passes.
    if (next_loop_edge(face, slot, loop, first, last, &next) != 0) return;
    const Gco_edge *next_edge = edge_record(gco_data, face->edgeptr[next]);
    // An id that is no edge is not counted here, because the visit to its own slot reports it.
    if (!next_edge) return;
    const int start_vertex = face->direction[next] > 0 ? next_edge->vertid[0] : next_edge->vertid[1];
    if (start_vertex == end_vertex) return;
    print_progress_info("#TMSG2 Error - solid %d face id %d edge id %d vert %d does not link to\n", solid_id,
                        face_id, edge_id, end_vertex);
    print_progress_info("#TMSG2                        next edge id %d vert %d \n", face->edgeptr[next],
                        start_vertex);
    ++c.continuity;
}

} // namespace

// Finds the edge that follows slot in its loop, wrapping at the end and stepping over at most one
// slot without an edge. On -1 next_slot is left untouched. With slots 3 to 6 holding 11, 0, 12,
// 13, slot 3 gives 5 and slot 6 gives 3.
int next_loop_edge(const Gco_face *face, int slot, int loop, int first_slot, int last_slot, int *next_slot)
{
    (void)loop;
    int found = -1;
    // After the last slot comes the first. A loop of one closed edge is therefore followed by
    // itself. The step to the second slot needs more than two slots, since with two it would land
    // on slot again.
    if (slot == last_slot) {
        if (holds_edge(face, first_slot))
            found = first_slot;
        else if (last_slot - first_slot + 1 > 2 && holds_edge(face, first_slot + 1))
            found = first_slot + 1;
    } else if (holds_edge(face, slot + 1)) {
        found = slot + 1;
    } else if (slot + 2 <= last_slot && holds_edge(face, slot + 2)) {
        // The step over an empty slot must stay inside the loop, as slot + 2 could already belong
        // to the next loop of the face.
        found = slot + 2;
    } else if (slot + 1 == last_slot && holds_edge(face, first_slot)) {
        // The empty slot was the last one, so the step over it wraps: in slots 3 to 6 with slot 6
        // empty, slot 5 gives 3.
        found = first_slot;
    }
    if (found < 0) return -1;
    *next_slot = found;
    return 0;
}

// Mirror of next_loop_edge: one slot back, or two when the nearer one holds no edge, wrapping at
// the start. On -1 prev_slot is left untouched.
int prev_loop_edge(const Gco_face *face, int slot, int loop, int first_slot, int last_slot, int *prev_slot)
{
    (void)loop;
    // Stepping over a slot across the wrap needs a third slot; in a loop of two it would come back
    // to the starting slot.
    const bool more_than_two = last_slot - first_slot + 1 > 2;
    int found = -1;
    if (slot == first_slot) {
        if (holds_edge(face, last_slot))
            found = last_slot;
        else if (more_than_two && holds_edge(face, last_slot - 1))
            found = last_slot - 1;
    } else if (holds_edge(face, slot - 1)) {
        found = slot - 1;
    } else if (slot - 2 >= first_slot && holds_edge(face, slot - 2)) {
        found = slot - 2;
    } else if (slot - 1 == first_slot && more_than_two && holds_edge(face, last_slot)) {
        found = last_slot;
    }
    if (found < 0) return -1;
    *prev_slot = found;
    return 0;
}

// Finds the two uses of the edge and adds up their senses. When the factors are 1 or -1, opposed
// uses give 0 and equal ones give 2 or -2, and the cast at the end relies on the enum carrying
// these sums.
Edge_face_senses check_edge_face_senses(Gco_data *gco_data, int edge_id)
{
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    if (!edge || edge->nface != 2) return EDGE_SENSES_NOT_TWO_FACES;
    int sum = 0, previous = -1;
    for (int k = 0; k < 2; ++k) {
        const Gco_face *face = face_record(gco_data, edge->faceid[k]);
        if (!face || face->ndom <= 0 || !face->nedges || !face->edgeptr || !face->direction)
            return EDGE_SENSES_UNLINKED;
        // Both uses of a seam edge are counted: the second search starts past
        // the slot the first one found.
        const int start = k == 1 && edge->faceid[1] == edge->faceid[0] ? previous + 1 : 0;
        // For a seam at slots 2 and 7 the first search gives 2 and the second starts at 3 and
        // gives 7. A seam listed by its face just once finds no second slot and counts as
        // unlinked.
        const int s = find_slot_of_edge(face, edge_id, start);
        if (s < 0) return EDGE_SENSES_UNLINKED;
        previous = s;
        // The slot's sense is relative to the face, so it is multiplied by the sense of the face
        // itself before two faces are compared.
        sum += face->direction[s] * face->dirn;
    }
    return static_cast<Edge_face_senses>(sum);
}

// The tests go from the record to the edge list to the owning solid, and the first failure is the
// one returned. A vertex of another solid that also misses the edge is thus reported as not
// listing it.
Vertex_links check_vertex_links(Gco_data *gco_data, int vertex_id, int edge_id, int solid_id)
{
    const Gco_vertex *vertex = vertex_record(gco_data, vertex_id);
    if (!vertex) return VERTEX_LINKS_NOT_A_VERTEX;
    bool listed = false;
    // A missing edge list or a count of zero or less leaves listed false.
    for (int k = 0; k < vertex->ncurves && vertex->edgelist; ++k) listed = listed || vertex->edgelist[k] == edge_id;
    if (!listed) return VERTEX_LINKS_EDGE_NOT_LISTED;
    return vertex->solid == solid_id ? VERTEX_LINKS_SOUND : VERTEX_LINKS_OTHER_SOLID;
}

Solid_topology check_solid_topology(Gco_data *gco_data, int solid_id)
{
    const int type = record_type(gco_data, solid_id);
    // The type is settled before the record is cast to Gco_brep. An entity of another type is
    // faulty and gets no summary.
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) {
        print_progress_info("#TMSG0 Error - entity %d is not a brep solid or open solid\n", solid_id);
        return SOLID_TOPOLOGY_FAULTY;
    }
    const bool open_solid = type == GCO_OPEN_SOLID;
    const Gco_brep *solid = static_cast<const Gco_brep *>(gco_data[solid_id].entity);
    if (solid->nshells <= 0 || !solid->nfaces) return SOLID_TOPOLOGY_SOUND;

    Topology_counts c;
    // The face ids of all shells form one flat list. With 6 and 4 faces, shell 1 starts at index
    // 6. The index advances in the loop header, so the continue statements below cannot put it out
    // of step.
    int running = 0;
    for (int shell = 0; shell < solid->nshells; ++shell) {
        for (int f = 0; f < solid->nfaces[shell] && solid->faceid; ++f, ++running) {
            const int face_id = solid->faceid[running];
            const Gco_face *face = face_record(gco_data, face_id);
            if (!face) {
                print_progress_info("#TMSG1 Error - solid %d face %d (id %d) is not a face\n", solid_id, running,
                                    face_id);
                ++c.entity_type;
                continue;
            }
            // A wrong owner does not stop the checks; the loops of the face are still walked so
            // that one run shows their damage too.
            if (face->solid != solid_id) {
                print_progress_info("#TMSG2 Error - solid %d face id %d does not link to solid\n", solid_id,
                                    face_id);
                ++c.back_pointer;
            }
            if (!face->nedges || !face->edgeptr || !face->direction) continue;
            int first = 0;
            for (int loop = 0; loop < face->ndom; first += face->nedges[loop], ++loop) {
                // Loops lie back to back in the slot arrays: with 4 and 3 edges they span slots 0
                // to 3 and 4 to 6. A loop of no edges gives last = first - 1 and is passed over.
                // The header adds the count before it moves loop on.
                const int last = first + face->nedges[loop] - 1;
                for (int slot = first; slot <= last; ++slot) {
                    const int ptr = face->edgeptr[slot];
                    if (ptr == 0) continue;
                    if (ptr < 0) {
                        // An entry of -17 is a vertex loop at vertex 17. The limit is tested first
                        // because negating the smallest int overflows.
                        const Gco_vertex *vertex = ptr > -2147483647 ? vertex_record(gco_data, -ptr) : nullptr;
                        if (!vertex) {
                            print_progress_info("#TMSG1 Error - solid %d face id %d edge id %d is not a vertex "
                                                "loop\n",
                                                solid_id, face_id, ptr);
                            ++c.entity_type;
                        } else if (vertex->solid != solid_id) {
                            print_progress_info("#TMSG5 Error - vertex id %d does not link to solid %d\n", -ptr,
                                                solid_id);
                            ++c.back_pointer;
                        }
                        continue;
                    }
                    check_edge_slot(gco_data, solid_id, open_solid, face_id, face, slot, loop, first, last, c);
                }
            }
        }
    }
    if (!c.any()) return SOLID_TOPOLOGY_SOUND;
    write_summary(solid_id, c);
    // One wrong entity type outweighs any number of other findings.
    return c.entity_type > 0 ? SOLID_TOPOLOGY_CORRUPT : SOLID_TOPOLOGY_FAULTY;
}
