// Element data arrays and their decoding: an element's description block is
// read into a flat array of 8-byte slots (the form in which the CATIA V4
// interface handed elements to applications), then decoded by element type
// into one GCO entity with its header and CATIA attributes. Also the two
// progress lines printed around each element read.
//
// The array keeps the stored bytes; every decoder converts a real when it
// reads it. The readers fill at most lmat slots, and the array is zeroed to
// lmat first, so that a slot a reader leaves unwritten never holds what the
// caller's buffer held before.
#include "catia4/read/cat_elements.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "runtime/progress.h"

namespace {

constexpr int IDENT_SIZE = 81;

// The GCO entity type that each decodable element type becomes, and the
// line printed when its decoder fails.
struct Decode_row {
    int gco_type;
    const char *failure;
};

bool decode_row(int type, Decode_row *row)
{
    switch (type) {
    case 1: *row = {GCO_POINT, "Error: in reading point data\n"}; return true;
    case 2:
    case 202:
    case -24: *row = {GCO_STRING, "Error: in reading line data\n"}; return true;
    case 3:
    case 203: *row = {GCO_PCURVE, "Error: in reading curve data\n"}; return true;
    case 4: *row = {GCO_PLANE, "Error: in reading plane data\n"}; return true;
    case 5: *row = {GCO_PSURFACE, "Error: in reading surface data\n"}; return true;
    case 12: *row = {GCO_EDGE, "Error: in reading edge data\n"}; return true;
    case 14: *row = {GCO_CST, "Error: in reading constraint data\n"}; return true;
    case 17:
    case 117:
    case 217: *row = {GCO_FSOL, "Error: in reading fsol data\n"}; return true;
    case 20: *row = {GCO_CONIC, "Error: in reading circle data\n"}; return true;
    case 21: *row = {GCO_CONIC, "Error: in reading ellipse data\n"}; return true;
    case 22: *row = {GCO_CONIC, "Error: in reading parabola data\n"}; return true;
    case 23: *row = {GCO_CONIC, "Error: in reading hyperbola data\n"}; return true;
    case 103:
    case 204: *row = {GCO_CONIC, "Error: in reading conic data\n"}; return true;
    case 80: *row = {GCO_POINT, "Error: in reading draw point data\n"}; return true;
    case 81: *row = {GCO_STRING, "Error: in reading draw line data\n"}; return true;
    case 82:
    case 182: *row = {GCO_CONIC, "Error: in reading draw circle data\n"}; return true;
    case 86:
    case 186: *row = {GCO_CONIC, "Error: in reading draw ellipse data\n"}; return true;
    case 87:
    case 187: *row = {GCO_CONIC, "Error: in reading parabola data\n"}; return true;
    case 88:
    case 188: *row = {GCO_CONIC, "Error: in reading hyperbola data\n"}; return true;
    case 89: *row = {GCO_PCURVE, "Error: in reading draw curve data\n"}; return true;
    default: return false;
    }
}

// The decoder of the type; its result (negative on failure).
int decode_entity(int workspace, int element, double *xmat, int lmat, int type, int stype, void **entity)
{
    // Secondary type 1: no B-spline block to look for, the array is all.
    const int geometry_workspace = stype == 1 ? 0 : workspace;
    switch (type) {
    case 1: return dr_cat_point(xmat, lmat, entity);
    case 2:
    case 202:
    case -24: return dr_cat_line(xmat, lmat, entity);
    case 3:
    case 203: {
        Gco_pcurve *pcurve = nullptr;
        const int status = dr_cat_crv(geometry_workspace, element, xmat, lmat, &pcurve);
        if (status >= 0 && pcurve) *entity = pcurve;
        return status >= 0 && !pcurve ? -1 : status;
    }
    case 4: return dr_cat_plane(xmat, lmat, entity);
    case 5: {
        Gco_psurface *psurface = nullptr;
        const int status = dr_cat_srf(geometry_workspace, element, xmat, lmat, &psurface);
        if (status >= 0 && psurface) *entity = psurface;
        return status >= 0 && !psurface ? -1 : status;
    }
    case 12: return dr_cat_edge(xmat, lmat, entity);
    case 14: return dr_cat_cst(xmat, lmat, entity);
    case 17: return dr_cat_fsol(workspace, xmat, lmat, entity);
    case 117:
    case 217: return dr_cat_fsol_edges(workspace, xmat, lmat, entity);
    case 20: return dr_cat_arc(xmat, lmat, entity);
    case 21: return dr_cat_ellipse(xmat, lmat, entity);
    case 22: return dr_cat_parabola(xmat, lmat, entity);
    case 23: return dr_cat_hyperbola(xmat, lmat, entity);
    case 103:
    case 204: return dr_cat_conic(xmat, lmat, entity);
    case 80: return dr_cat_dpoint(xmat, lmat, entity);
    case 81: return dr_cat_dline(xmat, lmat, entity);
    case 82:
    case 182: return dr_cat_dcircle(xmat, lmat, entity);
    case 86:
    case 186: return dr_cat_dellipse(xmat, lmat, entity);
    case 87:
    case 187: return dr_cat_dparabola(xmat, lmat, entity);
    case 88:
    case 188: return dr_cat_dhyperbola(xmat, lmat, entity);
    case 89: {
        Gco_pcurve *pcurve = nullptr;
        const int status = dr_cat_dcrv(xmat, lmat, &pcurve);
        if (status >= 0 && pcurve) *entity = pcurve;
        return status >= 0 && !pcurve ? -1 : status;
    }
    default: return -1;
    }
}

// The description-block reader of the type; the reader's status.
int read_description(int type, int i, int w, double *xmat, int *lmat)
{
    const int b = 4 * w;
    int ier = 0;
    switch (type) {
    case 1: read_desc_point(w, xmat, *lmat, &ier); return ier;
    case 2:
    case 202: read_desc_line(w, xmat, *lmat, &ier); return ier;
    case 3:
    case 203: {
        const int kind = get_curve_kind(i);
        if (kind == 0) return CAT_IER_EMPTY;
        if (kind == 103)
            read_desc_conic(w, xmat, *lmat, &ier);
        else
            read_desc_curve(w, xmat, *lmat, &ier);
        return ier;
    }
    case 4: read_desc_plane(w, xmat, *lmat, &ier); return ier;
    case 5: read_desc_surface(w, xmat, *lmat, &ier); return ier;
    case 6:
    case 7: read_desc_face(w, xmat, *lmat, &ier); return ier;
    case 8: read_desc_axis(w, xmat, *lmat, &ier); return ier;
    case 12: read_desc_edge(w, xmat, *lmat, &ier); return ier;
    case 14: read_desc_constraint(w, xmat, *lmat, &ier); return ier;
    case 18: read_desc_str(w, xmat, *lmat, &ier); return ier;
    case -2: read_desc_neg2(w, xmat, *lmat, &ier); return ier;
    case 117:
    case 217: read_desc_fsol(w, xmat, lmat, &ier); return ier;
    case 163:
    case 164: read_desc_pipe(w, xmat, *lmat, &ier); return ier;
    case 165: read_desc_gpr(w, xmat, *lmat, &ier); return ier;
    case 80:
    case 81:
    case 85:
    case 92:
        // The draw point and line grids (85, 92) come through here too,
        // though the table of description blocks has no row for them: the
        // traversal reads every grid through its data array, laid out as
        // its grid reader takes it. A grid stored without its subdivisions
        // word has none.
        std::memset(xmat, 0, sizeof(double) * static_cast<size_t>(*lmat > 0 ? *lmat : 0));
        return read_desc_draw(b, xmat, *lmat);
    case 83:
    case 182:
    case 186:
    case 188: return read_desc_draw(b, xmat, *lmat);
    case 187: return read_desc_dparabola(b, xmat, *lmat);
    case 89: return read_desc_dcurve(b, xmat, *lmat);
    case 94: return read_desc_type94(b, xmat, *lmat);
    case 100: return read_desc_darrow(b, xmat, *lmat);
    case 102: return read_desc_dshape(b, xmat, *lmat);
    default: return CAT_IER_UNKNOWN_TYPE;
    }
}

}  // namespace

// ---- slots of a data array --------------------------------------------------------------

double xmat_real(const double *xmat, int k)
{
    return decode_cat_double(xmat + k);
}

int xmat_half(const double *xmat, int h)
{
    const auto *p = reinterpret_cast<const unsigned char *>(xmat) + 2 * static_cast<size_t>(h);
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

void set_xmat_half(double *xmat, int h, int value)
{
    auto *p = reinterpret_cast<unsigned char *>(xmat) + 2 * static_cast<size_t>(h);
    p[0] = static_cast<unsigned char>((static_cast<unsigned>(value) >> 8) & 0xFF);
    p[1] = static_cast<unsigned char>(static_cast<unsigned>(value) & 0xFF);
}

// ---- filling a data array --------------------------------------------------------------------

void read_cat_ent_data(const int *model, const int *element, int *lmat, double *xmat, int *ier)
{
    (void)model;
    *ier = 0;
    Cat_elem_lookup lookup = cat_elem_lookup(*element);
    const int i = lookup.i;
    const int type = cat_elem_lookup_type(&lookup);
    const int announced = *lmat;
    cirsiz_of(&lookup, lmat, ier);
    if (*ier == 0 && announced > 0 && announced < *lmat) *ier = CAT_IER_ARRAY_TOO_SMALL;
    if (*ier != 0) return;
    std::memset(xmat, 0, 8 * static_cast<size_t>(*lmat));
    *ier = read_description(type, i, get_elem_data_addr(*element) / 4, xmat, lmat);
}

void dr_cat_data(const int *model, const int *element, int *lmat, double *xmat, int *ier)
{
    read_cat_ent_data(model, element, lmat, xmat, ier);
}

// The buffer's capacity is what is announced, so the element can never be
// read into more slots than the buffer holds, whatever lmat the caller had.
int util_dr_data(int model, int element, int lmat, double **xmat, int *capacity)
{
    const int need = lmat > 0 ? lmat : 1;
    if (!*xmat || need > *capacity) {
        std::free(*xmat);
        *xmat = static_cast<double *>(std::malloc(8 * static_cast<size_t>(need)));
        *capacity = *xmat ? need : 0;
        if (!*xmat) return CAT_IER_NO_MEMORY;
    }
    int size = *capacity, ier = 0;
    read_cat_ent_data(&model, &element, &size, *xmat, &ier);
    return ier;
}

// ---- decoding into a GCO slot ------------------------------------------------------------------

int dr_cat_ent(int model, int element, double *xmat, int lmat, int type, int stype, int layer, char usage,
               Gco_data *slot)
{
    if (type == 6) {
        print_progress_error("Error: cannot read CATIA face via dr_cat_ent\n");
        return -1;
    }
    Decode_row row{};
    if (!decode_row(type, &row)) return -1;
    void *entity = nullptr;
    if (decode_entity(model, element, xmat, lmat, type, stype, &entity) < 0 || !entity) {
        print_progress_error("%s", row.failure);
        return -1;
    }
    if (type == 5) {
        // The mark of a partly collapsed boundary becomes the attribute that
        // the write leg's face repair reads; the slot keeps one at most.
        Gco_psurface *psurface = static_cast<Gco_psurface *>(entity);
        if (psurface->pdegen == 5 || psurface->pdegen == 6) {
            slot->entity = entity;
            int position = 0;
            if (find_attribute(slot, 0, ATTR_PDEGEN, &position) != 0)
                add_int_attribute(slot, 0, ATTR_PDEGEN, "PDEGEN", psurface->pdegen);
        }
        psurface->pdegen = 0;
    }
    Gco_entity_header *header = create_entity_header(600, row.gco_type, layer, static_cast<int>('m'),
                                                     static_cast<int>('y'), static_cast<int>('y'),
                                                     static_cast<int>(usage));
    if (!header) {
        // The slot stays empty: hand the structure back to its free routine.
        // A face edge's structure is a pcurve under its edge header.
        const int own_type = row.gco_type == GCO_EDGE ? GCO_PCURVE : row.gco_type;
        Gco_entity_header own{static_cast<signed char>(own_type), 0, 'm', 0, 'y', 'y', usage};
        slot->header = &own;
        slot->entity = entity;
        free_entity_data(slot, 0);
        slot->header = nullptr;
        slot->entity = nullptr;
        return -1;
    }
    slot->entity = entity;
    slot->header = header;
    read_cat_attributes(model, element, row.gco_type, slot);
    return 0;
}

// ---- progress lines ------------------------------------------------------------------------------

void report_cat_ent_error(int model, int element, int type)
{
    (void)model;
    char ident[IDENT_SIZE] = {};
    int length = 0, ier = 0;
    get_ent_ident(&element, &length, ident, &ier);
    if (length > 0)
        print_progress_error("Error: for catia id %d ident %s\n", element, ident);
    else
        print_progress_error("Error: for catia id %d type %d\n", element, type);
}

void print_cat_ent_processed(int model, int element, int layer, const char *label, int gco_id)
{
    (void)model;
    char ident[IDENT_SIZE] = {};
    int length = 0, ier = 0;
    get_ent_ident(&element, &length, ident, &ier);
    print_cat_ent_processed_as(element, ident, length, layer, label, gco_id);
}

void print_cat_ent_processed_as(int element, const char *ident_read, int length, int layer, const char *label,
                                int gco_id)
{
    char ident[IDENT_SIZE] = {};
    if (length > 0) std::memcpy(ident, ident_read, static_cast<size_t>(length < IDENT_SIZE ? length : IDENT_SIZE - 1));
    if (length <= 0) {
        print_progress_read("%s catia id %d layer %d processed", label, element, layer);
    } else {
        // Trailing blanks go, but never the first six characters; the ident
        // may be padded with string ends after its text.
        for (int k = static_cast<int>(std::strlen(ident)) - 1; k > 5 && ident[k] == ' '; --k) ident[k] = '\0';
        print_progress_read("%s catia id %d ident %s layer %d processed", label, element, ident, layer);
    }
    // The tail continues the read printer's line: a second read print would
    // begin a new "READ : " line in classify mode (a broken line), a second
    // element in XML, and move the progress bar twice per element. Continue
    // writes only when the read print did, so the read switch still governs.
    if (gco_id >= 0)
        print_progress_continue(" - gco id %d\n", gco_id);
    else
        print_progress_continue(" \n");
}
