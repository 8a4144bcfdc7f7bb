// Per-type transforms of geometric entities: points, strings, conics,
// pcurves, psurfaces, planes, vertices, facetted solids, axis systems,
// sketches, constraints, csts, texts, the generated and the analytic
// surfaces, together with the small rotate, translate and scale steps they
// are made of. Each changes one entity's data in place. The dispatchers that
// pick them by entity type are in transform_dispatch.cpp.
#include "geometry/transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gco/gco.h"
#include "geometry/curves.h"
#include "gco/vector.h"

// ---- matrices --------------------------------------------------------------------------------------------

void rotate_point_mat3(double *p, const double m[][3])
{
    rotate_points_mat3(p, 1, m);
}

// The components are added one at a time, so out may be the same array as a or b. add_to relies on
// this and passes p as both input and output.
void vec3_add(const double *a, const double *b, double *out)
{
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}

// The product is built in a scratch matrix and copied out last, so out may be a or b.
// rotate_espace needs that, because it writes the product back over its own mapping.
void mat3_multiply(const double a[][3], const double b[][3], double out[][3])
{
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    std::memcpy(out, r, sizeof r);
}

// Splits m into a scale s and a matrix n without it. s is the length of the first column of the 3
// x 3 part, so the split holds for a matrix that scales all axes equally. Being a square root, s
// is not negative: a mirror stays in n and shows only in the sign of det. For the diagonal (-2, 2,
// 2), s is 2, n is the diagonal (-1, 1, 1) and det is -8.
void derive_transform(const double m[][3], double n[][3], double *s, double *det)
{
    *s = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) n[i][j] = *s != 0.0 ? m[i][j] / *s : 0.0;
    // n gets a translation row of zeros so that it can be handed to the functions that also add
    // row 3. transform_plane, transform_conic and transform_espace_rigid then turn without moving,
    // and the scaled forms add m[3] themselves after scaling.
    n[3][0] = n[3][1] = n[3][2] = 0.0;
    mat3_determinant(m, det);
}

// Points are row vectors, so the product b times a applies b first and a second. The translation
// of b must itself go through a before a's own is added: if b moves by (1, 0, 0) and a doubles and
// then moves by (0, 0, 5), row 3 becomes (2, 0, 5). The scratch matrix lets out be a or b.
int compose_transforms(const double a[][3], const double b[][3], double out[][3])
{
    double r[4][3];
    mat3_multiply(b, a, r);
    for (int j = 0; j < 3; ++j) r[3][j] = b[3][0] * a[0][j] + b[3][1] * a[1][j] + b[3][2] * a[2][j] + a[3][j];
    std::memcpy(out, r, sizeof r);
    return 0;
}

namespace {

void add_to(double *p, const double *v)
{
    vec3_add(p, v, p);
}

// A frame whose first two columns (columns) or rows (!columns) are kept as
// x and y and whose third is made x cross y, so that it is right-handed
// again after a mirror. Left alone when the directions are degenerate.
void make_frame_right_handed(double f[3][3], bool columns)
{
    // x and y are copied out first, because f is overwritten at the end. make_conic_orient
    // delivers its axes as columns, so the row form writes the result back transposed. The centre
    // is a dummy and the vertex it yields is dropped; only the frame is wanted.
    double x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = columns ? f[k][0] : f[0][k];
        y[k] = columns ? f[k][1] : f[1][k];
    }
    const double centre[3] = {0.0, 0.0, 0.0};
    double vertex[3], frame[3][3];
    if (make_conic_orient(centre, x, y, vertex, frame) != 0) return;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f[i][j] = columns ? frame[i][j] : frame[j][i];
}

// orient' = m's 3 x 3 part transposed times orient: the frame's axes
// (orient's columns) each taken through m as row vectors.
void rotate_column_frame(const double m[][3], double orient[3][3])
{
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[0][i] * orient[0][j] + m[1][i] * orient[1][j] + m[2][i] * orient[2][j];
    std::memcpy(orient, r, sizeof r);
}

// v in the frame of a column-frame orient: orient transposed times v.
void frame_components(const double orient[3][3], const double *v, double *out)
{
    // The transpose serves as the inverse here, which holds only while the three columns are
    // perpendicular unit vectors.
    for (int j = 0; j < 3; ++j) out[j] = orient[0][j] * v[0] + orient[1][j] * v[1] + orient[2][j] * v[2];
}

}  // namespace

// ---- strings ---------------------------------------------------------------------------------------------

int rotate_string(const double m[][3], Gco_string **string)
{
    // A missing string is an error, but a string without sections, or a section without points, is
    // simply passed over and still gives 0.
    if (!string || !*string) return -1;
    Gco_string *s = *string;
    for (int i = 0; s->sections && i < s->nsections; ++i)
        if (s->sections[i].points && s->sections[i].npoints > 0)
            rotate_points_mat3(s->sections[i].points, s->sections[i].npoints, m);
    return 0;
}

int translate_string(const double *v, Gco_string **string)
{
    if (!string || !*string) return -1;
    Gco_string *s = *string;
    for (int i = 0; s->sections && i < s->nsections; ++i)
        for (int k = 0; s->sections[i].points && k < s->sections[i].npoints; ++k) add_to(s->sections[i].points + 3 * k, v);
    return 0;
}

// The rotation must come first, because row 3 of m is expressed in the target space. With a
// quarter turn taking x to y and a translation of (5, 0, 0), the point (1, 0, 0) becomes (0, 1, 0)
// and then (5, 1, 0); moved first, it would end at (0, 6, 0). The other rotate and translate pairs
// below follow the same order.
int transform_string(const double m[][3], Gco_string **string)
{
    if (rotate_string(m, string) != 0) return -1;
    return translate_string(m[3], string);
}

// ---- pcurves and psurfaces --------------------------------------------------------------------------------

int rotate_pcurve(const double m[][3], Gco_pcurve **pcurve)
{
    if (!pcurve || !*pcurve) return -1;
    Gco_pcurve *pc = *pcurve;
    // The segment data is released before the points change, so that nothing held there from the
    // old points outlives them. Any new function that edits the points has to do the same.
    free_pcurve_segment_data(&pc->segment_data);
    // Points lie four doubles apart, and only the first three are turned; the fourth value stays
    // as it is. A stride of three, as in strings, would mix values of neighbouring points.
    for (int i = 0; pc->points && i < pc->npoints; ++i) rotate_point_mat3(pc->points + 4 * i, m);
    rotate_point_mat3(pc->origin, m);
    return 0;
}

int translate_pcurve(const double *v, Gco_pcurve **pcurve)
{
    if (!pcurve || !*pcurve) return -1;
    Gco_pcurve *pc = *pcurve;
    free_pcurve_segment_data(&pc->segment_data);
    for (int i = 0; pc->points && i < pc->npoints; ++i) add_to(pc->points + 4 * i, v);
    return 0;
}

int transform_pcurve(const double m[][3], Gco_pcurve **pcurve)
{
    if (rotate_pcurve(m, pcurve) != 0) return -1;
    return translate_pcurve(m[3], pcurve);
}

int rotate_psurface(const double m[][3], Gco_psurface **psurface)
{
    if (!psurface || !*psurface) return -1;
    Gco_psurface *ps = *psurface;
    free_psurface_segment_data(&ps->segment_data);
    // Each row is an array of its own with ncols points of four doubles. A null row is skipped,
    // and the fourth value of a point is left alone.
    for (int r = 0; ps->rows && r < ps->nrows; ++r)
        for (int c = 0; ps->rows[r] && c < ps->ncols; ++c) rotate_point_mat3(ps->rows[r] + 4 * c, m);
    rotate_point_mat3(ps->origin, m);
    return 0;
}

int translate_psurface(const double *v, Gco_psurface **psurface)
{
    if (!psurface || !*psurface) return -1;
    Gco_psurface *ps = *psurface;
    free_psurface_segment_data(&ps->segment_data);
    for (int r = 0; ps->rows && r < ps->nrows; ++r)
        for (int c = 0; ps->rows[r] && c < ps->ncols; ++c) add_to(ps->rows[r] + 4 * c, v);
    return 0;
}

int transform_psurface(const double m[][3], Gco_psurface **psurface)
{
    if (rotate_psurface(m, psurface) != 0) return -1;
    return translate_psurface(m[3], psurface);
}

// ---- points and vertices -------------------------------------------------------------------------------------

int translate_point_entity(const double *v, Gco_point **point)
{
    if (!point || !*point) return -1;
    (*point)->x += v[0];
    (*point)->y += v[1];
    (*point)->z += v[2];
    return 0;
}

int transform_point_entity(const double m[][3], Gco_point **point)
{
    if (transform_point(m, point) != 0) return -1;
    return translate_point_entity(m[3], point);
}

int rotate_vertex(const double m[][3], Gco_vertex **vertex)
{
    if (!vertex || !*vertex) return -1;
    rotate_point_mat3((*vertex)->org, m);
    return 0;
}

int translate_vertex(const double *v, Gco_vertex **vertex)
{
    if (!vertex || !*vertex) return -1;
    add_to((*vertex)->org, v);
    return 0;
}

int transform_vertex(const double m[][3], Gco_vertex **vertex)
{
    if (rotate_vertex(m, vertex) != 0) return -1;
    return translate_vertex(m[3], vertex);
}

// ---- planes ---------------------------------------------------------------------------------------------------

int rotate_plane(const double m[][3], Gco_plane **plane)
{
    if (!plane || !*plane) return -1;
    Gco_plane *pl = *plane;
    rotate_point_mat3(pl->org, m);
    rotate_point_mat3(pl->uvec, m);
    rotate_point_mat3(pl->vvec, m);
    // The normal turns like the other directions, and d is left alone: a rotation about the world
    // origin does not change the plane's distance from it. This asks for an m without scale, since
    // a longer normal would no longer fit the old d.
    double normal[3] = {pl->a, pl->b, pl->c};
    rotate_point_mat3(normal, m);
    pl->a = normal[0];
    pl->b = normal[1];
    pl->c = normal[2];
    return 0;
}

int translate_plane(const double *v, Gco_plane **plane)
{
    if (!plane || !*plane) return -1;
    Gco_plane *pl = *plane;
    // Moving the origin by v lowers d by normal . v. For the plane z = 3, with normal (0, 0, 1)
    // and d = -3, a move by (0, 0, 2) gives d = -5.
    add_to(pl->org, v);
    // The plane through the moved origin: d = -(normal . org) still holds.
    pl->d -= pl->a * v[0] + pl->b * v[1] + pl->c * v[2];
    return 0;
}

int transform_plane(const double m[][3], Gco_plane **plane)
{
    if (rotate_plane(m, plane) != 0) return -1;
    return translate_plane(m[3], plane);
}

// Turns with the scale-free n, so that the normal and the two in-plane directions keep their
// lengths, and applies s and m[3] to the origin alone.
int transform_plane_scaled(const double m[][3], const double n[][3], double s, double det, Gco_plane **plane)
{
    const int status = transform_plane(n, plane);
    if (status != 0) return status;
    Gco_plane *pl = *plane;
    // A mirror turns uvec and vvec one by one, and the cross product of two mirrored vectors is
    // the opposite of the mirrored cross product. Negating the normal keeps it on the same side of
    // uvec and vvec as before.
    if (det < 0.0) {
        pl->a = -pl->a;
        pl->b = -pl->b;
        pl->c = -pl->c;
        pl->d = -pl->d;
    }
    // The origin is scaled before m[3] is added, because m[3] is already in final units. d is then
    // worked out afresh from the moved origin: normal (0, 0, 1), origin z 3, s = 2 and a move of 1
    // in z give z = 7 and d = -7.
    for (int k = 0; k < 3; ++k) pl->org[k] = pl->org[k] * s + m[3][k];
    pl->d = -(pl->a * pl->org[0] + pl->b * pl->org[1] + pl->c * pl->org[2]);
    return status;
}

// ---- conics -----------------------------------------------------------------------------------------------------

int translate_conic(const double *v, Gco_conic **conic)
{
    if (!conic || !*conic) return -1;
    double local[3];
    // The vertex is stored in the conic's own frame, so a world translation has to be resolved
    // into that frame before it can be added. add_to treats x, y and z of the vertex as three
    // consecutive doubles.
    frame_components((*conic)->orient, v, local);
    add_to(&(*conic)->vertex.x, local);
    return 0;
}

int transform_conic(const double m[][3], Gco_conic **conic)
{
    if (!conic || !*conic) return -1;
    // Turning the frame is enough to turn the conic, since the vertex is given in frame
    // coordinates and goes along with it. The translation has to follow, because translate_conic
    // resolves it in the turned frame. m must be free of scale here, or the columns of orient
    // would lose their unit length; transform_conic_scaled is the form for a scale.
    rotate_column_frame(m, (*conic)->orient);
    return translate_conic(m[3], conic);
}

int transform_conic_scaled(const double m[][3], const double n[][3], double s, double det, Gco_conic **conic)
{
    if (!conic || !*conic || (*conic)->gco_type != GCO_CONIC) return -1;
    const int status = transform_conic(n, conic);
    Gco_conic *c = *conic;
    if (det < 0.0) {
        // The frame is left-handed now: keep its x and y axes (so no point of
        // the conic moves) and turn its z axis over.
        double centre[3], x[3], y[3], z[3], vertex[3], orient[3][3];
        get_conic_axes(&c->vertex.x, c->orient, centre, x, y, z);
        if (make_conic_orient(centre, x, y, vertex, orient) == 0) {
            std::memcpy(c->orient, orient, sizeof orient);
            c->vertex = {vertex[0], vertex[1], vertex[2]};
        }
    }
    // Scaling comes before the move, as m[3] already has its final size. With a vertex x of 3, s =
    // 2 and a move of 5 along the frame's x axis, the result is 11; the other order would give 16.
    c->vertex = {c->vertex.x * s, c->vertex.y * s, c->vertex.z * s};
    translate_conic(m[3], conic);
    c->hmajor *= s;
    c->hminor *= s;
    // A parabola's parameters are lengths.
    if (c->type == 'p') {
        c->start_angle *= s;
        c->end_angle *= s;
    }
    return status;
}

int transform_curve_entity(const double m[][3], Gco_data *record)
{
    if (!record || !record->header) return -1;
    // The entity pointer is passed by address, as the transforms take a pointer to the entity
    // pointer. The type in the header must therefore match what entity really points to; a type
    // other than these three gives -1 and changes nothing.
    switch (record->header->entity_type) {
    case GCO_CONIC: return transform_conic(m, reinterpret_cast<Gco_conic **>(&record->entity));
    case GCO_STRING: return transform_string(m, reinterpret_cast<Gco_string **>(&record->entity));
    case GCO_PCURVE: return transform_pcurve(m, reinterpret_cast<Gco_pcurve **>(&record->entity));
    default: return -1;
    }
}

// ---- analytic surfaces ---------------------------------------------------------------------------------------------

namespace {

void rotate_analytic_frame(const double m[][3], double *centre, double *ref, double *axis)
{
    // The centre swings about the world origin like any point, while the two axes only turn. A
    // scale inside m would stretch the axes too, so a scale belongs in the scale functions below,
    // which leave the axes alone. These analytic surface functions do not check for null: the
    // caller must pass an existing entity.
    rotate_point_mat3(centre, m);
    rotate_point_mat3(ref, m);
    rotate_point_mat3(axis, m);
}

}  // namespace

int rotate_cylinder_frame(const double m[][3], Gco_cylinder **cylinder)
{
    rotate_analytic_frame(m, (*cylinder)->centre_point, (*cylinder)->ref_axis, (*cylinder)->centre_vector);
    return 0;
}

int rotate_cone_frame(const double m[][3], Gco_cone **cone)
{
    rotate_analytic_frame(m, (*cone)->centre_point, (*cone)->ref_axis, (*cone)->centre_vector);
    return 0;
}

int rotate_cone_frame(const double m[][3], Gco_torus **torus)
{
    // This overload serves the torus under the cone's name; the pointer type selects it, and the
    // same goes for translate_cone.
    rotate_analytic_frame(m, (*torus)->centre_point, (*torus)->ref_axis, (*torus)->centre_vector);
    return 0;
}

int scale_cylinder(double s, Gco_cylinder **cylinder)
{
    // The centre is multiplied as well as the radius, so the scale is about the world origin. It
    // therefore has to run before the translation, which would otherwise be scaled too.
    for (double &c : (*cylinder)->centre_point) c *= s;
    (*cylinder)->radius *= s;
    return 0;
}

int scale_cone(double s, Gco_cone **cone)
{
    for (double &c : (*cone)->centre_point) c *= s;
    (*cone)->radius *= s;
    return 0;
}

int scale_torus(double s, Gco_torus **torus)
{
    for (double &c : (*torus)->centre_point) c *= s;
    (*torus)->major_radius *= s;
    (*torus)->minor_radius *= s;
    return 0;
}

int translate_cylinder(const double *v, Gco_cylinder **cylinder)
{
    add_to((*cylinder)->centre_point, v);
    return 0;
}

int translate_cone(const double *v, Gco_cone **cone)
{
    add_to((*cone)->centre_point, v);
    return 0;
}

int translate_cone(const double *v, Gco_torus **torus)
{
    add_to((*torus)->centre_point, v);
    return 0;
}

int rotate_cylinder(const double m[][3], Gco_cylinder **cylinder)
{
    // Despite its name this also adds the translation row, so m needs all four rows. The radius is
    // not touched. Both steps return 0, and so does their sum.
    return rotate_cylinder_frame(m, cylinder) + translate_cylinder(m[3], cylinder);
}

int rotate_sphere(const double m[][3], Gco_cylinder **sphere)
{
    // A sphere is held in a cylinder record here and takes the same path, its two axes included.
    return rotate_cylinder(m, sphere);
}

int rotate_cone(const double m[][3], Gco_cone **cone)
{
    return rotate_cone_frame(m, cone) + translate_cone(m[3], cone);
}

int rotate_torus(const double m[][3], Gco_torus **torus)
{
    return rotate_cone_frame(m, torus) + translate_cone(m[3], torus);
}

// ---- facetted solids --------------------------------------------------------------------------------------------------

namespace {

int rotate_fsol_first_points(const double m[][3], Gco_fsol *f, int npoints)
{
    // The points are turned as one contiguous block of triples, so npoints decides whether stored
    // normals behind the positions turn as well. The facet normals are turned in every case.
    if (f->points && npoints > 0) rotate_points_mat3(&f->points[0][0], npoints, m);
    for (int i = 0; f->facets && i < f->nfac; ++i) rotate_point_mat3(f->facets[i].normal, m);
    return 0;
}

// Each loop of a facet's loop list (its point count, then the point
// indices) with its points in reverse order; nloops may be stored negated.
void reverse_loop_list(int *loop, int nloops)
{
    nloops = std::abs(nloops);
    for (int l = 0; loop && l < nloops; ++l) {
        // The count stays in front and only the indices behind it are swapped: 4, 10, 11, 12, 13
        // becomes 4, 13, 12, 11, 10. The step of count + 1 then lands on the next loop's count. A
        // negative count ends the walk, since no next loop could be found from it.
        const int count = loop[0];
        if (count < 0) break;
        for (int a = 1, b = count; a < b; ++a, --b) std::swap(loop[a], loop[b]);
        loop += count + 1;
    }
}

// Positions held by an fsol of the type: all points, the first half (type
// 1, then normals) or the first third (type 2, then normals and texture values).
int fsol_positions(const Gco_fsol *f, int fsol_type)
{
    return fsol_type == 1 ? f->npts / 2 : fsol_type == 2 ? f->npts / 3 : f->npts;
}

}  // namespace

int rotate_fsol_points(const double m[][3], Gco_fsol **fsol)
{
    if (!fsol || !*fsol) return -1;
    // For type 1 all npts entries are turned on purpose: the second half holds normals, which turn
    // just as positions do.
    return rotate_fsol_first_points(m, *fsol, (*fsol)->npts);
}

int rotate_fsol_uv_points(const double m[][3], Gco_fsol **fsol)
{
    if (!fsol || !*fsol) return -1;
    // Two thirds of the entries are positions and normals; the last third holds texture values,
    // which must not turn. With npts = 12, entries 0 to 7 are turned and 8 to 11 stay.
    return rotate_fsol_first_points(m, *fsol, (*fsol)->npts / 3 * 2);
}

int translate_fsol_points(int fsol_type, const double *v, Gco_fsol **fsol)
{
    if (!fsol || !*fsol) return -1;
    Gco_fsol *f = *fsol;
    // Only positions may be moved. Adding v to a stored normal or a texture value would spoil it,
    // so n stops at the half or third that holds positions.
    const int n = fsol_positions(f, fsol_type);
    for (int i = 0; f->points && i < n; ++i) add_to(f->points[i], v);
    return 0;
}

int reverse_fsol_facets(Gco_fsol **fsol, int fsol_type)
{
    if (!fsol || !*fsol) return -1;
    Gco_fsol *f = *fsol;
    // For these two types the stored normals are negated and the loops keep their order; the other
    // types have their loops reversed instead. With type 2 and npts = 12, entries 4 to 7 are
    // negated, while positions 0 to 3 and texture values 8 to 11 stay.
    if (fsol_type == 1 || fsol_type == 2) {
        // The stored normals follow the positions: negate them.
        const int first = fsol_type == 1 ? f->npts / 2 : f->npts / 3;
        const int end = fsol_type == 1 ? f->npts : 2 * (f->npts / 3);
        for (int i = first; f->points && i < end; ++i)
            for (double &c : f->points[i]) c = -c;
        return 0;
    }
    for (int i = 0; f->facets && i < f->nfac; ++i) reverse_loop_list(f->facets[i].loops, f->facets[i].nloops);
    return 0;
}

int rotate_fsol2(const double m[][3], Gco_fsol2 **fsol2)
{
    if (!fsol2 || !*fsol2) return -1;
    Gco_fsol2 *f = *fsol2;
    if (f->npts > 0 && f->points) rotate_points_mat3(&f->points[0][0], f->npts, m);
    if (f->npts > 0 && f->normals) rotate_points_mat3(&f->normals[0][0], f->npts, m);
    return 0;
}

int translate_fsol2(const double *v, Gco_fsol2 **fsol2)
{
    if (!fsol2 || !*fsol2) return -1;
    Gco_fsol2 *f = *fsol2;
    for (int i = 0; f->points && i < f->npts; ++i) add_to(f->points[i], v);
    return 0;
}

int transform_fsol2(const double m[][3], Gco_fsol2 **fsol2)
{
    // No separate scale step is needed for the points, because the 3 x 3 part of m carries the
    // scale into them. For a scale equal on all axes it changes a normal's length but not its
    // line, so making it a unit vector again is enough.
    if (rotate_fsol2(m, fsol2) != 0) return -1;
    // The full 3 x 3 part scales the normals too; they stay unit vectors.
    Gco_fsol2 *f = *fsol2;
    for (int i = 0; f->normals && i < f->npts; ++i) vec3_make_unit(f->normals[i]);
    return translate_fsol2(m[3], fsol2);
}

int reverse_fsol2_facets(Gco_fsol2 **fsol2)
{
    if (!fsol2 || !*fsol2) return -1;
    Gco_fsol2 *f = *fsol2;
    for (int i = 0; f->facets && i < f->nfac; ++i) reverse_loop_list(f->facets[i].loops, f->facets[i].nloops);
    return 0;
}

// ---- axis systems, sketches, constraints, csts -------------------------------------------------------------------------

int rotate_espace(const double m[][3], Gco_espace **espace)
{
    if (!espace || !*espace) return -1;
    Gco_espace *e = *espace;
    // The offset is a point and the mapping holds axes as rows, so multiplying the mapping by m
    // from the right turns each axis just as the offset is turned.
    rotate_point_mat3(&e->offset.x, m);
    mat3_multiply(e->mapping, m, e->mapping);
    return 0;
}

int translate_espace(const double *v, Gco_espace **espace)
{
    if (!espace || !*espace) return -1;
    add_to(&(*espace)->offset.x, v);
    return 0;
}

int transform_espace_rigid(const double m[][3], Gco_espace **espace)
{
    if (rotate_espace(m, espace) != 0) return -1;
    return translate_espace(m[3], espace);
}

int transform_espace(const double m[][3], const double n[][3], double s, double det, Gco_espace **espace)
{
    if (!espace || !*espace || (*espace)->gco_type != GCO_ESPACE) return -1;
    const int status = transform_espace_rigid(n, espace);
    Gco_espace *e = *espace;
    // The mapping holds its axes as rows, as every axis system stores them:
    // the mirror repair keeps the x and y rows and rebuilds z. Its first two
    // columns are no axes of the system, and kept they would turn a mirrored
    // x or y axis into a mix of all three whenever the mapping is not
    // symmetric.
    if (det < 0.0) make_frame_right_handed(e->mapping, false);
    // The offset is scaled before m[3] is added to it, since m[3] is not to be scaled again. The
    // mapping was turned with n and carries no scale; the factor goes into the scale member
    // instead.
    e->offset = {e->offset.x * s, e->offset.y * s, e->offset.z * s};
    e->scale = {e->scale.x * s, e->scale.y * s, e->scale.z * s};
    add_to(&e->offset.x, m[3]);
    return status;
}

int rotate_sketch(const double m[][3], Gco_sketch **sketch)
{
    if (!sketch || !*sketch) return -1;
    rotate_point_mat3((*sketch)->origin, m);
    rotate_point_mat3((*sketch)->xvec, m);
    rotate_point_mat3((*sketch)->yvec, m);
    return 0;
}

int transform_sketch(const double m[][3], Gco_sketch **sketch)
{
    if (rotate_sketch(m, sketch) != 0) return -1;
    // Only the origin takes the translation: xvec and yvec are directions and have no position to
    // move.
    add_to((*sketch)->origin, m[3]);
    return 0;
}

int rotate_constraint(const double m[][3], Gco_constraint **constraint)
{
    if (!constraint || !*constraint) return -1;
    Gco_constraint *c = *constraint;
    // Only geometry whose int4 is 1 has its point moved; other entries and null ones are passed
    // over without an error. translate_constraint must use the same test, or a point would be
    // turned without being moved.
    for (int i = 0; c->geometry && i < c->ngeometry; ++i)
        if (c->geometry[i] && c->geometry[i]->int4 == 1) rotate_point_mat3(c->geometry[i]->point, m);
    return 0;
}

int translate_constraint(const double *v, Gco_constraint **constraint)
{
    if (!constraint || !*constraint) return -1;
    Gco_constraint *c = *constraint;
    for (int i = 0; c->geometry && i < c->ngeometry; ++i)
        if (c->geometry[i] && c->geometry[i]->int4 == 1) add_to(c->geometry[i]->point, v);
    return 0;
}

int transform_constraint(const double m[][3], Gco_constraint **constraint)
{
    if (rotate_constraint(m, constraint) != 0) return -1;
    return translate_constraint(m[3], constraint);
}

int transform_cst(const double m[][3], Gco_cst **cst)
{
    if (!cst || !*cst) return -1;
    Gco_cst *c = *cst;
    for (int i = 0; c->cst_pt_blk && i < c->num_points; ++i) transform_point_3d(m, c->cst_pt_blk[i].cst_pt);
    return 0;
}

// ---- texts --------------------------------------------------------------------------------------------------------------

int transform_text(const double m[][3], Gco_char_block **text)
{
    if (!text || !*text) return -1;
    const double s = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
    // A scale of zero is refused before anything is changed, so the text keeps its frame when -1
    // is returned.
    if (s == 0.0) return -1;
    transform_text_frame_scaled(m, &(*text)->origin.x, (*text)->orient, s);
    return 0;
}

// ---- generated surfaces ------------------------------------------------------------------------------------------------

namespace {

// A generator's curve moved in the scaled form; other kinds stay.
void move_generator_scaled(const double m[][3], const double n[][3], double s, double det, Gco_generator *g)
{
    if (!g || !g->curve) return;
    switch (g->gen_type) {
    // A conic keeps its axes apart from its lengths and so needs n, s and det separately. Strings
    // and pcurves are made of points, which take rotation, scale and mirror directly from m. The
    // status of the curve's transform is not passed on.
    case GCO_CONIC: transform_conic_scaled(m, n, s, det, reinterpret_cast<Gco_conic **>(&g->curve)); break;
    case GCO_STRING: transform_string(m, reinterpret_cast<Gco_string **>(&g->curve)); break;
    case GCO_PCURVE: transform_pcurve(m, reinterpret_cast<Gco_pcurve **>(&g->curve)); break;
    default: break;
    }
}

// The same in the rigid form.
void move_generator_rigid(const double m[][3], Gco_generator *g)
{
    if (!g || !g->curve) return;
    switch (g->gen_type) {
    case GCO_CONIC: transform_conic(m, reinterpret_cast<Gco_conic **>(&g->curve)); break;
    case GCO_STRING: transform_string(m, reinterpret_cast<Gco_string **>(&g->curve)); break;
    case GCO_PCURVE: transform_pcurve(m, reinterpret_cast<Gco_pcurve **>(&g->curve)); break;
    default: break;
    }
}

// The directrix of a tabulated cylinder is a direction line: only turned.
int rotate_directrix(const double m[][3], Gco_tcylinder *tc)
{
    if (!tc->directrix || tc->directrix->gen_type != GCO_STRING) return -1;
    return rotate_string(m, reinterpret_cast<Gco_string **>(&tc->directrix->curve));
}

}  // namespace

int transform_srevolution(const double m[][3], const double n[][3], double s, double det,
                          Gco_srevolution **srevolution)
{
    if (!srevolution || !*srevolution || (*srevolution)->gco_type != GCO_SREVOLUTION) return -1;
    Gco_srevolution *sr = *srevolution;
    // The axis is a string of points and takes the whole of m, scale and translation included. Its
    // status is not looked at, so a missing axis or generator does not stop the rest and the
    // result is still 0.
    transform_string(m, &sr->axis);
    move_generator_scaled(m, n, s, det, sr->generator);
    free_srevolution_segment_data(&sr->segment_data);
    return 0;
}

int transform_tcylinder(const double m[][3], const double n[][3], double s, double det, Gco_tcylinder **tcylinder)
{
    if (!tcylinder || !*tcylinder || (*tcylinder)->gco_type != GCO_TCYLINDER) return -1;
    Gco_tcylinder *tc = *tcylinder;
    free_tcylinder_segment_data(&tc->segment_data);
    // The directrix comes first: if it is missing or not a string, the generator stays where it is
    // and -1 is returned.
    if (rotate_directrix(m, tc) != 0) return -1;
    move_generator_scaled(m, n, s, det, tc->generator);
    return 0;
}

int transform_rsurface(const double m[][3], const double n[][3], double s, double det, Gco_rsurface **rsurface)
{
    if (!rsurface || !*rsurface || (*rsurface)->gco_type != GCO_RSURFACE) return -1;
    Gco_rsurface *rs = *rsurface;
    if (rs->ref_string) transform_string(m, &rs->ref_string);
    // The generators array has two slots. An empty slot is passed over here, whereas
    // rotate_rsurface and translate_rsurface return -1 for it.
    for (int k = 0; rs->generators && k < 2; ++k) move_generator_scaled(m, n, s, det, rs->generators[k]);
    return 0;
}

int transform_srevolution_rigid(const double m[][3], Gco_srevolution **srevolution)
{
    if (!srevolution || !*srevolution) return -1;
    Gco_srevolution *sr = *srevolution;
    transform_string(m, &sr->axis);
    move_generator_rigid(m, sr->generator);
    free_srevolution_segment_data(&sr->segment_data);
    return 0;
}

int transform_tcylinder_rigid(const double m[][3], Gco_tcylinder **tcylinder)
{
    if (!tcylinder || !*tcylinder) return -1;
    Gco_tcylinder *tc = *tcylinder;
    // The directrix is checked before the segment data is freed, so a surface of the wrong kind is
    // returned unchanged.
    if (!tc->directrix || tc->directrix->gen_type != GCO_STRING) return -1;
    free_tcylinder_segment_data(&tc->segment_data);
    if (rotate_directrix(m, tc) != 0) return -1;
    move_generator_rigid(m, tc->generator);
    return 0;
}

int rotate_rsurface(const double m[][3], Gco_rsurface **rsurface)
{
    if (!rsurface || !*rsurface) return -1;
    Gco_rsurface *rs = *rsurface;
    // An absent reference string has nothing to move.
    if (rs->ref_string && rotate_string(m, &rs->ref_string) != 0) return -1;
    for (int k = 0; rs->generators && k < 2; ++k) {
        Gco_generator *g = rs->generators[k];
        // Both generators must be present when the array exists. They are handled in order, so -1
        // because of the second one means that the reference string and the first generator have
        // already been turned.
        if (!g || !g->curve) return -1;
        int status;
        switch (g->gen_type) {
        case GCO_CONIC:
            // Turned as transform_conic turns it: the axes through m.
            rotate_column_frame(m, static_cast<Gco_conic *>(g->curve)->orient);
            status = 0;
            break;
        case GCO_STRING: status = rotate_string(m, reinterpret_cast<Gco_string **>(&g->curve)); break;
        case GCO_PCURVE: status = rotate_pcurve(m, reinterpret_cast<Gco_pcurve **>(&g->curve)); break;
        default: status = -1; break;
        }
        if (status != 0) return -1;
    }
    return 0;
}

int translate_rsurface(const double *v, Gco_rsurface **rsurface)
{
    if (!rsurface || !*rsurface) return -1;
    Gco_rsurface *rs = *rsurface;
    if (rs->ref_string && translate_string(v, &rs->ref_string) != 0) return -1;
    for (int k = 0; rs->generators && k < 2; ++k) {
        Gco_generator *g = rs->generators[k];
        if (!g || !g->curve) return -1;
        int status;
        switch (g->gen_type) {
        // translate_conic resolves v in the conic's present frame, so this has to run after
        // rotate_rsurface has turned that frame, as transform_rsurface_rigid does.
        case GCO_CONIC: status = translate_conic(v, reinterpret_cast<Gco_conic **>(&g->curve)); break;
        case GCO_STRING: status = translate_string(v, reinterpret_cast<Gco_string **>(&g->curve)); break;
        case GCO_PCURVE: status = translate_pcurve(v, reinterpret_cast<Gco_pcurve **>(&g->curve)); break;
        default: status = -1; break;
        }
        if (status != 0) return -1;
    }
    return 0;
}

int transform_rsurface_rigid(const double m[][3], Gco_rsurface **rsurface)
{
    if (rotate_rsurface(m, rsurface) != 0) return -1;
    return translate_rsurface(m[3], rsurface);
}

int transform_fsol(int fsol_type, const double m[][3], Gco_fsol **fsol)
{
    if (!fsol || !*fsol || !m) return -1;
    Gco_fsol *f = *fsol;
    const double s = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
    // A matrix that collapses the first axis has no rotation to take out.
    if (s == 0.0) return -1;
    // r has three rows and no translation, so it may go only to functions that do not read row 3.
    // The rotate functions for facetted solids qualify; the translation is taken from m at the
    // end.
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][j] / s;
    const int positions = fsol_type == 1 ? f->npts / 2 : fsol_type == 2 ? f->npts / 3 : f->npts;
    // Only positions are scaled. Normals see just r and keep their length, and texture values are
    // not touched at all. With m doubling and then moving by (1, 0, 0), the position (3, 0, 0)
    // becomes (6, 0, 0) and finally (7, 0, 0), while a normal (1, 0, 0) stays as it is.
    for (int i = 0; i < positions && f->points; ++i)
        for (int k = 0; k < 3; ++k) f->points[i][k] *= s;
    const int rotated = (fsol_type == 2) ? rotate_fsol_uv_points(r, fsol) : rotate_fsol_points(r, fsol);
    if (rotated != 0) return -1;
    return translate_fsol_points(fsol_type, m[3], fsol) == 0 ? 0 : -1;
}
