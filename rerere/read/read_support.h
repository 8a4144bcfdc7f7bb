// Decoding steps that several database readers share, so that one set of
// count checks and one name rule serve them all.
#pragma once

#include <vector>

#include "gco/block_ops.h"
#include "gco/gco.h"

class DbasisEntity;

// Knots in the GCO form from breakpoints and their multiplicities: the end
// breakpoints degree times each, the interior ones by their multiplicity.
// false, with knots empty, when the counts cannot describe
// degree + npoints - 1 knots.
bool knots_from_breakpoints(int degree, int npoints, int nbp, const double *values, const int *mults,
                            std::vector<double> &knots);

// The export name of the entity's first export attribute, each 16-bit
// character taken by its low byte, at most 127 characters; false (and an
// empty name) when it has none.
bool entity_export_name(const DbasisEntity &entity, char name[128]);

// The fitting tolerance of a face's 3D edge curves: nine tenths of the read
// tolerance, of the tight one for a face whose source name is "RERERE".
double rerere_face_tolerance(const char *source_name);

// A working block of the read leg's form that frees its records when it
// goes; the shell's scratch and sewing blocks and the knot-line split's copy
// of a surface.
struct Scratch_block {
    GCO_block_struct b{nullptr, 0, 0, 14};
    ~Scratch_block() { release(); }
    void release()
    {
        if (b.gco_data) free_gco_block(&b);
        b = {nullptr, 0, 0, 14};
    }
};
