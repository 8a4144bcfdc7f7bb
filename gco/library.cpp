// The entity library's error printer, its structure-kind and content tests,
// and the allocation wrapper with its test-only failure switch.
#include "gco/gco.h"
#include "gco/block_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- error printer ----------------------------------------------------------------------

static const char *const gco_error_texts[] = {
    "NO ERROR FOUND",
    "BAD OBJECT TYPE",
    "BAD ARGUMENT SENT TO CREATELIB",
    "BAD ARGUMENT SENT TO MODIFYLIB",
    "BAD ARGUMENT SENT TO COPYLIB",
    "BAD GCO POINTER FOUND",
    "MALLOC / REALLOC RETURNED A NULL POINTER",
    "NULL POINTER",
};

void print_gco_error(int code, const char *routine)
{
    // Only codes 0 to 7 exist; anything else must not index past the table.
    const char *text = (code >= 0 && code <= 7) ? gco_error_texts[code] : "";
    std::printf("\n%%GCO_ERR%% %d in Function [%s]\n [%s]\n", code, routine ? routine : "", text);
    std::fflush(stdout);
}

// ---- kind and content tests --------------------------------------------------------------

static bool is_struct_kind(int kind)
{
    return (kind >= 1 && kind <= 10) || (kind >= 12 && kind <= 21) || kind == 46 || kind == 48;
}

// The structure pointer held at address (the address of a pointer of any type).
static const void *pointer_at(const void *address)
{
    const void *p;
    std::memcpy(&p, address, sizeof p);
    return p;
}

int check_gco_structure(int kind, const void *address)
{
    if (!is_struct_kind(kind) || !address || !pointer_at(address)) return -1;
    return 0;
}

// The structures whose first field after gco_type is their name.
struct Gco_named_structure {
    int gco_type;
    char *name;
};

int check_null_structure(int kind, const void *address)
{
    const void *p = address ? pointer_at(address) : nullptr;
    bool known = is_struct_kind(kind) && kind != 5 && kind != 12 && kind != 21;
    if (!known) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "check_null_structure");
        return 0;
    }
    if (!p) return 0;
    bool empty = false;
    switch (kind) {
    case GCO_POINT: empty = false; break;
    case GCO_CONIC: empty = static_cast<const Gco_conic *>(p)->type == 0; break;
    case GCO_STRING: empty = static_cast<const Gco_string *>(p)->nsections == 0; break;
    case GCO_TEXT: empty = false; break;
    case GCO_PCURVE: empty = static_cast<const Gco_pcurve *>(p)->points == nullptr; break;
    case GCO_PSURFACE: empty = static_cast<const Gco_psurface *>(p)->rows == nullptr; break;
    case GCO_TCYLINDER: {
        const Gco_tcylinder *t = static_cast<const Gco_tcylinder *>(p);
        empty = !t->directrix || !t->generator;
        break;
    }
    case GCO_SREVOLUTION: {
        const Gco_srevolution *r = static_cast<const Gco_srevolution *>(p);
        empty = !r->axis || !r->generator;
        break;
    }
    case GCO_RSURFACE: {
        const Gco_rsurface *r = static_cast<const Gco_rsurface *>(p);
        empty = !r->ref_string || !r->generators;
        break;
    }
    case GCO_KIND_GENERATOR: {
        const Gco_generator *g = static_cast<const Gco_generator *>(p);
        empty = g->gen_type == 0 || !g->curve;
        break;
    }
    case GCO_DESIGN:
    case GCO_DRAWING:
    case GCO_VIEW:
    case GCO_ESPACE:
    case GCO_VIEW_3D:
    case GCO_MATERIAL:
        empty = static_cast<const Gco_named_structure *>(p)->name == nullptr;
        break;
    case GCO_KIND_HEADER: empty = static_cast<const Gco_entity_header *>(p)->entity_type == 0; break;
    case GCO_KIND_RELATIONS: {
        const Gco_relations *r = static_cast<const Gco_relations *>(p);
        empty = r->count == 0 || !r->records;
        break;
    }
    case GCO_KIND_ATTRIBUTES: {
        const Gco_attributes *a = static_cast<const Gco_attributes *>(p);
        empty = a->count == 0 || !a->records;
        break;
    }
    default: break;
    }
    return empty ? 0 : -1;
}

// ---- storage ----------------------------------------------------------------------------------

long gco_alloc_fail_countdown = 0;

void reset_gco_state(void)
{
    gco_alloc_fail_countdown = 0;
    free_removed_entity_log();
    reset_reach_walks();
}

// True when the test switch says this allocation is the one to fail.
static bool allocation_fails_now()
{
    if (gco_alloc_fail_countdown <= 0) return false;
    return --gco_alloc_fail_countdown == 0;
}

void *gco_malloc(size_t size)
{
    if (allocation_fails_now()) return nullptr;
    // A zero-size request still yields storage, so that null always means failure.
    return std::malloc(size ? size : 1);
}

void *gco_calloc(size_t count, size_t size)
{
    if (allocation_fails_now()) return nullptr;
    if (count == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(count, size);
}

void *gco_realloc(void *pointer, size_t size)
{
    if (allocation_fails_now()) return nullptr;
    return std::realloc(pointer, size ? size : 1);
}

char *gco_strdup(const char *text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(gco_malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
