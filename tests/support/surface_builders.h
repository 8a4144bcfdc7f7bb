// Builders of test surfaces for the surface queries: exact NURBS
// psurfaces of a cylinder and a sphere (rational quadratic circles in u,
// the sphere's rows collapsing to its poles), flat and wavy polynomial
// patches, two-point strings and generators, and a record of a block that
// holds a surface without owning it, and owners that free surfaces.
#pragma once

#include "gco/gco.h"

#include <vector>

// A record with its own header, for entity data owned by the test.
struct Surface_record {
    Gco_entity_header header{};
    Gco_data data{};
    Surface_record(int type, void *entity)
    {
        header.entity_type = static_cast<signed char>(type);
        data.he_id = 0;
        data.header = &header;
        data.entity = entity;
    }
};

// Radius r about the z axis through the origin: u the full circle from +x
// (4 rational quadratic quarters, knots 0 .. 4), v from z = 0 to z = height
// (degree 1, knots 0 .. 1). Both closure flags stored 0.
Gco_psurface *make_cylinder_psurface(double r, double height);
// Radius r about the origin: u the full circle as above, v the half circle
// from the south pole (v = 0) to the north pole (v = 2), so the first and
// last rows collapse.
Gco_psurface *make_sphere_psurface(double r);
// Kind 'n' of degrees pu, pv on clamped uniform knots from a net of
// nrows x ncols points (x, y, z), weights 1.
Gco_psurface *make_polynomial_psurface(int pu, int pv, int ncols, int nrows, const std::vector<double> &xyz,
                                       char kind = 'n');
// The kernel's reference surface: bicubic, 50 x 50 poles
// (i, j, 3 sin(0.4 i) cos(0.3 j)) on clamped uniform knots 0 .. 47 both
// ways; its rational twin weighs pole (i, j) by 1 + 0.3 sin(0.5 i) cos(0.4 j).
Gco_psurface *make_reference_psurface(int rational);
// A string of one section with two points.
Gco_string *make_line_string(const double *p0, const double *p1);
// A generator holding a copy of the curve (the curve itself is freed).
Gco_generator *make_generator(int gen_type, void *curve);
// A ruled surface between the generators (each copied and freed) with
// jdir, v over 0 .. 1 and the reference string (0, 0, 0)-(0, 1, 0).
Gco_rsurface *make_rsurface(int jdir, Gco_generator *first, Gco_generator *second);

// Frees a psurface when a test ends.
struct Psurface_owner {
    Gco_psurface *s;
    explicit Psurface_owner(Gco_psurface *surface = nullptr) : s(surface) {}
    ~Psurface_owner() { free_psurface(&s); }
    Psurface_owner(const Psurface_owner &) = delete;
    Psurface_owner &operator=(const Psurface_owner &) = delete;
};

// Free a generated surface when a test ends.
struct Tcylinder_owner {
    Gco_tcylinder *s;
    explicit Tcylinder_owner(Gco_tcylinder *surface) : s(surface) {}
    ~Tcylinder_owner() { free_tcylinder(&s); }
    Tcylinder_owner(const Tcylinder_owner &) = delete;
    Tcylinder_owner &operator=(const Tcylinder_owner &) = delete;
};

struct Srevolution_owner {
    Gco_srevolution *s;
    explicit Srevolution_owner(Gco_srevolution *surface) : s(surface) {}
    ~Srevolution_owner() { free_srevolution(&s); }
    Srevolution_owner(const Srevolution_owner &) = delete;
    Srevolution_owner &operator=(const Srevolution_owner &) = delete;
};

struct Rsurface_owner {
    Gco_rsurface *s;
    explicit Rsurface_owner(Gco_rsurface *surface) : s(surface) {}
    ~Rsurface_owner() { free_rsurface(&s); }
    Rsurface_owner(const Rsurface_owner &) = delete;
    Rsurface_owner &operator=(const Rsurface_owner &) = delete;
};

// Sets the run's units factor for the life of the object (1: millimetres).
struct Units_scope {
    double saved;
    explicit Units_scope(double units = 1.0);
    ~Units_scope();
    Units_scope(const Units_scope &) = delete;
    Units_scope &operator=(const Units_scope &) = delete;
};
