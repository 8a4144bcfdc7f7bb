// Attribute lists: building, copying, changing and releasing them, and the
// access to the attributes of one record by code and position.
#include "gco/gco.h"
#include "gco/gco_state.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

// ---- one attribute record ---------------------------------------------------------------------

const char *intern_attribute_name(const char *name)
{
    // Names are few and long-lived; their pool is never emptied, so a record
    // of any age may point into it. Node-based, so pointers stay put. A
    // model repeats a handful of names in turn (tag, colour, ...): the last
    // few found are tried before the pool. No lock: the programs run one
    // thread each.
    static std::unordered_set<std::string> pool;
    constexpr int RECENT = 4;
    static const std::string *recent[RECENT] = {};
    static int next_recent = 0;
    if (!name) name = "";
    // A name taken from the pool earlier is its own answer (the adders that
    // run for every entity keep theirs); others are compared in place,
    // character by character: the names are a few characters long and this
    // runs for every attribute of a model.
    for (const std::string *r : recent) {
        if (!r) continue;
        if (name == r->c_str()) return name;
        const size_t n = r->size();
        size_t k = 0;
        while (k < n && name[k] == (*r)[k]) ++k;   // a shorter name stops at its NUL
        if (k == n && (n == GCO_ATTR_NAME_SIZE - 1 || name[n] == '\0')) return r->c_str();
    }
    const std::string_view wanted(name, strnlen(name, GCO_ATTR_NAME_SIZE - 1));
    const std::string *found = &*pool.emplace(wanted).first;
    recent[next_recent] = found;
    next_recent = (next_recent + 1) % RECENT;
    return found->c_str();
}

static void set_attribute_name(Gco_attribute *a, const char *name)
{
    a->name = intern_attribute_name(name);
}

// The view visibility mask attribute carries its bit count in value 0 and
// masks of (nbits + 8) / 8 bytes in the further values.
static bool is_mask_attribute(const Gco_attribute *a)
{
    return a->code == ATTR_VIEW_VISIBILITY && (a->value_type == 'i' || a->value_type == 't') &&
           a->count >= 1 && a->values;
}

void free_attribute(Gco_attribute *attribute)
{
    if (!attribute) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_attribute");
        return;
    }
    if (attribute->value_type == 't' && attribute->values) {
        // Value 0 of a mask attribute is its bit count, not a text.
        int first = (attribute->code == ATTR_VIEW_VISIBILITY) ? 1 : 0;
        for (int k = first; k < attribute->count; ++k) std::free(attribute->values[k].t);
    }
    gco_small_free(attribute->values);
    attribute->values = nullptr;
    attribute->count = 0;
}

// Deep copy of src into the zeroed record dst: values by type, texts
// duplicated, a mask attribute's masks duplicated. 0, or -1 after GCO_ERR 6
// with dst owning nothing.
static int copy_attribute_record(Gco_attribute *dst, const Gco_attribute *src, const char *routine)
{
    *dst = Gco_attribute{};
    dst->known = src->known;
    dst->code = src->code;
    dst->name = intern_attribute_name(src->name);
    dst->value_type = src->value_type;
    int n = src->count > 0 ? src->count : 0;
    if (n == 0 || !src->values) return 0;
    dst->values = static_cast<Gco_attr_value *>(gco_small_calloc(n, sizeof(Gco_attr_value)));
    if (!dst->values) {
        print_gco_error(GCO_ERR_MALLOC, routine);
        return -1;
    }
    dst->count = static_cast<int16_t>(n);
    if (is_mask_attribute(src)) {
        int nbits = src->values[0].i;
        size_t bytes = nbits >= 0 ? static_cast<size_t>((static_cast<long long>(nbits) + 8) / 8) : 0;
        dst->values[0].i = nbits;
        dst->value_type = (n == 1) ? 'i' : 't';
        for (int k = 1; k < n; ++k) {
            if (!src->values[k].mask || bytes == 0) continue;
            dst->values[k].mask = static_cast<unsigned char *>(gco_malloc(bytes));
            if (!dst->values[k].mask) {
                print_gco_error(GCO_ERR_MALLOC, routine);
                free_attribute(dst);
                return -1;
            }
            std::memcpy(dst->values[k].mask, src->values[k].mask, bytes);
        }
        return 0;
    }
    if (src->value_type != 't') {
        std::memcpy(dst->values, src->values, n * sizeof(Gco_attr_value));
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        dst->values[k].t = gco_strdup(src->values[k].t ? src->values[k].t : "");
        if (!dst->values[k].t) {
            print_gco_error(GCO_ERR_MALLOC, routine);
            free_attribute(dst);
            return -1;
        }
    }
    return 0;
}

int copy_attribute(Gco_attribute *dst, const Gco_attribute *src, const char *routine)
{
    if (!dst || !src) return -1;
    return copy_attribute_record(dst, src, routine ? routine : "copy_attribute");
}

// Releases count records and their values, then the array.
static void free_attribute_records(Gco_attribute *records, int count)
{
    if (!records) return;
    for (int i = 0; i < count; ++i) free_attribute(&records[i]);
    std::free(records);
}

// ---- building lists --------------------------------------------------------------------------------

// Stores value k of a by its type from one variadic argument (mode 1900).
static int read_value_argument(Gco_attribute *a, int k, va_list *ap)
{
    switch (a->value_type) {
    case 'c': a->values[k].c = static_cast<char>(va_arg(*ap, int)); break;
    case 's': a->values[k].s = static_cast<int16_t>(va_arg(*ap, int)); break;
    case 'i': a->values[k].i = va_arg(*ap, int); break;
    // A float passed through the variable arguments arrives as a double, so
    // it is read as one; reading an int there and keeping its low 32 bits
    // would store half of the double's bits.
    case 'f': a->values[k].f = static_cast<float>(va_arg(*ap, double)); break;
    case 'd': a->values[k].d = va_arg(*ap, double); break;
    case 't': {
        const char *text = va_arg(*ap, const char *);
        a->values[k].t = gco_strdup(text ? text : "");
        if (!a->values[k].t) return -1;
        break;
    }
    default: break;
    }
    return 0;
}

// Reads and drops one value argument of the type (values beyond a 16-bit count).
static void skip_value_argument(char value_type, va_list *ap)
{
    if (value_type == 'f' || value_type == 'd') (void)va_arg(*ap, double);
    else if (value_type == 't') (void)va_arg(*ap, const char *);
    else (void)va_arg(*ap, int);
}

// Stores value k of a by its type from a packed array (mode 1902).
static int read_value_packed(Gco_attribute *a, int k, const void *array)
{
    switch (a->value_type) {
    case 'c': a->values[k].c = static_cast<const char *>(array)[k]; break;
    case 's': a->values[k].s = static_cast<const int16_t *>(array)[k]; break;
    case 'i': a->values[k].i = static_cast<const int32_t *>(array)[k]; break;
    case 'f': a->values[k].f = static_cast<const float *>(array)[k]; break;
    case 'd': a->values[k].d = static_cast<const double *>(array)[k]; break;
    case 't': {
        const char *text = static_cast<const char *const *>(array)[k];
        a->values[k].t = gco_strdup(text ? text : "");
        if (!a->values[k].t) return -1;
        break;
    }
    default: break;
    }
    return 0;
}

static bool is_value_type(int t)
{
    return t == 'c' || t == 'd' || t == 'f' || t == 'i' || t == 's' || t == 't';
}

Gco_attributes *create_attributes(int mode, ...)
{
    Gco_attributes *list = static_cast<Gco_attributes *>(gco_calloc(1, sizeof *list));
    if (!list) {
        print_gco_error(GCO_ERR_MALLOC, "create_attributes");
        return nullptr;
    }
    if (mode == 0 || mode == -1) return list;
    if (mode != 1900 && mode != 1901 && mode != 1902) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_attributes");
        std::free(list);
        return nullptr;
    }
    va_list ap;
    va_start(ap, mode);
    int n = va_arg(ap, int);
    if (n > SHRT_MAX) n = SHRT_MAX;   // the count is a 16-bit value
    int error = GCO_ERR_NONE;
    if (n > 0) {
        list->records = static_cast<Gco_attribute *>(gco_calloc(n, sizeof(Gco_attribute)));
        if (!list->records) error = GCO_ERR_MALLOC;
    }
    if (n > 0 && !error) list->count = static_cast<int16_t>(n);
    if (!error && mode == 1901 && n > 0) {
        const Gco_attribute *src = va_arg(ap, const Gco_attribute *);
        if (!src) error = GCO_ERR_NULL_POINTER;
        for (int i = 0; !error && i < n; ++i)
            if (copy_attribute_record(&list->records[i], &src[i], "create_attributes") != 0)
                error = -1;   // already reported
    }
    for (int i = 0; !error && mode != 1901 && i < n; ++i) {
        Gco_attribute *a = &list->records[i];
        a->code = va_arg(ap, int);
        a->known = static_cast<char>(va_arg(ap, int));
        set_attribute_name(a, va_arg(ap, const char *));
        a->value_type = static_cast<char>(va_arg(ap, int));
        int m = va_arg(ap, int);
        int slots = m > 0 ? (m > SHRT_MAX ? SHRT_MAX : m) : 0;
        const void *array = (mode == 1902 && is_value_type(a->value_type)) ? va_arg(ap, const void *) : nullptr;
        if (slots > 0) {
            a->values = static_cast<Gco_attr_value *>(gco_small_calloc(slots, sizeof(Gco_attr_value)));
            if (!a->values) {
                error = GCO_ERR_MALLOC;
                break;
            }
            a->count = static_cast<int16_t>(slots);
        }
        if (mode == 1902 && slots > 0 && is_value_type(a->value_type) && !array) {
            error = GCO_ERR_NULL_POINTER;
            break;
        }
        // Every argument of the attribute is read, so that the ones after it line up.
        for (int k = 0; !error && mode == 1900 && is_value_type(a->value_type) && k < m; ++k) {
            if (k < slots) {
                if (read_value_argument(a, k, &ap) != 0) error = GCO_ERR_MALLOC;
            } else {
                skip_value_argument(a->value_type, &ap);
            }
        }
        for (int k = 0; !error && mode == 1902 && array && k < slots; ++k)
            if (read_value_packed(a, k, array) != 0) error = GCO_ERR_MALLOC;
    }
    va_end(ap);
    if (error) {
        if (error > 0) print_gco_error(error, "create_attributes");
        free_attribute_records(list->records, n > 0 ? n : 0);
        std::free(list);
        return nullptr;
    }
    return list;
}

Gco_attributes *copy_attributes(Gco_attributes **attributes)
{
    if (check_gco_structure(GCO_KIND_ATTRIBUTES, attributes) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_attributes");
        return nullptr;
    }
    Gco_attributes *copy;
    if (check_null_structure(GCO_KIND_ATTRIBUTES, attributes) == 0)
        copy = create_attributes(0);
    else
        copy = create_attributes(1901, static_cast<int>((*attributes)->count), (*attributes)->records);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_attributes");
    return copy;
}

void free_attributes(Gco_attributes **attributes)
{
    if (check_gco_structure(GCO_KIND_ATTRIBUTES, attributes) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_attributes");
        return;
    }
    Gco_attributes *list = *attributes;
    free_attribute_records(list->records, list->count > 0 ? list->count : 0);
    std::free(list);
    *attributes = nullptr;
}

// ---- changing lists -----------------------------------------------------------------------------------

// Makes room for n more records at the end of list, growing its array to at
// least double so that lists built one attribute at a time reallocate
// rarely; an empty list gets room for the n alone, since most entities of a
// large model carry one attribute (their name) all their life. The new
// records are zeroed; count is left to the caller. 0, or -1 after GCO_ERR 6
// with the list as it was.
static int reserve_attribute_records(Gco_attributes *list, int n)
{
    const int old = list->count > 0 ? list->count : 0;
    if (old + n > SHRT_MAX) {
        print_gco_error(GCO_ERR_MALLOC, "modify_attributes");
        return -1;
    }
    const int room = list->records ? (list->capacity > old ? list->capacity : old) : 0;
    if (old + n > room) {
        int want = 2 * room;
        if (want < old + n) want = old + n;
        if (want > SHRT_MAX) want = SHRT_MAX;
        Gco_attribute *grown = static_cast<Gco_attribute *>(
            list->records ? gco_realloc(list->records, want * sizeof(Gco_attribute))
                          : gco_malloc(want * sizeof(Gco_attribute)));
        if (!grown) {
            print_gco_error(GCO_ERR_MALLOC, "modify_attributes");
            return -1;
        }
        list->records = grown;
        list->capacity = static_cast<int16_t>(want);
    }
    std::memset(static_cast<void *>(list->records + old), 0, n * sizeof(Gco_attribute));
    return 0;
}

// Appends deep copies of n source records to list. The source may lie in the
// list itself: it is found again by position once the array has moved. 0, or
// -1 after GCO_ERR 6 with the list as it was.
static int append_attribute_copies(Gco_attributes *list, const Gco_attribute *src, int n)
{
    const int old = list->count > 0 ? list->count : 0;
    const bool inside = list->records && src >= list->records && src < list->records + old;
    const std::ptrdiff_t at = inside ? src - list->records : 0;
    if (reserve_attribute_records(list, n) != 0) return -1;
    if (inside) src = list->records + at;
    for (int i = 0; i < n; ++i) {
        if (copy_attribute_record(&list->records[old + i], &src[i], "modify_attributes") != 0) {
            for (int k = 0; k < i; ++k) free_attribute(&list->records[old + k]);
            return -1;
        }
    }
    list->count = static_cast<int16_t>(old + n);
    return 0;
}

// Every failure (an unknown operation, a missing operand or list, storage
// that ran out) returns null with the list as it was, not the unchanged list:
// add_entity_attributes and the adders above it read a list as success, and a
// 'c' whose records could not be had would otherwise report 0 for nothing
// added. No caller stores the result back into the record.
Gco_attributes *modify_attributes(Gco_attributes **attributes, int operation, ...)
{
    if (!attributes) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
        return nullptr;
    }
    va_list ap;
    va_start(ap, operation);
    Gco_attributes *result = nullptr;
    switch (operation) {
    case '=': {
        Gco_attributes **other = va_arg(ap, Gco_attributes **);
        if (check_gco_structure(GCO_KIND_ATTRIBUTES, other) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
            break;
        }
        // Copied before the current list goes, in case the two are one list.
        Gco_attributes *copy = copy_attributes(other);
        if (check_gco_structure(GCO_KIND_ATTRIBUTES, &copy) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
            break;
        }
        if (*attributes) free_attributes(attributes);
        *attributes = copy;
        result = copy;
        break;
    }
    case 'c': {
        Gco_attributes **other = va_arg(ap, Gco_attributes **);
        if (check_gco_structure(GCO_KIND_ATTRIBUTES, attributes) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
            break;
        }
        if (!other || !*other) {
            print_gco_error(GCO_ERR_NULL_POINTER, "modify_attributes");
            break;
        }
        Gco_attributes *add = *other;
        if (add->count <= 0 || !add->records || append_attribute_copies(*attributes, add->records, add->count) == 0)
            result = *attributes;
        break;
    }
    case 'e': {
        const Gco_attribute *attribute = va_arg(ap, const Gco_attribute *);
        if (check_gco_structure(GCO_KIND_ATTRIBUTES, attributes) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
            break;
        }
        if (!attribute) {
            print_gco_error(GCO_ERR_NULL_POINTER, "modify_attributes");
            break;
        }
        if (append_attribute_copies(*attributes, attribute, 1) == 0) result = *attributes;
        break;
    }
    case 'g': {
        int code = va_arg(ap, int);
        if (check_gco_structure(GCO_KIND_ATTRIBUTES, attributes) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
            break;
        }
        Gco_attributes *kept = create_attributes(0);
        if (!kept) break;
        const Gco_attributes *old = *attributes;
        bool failed = false;
        for (int i = 0; !failed && i < old->count; ++i)
            if (old->records[i].code != code && !modify_attributes(&kept, 'e', &old->records[i]))
                failed = true;
        if (failed) {
            free_attributes(&kept);
            break;
        }
        free_attributes(attributes);
        *attributes = kept;
        result = kept;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_MODIFY, "modify_attributes");
        break;
    }
    va_end(ap);
    return result;
}

// ---- attributes of one record ---------------------------------------------------------------------------

// The record's attribute list, or null when the record or its list is missing.
static Gco_attributes *record_attributes(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0) return nullptr;
    return gco_data[index].attributes;
}

// The attribute at position, or null when there is no list or the position is out of range.
static Gco_attribute *attribute_at(Gco_data *gco_data, int index, int position)
{
    Gco_attributes *list = record_attributes(gco_data, index);
    if (!list || !list->records || position < 0 || position >= list->count) return nullptr;
    return &list->records[position];
}

// -1 whenever modify_attributes fails, a failed 'c' on a record's existing
// list among them (nothing was added).
int add_entity_attributes(Gco_data *gco_data, int index, Gco_attributes *attributes)
{
    if (!gco_data || index < 0) return -1;
    Gco_attributes **list = &gco_data[index].attributes;
    int operation = check_gco_structure(GCO_KIND_ATTRIBUTES, list) != 0 ? '=' : 'c';
    return modify_attributes(list, operation, &attributes) ? 0 : -1;
}

int set_first_attribute_room(int records)
{
    const int before = gco_state.first_attribute_room;
    gco_state.first_attribute_room =
        records < 1 ? 1 : (records > FIRST_ATTRIBUTE_ROOM_MAX ? FIRST_ATTRIBUTE_ROOM_MAX : records);
    return before;
}

// The list of a record's first attribute, with the run's room for records
// (the first zeroed): this runs once for each entity of a model, most of
// which carry their name alone or their name and colour. 0, or -1 after
// GCO_ERR 6 with *list still null.
static int make_first_record_list(Gco_attributes **list)
{
    // The failures are reported as the list's making and growth report them.
    Gco_attributes *made = static_cast<Gco_attributes *>(gco_malloc(sizeof *made));
    if (!made) {
        print_gco_error(GCO_ERR_MALLOC, "create_attributes");
        return -1;
    }
    const int room = gco_state.first_attribute_room;
    Gco_attribute *records = static_cast<Gco_attribute *>(gco_malloc(room * sizeof *records));
    if (!records) {
        std::free(made);
        print_gco_error(GCO_ERR_MALLOC, "modify_attributes");
        return -1;
    }
    *records = Gco_attribute{};
    *made = Gco_attributes{0, records, static_cast<int16_t>(room)};
    *list = made;
    return 0;
}

int add_entity_attribute(Gco_data *gco_data, int index, int code, int known, const char *name, int value_type,
                         int m, ...)
{
    if (!gco_data || index < 0) return -1;
    Gco_attributes **list = &gco_data[index].attributes;
    // A list made here goes again when the attribute cannot be completed:
    // the record is left as it was, without one.
    const bool fresh = !*list;
    if (fresh) {
        if (make_first_record_list(list) != 0) return -1;
    } else if (reserve_attribute_records(*list, 1) != 0) {
        return -1;
    }
    Gco_attributes *l = *list;
    Gco_attribute *a = &l->records[l->count > 0 ? l->count : 0];
    a->code = code;
    a->known = static_cast<char>(known);
    set_attribute_name(a, name);
    a->value_type = static_cast<char>(value_type);
    const int slots = m > 0 ? (m > SHRT_MAX ? SHRT_MAX : m) : 0;
    if (slots > 0) {
        a->values = static_cast<Gco_attr_value *>(gco_small_calloc(slots, sizeof(Gco_attr_value)));
        if (!a->values) {
            print_gco_error(GCO_ERR_MALLOC, "add_entity_attribute");
            if (fresh) free_attributes(list);
            return -1;
        }
        a->count = static_cast<int16_t>(slots);
    }
    int error = 0;
    va_list ap;
    va_start(ap, m);
    for (int k = 0; !error && is_value_type(a->value_type) && k < slots; ++k)
        if (read_value_argument(a, k, &ap) != 0) error = GCO_ERR_MALLOC;
    va_end(ap);
    if (error) {
        print_gco_error(error, "add_entity_attribute");
        free_attribute(a);
        if (fresh) free_attributes(list);
        return -1;
    }
    l->count = static_cast<int16_t>((l->count > 0 ? l->count : 0) + 1);
    return 0;
}

int find_next_attribute(Gco_data *gco_data, int index, int code, int *position)
{
    Gco_attributes *list = record_attributes(gco_data, index);
    if (!list || !list->records || !position) return -1;
    for (int i = (*position < 0) ? 0 : *position + 1; i < list->count; ++i) {
        if (list->records[i].code == code) {
            *position = i;
            return 0;
        }
    }
    return -1;
}

int find_attribute(Gco_data *gco_data, int index, int code, int *position)
{
    int p = -1;
    if (find_next_attribute(gco_data, index, code, &p) != 0) return -1;
    *position = p;
    return 0;
}

int get_attribute_info(Gco_data *gco_data, int index, int position, int *code, int *value_type, int *count)
{
    const Gco_attribute *a = attribute_at(gco_data, index, position);
    if (!a) return -1;
    *code = a->code;
    *value_type = a->value_type;
    *count = a->count;
    return 0;
}

// Copies up to *n values of type value_type; see get_double_attribute_values.
static int get_attribute_values(Gco_data *gco_data, int index, int position, int *n, char value_type,
                                void (*store)(const Gco_attr_value *, void *, int), void *out)
{
    const Gco_attribute *a = attribute_at(gco_data, index, position);
    if (!a || a->value_type != value_type || !n) return -1;
    int stored = (a->count > 0 && a->values) ? a->count : 0;
    int room = *n > 0 ? *n : 0;
    int copied = room < stored ? room : stored;
    store(a->values, out, copied);
    if (room < stored) return -1;
    *n = stored;
    return 0;
}

static void store_doubles(const Gco_attr_value *v, void *out, int n)
{
    for (int k = 0; k < n; ++k) static_cast<double *>(out)[k] = v[k].d;
}

static void store_ints(const Gco_attr_value *v, void *out, int n)
{
    for (int k = 0; k < n; ++k) static_cast<int *>(out)[k] = v[k].i;
}

int get_double_attribute_values(Gco_data *gco_data, int index, int position, int *n, double *values)
{
    return get_attribute_values(gco_data, index, position, n, 'd', store_doubles, values);
}

int get_int_attribute_values(Gco_data *gco_data, int index, int position, int *n, int *values)
{
    return get_attribute_values(gco_data, index, position, n, 'i', store_ints, values);
}

int resize_attribute_values(Gco_data *gco_data, int index, int position, int n, int value_type)
{
    Gco_attribute *a = attribute_at(gco_data, index, position);
    if (!a || a->value_type != value_type || n < 0 || n > SHRT_MAX) return -1;
    if (a->count >= n) return 0;
    Gco_attr_value *grown = static_cast<Gco_attr_value *>(gco_small_calloc(n, sizeof(Gco_attr_value)));
    if (!grown) return -1;
    if (a->value_type == 't') {
        // The old texts go; the new slots are null until they are written.
        int first = (a->code == ATTR_VIEW_VISIBILITY) ? 1 : 0;
        for (int k = first; a->values && k < a->count; ++k) std::free(a->values[k].t);
    } else if (a->values && a->count > 0) {
        std::memcpy(grown, a->values, a->count * sizeof(Gco_attr_value));
    }
    gco_small_free(a->values);
    a->values = grown;
    return 0;
}

int set_double_attribute_values(Gco_data *gco_data, int index, int position, int n, const double *values)
{
    if (n < 0 || (n > 0 && !values)) return -1;
    if (resize_attribute_values(gco_data, index, position, n, 'd') != 0) return -1;
    Gco_attribute *a = attribute_at(gco_data, index, position);
    a->count = static_cast<int16_t>(n);
    for (int k = 0; k < n; ++k) a->values[k].d = values[k];
    return 0;
}

int delete_attribute(Gco_data *gco_data, int index, int position)
{
    Gco_attribute *a = attribute_at(gco_data, index, position);
    if (!a) return -1;
    Gco_attributes *list = gco_data[index].attributes;
    free_attribute(a);
    std::memmove(&list->records[position], &list->records[position + 1],
                 (list->count - position - 1) * sizeof(Gco_attribute));
    list->count--;
    if (list->count == 0) {
        std::free(list->records);
        list->records = nullptr;
        list->capacity = 0;
    }
    return 0;
}

// Adds a one-attribute list made by the caller's create call; -1 when it
// could not be made or added.
static int add_made_attribute(Gco_data *gco_data, int index, Gco_attributes *made)
{
    if (!made) return -1;
    int result = add_entity_attributes(gco_data, index, made);
    free_attributes(&made);
    return result;
}

int add_double_attribute(Gco_data *gco_data, int index, int code, const char *name, double value)
{
    return add_entity_attribute(gco_data, index, code, 'u', name, 'd', 1, value);
}

int add_int_attribute(Gco_data *gco_data, int index, int code, const char *name, int value)
{
    return add_entity_attribute(gco_data, index, code, 'u', name, 'i', 1, value);
}

int add_double_arr_attribute(Gco_data *gco_data, int index, int code, const char *name, int n,
                             const double *values)
{
    return add_made_attribute(gco_data, index,
                              create_attributes(1902, 1, code, 'u', name, 'd', n, static_cast<const void *>(values)));
}
