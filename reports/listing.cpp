// The post-read entity listing that runs once after every successful read
// leg: one pass counts the entities by kind (standalone and subordinate),
// handing each to the colour change and each face to the surface check; the
// entity table with its sub-listings goes to the screen and the progress
// file; an empty model is declared; then the read-leg summary, the analysis,
// the simplification, the bill of materials and the attributes file follow.
#include "runtime/frame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "brep/analysis.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"
#include "reports/report_state.h"
#include "reports/reports.h"

// An integer attribute with this code keeps a GCO_FSOL out of the table and its sub-listing; the
// colour change still reaches it.
constexpr int ATTR_FSOL_EXCLUDED = 40003;

// ---- rows of the table ----------------------------------------------------------------------------

enum Row_kind {
    // The order is the print order of the table and also the index into row_specs, so a new row
    // has to go into both at the same place. ROW_COUNT must stay last, as it sizes the arrays.
    ROW_POINTS, ROW_ARCS, ROW_CONICS, ROW_LINES, ROW_STRINGS, ROW_CURVES, ROW_SURFACES, ROW_CONES,
    ROW_CYLINDERS, ROW_SPHERES, ROW_TORUS, ROW_SREVS, ROW_TCYLS, ROW_RSURFS, ROW_PLANES, ROW_CST,
    ROW_FACES, ROW_EDGES, ROW_VERTICES, ROW_BSOLIDS, ROW_FSOLIDS, ROW_FSOLIDS2, ROW_PRIMITIVES,
    ROW_CSG_SOLIDS, ROW_OPEN_SOLIDS, ROW_AXIS_SYSTEMS, ROW_DETAILS, ROW_DITTOS, ROW_DRAWINGS, ROW_VIEWS,
    ROW_DIMENSIONS, ROW_TEXTS, ROW_SYMBOLS, ROW_GDT, ROW_ROUGHNESS, ROW_DATUM, ROW_CROSS_HATCH,
    ROW_ANALYSES, ROW_SKETCHES, ROW_CONSTRAINTS, ROW_EXPRESSIONS, ROW_COMP_CRVS, ROW_GROUPS,
    ROW_3D_VIEWS, ROW_MATERIALS, ROW_COUNT
};

// Label, and whether the row ever shows a subordinate column.
struct Row_spec {
    const char *label;
    bool subordinate_column;
};

// Entries are matched to Row_kind by position alone. A missing entry would shift the labels behind
// it and leave the last one null.
static const Row_spec row_specs[ROW_COUNT] = {
    {"Points", true}, {"Arcs", true}, {"Conics", true}, {"Lines", true}, {"Strings", true},
    {"Curves", true}, {"Surfaces", true}, {"Cones", true}, {"Cylinders", true}, {"Spheres", true},
    {"Torus", true}, {"Srevs", true}, {"Tcyls", true}, {"Rsurfs", true}, {"Planes", true},
    {"CST", false}, {"Faces", true}, {"Edges", true}, {"Vertices", true}, {"Bsolids", true},
    {"Fsolids", true}, {"Fsolids2", true}, {"Primitives", true}, {"CSG Solids", true},
    {"Open solids", true}, {"Axis systems", true}, {"Details", false}, {"Dittos", true},
    {"Drawings", false}, {"Views", false}, {"Dimensions", true}, {"Texts", true}, {"Symbols", true},
    {"GDT", true}, {"Roughness", true}, {"Datum", true}, {"Cross Hatch", false}, {"Analyses", false},
    {"Sketches", true}, {"Constraints", true}, {"Expressions", true}, {"Comp_crvs", true},
    {"Groups", true}, {"3D Views", true}, {"Materials", true},
};

// The standalone number is not stored; print_row derives it as total minus subordinate.
struct Row_count {
    int total;
    int subordinate;
};

static int dimension2_row(const Gco_dimension2 *d)
{
    // A missing entity gives -1, which matches none of the ranges and ends up among the symbols,
    // as does an unlisted type such as 13.
    int t = d ? d->dim_type : -1;
    if ((t >= 0 && t <= 8) || t == 16 || t == 24) return ROW_DIMENSIONS;
    if (t == 9 || t == 23) return ROW_TEXTS;
    if (t == 10) return ROW_GDT;
    if (t == 14) return ROW_ROUGHNESS;
    if (t == 11 || t == 12) return ROW_DATUM;
    return ROW_SYMBOLS;
}

// The row of a record; -1 for the types that are not counted. counts_subordinate
// tells whether a subordinate entity is counted in the subordinate column.
static int row_of(const Gco_data &r, bool *counts_subordinate)
{
    *counts_subordinate = true;
    // The header is read without a test, so the caller must have skipped records that lack one.
    // The entity may be null; the cases that look inside it check for that.
    switch (r.header->entity_type) {
    case GCO_POINT: return ROW_POINTS;
    case GCO_CONIC: {
        const Gco_conic *c = static_cast<const Gco_conic *>(r.entity);
        // Type 'a' separates the arcs from the other conics; count_solid_edge uses the same test.
        return c && c->type == 'a' ? ROW_ARCS : ROW_CONICS;
    }
    case GCO_STRING: {
        const Gco_string *s = static_cast<const Gco_string *>(r.entity);
        // A string is a line when it has exactly one section of two points; one section of three
        // points, or two sections of two, stays a string.
        bool line = s && s->nsections == 1 && s->sections && s->sections[0].npoints == 2;
        return line ? ROW_LINES : ROW_STRINGS;
    }
    case GCO_PCURVE: return ROW_CURVES;
    case GCO_PSURFACE: return ROW_SURFACES;
    case GCO_CONE: return ROW_CONES;
    case GCO_CYLINDER: return ROW_CYLINDERS;
    case GCO_SPHERE: return ROW_SPHERES;
    case GCO_TORUS: return ROW_TORUS;
    case GCO_SREVOLUTION: return ROW_SREVS;
    case GCO_TCYLINDER: return ROW_TCYLS;
    case GCO_RSURFACE: return ROW_RSURFS;
    case GCO_PLANE: return ROW_PLANES;
    case GCO_CST: *counts_subordinate = false; return ROW_CST;
    case GCO_FACE: return ROW_FACES;
    case GCO_EDGE: return ROW_EDGES;
    case GCO_VERTEX: return ROW_VERTICES;
    case GCO_BSOLID: return ROW_BSOLIDS;
    case GCO_FSOL: return ROW_FSOLIDS;
    case GCO_FSOL2: return ROW_FSOLIDS2;
    case GCO_PSOL: return ROW_PRIMITIVES;
    case GCO_CSOL: return ROW_CSG_SOLIDS;
    case GCO_OPEN_SOLID: return ROW_OPEN_SOLIDS;
    case GCO_ESPACE: return ROW_AXIS_SYSTEMS;
    case GCO_DETAIL: *counts_subordinate = false; return ROW_DETAILS;
    case GCO_DITTO: return ROW_DITTOS;
    case GCO_DRAWING: *counts_subordinate = false; return ROW_DRAWINGS;
    case GCO_VIEW: *counts_subordinate = false; return ROW_VIEWS;
    // This row is shared with GCO_DIMENSION2, whose subordinate entities are counted in that
    // column. A GCO_DIMENSION adds to the total alone and therefore shows up as standalone. Texts
    // work the same way.
    case GCO_DIMENSION: *counts_subordinate = false; return ROW_DIMENSIONS;
    case GCO_TEXT: *counts_subordinate = false; return ROW_TEXTS;
    case GCO_DIMENSION2: return dimension2_row(static_cast<const Gco_dimension2 *>(r.entity));
    case GCO_XHATCH: *counts_subordinate = false; return ROW_CROSS_HATCH;
    case GCO_ANALYSIS: *counts_subordinate = false; return ROW_ANALYSES;
    case GCO_SKETCH: return ROW_SKETCHES;
    case GCO_CONSTRAINT: return ROW_CONSTRAINTS;
    case GCO_EXPRESSION: return ROW_EXPRESSIONS;
    case GCO_COMP_CRV: return ROW_COMP_CRVS;
    case GCO_GROUP: return ROW_GROUPS;
    case GCO_VIEW_3D: return ROW_3D_VIEWS;
    case GCO_MATERIAL: return ROW_MATERIALS;
    default: return -1;
    }
}

static bool has_int_attribute(Gco_data *gco_data, int id, int code)
{
    const Gco_attributes *list = gco_data[id].attributes;
    // The value type is part of the test, so a record with the right code but other values does
    // not count.
    for (int j = 0; list && list->records && j < list->count; ++j)
        if (list->records[j].code == code && list->records[j].value_type == 'i') return true;
    return false;
}

// ---- output to both places --------------------------------------------------------------------------------

// One line of the table or a sub-listing, to the screen and to the progress file.
static void list_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void list_line(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is formatted once, since a va_list cannot be read twice, and both outputs then get
    // the same line. It is passed on through %s, so that a percent sign in a detail name is not
    // taken for a format.
    std::string text = format_progress_text_v(format, args);
    va_end(args);
    print_screen_message("%s", text.c_str());
    print_progress_list("%s", text.c_str());
}

static bool progress_is_xml() { return gco_progress_globals.progress_xml != 0; }

static void write_progress_direct(const char *text)
{
    // Used for the XML tags, which bypass the progress print functions. Without an open progress
    // file it does nothing.
    if (!progress_file) return;
    std::fputs(text, progress_file);
    std::fflush(progress_file);
}

int get_listing_level(void) { return report_state.listing_level; }

// ---- sub-listings --------------------------------------------------------------------------------------------

static const char *const RULER = "      +----------------------------------+\n";

// Faces is the sum of planes, surfaces and other_surfs, as each face adds to exactly one of them.
// Edges has no such sum: one edge on a string can add several lines, and an unresolved edge adds
// nothing but itself.
struct Solid_counts {
    int faces, planes, surfaces, other_surfs, edges, curves, lines, arcs, conics, vertices;
};

static int entity_type_at(Gco_data *gco_data, int count, int id)
{
    // Returns 0 for an id out of range or a record without header, so a nonzero result also tells
    // the caller that the id may be used as an index.
    if (id < 0 || id >= count || !gco_data[id].header) return 0;
    return gco_data[id].header->entity_type;
}

// Seen-sets of edge and vertex ids, reset per solid by a new stamp.
struct Seen_ids {
    // An id counts as seen when its entry equals the current stamp. Raising the stamp forgets all
    // ids at once, without clearing arrays as long as the model for each solid. An edge shared by
    // two faces of a solid is counted once, but again in another solid.
    std::vector<unsigned> edge_stamp, vertex_stamp;
    unsigned stamp = 0;
};

static void count_solid_edge(Gco_data *gco_data, int count, int edge, Solid_counts *counts, Seen_ids *seen,
                             bool block_has_vertices)
{
    // The range test must come before the look-up, because the stamp arrays have just count
    // entries.
    if (edge < 0 || edge >= count || seen->edge_stamp[static_cast<size_t>(edge)] == seen->stamp) return;
    seen->edge_stamp[static_cast<size_t>(edge)] = seen->stamp;
    // The edge is counted before its record is examined, so an unresolved edge still appears in
    // the total but in none of the curve kinds.
    ++counts->edges;
    if (entity_type_at(gco_data, count, edge) != GCO_EDGE || !gco_data[edge].entity) return;
    const Gco_edge *e = static_cast<const Gco_edge *>(gco_data[edge].entity);
    int curve_type = entity_type_at(gco_data, count, e->curvid);
    // A nonzero curve_type proves that curvid is in range, which is what allows the index here.
    const void *curve = curve_type ? gco_data[e->curvid].entity : nullptr;
    if (curve_type == GCO_CONIC && curve) {
        if (static_cast<const Gco_conic *>(curve)->type == 'a') ++counts->arcs;
        else ++counts->conics;
    } else if (curve_type == GCO_STRING && curve) {
        // Sections are counted as lines, so an edge on a string of three sections adds 3.
        counts->lines += static_cast<const Gco_string *>(curve)->nsections;
    } else {
        // Takes all that is left, including an edge whose curve cannot be found.
        ++counts->curves;
    }
    // When the table has no vertices the count stays 0, and print_solid_counts then drops the
    // line.
    if (!block_has_vertices) return;
    for (int v : e->vertid) {
        // Neighbouring edges share vertices, so these are stamped like the edges.
        if (v < 0 || v >= count || seen->vertex_stamp[static_cast<size_t>(v)] == seen->stamp) continue;
        seen->vertex_stamp[static_cast<size_t>(v)] = seen->stamp;
        ++counts->vertices;
    }
}

static void count_solid(Gco_data *gco_data, int count, int id, Solid_counts *counts, Seen_ids *seen,
                        bool block_has_vertices)
{
    const Gco_brep *b = static_cast<const Gco_brep *>(gco_data[id].entity);
    if (!b || !b->nfaces || !b->faceid) return;
    // faceid holds the faces of all shells one after the other, so the counts per shell add up to
    // its length: shells of 6 and 2 faces use entries 0 to 7. A negative count adds nothing, and
    // the wide type keeps the sum from overflowing.
    long long total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s] > 0 ? b->nfaces[s] : 0;
    for (long long k = 0; k < total; ++k) {
        int f = b->faceid[k];
        ++counts->faces;
        if (entity_type_at(gco_data, count, f) != GCO_FACE || !gco_data[f].entity) {
            // A face that cannot be resolved is still counted and goes to the other surfaces; it
            // has no edge list to follow.
            ++counts->other_surfs;
            continue;
        }
        const Gco_face *face = static_cast<const Gco_face *>(gco_data[f].entity);
        int surface_type = entity_type_at(gco_data, count, face->surfid);
        if (surface_type == GCO_PSURFACE) ++counts->surfaces;
        else if (surface_type == GCO_PLANE) ++counts->planes;
        else ++counts->other_surfs;
        // The face has already been counted; without these arrays just its edges are left out.
        if (!face->nedges || !face->edgeptr) continue;
        long long edges = 0;
        // edgeptr is laid out like faceid: the edges of all domains lie end to end, so domains of
        // 4 and 3 edges give 7 slots.
        for (int d = 0; d < face->ndom; ++d) edges += face->nedges[d] > 0 ? face->nedges[d] : 0;
        for (long long k2 = 0; k2 < edges; ++k2) {
            int e = face->edgeptr[k2];
            // A negative slot is its edge used reversed: it counts as that edge.
            if (e != 0) count_solid_edge(gco_data, count, e < 0 ? -e : e, counts, seen, block_has_vertices);
        }
    }
}

// Faces and edges are printed even when they are 0; the other lines appear only for counts above
// 0.
static void print_solid_counts(const Solid_counts &c)
{
    list_line("                       Faces         %-8d\n", c.faces);
    if (c.planes > 0) list_line("                       Planes        %-8d\n", c.planes);
    if (c.surfaces > 0) list_line("                       Surfaces      %-8d\n", c.surfaces);
    if (c.other_surfs > 0) list_line("                       Other Surfs   %-8d\n", c.other_surfs);
    list_line("                       Edges         %-8d\n", c.edges);
    if (c.curves > 0) list_line("                       Curves        %-8d\n", c.curves);
    if (c.lines > 0) list_line("                       Lines         %-8d\n", c.lines);
    if (c.arcs > 0) list_line("                       Arcs          %-8d\n", c.arcs);
    if (c.conics > 0) list_line("                       Conics        %-8d\n", c.conics);
    if (c.vertices > 0) list_line("                       Vertices      %-8d\n", c.vertices);
}

struct Listed_solid {
    int type;
    int id;
};

// Lists the solids of one type, either one by one (level 2 and up) or as a single sum (level 1).
// The other types in the shared list are passed over, so the numbering runs within the type.
static void list_brep_solids(Gco_data *gco_data, int count, const std::vector<Listed_solid> &solids, int type,
                             int level, int nvertices)
{
    Seen_ids seen;
    try {
        // One stamp per record of the model, because edge and vertex ids index these arrays
        // directly. If memory runs out, the sub-listing is given up before its first ruler and the
        // rest of the listing goes on.
        seen.edge_stamp.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc &) {
        print_screen_message("Error malloc'ing edges in gco list entities routine\n");
        return;
    }
    try {
        seen.vertex_stamp.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc &) {
        print_screen_message("Error malloc'ing vertices in gco list entities routine\n");
        return;
    }
    const bool open = type == GCO_OPEN_SOLID;
    list_line("%s", RULER);
    Solid_counts sum{};
    int n = 0;
    for (const Listed_solid &s : solids) {
        if (s.type != type) continue;
        ++n;
        // The arrays start at 0, so the stamp must be raised before the first solid too; otherwise
        // all its edges would count as seen.
        ++seen.stamp;
        Solid_counts c{};
        count_solid(gco_data, count, s.id, &c, &seen, nvertices > 0);
        if (level >= 2) {
            list_line(open ? "    Open solid (%d)   \n" : "        Bsolid (%d)   \n", n);
            print_solid_counts(c);
        }
        // The sums add up the separate solids, so an edge used by two of them is counted twice
        // here.
        sum.faces += c.faces;
        sum.planes += c.planes;
        sum.surfaces += c.surfaces;
        sum.other_surfs += c.other_surfs;
        sum.edges += c.edges;
        sum.curves += c.curves;
        sum.lines += c.lines;
        sum.arcs += c.arcs;
        sum.conics += c.conics;
        sum.vertices += c.vertices;
    }
    if (level == 1) {
        if (n > 1) list_line("%s", open ? "    Open solids  \n" : "        Bsolids  \n");
        else list_line("%s", open ? "    Open solid   \n" : "        Bsolid   \n");
        print_solid_counts(sum);
    }
    list_line("%s", RULER);
    list_line("\n");
}

// Serves both facetted types. The type argument selects the records and also the struct they are
// cast to, so it must be GCO_FSOL or GCO_FSOL2.
static void list_facetted(Gco_data *gco_data, const std::vector<Listed_solid> &solids, int type, int level)
{
    const bool second = type == GCO_FSOL2;
    list_line("%s", RULER);
    if (level == 1) list_line("%s", second ? "        Fsolids2  \n" : "        Fsolids  \n");
    long long points = 0, facets = 0;
    int n = 0;
    for (const Listed_solid &s : solids) {
        // Entities that are missing are left out before n is raised, so the printed numbers have
        // no gaps.
        if (s.type != type || !gco_data[s.id].entity) continue;
        ++n;
        int npts, nfac;
        if (second) {
            const Gco_fsol2 *f = static_cast<const Gco_fsol2 *>(gco_data[s.id].entity);
            npts = f->npts;
            nfac = f->nfac;
        } else {
            const Gco_fsol *f = static_cast<const Gco_fsol *>(gco_data[s.id].entity);
            npts = f->npts;
            nfac = f->nfac;
        }
        points += npts;
        facets += nfac;
        if (level >= 2) {
            list_line(second ? "        Fsolid2 (%d)   \n" : "        Fsolid (%d)   \n", n);
            list_line("                       Vertices      %-8d\n", npts);
            list_line("                       Facets        %-8d\n", nfac);
        }
    }
    if (level == 1) {
        list_line("                       Vertices      %-8d\n", static_cast<int>(points));
        list_line("                       Facets        %-8d\n", static_cast<int>(facets));
    }
    list_line("%s", RULER);
    list_line("\n");
}

static void list_fsols(Gco_data *gco_data, const std::vector<Listed_solid> &solids, int level)
{
    list_facetted(gco_data, solids, GCO_FSOL, level);
}

static void list_fsol2s(Gco_data *gco_data, const std::vector<Listed_solid> &solids, int level)
{
    list_facetted(gco_data, solids, GCO_FSOL2, level);
}

static void list_primitives(Gco_data *gco_data, const std::vector<Listed_solid> &solids)
{
    static const char *const names[] = {nullptr,  "Sphere", "Ppiped",  "Cylinder", "Cone",  "Torus",
                                        "Vase",   "Pipe",   "Prism",   "Pyramid",  "Plane", "Close",
                                        "Offset", "Project", "Volume", "Isol"};
    // Indexed directly by kind, with entry 0 unused, hence 17 entries for kinds 1 to 16.
    int per_kind[17] = {0};
    for (const Listed_solid &s : solids) {
        if (s.type != GCO_PSOL || !gco_data[s.id].entity) continue;
        int kind = static_cast<const Gco_psol *>(gco_data[s.id].entity)->kind;
        // A kind outside 1 to 16 is left out of this breakdown, though the table row above has
        // counted the entity.
        if (kind >= 1 && kind <= 16) ++per_kind[kind];
    }
    list_line("%s", RULER);
    // names ends at index 15, so kind 16 takes the placeholder text instead of reading past the
    // array.
    for (int kind = 1; kind <= 16; ++kind)
        if (per_kind[kind] > 0)
            list_line("        %-7d Primitives  -  Type '%s'\n", per_kind[kind],
                      kind <= 15 ? names[kind] : "<unknown primitive type>");
    list_line("%s", RULER);
    list_line("\n");
}

// Level 1 prints totals; higher levels group the solids by their number of operations. Solids with
// 3, 5 and 3 operations give 3 solids with 11 operations in total, or the groups 5 (one solid) and
// 3 (two solids), in that order.
static void list_csg_solids(Gco_data *gco_data, const std::vector<Listed_solid> &solids, int level)
{
    struct Group {
        int operations;
        int csols;
    };
    std::vector<Group> groups;  // newest group first
    int csols = 0, operations = 0;
    for (const Listed_solid &s : solids) {
        if (s.type != GCO_CSOL || !gco_data[s.id].entity) continue;
        int ops = static_cast<const Gco_csol *>(gco_data[s.id].entity)->count;
        ++csols;
        operations += ops;
        bool found = false;
        for (Group &g : groups)
            if (g.operations == ops) {
                ++g.csols;
                found = true;
                break;
            }
        if (!found) groups.insert(groups.begin(), Group{ops, 1});
    }
    if (level == 1) {
        list_line("        %-7d CSGsols  -  %-3d operations in total\n", csols, operations);
    } else {
        list_line("%s", RULER);
        for (const Group &g : groups) list_line("        %-7d CSGsols  -  %-3d operations each\n", g.csols, g.operations);
    }
    list_line("%s", RULER);
    list_line("\n");
}

// Groups the dittos by the detail they place and prints one line per group; from level 2 on the
// contents of each detail follow. The ids must belong to records with a header, which the counting
// pass ensures when it collects them.
static void list_dittos(Gco_data *gco_data, int count, const std::vector<int> &dittos, int level)
{
    struct Group {
        int detail;
        int dittos;
        int subordinate;
        std::string name;
    };
    std::vector<Group> groups;  // new groups at the head
    bool any_subordinate = false;
    for (int id : dittos) {
        const Gco_ditto *d = static_cast<const Gco_ditto *>(gco_data[id].entity);
        if (!d) continue;
        bool sub = gco_data[id].header->usage == 'g';
        any_subordinate = any_subordinate || sub;
        // Points into the vector, so it is set anew after an insert, which may move the groups.
        Group *g = nullptr;
        for (Group &existing : groups)
            if (existing.detail == d->detail) {
                g = &existing;
                break;
            }
        if (!g) {
            // The name is looked up once per detail, when its group is created; the string is
            // copied into the group and then freed.
            char *name = d->detail >= 0 && d->detail < count ? get_tag_attribute(gco_data, d->detail) : nullptr;
            if (!name) print_screen_message("Error getting gco detail name for gco id %d\n", d->detail);
            groups.insert(groups.begin(), Group{d->detail, 0, 0, name ? name : "BLANK"});
            std::free(name);
            g = &groups.front();
        }
        ++g->dittos;
        if (sub) ++g->subordinate;
    }
    list_line("%s", RULER);
    for (const Group &g : groups) {
        // The subordinate part is left out of all lines when no ditto is subordinate. Otherwise
        // groups without one get blanks of the same width, so the text behind stays aligned.
        if (!any_subordinate)
            list_line("        %-7d Dittos  -  Detail '%s'\n", g.dittos, g.name.c_str());
        else if (g.subordinate > 0)
            list_line("        %-7d (%-3d sub) Dittos  -  Detail '%s'\n", g.dittos, g.subordinate, g.name.c_str());
        else
            list_line("        %-7d           Dittos  -  Detail '%s'\n", g.dittos, g.name.c_str());
    }
    if (level >= 2)
        for (const Group &g : groups) {
            list_line("\n          Detail '%s' -\n", g.name.c_str());
            // A group can carry a detail id that leads nowhere, so the record is checked before
            // the cast; the heading is printed in either case.
            if (entity_type_at(gco_data, count, g.detail) == GCO_DETAIL)
                print_gco_detail(static_cast<const Gco_detail *>(gco_data[g.detail].entity));
        }
    list_line("%s", RULER);
}

// ---- the table ----------------------------------------------------------------------------------------------------

static void print_row(int row, const Row_count &c)
{
    const char *label = row_specs[row].label;
    // Details show just a total, without the standalone column.
    if (row == ROW_DETAILS) {
        list_line("  %-14s%-8d\n", label, c.total);
        return;
    }
    // A row without a subordinate column takes this branch whatever its counts, so its standalone
    // number equals the total.
    if (!row_specs[row].subordinate_column || c.subordinate == 0) {
        // The progress file's Dittos row has kept a blank before its line end.
        std::string text = format_progress_text("  %-14s%-8d %-8d", label, c.total, c.total);
        print_screen_message("%s\n", text.c_str());
        print_progress_list(row == ROW_DITTOS ? "%s \n" : "%s\n", text.c_str());
    } else if (c.subordinate == c.total) {
        list_line("  %-14s%-8d             %-8d\n", label, c.total, c.subordinate);
    } else {
        list_line("  %-14s%-8d %-8d    %-8d\n", label, c.total, c.total - c.subordinate, c.subordinate);
    }
}

static void print_table_header()
{
    // The screen always gets the plain heading. The progress file gets the same lines, or in XML
    // mode an opening tag instead, and that only when list_ents is set.
    print_screen_message(" \n");
    if (translator_options.read_errors) print_screen_message("  Read errors found - see progress file\n \n");
    else if (read_warnings_found) print_screen_message("  Read Warnings found - see progress file\n \n");
    static const char *const lines[] = {"  List of gco entities :-\n", "  -----------------------\n",
                                        "  Type         Total    Standalone  Subordinate\n",
                                        "  -----------  -------  ----------  -----------\n"};
    for (const char *line : lines) print_screen_message("%s", line);
    if (!progress_is_xml()) {
        print_progress_list(" \n");
        for (const char *line : lines) print_progress_list("%s", line);
    } else if (gco_progress_globals.list_ents) {
        write_progress_direct("<ks_entities Description=\"List of gco entities\">\n");
    }
}

static void print_table_end()
{
    print_screen_message("  -----------  -------  ----------  -----------\n");
    print_screen_message("  \n");
    if (!progress_is_xml()) {
        print_progress_list("  -----------  -------  ----------  -----------\n");
        print_progress_list("  \n");
    } else if (gco_progress_globals.list_ents) {
        // Written under the same conditions as the opening tag in print_table_header; both have to
        // change together or the element would be left open.
        write_progress_direct("</ks_entities>\n");
    }
    // Pushes out the buffered screen text before the longer steps that follow the table.
    std::fflush(stdout);
}

static bool surface_check_on()
{
    // The same condition that check_face_points and print_read_leg_summary test for themselves in
    // reports/bom.cpp; the copies have to stay equal, or the listing would call functions that
    // refuse to work.
    return translator_options.surf_check && translator_options.surf_check_report != 0;
}

// ---- after the table ---------------------------------------------------------------------------------------------

// The analysis may append records (the edges it splits at surface poles)
// and move the array: it works on the block, whose array and count the
// listing then reads on.
static void run_analysis(GCO_block_struct *block)
{
    if (!translator_options.analyse) return;
    // A negative tolerance asks for the default, 0.001 divided by the unit factor: units of 10
    // give 0.0001. It is written back to the options, so a later call finds it already set. Zero
    // is passed on unchanged.
    if (translator_options.analyse_tol < 0.0)
        translator_options.analyse_tol = 0.001 / (translator_options.units > 0.0 ? translator_options.units : 1.0);
    analyse_solids(block, translator_options.analyse_tol);
}

static void run_simplification(GCO_block_struct *block)
{
    Translator_options &o = translator_options;
    if (!o.simplify_faces && !o.simplify_edges) return;
    // This changes the option itself, so the value 2 is also what gets saved and restored around
    // the nested listing below.
    if (program_code[7] == '0' && o.simplify_faces == 1) o.simplify_faces = 2;
    const double units = o.units > 0.0 ? o.units : 1.0;
    double surface_tol = o.simp_faces_tol;
    // A tolerance of 0 or less is replaced by a default scaled with the units. It goes into a
    // local variable, so the options keep what was given.
    if (o.simplify_faces && surface_tol <= 0.0) surface_tol = 1.0e-4 / units;
    double curve_tol = o.simp_edges_tol;
    if (o.simplify_edges && curve_tol <= 0.0) curve_tol = 1.0e-5 / units;
    if (simplify_solids(block->gco_data, block->num_ents, surface_tol, curve_tol) > 0) {
        print_progress_info("Following simplification:-\n");
        print_screen_message("  Following simplification:-\n");
        // The nested listing comes back to this function. With both switches at 0 it returns at
        // once there, which ends the recursion; the saved values are put back afterwards.
        int faces = o.simplify_faces, edges = o.simplify_edges;
        o.simplify_faces = 0;
        o.simplify_edges = 0;
        // Prints the table again for the simplified model. This inner call also runs the steps
        // after the table, so the bill of materials may already be made when control returns to
        // the outer listing.
        list_gco_entities(block);
        o.simplify_faces = faces;
        o.simplify_edges = edges;
    } else {
        print_progress_info("No entities have been simplified\n");
        print_screen_message("  No entities have been simplified\n");
    }
}

// ---- the listing ----------------------------------------------------------------------------------------------------

void list_gco_entities(GCO_block_struct *block)
{
    if (!block) return;
    Gco_data *gco_data = block->gco_data;
    // A pointer, not a copy: records appended by the analysis are included when the later steps
    // read the count.
    int *num_ents = &block->num_ents;
    const int level = get_listing_level();
    // Keeps the count as it was on entry. A negative value means that reading failed, and it is
    // tested again after the table.
    const int entry = *num_ents;
    // A null array or a negative count gives 0, so the loop and the sub-listings see an empty
    // model.
    const int count = gco_data && entry > 0 ? entry : 0;
    Row_count rows[ROW_COUNT] = {};
    std::vector<Listed_solid> solids;
    std::vector<int> dittos;
    int nbodies = 0;
    Surface_check_body *bodies = nullptr;
    const bool checking_faces = surface_check_on();

    for (int i = 0; i < count; ++i) {
        Gco_data &r = gco_data[i];
        // Such records are left out altogether: they are neither counted nor checked nor coloured.
        if (r.he_id < 0 || !r.header) continue;
        const int type = r.header->entity_type;
        bool counts_subordinate;
        int row = row_of(r, &counts_subordinate);
        bool excluded = type == GCO_FSOL && has_int_attribute(gco_data, i, ATTR_FSOL_EXCLUDED);
        // Independent of the counting below; the face is filed under its solid for the summary
        // printed after the table.
        if (type == GCO_FACE && checking_faces) check_face_points(gco_data, count, i, &nbodies, &bodies);
        if (row >= 0 && !excluded) {
            ++rows[row].total;
            // Usage 'g' marks a subordinate entity, but types that row_of has exempted add to the
            // total alone.
            if (counts_subordinate && r.header->usage == 'g') ++rows[row].subordinate;
            // The ids are needed only for the sub-listings, which level 0 does not print.
            if (level > 0) {
                if (type == GCO_BSOLID || type == GCO_OPEN_SOLID || type == GCO_FSOL || type == GCO_PSOL ||
                    type == GCO_CSOL || type == GCO_FSOL2)
                    solids.push_back(Listed_solid{type, i});
                else if (type == GCO_DITTO)
                    dittos.push_back(i);
            }
        }
        // Once apply_entity_colour has refused the values it sets this component to -1, and the
        // remaining records skip the call.
        if (translator_options.entity_colour[0] >= 0) apply_entity_colour(gco_data, i);
    }

    // The sub-listings number their items from the highest gco id down.
    std::reverse(solids.begin(), solids.end());
    // Groups in list_dittos go in at the head, so this order matters there: for dittos 10 and 30
    // of detail A and 20 of detail B, the visit runs 30, 20, 10 and B is printed before A.
    std::reverse(dittos.begin(), dittos.end());

    print_table_header();
    // Rows come out in Row_kind order, and a sub-listing follows directly below its row. Kinds
    // with no entities are left out.
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (rows[row].total <= 0) continue;
        print_row(row, rows[row]);
        if (level <= 0) continue;
        switch (row) {
        case ROW_BSOLIDS:
            // The vertex total of the whole model tells the sub-listing whether vertices are worth
            // counting.
            list_brep_solids(gco_data, count, solids, GCO_BSOLID, level, rows[ROW_VERTICES].total);
            break;
        case ROW_OPEN_SOLIDS:
            list_brep_solids(gco_data, count, solids, GCO_OPEN_SOLID, level, rows[ROW_VERTICES].total);
            break;
        case ROW_FSOLIDS: list_fsols(gco_data, solids, level); break;
        case ROW_FSOLIDS2: list_fsol2s(gco_data, solids, level); break;
        case ROW_PRIMITIVES: list_primitives(gco_data, solids); break;
        case ROW_CSG_SOLIDS: list_csg_solids(gco_data, solids, level); break;
        case ROW_DITTOS: list_dittos(gco_data, count, dittos, level); break;
        default: break;
        }
    }
    // Edges, vertices and 3D views do not make a model: one that holds nothing else is declared
    // empty. So is one whose solids are all excluded, as they never reach the rows.
    bool empty = true;
    for (int row = 0; row < ROW_COUNT; ++row)
        if (row != ROW_EDGES && row != ROW_VERTICES && row != ROW_3D_VIEWS && rows[row].total > 0) empty = false;
    // Tested before empty, because a failed read also leaves all rows at 0 and would otherwise be
    // reported as an empty model.
    if (entry < 0) {
        print_progress_list("  Error in reading model\n");
        print_screen_message("  Error in reading model\n");
    } else if (empty) {
        print_progress_list("No entities found\n");
        print_screen_message("  No entities found\n");
        *num_ents = 0;
    }
    print_table_end();

    // The count has been set to 0 for an empty model, which suppresses the summary here and the
    // bill of materials below.
    if (checking_faces && *num_ents > 0) print_read_leg_summary(nbodies, bodies);
    // Released whether or not the summary was printed; with no bodies collected the call has
    // nothing to do.
    free_surface_check_bodies(&nbodies, &bodies);
    solids.clear();
    dittos.clear();

    run_analysis(block);
    run_simplification(block);
    // The analysis may have moved the array, so the pointer taken at the start must not be used
    // from here on.
    gco_data = block->gco_data;
    // The flag keeps the BOM lines from being added twice, since the nested listing after a
    // simplification passes through here before the outer one does.
    if (*num_ents > 0 && translator_options.generate_bom_property && !report_state.bom_made) {
        add_bom_properties(Gco_block_view{gco_data, *num_ents});
        report_state.bom_made = 1;
    }
    // Comes after the bill of materials, so that the attributes it has just added are in the block
    // that is written.
    if (translator_options.attributes_file) write_attributes_file(Gco_block_view{gco_data, *num_ents});
}
