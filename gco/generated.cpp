// Surfaces generated from curves: the generator record, which owns a
// private copy of one curve, and the tabulated cylinder (type 8), surface of
// revolution (9) and ruled surface (10) with their create, copy and free
// routines. A surface owns its generators and each generator its curve, so
// no curve data is ever shared between entities.
#include "gco/gco.h"
#include "platform/math_constants.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The types accepted here are the ones with a case in copy_curve and in free_generator_curve, and
// the three lists must stay in step. A type added only here would pass the check, then copy as
// null and never be freed.
bool generator_type_ok(int gen_type)
{
    return gen_type == GCO_POINT || gen_type == GCO_CONIC || gen_type == GCO_STRING || gen_type == GCO_PCURVE ||
           gen_type == GCO_PSURFACE;
}

// Deep copy of the curve whose pointer's address is given, by its type; the
// type has been checked.
void *copy_curve(int gen_type, void *address)
{
    // Each cast takes address as the address of a typed curve pointer, not as the curve itself; a
    // void * argument hides a mistake in that from the compiler. The default case is not reached
    // from create_generator or copy_generator, since both test the type first.
    switch (gen_type) {
    case GCO_POINT: return ks_copy_point(static_cast<Gco_point **>(address));
    case GCO_CONIC: return copy_conic(static_cast<Gco_conic **>(address));
    case GCO_STRING: return copy_string(static_cast<Gco_string **>(address));
    case GCO_PCURVE: return copy_pcurve(static_cast<Gco_pcurve **>(address));
    case GCO_PSURFACE: return copy_psurface(static_cast<Gco_psurface **>(address));
    default: return nullptr;
    }
}

// Only kind is filled in. gen_type and curve stay as gco_calloc delivers them, and the empty mode
// of create_generator hands the record out in that state, so it depends on zeroed storage. The
// routine argument is the name under which an allocation failure is reported.
Gco_generator *new_generator(const char *routine)
{
    Gco_generator *g = static_cast<Gco_generator *>(gco_calloc(1, sizeof(Gco_generator)));
    if (!g) {
        print_gco_error(GCO_ERR_MALLOC, routine);
        return nullptr;
    }
    g->kind = GCO_GENERATOR_KIND;
    return g;
}

// A generator that takes over a curve the caller has just made (the
// defaults); the curve is freed when the generator cannot be had.
Gco_generator *adopt_curve(int gen_type, void *curve, const char *routine)
{
    // A default curve that could not be made ends here without a report from this function, and
    // the caller's slot stays null.
    if (!curve) return nullptr;
    Gco_generator *g = new_generator(routine);
    if (!g) {
        // Ownership of the curve passes in with the call, whatever the outcome. This frees it
        // through the local parameter, so the caller's own pointer is not nulled and must not be
        // used after the call.
        free_generator_curve(gen_type, &curve);
        return nullptr;
    }
    g->gen_type = static_cast<char>(gen_type);
    g->curve = curve;
    return g;
}

// The line is six doubles, the x, y, z of the first point followed by those of the second.
Gco_generator *string_line_generator(const double *line, const char *routine)
{
    return adopt_curve(GCO_STRING, create_line_string(line), routine);
}

// A generator made from another generator's curve (the argument forms of
// the surface creators), null after GCO_ERR 1 when there is none.
Gco_generator *generator_from(Gco_generator **source, const char *routine)
{
    Gco_generator *g = nullptr;
    // An empty generator has gen_type 0, which create_generator refuses. That case is therefore
    // reported twice, as a bad create there and as a bad object below. The source keeps its own
    // curve, as the new generator gets a copy.
    if (source && *source) g = create_generator(GCO_CREATE_GENERATOR, (*source)->gen_type, &(*source)->curve);
    if (!g) print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return g;
}

}  // namespace

void free_generator_curve(int gen_type, void **curve)
{
    // An empty slot is accepted silently, so callers may pass one that has already been freed and
    // nulled.
    if (!curve || !*curve) return;
    switch (gen_type) {
    // The casts keep the address of the caller's slot, so the pointer that the free routine nulls
    // is the caller's own and not a local copy.
    case GCO_POINT: free_point(reinterpret_cast<Gco_point **>(curve)); break;
    case GCO_CONIC: free_conic(reinterpret_cast<Gco_conic **>(curve)); break;
    case GCO_STRING: free_string(reinterpret_cast<Gco_string **>(curve)); break;
    case GCO_PCURVE: free_pcurve(reinterpret_cast<Gco_pcurve **>(curve)); break;
    case GCO_PSURFACE: free_psurface(reinterpret_cast<Gco_psurface **>(curve)); break;
    default: break;
    }
}

// ---- generator --------------------------------------------------------------------------

Gco_generator *create_generator(int mode, int gen_type, void *curve_address)
{
    const char *name = "create_generator";
    // The mode is compared here as a full int, while the surface creators below narrow it to 16
    // bits first.
    if (mode == GCO_CREATE_GENERATOR) {
        // The type is tested before anything is allocated, so a refused call has nothing to
        // release.
        if (!generator_type_ok(gen_type)) {
            print_gco_error(GCO_ERR_BAD_CREATE, name);
            return nullptr;
        }
        Gco_generator *g = new_generator(name);
        if (!g) return nullptr;
        g->gen_type = static_cast<char>(gen_type);
        g->curve = copy_curve(gen_type, curve_address);
        // A failed curve copy does not fail the call: the generator comes back with its gen_type
        // set and a null curve. A non-null result therefore does not prove that there is a curve,
        // and code that follows the pointer has to test it.
        if (!g->curve) print_gco_error(GCO_ERR_BAD_OBJECT, name);
        return g;
    }
    if (mode == GCO_CREATE_EMPTY) return new_generator(name);
    if (mode == GCO_CREATE_DEFAULT) return adopt_curve(GCO_POINT, create_point(-1), name);
    print_gco_error(GCO_ERR_BAD_CREATE, name);
    return nullptr;
}

Gco_generator *copy_generator(Gco_generator **generator)
{
    const char *name = "copy_generator";
    // The order matters: the type is read through the pointer only after the structure check has
    // passed. A generator with gen_type 0 is refused here, so an empty generator cannot be copied.
    if (check_gco_structure(GCO_KIND_GENERATOR, generator) != 0 || !generator_type_ok((*generator)->gen_type)) {
        print_gco_error(GCO_ERR_BAD_OBJECT, name);
        return nullptr;
    }
    Gco_generator *g = new_generator(name);
    if (!g) return nullptr;
    g->gen_type = (*generator)->gen_type;
    // A curve that comes out null is reported and the generator returned
    // without it, as create_generator does: its owner's pointer check then
    // finds the missing part.
    g->curve = copy_curve(g->gen_type, &(*generator)->curve);
    if (!g->curve) print_gco_error(GCO_ERR_BAD_OBJECT, name);
    return g;
}

void free_generator(Gco_generator **generator)
{
    // A generator that fails the check is reported and left as it is, with the caller's pointer
    // unchanged.
    if (check_gco_structure(GCO_KIND_GENERATOR, generator) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_generator");
        return;
    }
    Gco_generator *g = *generator;
    // The curve goes first, because the record holds both the pointer to it and the type that
    // selects its free routine.
    if (g->curve) free_generator_curve(g->gen_type, &g->curve);
    std::free(g);
    *generator = nullptr;
}

// ---- tabulated cylinder ---------------------------------------------------------------------

Gco_tcylinder *create_tcylinder(int mode, double low_bound, double high_bound, int directrix_type,
                                void *directrix_address, int generator_type, void *generator_address)
{
    const char *name = "create_tcylinder";
    // The record is allocated before the mode is examined, so an unknown mode is reported but
    // still yields an empty record. Null means only that storage ran out, unlike create_generator,
    // which returns null for a bad mode.
    Gco_tcylinder *tc = static_cast<Gco_tcylinder *>(gco_calloc(1, sizeof(Gco_tcylinder)));
    if (!tc) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return nullptr;
    }
    tc->gco_type = GCO_TCYLINDER;
    // These bounds hold for the empty, default and unknown modes; only GCO_CREATE_TCYLINDER
    // replaces them.
    tc->low_bound = 0.0;
    tc->high_bound = 1.0;
    // Only the low 16 bits of the mode count: 66636, which is 65536 + 1100, is taken as 1100.
    const int16_t m16 = static_cast<int16_t>(mode);
    if (m16 == GCO_CREATE_TCYLINDER) {
        tc->low_bound = low_bound;
        tc->high_bound = high_bound;
        // Filled in order; a bad curve type ends the filling there.
        const int types[2] = {directrix_type, generator_type};
        void *addresses[2] = {directrix_address, generator_address};
        Gco_generator **slots[2] = {&tc->directrix, &tc->generator};
        for (int k = 0; k < 2; ++k) {
            // With directrix type 5 both slots stay null. With a valid directrix and generator
            // type 5 the directrix is kept and only the generator is missing. Either way the
            // record is returned.
            if (!generator_type_ok(types[k])) {
                print_gco_error(GCO_ERR_BAD_CREATE, name);
                break;
            }
            *slots[k] = create_generator(GCO_CREATE_GENERATOR, types[k], addresses[k]);
            // The type has passed by now, so null here means the generator record could not be
            // allocated. The loop still goes on to the next slot, unlike after a bad type.
            if (!*slots[k]) print_gco_error(GCO_ERR_BAD_OBJECT, name);
        }
    } else if (m16 == GCO_CREATE_DEFAULT) {
        // A unit circle swept from z = 0 to z = 1.
        static const double axis[6] = {0, 0, 0, 0, 0, 1};
        // The directrix runs from (0, 0, 0) to (0, 0, 1), which matches the bounds 0 and 1 set
        // above for its two points.
        tc->directrix = string_line_generator(axis, name);
        tc->generator = adopt_curve(GCO_CONIC, create_conic(-1, nullptr), name);
    } else if (m16 != GCO_CREATE_EMPTY) {
        print_gco_error(GCO_ERR_BAD_CREATE, name);
    }
    return tc;
}

Gco_tcylinder *copy_tcylinder(Gco_tcylinder **tcylinder)
{
    const char *name = "copy_tcylinder";
    if (check_gco_structure(GCO_TCYLINDER, tcylinder) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, name);
        return nullptr;
    }
    Gco_tcylinder *src = *tcylinder;
    Gco_tcylinder *copy;
    // A result of 0 selects the empty form, which takes nothing from the source, so its bounds are
    // 0 and 1. The other branch reads through directrix and generator without testing them and
    // relies on this check to keep sources lacking either one out of it.
    if (check_null_structure(GCO_TCYLINDER, tcylinder) == 0)
        copy = create_tcylinder(GCO_CREATE_EMPTY);
    else
        copy = create_tcylinder(GCO_CREATE_TCYLINDER, src->low_bound, src->high_bound, src->directrix->gen_type,
                                &src->directrix->curve, src->generator->gen_type, &src->generator->curve);
    // The creator returns null only when its allocation fails and has reported that already, so
    // this adds a second report under the copy routine's name.
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, name);
    return copy;
}

void free_tcylinder(Gco_tcylinder **tcylinder)
{
    if (check_gco_structure(GCO_TCYLINDER, tcylinder) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_tcylinder");
        return;
    }
    Gco_tcylinder *tc = *tcylinder;
    // Each part is tested because creation can return a record with one or both generators
    // missing. The cache needs no test, as its release routine leaves null alone.
    if (tc->directrix) free_generator(&tc->directrix);
    if (tc->generator) free_generator(&tc->generator);
    free_tcylinder_segment_data(&tc->segment_data);
    std::free(tc);
    *tcylinder = nullptr;
}

// ---- surface of revolution ---------------------------------------------------------------------

Gco_srevolution *create_srevolution(int mode, double start_angle, double end_angle, Gco_string **axis,
                                    Gco_generator **generator)
{
    const char *name = "create_srevolution";
    Gco_srevolution *sr = static_cast<Gco_srevolution *>(gco_calloc(1, sizeof(Gco_srevolution)));
    if (!sr) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return nullptr;
    }
    sr->gco_type = GCO_SREVOLUTION;
    const int16_t m16 = static_cast<int16_t>(mode);
    if (m16 == GCO_CREATE_SREVOLUTION) {
        sr->start_angle = start_angle;
        sr->end_angle = end_angle;
        // A missing axis is reported but does not stop the filling, so the generator is still
        // attempted. generator_from reports its own failure, which is why no test follows it.
        sr->axis = copy_string(axis);
        if (!sr->axis) print_gco_error(GCO_ERR_BAD_OBJECT, name);
        sr->generator = generator_from(generator, name);
    } else if (m16 == GCO_CREATE_DEFAULT) {
        // The axis is the y axis and the curve runs from the origin to (1, 1, 1). Its point (t, t,
        // t) lies sqrt(2) t from the axis, so the full turn gives a cone with its apex at the
        // origin and radius about 1.414 at y = 1.
        static const double axis_line[6] = {0, 0, 0, 0, 1, 0};
        static const double curve_line[6] = {0, 0, 0, 1, 1, 1};
        sr->start_angle = 0.0;
        sr->end_angle = TWO_PI;
        sr->axis = create_line_string(axis_line);
        sr->generator = string_line_generator(curve_line, name);
    } else if (m16 != GCO_CREATE_EMPTY) {
        print_gco_error(GCO_ERR_BAD_CREATE, name);
    }
    return sr;
}

Gco_srevolution *copy_srevolution(Gco_srevolution **srevolution)
{
    const char *name = "copy_srevolution";
    if (check_gco_structure(GCO_SREVOLUTION, srevolution) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, name);
        return nullptr;
    }
    Gco_srevolution *src = *srevolution;
    Gco_srevolution *copy;
    if (check_null_structure(GCO_SREVOLUTION, srevolution) == 0) {
        copy = create_srevolution(GCO_CREATE_EMPTY);
    } else {
        // These are temporaries: create_srevolution copies its arguments again. A generator that
        // could not be copied is passed on as null, and generator_from then reports it and leaves
        // that part empty.
        Gco_string *axis = copy_string(&src->axis);
        Gco_generator *generator = copy_generator(&src->generator);
        copy = create_srevolution(GCO_CREATE_SREVOLUTION, src->start_angle, src->end_angle, &axis, &generator);
        // The new surface holds its own copies, so both temporaries still belong to this function
        // and would leak without these calls.
        if (axis) free_string(&axis);
        if (generator) free_generator(&generator);
    }
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, name);
    return copy;
}

void free_srevolution(Gco_srevolution **srevolution)
{
    if (check_gco_structure(GCO_SREVOLUTION, srevolution) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_srevolution");
        return;
    }
    Gco_srevolution *sr = *srevolution;
    if (sr->axis) free_string(&sr->axis);
    if (sr->generator) free_generator(&sr->generator);
    free_srevolution_segment_data(&sr->segment_data);
    std::free(sr);
    *srevolution = nullptr;
}

// ---- ruled surface -------------------------------------------------------------------------------

Gco_rsurface *create_rsurface(int mode, int jdir, int pform, double Vstart, double Vend, Gco_string **ref_string,
                              Gco_generator **generator1, Gco_generator **generator2)
{
    const char *name = "create_rsurface";
    Gco_rsurface *rs = static_cast<Gco_rsurface *>(gco_calloc(1, sizeof(Gco_rsurface)));
    if (!rs) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return nullptr;
    }
    rs->gco_type = GCO_RSURFACE;
    const int16_t m16 = static_cast<int16_t>(mode);
    // The empty and unknown modes leave here before the generator array is made, so generators
    // itself is null in their records. Code that indexes it must test the array first, as
    // free_rsurface does.
    if (m16 != GCO_CREATE_RSURFACE && m16 != GCO_CREATE_DEFAULT) {
        if (m16 != GCO_CREATE_EMPTY) print_gco_error(GCO_ERR_BAD_CREATE, name);
        return rs;
    }
    rs->generators = static_cast<Gco_generator **>(gco_calloc(2, sizeof(Gco_generator *)));
    if (!rs->generators) {
        print_gco_error(GCO_ERR_MALLOC, name);
        // A plain free is enough, as nothing has been attached to the record yet.
        std::free(rs);
        return nullptr;
    }
    if (m16 == GCO_CREATE_RSURFACE) {
        rs->jdir = jdir;
        rs->pform = pform;
        rs->Vstart = Vstart;
        rs->Vend = Vend;
        // Each of the three parts is filled independently; one that fails is reported and left
        // null while the others are still attempted.
        rs->ref_string = copy_string(ref_string);
        if (!rs->ref_string) print_gco_error(GCO_ERR_BAD_OBJECT, name);
        rs->generators[0] = generator_from(generator1, name);
        rs->generators[1] = generator_from(generator2, name);
    } else {
        // The unit square between two parallel lines; the string holds its
        // corners: start of curve 1, start of curve 2, end of curve 1, end of curve 2.
        static const double corners[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
        static const double curve1[6] = {0, 0, 0, 1, 0, 0};
        static const double curve2[6] = {0, 1, 0, 1, 1, 0};
        // Four points of three doubles each. Their order pairs the starts and then the ends of the
        // curves, so it does not follow the outline of the square.
        rs->ref_string = create_polyline_string(4, corners);
        rs->generators[0] = string_line_generator(curve1, name);
        rs->generators[1] = string_line_generator(curve2, name);
    }
    return rs;
}

Gco_rsurface *copy_rsurface(Gco_rsurface **rsurface)
{
    const char *name = "copy_rsurface";
    if (check_gco_structure(GCO_RSURFACE, rsurface) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, name);
        return nullptr;
    }
    Gco_rsurface *src = *rsurface;
    Gco_rsurface *copy;
    // The other branch indexes generators without a test, so it depends on this check to divert a
    // record that has no array.
    if (check_null_structure(GCO_RSURFACE, rsurface) == 0)
        copy = create_rsurface(GCO_CREATE_EMPTY);
    else
        copy = create_rsurface(GCO_CREATE_RSURFACE, src->jdir, src->pform, src->Vstart, src->Vend, &src->ref_string,
                               &src->generators[0], &src->generators[1]);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, name);
    return copy;
}

void free_rsurface(Gco_rsurface **rsurface)
{
    if (check_gco_structure(GCO_RSURFACE, rsurface) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_rsurface");
        return;
    }
    Gco_rsurface *rs = *rsurface;
    if (rs->ref_string) free_string(&rs->ref_string);
    // The generators are released before the array, which holds the only pointers to them. Either
    // slot may be null after a partly failed creation.
    if (rs->generators) {
        for (int k = 0; k < 2; ++k)
            if (rs->generators[k]) free_generator(&rs->generators[k]);
        std::free(rs->generators);
    }
    std::free(rs);
    *rsurface = nullptr;
}
