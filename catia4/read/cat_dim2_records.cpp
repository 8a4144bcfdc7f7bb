// The sub-record conventions of second-form annotations and the readers of
// the annotation head: kind and sub-kind, chain flag, radius form, the
// extension line and symbol counts of sub-record 163, and the two emulated
// interface routines that test an element (gyratp) and walk a chain of
// chained annotations (util_dim_chain_next).
//
// The chain walk is the only place that follows INDEX links here; every
// other routine reads the element's own sub-records.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

// ---- element addresses and sub-record copies --------------------------------------------------

int dim2_address(int ident)
{
    // An ident no address can hold names no element; -3 is the fetch's own
    // answer for a negative address.
    if (ident <= 0 || ident > (1 << 27)) return -8;
    return ident * 8 - 8;
}

namespace {

long long &subrecord_fetches = cat_read_state.dim2.subrecord_fetches;

}  // namespace

long long dim2_subrecord_fetches(void)
{
    return subrecord_fetches;
}

Dim2_subrecord::Dim2_subrecord(int address, int type)
{
    ++subrecord_fetches;
    data = get_elem_subrecord(address, type, 1, &length, &status);
    if (!data) {
        length = 0;
        if (status == 0) status = -2;
    }
    if (length < 0) length = 0;
}

Dim2_subrecord::~Dim2_subrecord()
{
    std::free(data);
}

bool Dim2_subrecord::has(long long offset, long long size) const
{
    if (data && offset >= 0 && size >= 0 && offset + size <= length) return true;
    overrun = true;
    return false;
}

int Dim2_subrecord::byte(long long b) const
{
    return has(b, 1) ? data[b] : 0;
}

int Dim2_subrecord::sbyte(long long b) const
{
    return has(b, 1) ? static_cast<signed char>(data[b]) : 0;
}

int Dim2_subrecord::uword(long long k) const
{
    return has(2 * k, 2) ? (data[2 * k] << 8) | data[2 * k + 1] : 0;
}

int Dim2_subrecord::word(long long k) const
{
    return static_cast<short>(uword(k));
}

double Dim2_subrecord::real8(long long b) const
{
    if (!has(b, 8)) return 0.0;
    return cat_mvs_part ? ibm_to_ieee_double(data + b) : read_be_double(data + b);
}

double Dim2_subrecord::real4(long long b) const
{
    if (!has(b, 4)) return 0.0;
    return cat_mvs_part ? ibm_short_to_ieee_double(data + b) : static_cast<double>(read_be_float(data + b));
}

bool Dim2_subrecord::bytes(long long b, int n, char *out) const
{
    if (n < 0 || !has(b, n)) return false;
    std::memcpy(out, data + b, static_cast<size_t>(n));
    return true;
}

Dim2_areas dim2_areas(const Dim2_subrecord &s)
{
    const long long w0 = s.word(0), w1 = s.word(1), w2 = s.word(2), w4 = s.word(4);
    Dim2_areas a{};
    a.A = 2 * (w0 + w1 + 2);
    a.W = 2 * (a.A + w2);
    a.B = 2 * (a.W + w4);
    return a;
}

// ---- annotation head ------------------------------------------------------------------------------

int util_dim_type(int address, int *kind, int *sub_kind)
{
    Dim2_subrecord s(address, 160);
    const int k = s.high(2), sub = s.low(2);
    if (s.missing() || s.overrun) return -2;
    *sub_kind = sub;
    switch (k) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 15:
        *kind = k;
        return 0;
    default: break;
    }
    // Written whatever the progress switches say: an unsupported annotation
    // must show in every progress file, once for each reader that asks.
    const char *name = k == 7    ? "slope"
                       : k == 11 ? "GDT"
                       : k == 12 ? "datum feature"
                       : k == 13 ? "datum target"
                       : k == 14 ? "balloon"
                                 : "";
    cat_progress_direct("Warning: Annotation type %d - %s not currently supported\n", k, name);
    *kind = 0;
    return 0;
}

int util_dim_chain_flag(int address, int *flag)
{
    *flag = 0;
    Dim2_subrecord s(address, 160);
    const int code = s.low(9);
    if (s.missing() || s.overrun) return -2;
    *flag = code == 2 ? 1 : 0;
    return 0;
}

int util_dim_radius_form(int address, int *flag)
{
    Dim2_subrecord s(address, 163);
    const int code = s.high(1);
    if (s.missing() || s.overrun) return -2;
    *flag = code == 4 ? 1 : 0;
    return 0;
}

namespace {

// The leader layout code of sub-record 163 moves the positions that follow
// it by 12 words, except for a chamfer, which keeps its code elsewhere.
int leader_shift(const Dim2_subrecord &s163, int kind)
{
    return kind != 6 && s163.high(2) == 2 ? 12 : 0;
}

// A radius given in the radius form moves the positions after it by 8 words;
// false when sub-record 163 cannot tell.
bool radius_shift(int address, int kind, long long *index)
{
    if (kind != 4) return true;
    int form = 0;
    if (util_dim_radius_form(address, &form) != 0) return false;
    if (form) *index += 8;
    return true;
}

}  // namespace

int util_dim_one_ext_line(int address, int *flag)
{
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    int kind = 0, sub_kind = 0;
    const int code = util_dim_type(address, &kind, &sub_kind);
    if (code != 0) return code - 10;
    long long index = 24 + (kind == 3 ? 8 : 0) + leader_shift(s, kind);
    if (!radius_shift(address, kind, &index)) return -20;
    const int value = s.word(index);
    if (s.overrun) return -2;
    *flag = value == 1 ? 1 : 0;
    return 0;
}

int dim2_symbol_count_index(int address, const Dim2_subrecord &s163, int kind, int sub_kind, int one,
                            long long *index)
{
    long long at = (one ? 48 : 68) + (kind == 3 ? 8 : 0) + leader_shift(s163, kind);
    if (kind == 2 && sub_kind == 2) at += 8;
    if ((kind == 4 || kind == 5) && sub_kind == 2) at += one ? 8 : 16;
    if (kind == 4) {
        int form = 0;
        const int code = util_dim_radius_form(address, &form);
        if (code != 0) return code;
        if (form) at += 8;
    }
    *index = at;
    return 0;
}

int util_dim_symbol_count(int address, int *count)
{
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    int kind = 0, sub_kind = 0;
    const int code = util_dim_type(address, &kind, &sub_kind);
    if (code != 0) return code - 10;
    if (kind == 15) {
        int total = 0;
        if (dim2_walk_leaders(s, [&](const Dim2_leader_entry &e) { total += e.items; }) < 0) return -2;
        *count = total;
        return 0;
    }
    int one = 0;
    const int ext = util_dim_one_ext_line(address, &one);
    if (ext != 0) return ext - 20;
    long long index = 0;
    if (dim2_symbol_count_index(address, s, kind, sub_kind, one, &index) != 0) return -20;
    const int value = s.word(index);
    if (s.overrun) return -2;
    *count = value;
    return 0;
}

// ---- emulated interface routines ------------------------------------------------------------------

void gyratp(const int *model, const int *ident, int *kind, int *sub_kind, int *status)
{
    (void)model;
    *status = 0;
    const int address = dim2_address(*ident);
    const int index = address >= 0 ? get_elem_index_addr(address) : -1;
    // A preloaded annotation is read under the address of the element that
    // holds it (a draw symbol), which is why type 95 passes.
    const int type = index >= 1 ? get_elem_type_at(index) : CAT_TYPE_NONE;
    if (type != DIM2_ELEMENT_TYPE && type != 95 && type != DIM2_CHAIN_MEMBER_TYPE) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    int chain = 0;
    if (util_dim_chain_flag(address, &chain) != 0 || util_dim_type(address, kind, sub_kind) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    int flag = 0;
    if (*kind != 9 && util_dim_one_ext_line(address, &flag) != 0) *status = DIM2_STATUS_FAILED;
    if (*status == 0 && *kind == 4 && util_dim_radius_form(address, &flag) != 0) *status = DIM2_STATUS_FAILED;
    if (*status == 0 && *kind == 6 && util_dim_symbol_count(address, &flag) != 0) *status = DIM2_STATUS_FAILED;
}

void util_dim_chain_next(const int *model, const int *head, const int *previous, int *current, int *end,
                         int *status)
{
    (void)model;
    *current = -1;
    *end = 0;
    *status = 0;
    const int from = dim2_address(*previous != 0 ? *previous : *head);
    const int index = from >= 0 ? get_elem_index_addr(from) : -1;
    const int next = index >= 1 ? find_index_link_of_kind(index, DIM2_CHAIN_LINK_KIND, 2) : -1;
    const int data = next >= 0 ? get_index_data_addr(next) : -1;
    if (data <= 0) {
        *current = 0;
        *status = DIM2_STATUS_FAILED;
        return;
    }
    *current = data / 8 + 1;
    if (*current == *head) {
        *current = 0;
        *end = 1;
    }
}
