// Test support for the curve tests: conics of every kind from one call, and
// owners that free a curve when a test ends.
#pragma once

#include "gco/gco.h"

// A conic of kind 'a', 'e', 'h' or 'p' (any other kind gives a parabola)
// with its create mode's arguments; arcs ignore theta and b, parabolas b.
// orient is nine doubles row by row (columns: the frame's axes).
Gco_conic *make_test_conic(char kind, const double *vertex, double theta, double a, double b, double start,
                           double end, const double *orient);

// The kernel's reference curve: degree 3, 100 poles (i, 10 sin(0.3 i),
// 5 cos(0.17 i)) on clamped uniform knots 0 .. 97, origin 0; its rational
// twin weighs pole i by 1 + 0.3 sin(0.5 i). The benchmarks measure on it.
Gco_pcurve *make_reference_pcurve(int rational);

struct Conic_owner {
    Gco_conic *c;
    explicit Conic_owner(Gco_conic *conic) : c(conic) {}
    ~Conic_owner() { free_conic(&c); }
    Conic_owner(const Conic_owner &) = delete;
    Conic_owner &operator=(const Conic_owner &) = delete;
};

struct String_owner {
    Gco_string *s;
    explicit String_owner(Gco_string *string) : s(string) {}
    ~String_owner() { free_string(&s); }
    String_owner(const String_owner &) = delete;
    String_owner &operator=(const String_owner &) = delete;
};

struct Pcurve_owner {
    Gco_pcurve *p;
    explicit Pcurve_owner(Gco_pcurve *pcurve) : p(pcurve) {}
    ~Pcurve_owner() { free_pcurve(&p); }
    Pcurve_owner(const Pcurve_owner &) = delete;
    Pcurve_owner &operator=(const Pcurve_owner &) = delete;
};
