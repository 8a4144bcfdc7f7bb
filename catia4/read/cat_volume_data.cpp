// What a volume, skin or Skd element carries for the readers that join its
// faces: per-face colours and the shells with their face senses of a
// volume, the faces of a skin with their senses and offsets, and the skins
// of an Skd element. The data come from the element's sub-records and its
// boundary list; every count, sense byte and entry is checked against the
// sub-record it is read from, and every walk is bounded.
#include "catia4/read/cat_record_layout.h"
#include "catia4/read/cat_faces.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_model.h"

namespace {

constexpr int VOLUME_ELEMENT_TYPE = -2;
constexpr int SKIN_TYPE = 13;
constexpr int VOLUME_COLOUR_SUBRECORD = 2;
constexpr int SHELL_SUBRECORD = 59;
constexpr int OFFSET_SUBRECORD = 31;
constexpr int COLOUR_GROUPS_START = 40;
constexpr int COLOUR_GROUP_HEAD = 16;
constexpr int COLOUR_FLAG_SET = 128;

struct Free_bytes {
    void operator()(unsigned char *p) const { std::free(p); }
};
using Bytes = std::unique_ptr<unsigned char, Free_bytes>;

using cat_record::be16_signed;

int be32(const unsigned char *p)
{
    return static_cast<int>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                            (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

// A 4-byte model real: IBM short hexadecimal in an MVS part, IEEE single
// otherwise.
double model_float(const unsigned char *p)
{
    return cat_mvs_part ? ibm_short_to_ieee_double(p) : static_cast<double>(read_be_float(p));
}

Bytes element_subrecord(int element, int type, int *length)
{
    int status = 0;
    *length = 0;
    unsigned char *copy = get_elem_subrecord(get_elem_data_addr(element), type, 1, length, &status);
    if (status != 0) {
        std::free(copy);
        return Bytes();
    }
    return Bytes(copy);
}

// Byte length of a colour group of n faces: the head and the face numbers
// padded to whole double words.
long long colour_group_length(int n)
{
    return COLOUR_GROUP_HEAD + 8LL * ((n + 1) / 2);
}

}  // namespace

// ---- volume face colours ---------------------------------------------------------------------

void read_volume_face_colours(int model, int volume, int *nfaces, int **colours, int *ier)
{
    (void)model;
    *nfaces = 0;
    *colours = nullptr;
    *ier = 0;
    const int data_address = get_elem_data_addr(volume);
    const int index = data_address < 0 ? -1 : get_elem_index_addr(data_address);
    if (index < 0 || get_elem_type_at(index) != VOLUME_ELEMENT_TYPE || get_elem_subtype_at(index) != 0) {
        *ier = -1;
        return;
    }
    int address = 0, length = 0;
    if (find_elem_subrecord(data_address, VOLUME_COLOUR_SUBRECORD, 1, &address, &length) != 0) {
        *ier = -2;
        return;
    }
    Bytes buffer(static_cast<unsigned char *>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1)));
    if (!buffer || read_data_bytes(address, length, buffer.get()) != 0 || length < COLOUR_GROUPS_START) {
        *ier = -3;
        return;
    }
    const unsigned char *bytes = buffer.get();
    const int groups = be32(bytes);
    // Every group must lie inside the sub-record; a count or a group length
    // that leads past it makes the whole colour table unusable.
    long long position = COLOUR_GROUPS_START, total = 0;
    for (int g = 0; g < groups; ++g) {
        if (position + COLOUR_GROUP_HEAD > length) {
            *ier = -3;
            return;
        }
        const int n = be16_signed(bytes + position + 2);
        if (n < 0 || position + colour_group_length(n) > length) {
            *ier = -3;
            return;
        }
        total += n;
        position += colour_group_length(n);
    }
    if (groups < 0) {
        *ier = -3;
        return;
    }
    int *table = static_cast<int *>(std::calloc(total > 0 ? static_cast<size_t>(total) : 1, sizeof(int)));
    if (!table) {
        *ier = -3;
        return;
    }
    position = COLOUR_GROUPS_START;
    for (int g = 0; g < groups; ++g) {
        const unsigned char *group = bytes + position;
        const int n = be16_signed(group + 2);
        const int colour = group[4] == COLOUR_FLAG_SET ? group[5] + 1 : 0;
        for (int k = 0; k < n; ++k) {
            const int face = be32(group + COLOUR_GROUP_HEAD + 4 * k);
            // A face number outside the volume's faces names nothing.
            if (face >= 1 && face <= total) table[face - 1] = colour;
        }
        position += colour_group_length(n);
    }
    *nfaces = static_cast<int>(total);
    *colours = table;
}

// ---- volume shells ----------------------------------------------------------------------------

void get_volume_shells(int model, int volume, int *nshells, int *faces_per_shell, int *face_elements, int *senses,
                       int *ier, int capacity)
{
    *nshells = 0;
    *ier = 0;
    int length = 0;
    Bytes copy = element_subrecord(volume, SHELL_SUBRECORD, &length);
    if (!copy) copy = element_subrecord(volume, VOLUME_COLOUR_SUBRECORD, &length);
    if (!copy || length < 2) {
        *ier = -1;
        return;
    }
    const unsigned char *bytes = copy.get();
    const int n = be16_signed(bytes);
    if (n < 0 || 2LL * (n + 1) > length || n > capacity) {
        *ier = -2;
        return;
    }
    long long total = 0;
    for (int s = 0; s < n; ++s) {
        const int count = be16_signed(bytes + 2 * (s + 1));
        if (count < 0) {
            *ier = -2;
            return;
        }
        faces_per_shell[s] = count;
        total += count;
    }
    const long long senses_at = 8LL * ((n + 1) / 4) + 8;
    if (total > capacity || senses_at + total > length) {
        *ier = -2;
        return;
    }
    *nshells = n;
    int current = 0;
    bool walking = true;
    for (long long k = 0; k < total; ++k) {
        senses[k] = bytes[senses_at + k] != 0 ? 1 : 2;
        face_elements[k] = 0;
        if (!walking) continue;
        int next = 0, end = 0, status = 0;
        next_boundary_entity(&model, &volume, &current, &next, &end, &status);
        if (status != 0 || end != 0) {
            walking = false;
            continue;
        }
        face_elements[k] = next;
        current = next;
    }
}

// ---- skin faces ---------------------------------------------------------------------------------

void get_skin_faces(int model, int skin, int *face_stack, int *sign_stack, int *offset_stack, int *ier)
{
    *face_stack = *sign_stack = *offset_stack = 0;
    *ier = 0;
    int length = 0;
    bool offsets = true;
    Bytes copy = element_subrecord(skin, OFFSET_SUBRECORD, &length);
    if (!copy) {
        offsets = false;
        copy = element_subrecord(skin, SHELL_SUBRECORD, &length);
    }
    const unsigned char *bytes = copy.get();
    const int scale = copy && length >= 2 ? be16_signed(bytes) : 0;
    long long entry = 8;
    int current = 0;
    // A damaged list can lead back to an earlier member: the walk takes
    // no more steps than the list has links, and one that sees its end.
    const int bound = boundary_walk_bound(skin) + 1;
    for (int step = 0; step < bound; ++step) {
        int next = 0, end = 0, status = 0;
        next_boundary_entity(&model, &skin, &current, &next, &end, &status);
        if (status != 0 || end != 0) break;
        current = next;
        if (cat_stack_push(4, face_stack, &next) != 0) {
            *ier = CAT_IER_NO_MEMORY;
            return;
        }
        if (!copy) continue;
        int sign = 0;
        float offset = 0.0f;
        if (offsets) {
            if (entry + 4 > length) {
                *ier = CAT_IER_BROKEN;
                return;
            }
            const double r = model_float(bytes + entry);
            entry += 4;
            // A stored 0 has no sign; it counts as the same sense.
            sign = r < 0.0 ? -1 : 1;
            offset = static_cast<float>(r * scale);
        } else {
            if (entry + 1 > length) {
                *ier = CAT_IER_BROKEN;
                return;
            }
            sign = 2 * (bytes[entry] != 0 ? 1 : 0) - 1;
            entry += 1;
        }
        if (cat_stack_push(4, sign_stack, &sign) != 0 || cat_stack_push(4, offset_stack, &offset) != 0) {
            *ier = CAT_IER_NO_MEMORY;
            return;
        }
    }
}

// ---- skins of an Skd element ----------------------------------------------------------------------

int get_skd_skins(int model, int mode, int all, int *element_stack, int *ier)
{
    const int skd = *element_stack;
    *element_stack = 0;
    *ier = 0;
    int current = 0, steps = 0, taken = 0;
    const int bound = boundary_walk_bound(skd) + 1;
    for (; steps < bound; ++steps) {
        int next = 0, end = 0;
        next_boundary_entity(&model, &skd, &current, &next, &end, ier);
        if (*ier != 0 || end != 0) break;
        current = next;
        int type = 0, subtype = 0, spare = 0;
        cirtps(&model, &next, &type, &subtype, &spare, ier);
        if (*ier != 0) break;
        if (type != SKIN_TYPE || mode != 3) continue;
        bool take = all != 0;
        if (!take) {
            int show = 0, pick = 0, colour = 0, blank = 0, thickness = 0, line_type = 0, status = 0;
            cirvis(&model, &next, &show, &pick, &colour, &blank, &thickness, &line_type, &status);
            take = status == 0 && show != 0;
        }
        if (!take) continue;
        const int pushed = cat_stack_push(4, element_stack, &next);
        if (pushed != 0) {
            *ier = pushed;
            break;
        }
        ++taken;
    }
    if (steps == 0 && *ier == CAT_IER_EMPTY)
        *ier = SKD_EMPTY;
    else if (steps > 0 && *ier == 0 && taken == 0)
        *ier = SKD_NONE_SHOWN;
    return *element_stack;
}
