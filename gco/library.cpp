// The entity library's error printer, its structure-kind and content tests,
// the allocation wrapper with its test-only failure switch and the pool of
// small value arrays.
#include "gco/gco.h"
#include "gco/block_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/run_state.h"

// Slots of the small-array pool that are not handed out are poisoned for
// AddressSanitizer, so that a use after release is still caught there.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KS_ASAN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KS_ASAN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KS_ASAN_POISON(p, n) ((void)(p), (void)(n))
#define KS_ASAN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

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

bool gco_allocation_fails_now(void)
{
    if (gco_alloc_fail_countdown <= 0) return false;
    return --gco_alloc_fail_countdown == 0;
}

void *gco_malloc(size_t size)
{
    if (gco_allocation_fails_now()) return nullptr;
    // A zero-size request still yields storage, so that null always means failure.
    return std::malloc(size ? size : 1);
}

void *gco_calloc(size_t count, size_t size)
{
    if (gco_allocation_fails_now()) return nullptr;
    if (count == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(count, size);
}

void *gco_realloc(void *pointer, size_t size)
{
    if (gco_allocation_fails_now()) return nullptr;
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

// ---- the small-array pool ----------------------------------------------------------------
// Blocks of 2 MB on a 2 MB boundary, each cut into slots of one size; a
// pointer's block is found by rounding it down, so that a release tells
// pooled storage from the heap's without a header. Given-back slots are
// kept on a list per size and taken again first. The blocks live as long as
// the process: they hold no run's state, only room.

namespace {

constexpr size_t POOL_BLOCK = size_t{2} << 20;
constexpr size_t POOL_SLOT_SIZES[] = {16, 32};
constexpr int POOL_CLASSES = sizeof POOL_SLOT_SIZES / sizeof POOL_SLOT_SIZES[0];

struct Pool_class {
    void *free_list = nullptr;   // each free slot begins with the next one
    char *next = nullptr;        // unused room of the newest block
    char *end = nullptr;
};

// No lock: the programs run one thread each, and a lock taken for every
// value array cost more than the slot it hands out.
struct Small_pool {
    Pool_class classes[POOL_CLASSES];
    std::vector<std::pair<uintptr_t, int>> blocks;   // start, class; sorted by start
};

Small_pool &small_pool()
{
    static Small_pool *pool = new Small_pool;   // never destroyed: releases may come at exit
    return *pool;
}

// The class of the pooled block holding p, or -1 for storage outside the pool.
int pooled_class(const Small_pool &pool, const void *p)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(POOL_BLOCK - 1);
    auto it = std::lower_bound(pool.blocks.begin(), pool.blocks.end(), std::make_pair(start, -1));
    return it != pool.blocks.end() && it->first == start ? it->second : -1;
}

void *take_slot(Small_pool &pool, int c)
{
    Pool_class &k = pool.classes[c];
    const size_t slot = POOL_SLOT_SIZES[c];
    void *p = k.free_list;
    if (p) {
        KS_ASAN_UNPOISON(p, slot);
        k.free_list = *static_cast<void **>(p);
    } else {
        if (k.next == k.end) {
            char *block = static_cast<char *>(std::aligned_alloc(POOL_BLOCK, POOL_BLOCK));
            if (!block) return nullptr;
            KS_ASAN_POISON(block, POOL_BLOCK);
            const auto entry = std::make_pair(reinterpret_cast<uintptr_t>(block), c);
            pool.blocks.insert(std::upper_bound(pool.blocks.begin(), pool.blocks.end(), entry), entry);
            k.next = block;
            k.end = block + POOL_BLOCK;
        }
        p = k.next;
        k.next += slot;
        KS_ASAN_UNPOISON(p, slot);
    }
    std::memset(p, 0, slot);
    return p;
}

}  // namespace

void *gco_small_calloc(size_t count, size_t size)
{
    const size_t bytes = count * size;
    if (count == 0 || size == 0 || bytes / size != count || bytes > POOL_SLOT_SIZES[POOL_CLASSES - 1])
        return gco_calloc(count, size);
    if (gco_allocation_fails_now()) return nullptr;
    int c = 0;
    while (POOL_SLOT_SIZES[c] < bytes) ++c;
    return take_slot(small_pool(), c);
}

void gco_small_free(void *pointer)
{
    if (!pointer) return;
    Small_pool &pool = small_pool();
    const int c = pooled_class(pool, pointer);
    if (c < 0) {
        std::free(pointer);
        return;
    }
    Pool_class &k = pool.classes[c];
    *static_cast<void **>(pointer) = k.free_list;
    k.free_list = pointer;
    KS_ASAN_POISON(pointer, POOL_SLOT_SIZES[c]);
}
