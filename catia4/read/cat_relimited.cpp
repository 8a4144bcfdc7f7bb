// Relimited edges: the face references a smart solid keeps for its features
// and for primitives built on an earlier step's faces, resolved to face
// elements through the local solids the solid carries (its B-rep after each
// step of its history) and the local-solid table of the solid being read.
//
// Every position, count and face number is taken from the file: links are
// read within the element's link count, groups, rows and picks within their
// sub-record, and a selection outside the candidate faces gives no face.
#include "catia4/read/cat_record_layout.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_features.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Sub-record kinds that element_subrecord is asked for in this file, as a reader of the fixed
// offsets used with each of them will need to know.
constexpr int POSITION_GROUP_KIND = 2;
constexpr int FACE_MAP_KIND = 206;
constexpr int SWEEP_ANGLE_KIND = 14;
// Raw type words as get_index_type_info delivers them. relim_elem_type turns them into the RELIM
// codes or into -2 and -3, and the rest of the code compares those results, not these words.
constexpr int RAW_PRIMITIVE = 232;
constexpr int RAW_SKIN = 253;
constexpr int RAW_VOLUME = 254;
constexpr int SKIN_SUBTYPE = 52;
constexpr int LINK_SELECT_SUBTYPE = 106;
// Relimited edges naming relimited edges (type 61) nest; a file whose chain
// comes back on itself must not recurse without end.
constexpr int MAX_RELIMITATION_DEPTH = 32;
// The count is kept in the shared read state, and the Depth guard in resolve_relimited_edge raises
// and lowers it, so it is back at its old value after each call.
int &relimitation_depth = cat_read_state.solids.relimitation_depth;

// Used for messages only. It divides the INDEX address itself (16 gives 3), while
// relim_elem_number divides the data address, so the two numbers need not agree.
int print_number(int index_address)
{
    return index_address / 8 + 1;
}

using cat_record::be16;

// The bytes are widened to unsigned before the shift because a first byte of 128 or more would
// overflow a signed int. Bytes 0, 0, 1, 4 give 260; a set top bit comes out negative, so callers
// must bound the result from below as well.
int be32(const unsigned char *p)
{
    return static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
                            (static_cast<unsigned>(p[2]) << 8) | p[3]);
}

// A sub-record of the element at an INDEX address (first occurrence); null
// when missing. The copy is the caller's.
unsigned char *element_subrecord(int index_address, int kind, int *length, int *status)
{
    *length = 0;
    const int data = index_address < 0 ? -1 : get_index_data_addr(index_address);
    // An address of 0 counts as no data, just as a negative one does. The code -3 reaches the
    // caller of the resolution when the pick table is what was asked for.
    if (data <= 0) {
        *status = -3;
        return nullptr;
    }
    return get_elem_subrecord(data, kind, 1, length, status);
}

// Frees a sub-record copy on every return path. It must stay a local that is filled through p: a
// copied Malloced would free the same block twice.
struct Malloced {
    unsigned char *p = nullptr;
    ~Malloced() { std::free(p); }
};

// The caller frees the result with free. An empty list and a failed allocation look alike to the
// caller: null with a count of 0.
int *malloc_copy(const std::vector<int> &v, int *count)
{
    *count = 0;
    if (v.empty()) return nullptr;
    auto *out = static_cast<int *>(std::malloc(v.size() * sizeof(int)));
    if (!out) return nullptr;
    for (size_t k = 0; k < v.size(); ++k) out[k] = v[k];
    *count = static_cast<int>(v.size());
    return out;
}

// An element number of 0 or below gives null and a count of 0, so callers hand over the result of
// relim_elem_number without testing it first.
int *single_face(int element, int *nfaces)
{
    std::vector<int> one;
    if (element > 0) one.push_back(element);
    return malloc_copy(one, nfaces);
}

// Parallel lists: codes[k] is the position code of faces[k], so any reordering has to move both.
struct Face_list {
    std::vector<int> faces;   // INDEX addresses
    std::vector<int> codes;
};

// Takes over the two malloc arrays and frees them. *ier is written on failure alone, so the caller
// must clear it first, and a code may come back together with a partly filled list.
Face_list local_faces(int element, bool sort, int *ier)
{
    Face_list list;
    int n = 0, *codes = nullptr;
    int *faces = get_local_solid_faces(element, sort ? 1 : 0, &n, &codes, ier);
    if (faces) list.faces.assign(faces, faces + n);
    if (codes) list.codes.assign(codes, codes + n);
    std::free(faces);
    std::free(codes);
    return list;
}

// The face's support element, or -1 with the lookup's code in *ier (which
// the resolution passes on to its callers).
int support_of(int face_index, int *ier)
{
    // A successful lookup leaves *ier untouched, so a code from an earlier face survives later
    // successes.
    int model = 0, support = 0, type = 0, status = 0;
    const int element = relim_elem_number(face_index);
    get_support_element(&model, &element, &support, &type, &status);
    if (status == 0) return support;
    *ier = status;
    return -1;
}

// The faces of a solid less those it shares with its partner; when fewer
// went than the partner has, also those on the support of a partner face
// (the partner's copies of a face have other elements but the same surface).
std::vector<int> faces_less_partner(const std::vector<int> &faces, int partner, int *ier)
{
    // The partner's listing status stays here. A partner of 0 gives an empty list, and the faces
    // then come back unchanged because 0 removed is not fewer than 0.
    int status = 0;
    const Face_list other = local_faces(partner, false, &status);
    std::vector<int> kept;
    size_t removed = 0;
    for (int f : faces) {
        bool shared = false;
        for (int g : other.faces)
            if (g == f) shared = true;
        if (shared)
            ++removed;
        else
            kept.push_back(f);
    }
    // With six partner faces and four found by address, the support pass below runs; with all six
    // found it is skipped, and faces that merely lie on a partner's surface are kept.
    if (removed >= other.faces.size()) return kept;
    std::vector<int> supports;
    for (int g : other.faces) supports.push_back(support_of(g, ier));
    std::vector<int> out;
    for (int f : kept) {
        const int s = support_of(f, ier);
        bool on_partner = false;
        // The test s > 0 keeps two failed lookups, both -1, from counting as the same surface.
        for (int t : supports)
            if (s > 0 && t == s) on_partner = true;
        if (!on_partner) out.push_back(f);
    }
    return out;
}

// Keeps the order but drops faces without a data address, so the result can be shorter than the
// input.
std::vector<int> as_elements(const std::vector<int> &faces)
{
    std::vector<int> out;
    for (int f : faces) {
        const int e = relim_elem_number(f);
        if (e > 0) out.push_back(e);
    }
    return out;
}

// Types 14, 15, 16, 72, 73: the face whose position in the candidates is
// the position of the matching pick in the referenced feature's pick table.
int *resolve_pick_faces(int type, int number, int referenced, int *nfaces, int *ier)
{
    int partner = 0, result = 0, link_type = 0;
    const int local = find_local_solid_index(relim_elem_number(referenced), &partner, &result, &link_type);
    std::vector<int> candidates;
    int status = 0;
    if (local == result) {
        // When the referenced element is itself the result of its step, its list also holds the
        // partner's faces, which must go before positions are counted. The list is sorted by
        // position code because the pick row found below serves directly as an index into it.
        const Face_list own = local_faces(result, true, &status);
        candidates = faces_less_partner(own.faces, partner, ier);
    } else {
        candidates = local_faces(local, true, &status).faces;
    }
    if (candidates.empty()) return nullptr;
    int length = 0, sub_status = 0;
    Malloced table;
    table.p = element_subrecord(referenced, PICK_TABLE_KIND, &length, &sub_status);
    if (!table.p) {
        *ier = sub_status;
        return nullptr;
    }
    // The count of picks sits in bytes 6 and 7, so anything shorter cannot be read.
    if (length < 8) return nullptr;
    *ier = 0;
    int picks = be16(table.p + 6) / 2;
    // Rows of 12 bytes follow a 24-byte head, and the count is cut to those that fit: a length of
    // 60 leaves room for three.
    if (picks > (length - 24) / 12) picks = length > 24 ? (length - 24) / 12 : 0;
    int chosen = -1;
    if (type == 16) {
        // Type 16 counts on past the picked faces: with four picks, number 1 gives index 4, the
        // fifth candidate.
        chosen = number + picks - 1;
    } else {
        // Types 14 and 72 match the pick number stored in a row of kind 2, while types 15 and 73
        // count rows of kind 3. For kinds 2, 3, 3 and number 2, type 15 chooses row 2. The counter
        // moves on rows of kind 3 alone, thanks to the order of the tests.
        int secondary = 0;
        for (int i = 0; i < picks && chosen < 0; ++i) {
            const unsigned char *p = table.p + 24 + 12 * i;
            const int kind = be16(p), pick = be16(p + 2);
            if ((type == 14 || type == 72) && kind == 2 && pick == number) chosen = i;
            if ((type == 15 || type == 73) && kind == 3 && ++secondary == number) chosen = i;
        }
    }
    // A pick beyond the candidates names no face of this solid.
    if (chosen < 0 || chosen >= static_cast<int>(candidates.size())) return nullptr;
    return single_face(relim_elem_number(candidates[static_cast<size_t>(chosen)]), nfaces);
}

// Type 80: face number n of the transformation's local solid less the faces
// it shares with the solid it transforms.
int *resolve_transformed_face(int number, int referenced, int *nfaces, int *ier)
{
    int partner = 0, result = 0, link_type = 0;
    const int local = find_local_solid_index(relim_elem_number(referenced), &partner, &result, &link_type);
    if (local <= 0) {
        *ier = 2;
        cat_progress_direct("Error: Failed to find local solid for transformation\n");
        return nullptr;
    }
    int status = 0;
    // The faces stay in link order here, unsorted, and the number counts in that order from 1.
    const std::vector<int> faces = faces_less_partner(local_faces(local, false, &status).faces, partner, ier);
    if (static_cast<int>(faces.size()) < number) {
        *ier = 10;
        return nullptr;
    }
    if (number < 1) return nullptr;
    return single_face(relim_elem_number(faces[static_cast<size_t>(number) - 1]), nfaces);
}

// Type 5: a sweep short of a full turn has two end faces before the rest.
bool partial_sweep(int referenced)
{
    int length = 0, status = 0;
    Malloced sub;
    sub.p = element_subrecord(referenced, SWEEP_ANGLE_KIND, &length, &status);
    // The two angles fill bytes 72 to 87. A missing or short sub-record is treated as a full turn,
    // which leaves the face number unshifted.
    if (!sub.p || length < 88) return false;
    const double start = decode_model_double(sub.p + 72), end = decode_model_double(sub.p + 80);
    // The sense of the sweep does not matter: 0 to pi is partial, while -pi to pi and pi to -pi
    // both count as full.
    return std::fabs(std::fabs(end - start) - TWO_PI) > 0.001;
}

// The face map's position for (type, number); false when the map is absent
// or holds no such row.
bool face_map_lookup(int referenced, int type, int *number, bool *present)
{
    *present = false;
    int length = 0, status = 0;
    Malloced map;
    map.p = element_subrecord(referenced, FACE_MAP_KIND, &length, &status);
    if (!map.p || length <= 8) return false;
    *present = true;
    int rows = be16(map.p + 2);
    // Six-byte rows follow an eight-byte head, so a length of 26 allows three rows whatever the
    // stored count says.
    if (rows > (length - 8) / 6) rows = (length - 8) / 6;
    // Takes back the two that resolve_relimited_edge added for these types, since the map is keyed
    // by the number from the file. The reduction stays when no row matches, so the shift by two
    // holds only for a solid without a map.
    if (type == 2 || type == 6 || type == 7) *number -= 2;
    for (int r = 0; r < rows; ++r) {
        const unsigned char *p = map.p + 8 + 6 * r;
        if (be16(p) == type && be16(p + 2) == *number) {
            *number = be16(p + 4);
            return true;
        }
    }
    return false;
}

void list_local_faces(int type, int number, const Face_list &list)
{
    cat_progress_direct("<DEBUG> : %d %d\n", type, number);
    for (size_t k = 0; k < list.faces.size(); k += 5) {
        cat_progress_direct("<DEBUG> : ");
        for (size_t j = k; j < k + 5 && j < list.faces.size(); ++j)
            cat_progress_direct("%5d %5d ", static_cast<int>(j) + 1, list.codes[j]);
        cat_progress_direct("\n");
    }
}

// The faces of run number n: a run starts at a face whose support differs
// from the current run's (for type 10 only at a face on a plane), and holds
// the faces on the run's support.
std::vector<int> faces_of_run(const std::vector<int> &faces, int type, int number, int *ier)
{
    // For supports A, A, B, A the runs are A A, then B, then A again, so number 2 gives the third
    // face alone. The number must be at least 1, as the caller checks, because run 0 stands for
    // the faces before any run has started.
    int run = 0, run_support = -1;
    std::vector<int> out;
    for (int f : faces) {
        int model = 0, support = 0, stype = 0, status = 0;
        const int element = relim_elem_number(f);
        get_support_element(&model, &element, &support, &stype, &status);
        if (status != 0) *ier = status;
        // Failed lookups all become -1, so neighbouring faces without a support form one run,
        // except for type 10, where they cannot start one.
        const int s = status == 0 ? support : -1;
        bool starts = run == 0 || s != run_support;
        // For type 10 a face off a plane is passed over without ending the current run, so a later
        // face on the run's own plane still joins it.
        if (starts && type == 10 && (status != 0 || stype != RELIM_PLANE)) starts = false;
        if (starts) {
            // The next run is starting, so the wanted one is complete; going on could add nothing
            // to it.
            if (run == number) break;
            ++run;
            run_support = s;
        }
        if (run == number && s == run_support) out.push_back(f);
    }
    return out;
}

int *resolve_local_faces(int type, int number, int referenced, int *nfaces, int *ier)
{
    int partner = 0, result = 0, link_type = 0;
    // A referenced address of 0 or below becomes element 0, which makes find_local_solid_index use
    // the current step of the tree.
    const int local = find_local_solid_index(relim_elem_number(referenced), &partner, &result, &link_type);
    if (local <= 0) {
        *ier = 2;
        cat_progress_direct("ERROR  : Failed to find local solid\n");
        return nullptr;
    }
    // Skips the two end faces, so number 1 becomes 3. This has to come before the map lookup,
    // which searches for the shifted number.
    if (type == 5 && partial_sweep(referenced)) number += 2;
    const bool sort = type == 7 || type == 10 || type == 13 || type == 21 || type == 41 || type == 52;
    bool present = false;
    const bool direct = face_map_lookup(referenced, type, &number, &present);
    *ier = 0;
    const Face_list list = local_faces(local, sort, ier);
    if (cat_debug_level == 21 && type == 41) list_local_faces(type, number, list);
    // A listing code refuses the whole resolution even if faces were found: a skipped volume would
    // move every later face to a lower position.
    if (*ier != 0) return nullptr;
    const int count = static_cast<int>(list.faces.size());
    if (count == 0) {
        *ier = 4;
        cat_progress_direct("ERROR  : Failed to get faces for local solid %d\n", local);
        return nullptr;
    }
    // This bound serves both meanings of the number, since there cannot be more runs than faces.
    if (count < number) {
        *ier = 5;
        cat_progress_direct("ERROR  : Local solid %d has %d faces wanted face %d\n", local, count, number);
        return nullptr;
    }
    if (number < 1) return nullptr;
    // In these three cases the number is a position in the list and names one face. Otherwise it
    // is a run number, and one edge may give several faces.
    if (link_type == RELIM_SKIN || direct || type == 41)
        return single_face(relim_elem_number(list.faces[static_cast<size_t>(number) - 1]), nfaces);
    return malloc_copy(as_elements(faces_of_run(list.faces, type, number, ier)), nfaces);
}

// A type outside this set is reported but not refused: it skips the switch in
// resolve_relimited_edge and is resolved through the local solid's faces.
bool known_type(int type)
{
    return (type >= 1 && type <= 7) || (type >= 10 && type <= 16) || type == 21 || type == 30 || type == 41 ||
           type == 52 || type == 60 || type == 61 || (type >= 70 && type <= 73) || type == 80;
}

// The element at link n of an element (its INDEX address; 0 or below when
// the link is empty or beyond the count).
int link_target(int index_address, int link)
{
    // Links count from 1. A negative address gives -1 again, so calls can be nested without a test
    // between them.
    if (index_address < 0) return -1;
    const int count = get_index_link_count(index_address);
    if (link < 1 || link > count) return -1;
    return get_index_link_addr(index_address, link);
}

}  // namespace

// ---- element addressing --------------------------------------------------------------------

int relim_elem_type(int index_address)
{
    if (index_address <= 0) return CAT_TYPE_NONE;
    int raw = 0, subtype = 0, number = 0;
    if (get_index_type_info(index_address, &raw, &subtype, &number) != 0) return CAT_TYPE_NONE;
    if (raw == RAW_PRIMITIVE) return RELIM_PRIMITIVE;
    // The subtype must be tested before the plain skin case below, which would otherwise return -3
    // for these elements too.
    if (raw == RAW_SKIN && subtype == SKIN_SUBTYPE) return RELIM_SKIN;
    if (raw == RAW_VOLUME) return -2;
    if (raw == RAW_SKIN) return -3;
    return get_elem_type_at(index_address);
}

int relim_elem_subtype(int index_address)
{
    return get_elem_subtype_at(index_address);
}

int relim_elem_number(int index_address)
{
    if (index_address <= 0) return 0;
    const int data = get_index_data_addr(index_address);
    // Element numbers count 8-byte units of the data address from 1, so address 16 is element 3.
    // The value 0 means no element everywhere in this code.
    return data > 0 ? data / 8 + 1 : 0;
}

// The way back from an element number: its index word counts 4-byte units, so word 10 gives
// address 40.
int relim_index_address(int element)
{
    const int i = element > 0 ? get_elem_index_word(element) : -1;
    return i < 0 ? -1 : 4 * i;
}

// ---- relimited edges ---------------------------------------------------------------------------

int read_relimited_edge(int index_address, int *type, int *number, int *referenced)
{
    *type = *number = 0;
    *referenced = -1;
    // The outputs are already set to 0, 0 and -1, so a caller sees defined values after any
    // refusal. The return codes 1 to 3 are passed on as *ier when a type 61 chain is followed.
    const int etype = relim_elem_type(index_address), subtype = relim_elem_subtype(index_address);
    if (etype != RELIM_EDGE || subtype != 0) {
        print_progress_error("Error: Failed to get relimited edge from entity %d type %d %d\n",
                             print_number(index_address), etype, subtype);
        return 1;
    }
    int length = 0, status = 0;
    Malloced sub;
    sub.p = element_subrecord(index_address, RELIMITED_EDGE_KIND, &length, &status);
    if (!sub.p) {
        print_progress_error("Error: Failed to get subrecord for relimited edge %d\n", print_number(index_address));
        return 2;
    }
    const int items = length >= 4 ? be16(sub.p + 2) : -1;
    // Two layouts are accepted, an 8-byte head with four or six 8-byte items: 8 + 4 * 8 = 40 and 8
    // + 6 * 8 = 56. In both, the type and number are the last four bytes of the final two items.
    if (length == 40 && items == 4) {
        *type = be32(sub.p + 28);
        *number = be32(sub.p + 36);
    } else if (length == 56 && items == 6) {
        *type = be32(sub.p + 44);
        *number = be32(sub.p + 52);
    } else {
        print_progress_error("Error: Unrecognized subrecord for relimited edge %d type %d %d\n",
                             print_number(index_address), RELIM_EDGE, 0);
        return 3;
    }
    *referenced = link_target(index_address, 2);
    // A missing second link is no failure here; *referenced is then 0 or below.
    return 0;
}

// The caller frees the returned array and must set *ier beforehand, since several paths return
// without writing it. Null with *ier unchanged means that no face was found.
int *resolve_relimited_edge(int type, int number, int index_address, int *nfaces, int *ier)
{
    *nfaces = 0;
    if (relimitation_depth >= MAX_RELIMITATION_DEPTH) return nullptr;
    // The guard is made after the depth test, so a refused call leaves the count alone, and every
    // later return lowers it again.
    struct Depth {
        Depth() { ++relimitation_depth; }
        ~Depth() { --relimitation_depth; }
    } depth;
    int n = number;
    if (type == 2 || type == 6 || type == 7) n += 2;
    const bool known = known_type(type);
    if (!known) cat_progress_direct("Error: Unknown type %d for relimited edge %d\n", type, print_number(index_address));
    // This subtype selects by link before the type is looked at: the face is link n of the element
    // at link 1, even for an unknown type.
    if (relim_elem_subtype(index_address) == LINK_SELECT_SUBTYPE)
        return single_face(relim_elem_number(link_target(link_target(index_address, 1), n)), nfaces);
    if (known) switch (type) {
        case 14:
        case 15:
        case 16:
        case 72:
        case 73: return resolve_pick_faces(type, n, index_address, nfaces, ier);
        case 30: return single_face(relim_elem_number(link_target(index_address, 1)), nfaces);
        case 61: {
            const int links = index_address < 0 ? 0 : get_index_link_count(index_address);
            // The number says where to start looking. With number 2, a link 2 that is no relimited
            // edge is passed over and link 3 is tried. The first edge found decides the result,
            // and its failure is not followed by another try.
            for (int pos = std::max(n, 1); pos <= links; ++pos) {
                const int target = link_target(index_address, pos);
                if (relim_elem_type(target) != RELIM_EDGE) continue;
                int t = 0, m = 0, referenced = 0;
                const int code = read_relimited_edge(target, &t, &m, &referenced);
                if (code != 0) {
                    *ier = code;
                    return nullptr;
                }
                return resolve_relimited_edge(t, m, referenced, nfaces, ier);
            }
            return nullptr;
        }
        case 80: return resolve_transformed_face(n, index_address, nfaces, ier);
        default: break;
        }
    return resolve_local_faces(type, n, index_address, nfaces, ier);
}

// ---- local solids ------------------------------------------------------------------------------

int find_local_solid_index(int element, int *partner, int *result, int *link_type)
{
    *partner = *result = *link_type = 0;
    const int *slots = nullptr;
    const Local_solid_record *records = nullptr;
    int nslots = 0, nrecords = 0;
    if (!get_local_solid_table(&slots, &nslots, &records, &nrecords)) return 0;
    // A slot outside the table reads as 0, no solid. The long long argument keeps the sums below
    // from overflowing an int for positions near its limit.
    auto slot = [&](long long k) { return k >= 0 && k < nslots ? slots[k] : 0; };
    if (element > 0) {
        for (int r = 0; r < nrecords; ++r) {
            if (records[r].value != element) continue;
            const int local = records[r].local_solid;
            *link_type = relim_elem_type(link_target(relim_index_address(local), 1));
            // Slots come in threes, the result first and its two operands after it. For slot 7 the
            // result is in slot 6 and the partner in slot 8; for slot 8 the partner is in slot 7.
            const long long t = records[r].slot, k = t / 3 * 3;
            *result = slot(k);
            *partner = slot(k + 3 - t % 3);
            return local;
        }
        // An element without a record can still lead to faces when its first link is a skin; that
        // skin then stands in for the local solid.
        const int first = link_target(relim_index_address(element), 1);
        *link_type = relim_elem_type(first);
        return *link_type == RELIM_SKIN ? relim_elem_number(first) : 0;
    }
    const long long s = csg_step_position, o = csg_operand_ordinal;
    // With step position 6 and ordinal 1, the result is slot 6, the partner slot 7 and the
    // returned solid slot 8; ordinal 2 swaps the last two.
    if (o != 1 && o != 2) return 0;
    *result = slot(s);
    *partner = slot(s + o);
    return slot(s + 3 - o);
}

// The order of equal codes is not kept: codes 2, 2, 1 put the last face first and leave the former
// first face last. A stable sort would therefore change which face a number names.
void sort_faces_by_position(int *faces, int *codes, int n)
{
    for (int i = 0; i < n; ++i) {
        int best = i;
        for (int j = i + 1; j < n; ++j)
            if (codes[j] < codes[best]) best = j;
        if (best == i) continue;
        std::swap(faces[i], faces[best]);
        std::swap(codes[i], codes[best]);
    }
}

// Gives two malloc arrays of equal length, both freed by the caller. *ier is written for failures
// alone, and a bad volume is skipped with its code set while the others are still listed.
int *get_local_solid_faces(int element, int sort, int *nfaces, int **codes, int *ier)
{
    *nfaces = 0;
    *codes = nullptr;
    if (element <= 0) return nullptr;
    const int index = relim_index_address(element);
    const int links = index < 0 ? 0 : get_index_link_count(index);
    std::vector<int> faces, positions;
    if (relim_elem_type(index) == RELIM_SKIN) {
        for (int l = 1; l <= links; ++l) {
            const int f = link_target(index, l);
            if (f <= 0) continue;
            faces.push_back(f);
            // The code follows the link, not the count of faces found: with link 2 empty, links 1
            // and 3 get codes 0 and 2.
            positions.push_back(l - 1);
        }
    } else {
        // The volumes or skins of a local solid start at its third link, and their own faces start
        // at the third link too.
        for (int l = 3; l <= links; ++l) {
            const int v = link_target(index, l);
            const int vtype = relim_elem_type(v), vsub = v > 0 ? relim_elem_subtype(v) : -1;
            if ((vtype != -2 && vtype != -3) || vsub != 0) {
                *ier = 2;
                print_progress_error("ERROR  : Invalid local solid %d type %d %d\n", element, vtype, vsub);
                continue;
            }
            const int vlinks = get_index_link_count(v);
            if (vlinks < 3) {
                *ier = 3;
                print_progress_error("ERROR  : Invalid number of xtra pointers for local solid %d\n", element);
                continue;
            }
            // Face p of the groups is link p + 2; an empty link keeps its place
            // so that the numbering of the later faces holds.
            std::vector<int> slot_of(static_cast<size_t>(vlinks - 2), -1);
            for (int p = 3; p <= vlinks; ++p) {
                const int f = link_target(v, p);
                if (f <= 0) continue;
                // Remembers where the face went in the joint list, which already holds the faces
                // of earlier volumes. If link 4 of a first volume is empty, links 3, 4 and 5 map
                // to 0, -1 and 1.
                slot_of[static_cast<size_t>(p) - 3] = static_cast<int>(faces.size());
                faces.push_back(f);
                // Code 0 stands until a group names the face, and it remains for a volume whose
                // groups cannot be read.
                positions.push_back(0);
            }
            int length = 0, status = 0;
            Malloced groups;
            groups.p = element_subrecord(v, POSITION_GROUP_KIND, &length, &status);
            if (!groups.p || length < 4) continue;
            const int ngroups = be32(groups.p);
            size_t at = 40;
            for (int g = 0; g < ngroups && at + 16 <= static_cast<size_t>(length); ++g) {
                const int count = be16(groups.p + at + 2), code = be16(groups.p + at + 10);
                const size_t first = at + 16;
                // The count comes from the file, so each entry is also checked against the length
                // before it is read. A face named by several groups keeps the code of the last.
                for (int k = 0; k < count && first + 4 * static_cast<size_t>(k) + 4 <= static_cast<size_t>(length); ++k) {
                    const int p = be32(groups.p + first + 4 * static_cast<size_t>(k));
                    if (p >= 1 && p <= static_cast<int>(slot_of.size()) && slot_of[static_cast<size_t>(p) - 1] >= 0)
                        positions[static_cast<size_t>(slot_of[static_cast<size_t>(p) - 1])] = code;
                }
                // The face numbers are padded to 8 bytes: three of them take 12 bytes, rounded up
                // to 16, so a group at 40 is followed by one at 72.
                at = first + (4 * static_cast<size_t>(count) + 7) / 8 * 8;
            }
        }
    }
    // An empty list sets no code of its own; resolve_local_faces is what reports it, as 4.
    if (faces.empty()) return nullptr;
    auto *f = static_cast<int *>(std::malloc(faces.size() * sizeof(int)));
    auto *c = static_cast<int *>(std::malloc(faces.size() * sizeof(int)));
    if (!f || !c) {
        std::free(f);
        std::free(c);
        *ier = 4;
        print_progress_error("ERROR  : Failed to malloc face array size %d\n", links - 2);
        return nullptr;
    }
    for (size_t k = 0; k < faces.size(); ++k) {
        f[k] = faces[k];
        c[k] = positions[k];
    }
    const int n = static_cast<int>(faces.size());
    if (sort) sort_faces_by_position(f, c, n);
    *nfaces = n;
    *codes = c;
    return f;
}
