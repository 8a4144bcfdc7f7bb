// CATIA V4 assembly files: the file read whole, its index table, the records
// of the product structure (components placed by transformations, each a
// part model or a further assembly file), and the structure they become:
// the entities of parts, a detail per nested assembly file and a ditto per
// placement, or the entities moved into place when dittos are not kept.
//
// The file is untrusted: its section lengths, the index offsets and every
// token length are checked against the records before use, a reference
// that leads outside the records is not followed, a damaged component is
// dropped with its message, and nested files are bounded in depth and may
// not refer back to a file that is being read.
#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "brep/brep_transform.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "gco/attributes.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// ---- layout ---------------------------------------------------------------------------------------

constexpr long long HEADER_LENGTHS = 32;     // L1, L2, L3
// The code text starts here, behind the three lengths at 32, 36 and 40, and runs for L1 bytes. A
// file shorter than this is rejected before its lengths are read.
constexpr long long CODE_TEXT = 56;
// The record walk starts this far behind the origin, and a reference that resolves to an earlier
// offset is rejected.
constexpr long long RECORDS_FROM_ORIGIN = 61;
// An entry holds a 32-bit key at 0 and a 32-bit record offset, relative to the origin, at 4. The
// remaining eight bytes are not read.
constexpr long long INDEX_ENTRY = 16;

constexpr unsigned char TOKEN_LIST = 23;
constexpr unsigned char TOKEN_ENTITY = 25;
constexpr unsigned char TOKEN_SEPARATOR = 27;
// This byte announces a parameter, and the byte behind it is one of the PARAM_ kinds. The two sets
// of values overlap: 25 is an entity on its own but a string behind a 28, so a byte cannot be
// classified without looking at its predecessor.
constexpr unsigned char TOKEN_PARAMETER = 28;
constexpr unsigned char PARAM_SKIP = 24;
constexpr unsigned char PARAM_STRING = 25;
constexpr unsigned char PARAM_BYTES = 26;
constexpr unsigned char PARAM_BLOCK = 27;
constexpr unsigned char PARAM_OTHER_REFERENCE = 33;
constexpr unsigned char PARAM_REFERENCE = 34;

// Slots are added before a component is built once fewer than this many are free. With 1000
// allocated, 501 used slots trigger it (1000 - 500 < 501) and 500 do not.
constexpr int GROW_BELOW = 500;
constexpr int GROW_SLOTS = 1000;

// Statuses of a component's records.
constexpr int STATUS_WRONG_RECORD = -2;
// Kept apart from the other failures because read_assembly_file turns it into -2, which makes
// build_nested report the missing location, while other record failures become a plain -1.
constexpr int STATUS_NO_LOCATION = -10;


// ---- records ---------------------------------------------------------------------------------------

// The name length of the entity record at r, -1 when its head or name does
// not lie inside the records.
int record_name_length(const Assembly_buffer &b, long long r)
{
    // A record head is five bytes: the token at 0 and the 16-bit name length at 3, with the name
    // from 5. The head must fit before the length is read, and the name must fit before anyone
    // compares it.
    if (r < 0 || r + 5 > b.records_end) return -1;
    const int n = read_be16(b.bytes + r + 3);
    if (n < 0 || r + 5 + n > b.records_end) return -1;
    return n;
}

bool record_is(const Assembly_buffer &b, long long r, const char *expected)
{
    // Lengths are compared first, so "product" does not match a longer name that begins with it,
    // and memcmp stays inside the checked name. A damaged head gives -1 and therefore no match.
    const int n = record_name_length(b, r);
    return n >= 0 && static_cast<size_t>(n) == std::strlen(expected) && std::memcmp(b.bytes + r + 5, expected, n) == 0;
}

// Needs a record whose head has already been checked. On a damaged one the -1 length would give r
// + 4, which points into the head.
long long name_end(const Assembly_buffer &b, long long r) { return r + 5 + record_name_length(b, r); }

// A record start as the index table names it: an entity token whose name
// is a type name and is followed by a parameter, separator, list or the
// next record. A damaged name length fails this even where it still fits.
bool record_token_sound(const Assembly_buffer &b, long long r)
{
    // An empty name fails as well. The index check in read_assembly_components uses this to tell a
    // real record start from bytes that merely lie at an indexed offset.
    const int n = record_name_length(b, r);
    if (n < 1 || b.bytes[r] != TOKEN_ENTITY) return false;
    for (int k = 0; k < n; ++k) {
        const unsigned char c = b.bytes[r + 5 + k];
        if (!(std::isalnum(c) || c == '_')) return false;
    }
    // A name that ends exactly at the end of the records has no following byte to test and is
    // accepted.
    const long long after = r + 5 + n;
    if (after >= b.records_end) return true;
    const unsigned char next = b.bytes[after];
    return next == TOKEN_PARAMETER || next == TOKEN_SEPARATOR || next == TOKEN_LIST || next == TOKEN_ENTITY;
}

// A counted text: 16-bit length at length_at, text from text_at.
bool counted_text(const Assembly_buffer &b, long long length_at, long long text_at, std::string *text)
{
    // The length field is checked before it is read and the text before it is copied. On failure
    // the output string is left as it was; a length of 0 succeeds with an empty text.
    if (length_at < 0 || length_at + 2 > b.records_end) return false;
    const int n = read_be16(b.bytes + length_at);
    if (n < 0 || text_at < 0 || text_at + n > b.records_end) return false;
    text->assign(reinterpret_cast<const char *>(b.bytes + text_at), static_cast<size_t>(n));
    return true;
}

// The record reference n of record r points to, checked to be of the type:
// 0 and its offset, not_found or wrong with the matching message.
struct Reference_step {
    // Counts from 1 over the PARAM_REFERENCE parameters of the record; parameters of the kind
    // PARAM_OTHER_REFERENCE are not counted.
    int n;
    const char *type;
    int not_found;
    int wrong;
    const char *not_found_message;
    const char *wrong_message;
};

// Takes one step along the chain of records. Offset 0 can stand for "no target" because an
// accepted target lies at least RECORDS_FROM_ORIGIN behind the origin.
int follow_reference(const Assembly_buffer &b, long long origin, const Assembly_index &index, long long r,
                     const Reference_step &step, long long *target)
{
    *target = find_assembly_reference(origin, index, step.n, r, b);
    if (*target == 0) {
        print_progress_error("%s", step.not_found_message);
        return step.not_found;
    }
    // The readers that follow use fixed offsets behind the type name, so a target of another type
    // must be stopped here before its bytes are misread.
    if (!record_is(b, *target, step.type)) {
        print_progress_error("%s", step.wrong_message);
        return step.wrong;
    }
    return 0;
}

const Reference_step TO_RRWT = {1, "representation_relationship_with_transformation", -1, -2,
                                "Error failed to find transformation block offset\n",
                                "Error failed to find transformation block\n"};
const Reference_step TO_TRANSFORMATION = {3, "transformation", -1, -2, "Error failed to get offset for rrwt\n",
                                          "Error offset returned is not for transformation\n"};
const Reference_step TO_NAUO = {2, "next_assembly_usage_occurrence", -1, -2,
                                "Error failed to find next_assembly_usage_occurrence offset\n",
                                "Error failed to find next_assembly_usage_occurrence\n"};
const Reference_step TO_PDWAD = {2, "product_definition_with_associated_documents", -1, -2,
                                 "Error failed to find product_definition_with_associated_documents offset\n",
                                 "Error failed to find product_definition_with_associated_documents\n"};
const Reference_step TO_PDFWSS = {1, "product_definition_formation_with_specified_source", -1, -2,
                                  "Error failed to find product_definition_formation_with_specified_source offset\n",
                                  "Error failed to find product_definition_formation_with_specified_source\n"};
// These statuses do not mix with the -3 and -4 that read_assembly_file returns itself, since it
// reduces record failures to -1 or -2.
const Reference_step TO_PRODUCT = {1, "product", -3, -4, "Error failed to find product offset\n",
                                   "Error failed to find product\n"};
// For a placed component the location is the second reference of its product definition. For a
// single part, below, it is the first reference of the shape representation.
const Reference_step TO_LOCATION = {2, "DS_ExternalLocation", STATUS_NO_LOCATION, -2,
                                    "Error failed to find DS_ExternalLocation offset\n",
                                    "Error failed to find DS_ExternalLocation\n"};
const Reference_step TO_PART_LOCATION = {1, "DS_ExternalLocation", STATUS_NO_LOCATION, -2,
                                         "Error failed to find DS_ExternalLocation offset\n",
                                         "Error failed to find DS_ExternalLocation\n"};

// At most twelve reals of the transformation's list, each behind a tag byte.
int read_transformation(const Assembly_buffer &b, long long r, double transform[12])
{
    // The real count sits 15 bytes behind the type name and the list starts at 17, so those 17
    // bytes must exist before the count is read.
    const long long n = name_end(b, r);
    if (n + 17 > b.records_end) {
        print_progress_error("%s", TO_TRANSFORMATION.wrong_message);
        return STATUS_WRONG_RECORD;
    }
    // A negative count becomes 0 and one above 12 becomes 12, so the caller's array is not
    // overrun. With a count of 3 only transform[0] to transform[2] change, and the rest keep what
    // init_component_transform put there.
    const int count = std::min(std::max(read_be16(b.bytes + n + 15), 0), 12);
    if (n + 17 + 9LL * count > b.records_end) {
        print_progress_error("%s", TO_TRANSFORMATION.wrong_message);
        return STATUS_WRONG_RECORD;
    }
    // Each real takes nine bytes, a tag and eight of data, and the + 1 steps over the tag. Twelve
    // reals therefore need 108 bytes, as checked above.
    for (int k = 0; k < count; ++k) transform[k] = decode_cat_double(b.bytes + n + 17 + 9 * k + 1);
    return 0;
}

// "location;code:" from the external location's text.
int read_external_location(const Assembly_buffer &b, long long r, Assembly_component *c)
{
    const long long n = name_end(b, r);
    if (n + 6 > b.records_end) return STATUS_WRONG_RECORD;
    // The length at n + 4 is measured from n itself, not from the text. A length of 59 gives 20
    // characters, from n + 39 up to n + 59; one below 39 would end before the text starts and is
    // refused.
    const long long end = n + read_be16(b.bytes + n + 4);
    if (end < n + 39 || end > b.records_end) {
        print_progress_error("%s", TO_LOCATION.wrong_message);
        return STATUS_WRONG_RECORD;
    }
    const char *text = reinterpret_cast<const char *>(b.bytes + n + 39);
    const std::string whole(text, static_cast<size_t>(end - (n + 39)));
    const size_t semicolon = whole.find(';');
    if (semicolon == std::string::npos) {
        print_progress_error("Error failed to find ; in DS_ExternalLocation\n");
        return -3;
    }
    // The search starts behind the semicolon, so a colon inside the location, such as one after a
    // drive letter, does not end the code.
    const size_t colon = whole.find(':', semicolon + 1);
    if (colon == std::string::npos) {
        print_progress_error("Error failed to find : in DS_ExternalLocation\n");
        return -5;
    }
    // The text "sub/arm.asm;K7:x" gives the location "sub/arm.asm" and the code "K7"; what follows
    // the colon is dropped. An empty code makes build_assembly treat the component as a part
    // model.
    c->location = whole.substr(0, semicolon);
    c->code = whole.substr(semicolon + 1, colon - semicolon - 1);
    return 0;
}

// The component placed by the context_dependent_shape_representation at r.
int read_context_component(const Assembly_buffer &b, long long origin, const Assembly_index &index, long long r,
                           Assembly_component *c)
{
    // The defaults go in first because the record may list fewer than twelve reals.
    init_component_transform(c->transform);
    long long rrwt = 0, transformation = 0, nauo = 0, pdwad = 0, pdfwss = 0, product = 0, location = 0;
    // Two chains start at the placement record: one through the relationship to the
    // transformation, the other through the usage to the product definition, which leads on to
    // both product and location. The first failing step returns its status, and the caller then
    // discards the partly filled component.
    if (int s = follow_reference(b, origin, index, r, TO_RRWT, &rrwt)) return s;
    if (int s = follow_reference(b, origin, index, rrwt, TO_TRANSFORMATION, &transformation)) return s;
    if (int s = read_transformation(b, transformation, c->transform)) return s;
    if (int s = follow_reference(b, origin, index, r, TO_NAUO, &nauo)) return s;
    // The instance name is the second string behind the usage's name.
    const long long n = name_end(b, nauo);
    std::string first;
    // The second string can only be found through the length of the first. If the first has 3
    // characters, from n + 7 to n + 9, the second has its length at n + 14 and its text from n +
    // 16.
    if (!counted_text(b, n + 5, n + 7, &first) ||
        !counted_text(b, n + 7 + static_cast<long long>(first.size()) + 4,
                      n + 7 + static_cast<long long>(first.size()) + 6, &c->instance_name)) {
        print_progress_error("%s", TO_NAUO.wrong_message);
        return STATUS_WRONG_RECORD;
    }
    if (int s = follow_reference(b, origin, index, nauo, TO_PDWAD, &pdwad)) return s;
    if (int s = follow_reference(b, origin, index, pdwad, TO_PDFWSS, &pdfwss)) return s;
    if (int s = follow_reference(b, origin, index, pdfwss, TO_PRODUCT, &product)) return s;
    if (!counted_text(b, product + 17, product + 19, &c->product_id)) {
        print_progress_error("%s", TO_PRODUCT.wrong_message);
        return TO_PRODUCT.wrong;
    }
    // The location hangs on the product definition, not on the product, so this step goes back to
    // pdwad.
    if (int s = follow_reference(b, origin, index, pdwad, TO_LOCATION, &location)) return s;
    return read_external_location(b, location, c);
}

// The single part of a file without placed components.
int read_single_part(const Assembly_buffer &b, long long origin, const Assembly_index &index, long long shape,
                     long long product_end, Assembly_component *c)
{
    init_component_transform(c->transform);
    // product_end is -1 when the walk met no product record, and it must be tested before offsets
    // are added to it.
    if (product_end < 0 || !counted_text(b, product_end + 4, product_end + 6, &c->product_id)) {
        print_progress_error("%s", TO_PRODUCT.wrong_message);
        return TO_PRODUCT.wrong;
    }
    long long location = 0;
    if (int s = follow_reference(b, origin, index, shape, TO_PART_LOCATION, &location)) return s;
    const long long n = name_end(b, location);
    // Here the counted text is the whole location, with no code to split off. The code stays
    // empty, so the component is built as a part model.
    if (!counted_text(b, n + 12, n + 14, &c->location)) {
        print_progress_error("%s", TO_PART_LOCATION.wrong_message);
        return STATUS_WRONG_RECORD;
    }
    return 0;
}

// The length of the token at p. A token that would run past the records is
// passed over a byte at a time, like an unknown byte: the records it damages
// fail when a component reaches them, the others are still found.
long long token_length(const Assembly_buffer &b, long long p)
{
    const unsigned char *t = b.bytes + p;
    const long long left = b.records_end - p;
    // A byte 25 or 23 directly behind a 28 is a parameter kind. The walk can land on one after
    // stepping over a damaged parameter byte by byte, and it must not be taken for an entity or
    // list head there.
    const bool after_parameter = p > 0 && t[-1] == TOKEN_PARAMETER;
    long long length = 1;
    if (t[0] == TOKEN_ENTITY && !after_parameter) {
        // A zero marks a head that does not fit and becomes 1 at the end. A whole entity with a
        // 7-letter name is 12 bytes long.
        length = left >= 5 ? 5LL + read_be16(t + 3) : 0;
    } else if (t[0] == TOKEN_LIST && !after_parameter) {
        length = left >= 5 ? 5LL + 9LL * read_be16(t + 3) : 0;
    } else if (t[0] == TOKEN_PARAMETER && left >= 2) {
        switch (t[1]) {
        case PARAM_SKIP: length = 10; break;
        case PARAM_STRING:
        case PARAM_BYTES: length = left >= 6 ? 6LL + read_be16(t + 4) : 0; break;
        case PARAM_OTHER_REFERENCE:
        case PARAM_REFERENCE: length = 6; break;
        // Only the two prefix bytes are passed, so the contents of the block are walked as tokens
        // of their own.
        case PARAM_BLOCK: length = 2; break;
        default: break;
        }
    }
    // The result is at least 1, so the walk moves forward whatever the bytes say. A token claiming
    // 300 bytes with 40 left counts as 1.
    return length >= 1 && length <= left ? length : 1;
}

// ---- nesting -----------------------------------------------------------------------------------

// The assembly files being read, outermost first, and the reads of this run.
std::vector<std::string> &files_being_read = cat_read_state.assembly.files_being_read;
// Counts the attempted reads of one outermost file and everything nested in it. refuse_nested_read
// resets it when no file is being read.
int &assembly_reads = cat_read_state.assembly.assembly_reads;

// Keeps a path on the list for as long as its components are built, and takes it off again on
// whichever way the scope is left. Guards must end in reverse order of creation, because the
// destructor removes the last entry and not a particular one.
struct File_being_read {
    explicit File_being_read(const char *path) { files_being_read.emplace_back(path); }
    ~File_being_read() { files_being_read.pop_back(); }
};

}  // namespace

namespace {

// -4 with its message when the file may not be read now, else 0.
int refuse_nested_read(const char *path)
{
    // An empty list means that this call is for the outermost file, so the count starts afresh for
    // the new run.
    if (files_being_read.empty()) assembly_reads = 0;
    // Only files still being built are on the list, so the same assembly may be read again under
    // another placement. The comparison is on the path text.
    if (std::find(files_being_read.begin(), files_being_read.end(), path) != files_being_read.end()) {
        print_progress_error("Error: Assembly file %s refers back to itself\n", path);
        return -4;
    }
    if (static_cast<int>(files_being_read.size()) >= ASSEMBLY_MAX_DEPTH) {
        print_progress_error("Error: Assembly files nested deeper than %d levels at %s\n", ASSEMBLY_MAX_DEPTH, path);
        return -4;
    }
    // The count goes up before the file is opened, so candidate paths that turn out to be
    // unreadable use up reads too.
    if (++assembly_reads > ASSEMBLY_MAX_READS) {
        print_progress_error("Error: More than %d assembly files read, %s passed over\n", ASSEMBLY_MAX_READS, path);
        return -4;
    }
    return 0;
}

// ---- building ---------------------------------------------------------------------------------------

bool is_selected(const Assembly_component &c)
{
    // Without a component name nothing is selected.
    const char *name = translator_options.component_name;
    return name && c.product_id == name;
}

bool names_other_than_selected(const char *text)
{
    // A missing selection or a missing file name counts as "other", so a null reaches neither side
    // of strcmp.
    const char *name = translator_options.component_name;
    return !name || !text || std::strcmp(text, name) != 0;
}

// Per file: what its components leave for the file's detail.
struct Assembly_build {
    // Slot indices of what the file's detail will contain: entities of its parts and dittos of its
    // nested files.
    std::vector<int> members;
    std::string model_file;       // location of the last part, empty when none
    bool found_component = false;
    long long found_mtime = 0;
    // The number of used slots when the latest component was begun. The file's detail is created
    // with this value plus one.
    int last_start = 0;
};

// A part: its model read along the candidate paths. In a nested file (code
// given) the model's entities become members of the file's detail.
void build_part(const char *code, const Assembly_component &c, Assembly_build *build, GCO_block_struct *block)
{
    print_progress_read(" Leaf node %s %s\n", c.product_id.c_str(), c.location.c_str());
    // Set before the early return below, so the detail still gets its MPARTNAME attribute when
    // only the structure is read and the model is left alone.
    build->model_file = c.location;
    if (translator_options.struct_read && !translator_options.add_refassyname) return;
    const bool only_search = translator_options.only_use_search_path != 0;
    const std::string base = location_base_name(c.location);
    report_outside_location(c.location.c_str());
    // When only the search path may be used, the location itself is withheld and the candidates
    // come from the base name.
    const std::vector<std::string> candidates =
        component_candidates(only_search ? nullptr : c.location.c_str(), base.c_str(), !only_search);
    // The component mode is switched off while a model is read and put back after each attempt,
    // because nested assembly files built later take their mode from this option.
    const int saved_mode = translator_options.component;
    for (const std::string &path : candidates) {
        translator_options.component = 0;
        const int result = read_component_model(code, path.c_str(), &build->members, block);
        translator_options.component = saved_mode;
        if (cat_debug_level != 0) print_progress_info("Info: Iret : %d %s\n", result, path.c_str());
        if (result == 0) {
            // add_file_detail picks this path up for the REFASSYNAME attribute and then clears it.
            last_model_path = path;
            build->found_component = true;
            plat_file_mtime(path.c_str(), &build->found_mtime);
            if (cat_debug_level != 0) {
                char mtime[32];
                std::snprintf(mtime, sizeof mtime, "%lld", build->found_mtime);
                print_screen_message("    CATIA MODEL   : %s\n", path.c_str());
                print_progress_debug("DEBUG: set mtime %s for %s\n", mtime, path.c_str());
            }
            return;
        }
    }
    // A missing model is only reported. The build goes on with the next component, and
    // found_component stays as it was.
    print_progress_error("Error: Failed to locate catia model %s\n", base.c_str());
    print_screen_message("    Error Locating: %s\n", base.c_str());
}

// A nested assembly file read along the candidate paths; its detail, or a
// negative result.
int build_nested(const Assembly_component &c, int number, GCO_block_struct *block)
{
    const bool only_search = translator_options.only_use_search_path != 0;
    const std::string base = location_base_name(c.location);
    report_outside_location(c.location.c_str());
    const std::vector<std::string> candidates = component_candidates(c.location.c_str(), base.c_str(), !only_search);
    int result = -1;
    for (const std::string &path : candidates) {
        print_progress_read("%d %s\n", number, path.c_str());
        // The code from the placing record must match the one in the file's header, and the
        // product name becomes the tag of the resulting detail.
        result = read_assembly_file(c.code.c_str(), path.c_str(), c.product_id.c_str(), 0, block);
        if (cat_debug_level != 0) print_progress_info("Info: detail : %d %s\n", result, path.c_str());
        // Zero counts as success: it is either slot 0 or, when dittos are not kept, the plain
        // success value of build_assembly.
        if (result >= 0) {
            print_screen_message("    CATIA ASM     : %s\n", path.c_str());
            return result;
        }
        // With -2, -3 or -4 the search stops, since the file was found but does not fit or was
        // refused. Only -1 moves on to the next candidate.
        if (result == -2) {
            print_progress_error("Error: Failed to locate DS_ExternalLocation in assembly file %s\n", path.c_str());
            print_screen_message("    Error Reading : %s\n", path.c_str());
            return result;
        }
        if (result == -3) {
            print_progress_error("Error: Failed to match code in assembly file %s\n", path.c_str());
            print_screen_message("    Error Reading : %s\n", path.c_str());
            return result;
        }
        if (result == -4) return result;   // refused, already reported
    }
    print_progress_error("Error: Failed to locate assembly file %s\n", base.c_str());
    print_screen_message("    Error Locating: %s\n", base.c_str());
    return -1;
}

// The detail of a nested file, with the attributes of its last part.
int add_file_detail(const char *path, const char *name, Assembly_build *build, GCO_block_struct *block)
{
    const std::string stem = location_stem(path);
    print_progress_read("Add detail %s %d %s\n", name, block->num_ents, stem.c_str());
    print_progress_read("   containing %d entities\n", static_cast<int>(build->members.size()));
    print_progress_read("\n");
    if (cat_debug_level != 0) {
        for (int member : build->members) {
            const Gco_data *r = member >= 0 && member < block->num_ents ? &block->gco_data[member] : nullptr;
            const int type = r && r->header ? r->header->entity_type : 0;
            const char *label = type == GCO_DITTO ? "(Ditto )" : type == GCO_BSOLID ? "(Solid )"
                                : type == GCO_DESIGN ? "(Design)" : "(     )";
            char *tag = r ? get_tag_attribute(block->gco_data, member) : nullptr;
            print_progress_debug("     %-6d %s %s\n", member, label, tag ? tag : "");
            std::free(tag);
        }
    }
    // The detail must exist before its attributes can be added. A failure here is the only one
    // that makes this function return a negative result; attributes that cannot be created are
    // reported or passed over.
    const int detail = append_detail_entity(block, build->members, build->last_start + 1);
    if (detail < 0) return -1;
    if (cat_debug_level != 0) print_progress_debug("DEBUG: set he_id for id %d to %d\n", detail + 1, build->last_start + 1);
    add_tag_attribute(block->gco_data, detail, name);
    if (cat_debug_level != 0) print_progress_debug("DEBUG: set tag attribute %s\n", name);
    // A file without part models of its own gets just the tag, and last_model_path is left
    // untouched.
    if (build->model_file.empty()) return detail;

    if (build->found_component) {
        char mtime[32];
        std::snprintf(mtime, sizeof mtime, "%lld", build->found_mtime);
        add_mtime_attribute(block->gco_data, detail, mtime);
        if (cat_debug_level != 0) print_progress_debug("DEBUG: set mtime %s %s for %s\n", mtime, path, name);
    }
    if (!last_model_path.empty()) {
        if (add_text_attribute(block->gco_data, detail, ATTR_REFASSYNAME, "REFASSYNAME", last_model_path.c_str()) != 0)
            print_progress_read("Error creating REFASSYNAME attribute for detail %s\n", name);
        // The path is shared by the whole run, so it is cleared here to keep the next detail from
        // inheriting this model's name.
        last_model_path.clear();
    }
    const std::string part = location_stem(build->model_file);
    if (cat_debug_level != 0) print_progress_debug("DEBUG: Stripped extension on %s\n", part.c_str());
    if (add_text_attribute(block->gco_data, detail, ATTR_MPARTNAME, "MPARTNAME", part.c_str()) != 0)
        print_progress_error("Error creating MPARTNAME attribute for detail %s\n", name);
    else if (cat_debug_level != 0) print_progress_debug("DEBUG: Added attribute %s\n", part.c_str());
    if (cat_debug_level != 0) {
        print_progress_debug("DEBUG: Freed attribute %s\n", part.c_str());
        print_progress_debug("DEBUG: Freed model_file\n");
        print_progress_debug("DEBUG: End routine %d\n", detail);
    }
    return detail;
}

}  // namespace

// ---- reading ------------------------------------------------------------------------------------------

int read_whole_file(const char *path, int messages, std::vector<unsigned char> *content)
{
    // Returns 0 when read, 2 when it cannot be opened, 3 when it is too large or memory runs out,
    // 4 on an early end and 5 on another file error. On failure the content is left empty.
    content->clear();
    // A name that is no readable file is no error yet: the next candidate may be.
    if (!path || get_cat_input_kind(path, messages) == CAT_INPUT_UNREADABLE) return 2;
    FILE *f = plat_fopen_input(path, "rb");
    if (!f) {
        print_progress_error("Error failed to open file %s\n", path);
        return 2;
    }
    const long long size = plat_file_size(path);
    int status = 0;
    if (size < 0) {
        print_progress_error("Error unknown file error occured reading %s\n", path);
        status = 5;
    } else if (size > INT_MAX) {
        print_progress_error("Error failed to allocate buffer memory for %s\n", path);
        status = 3;
    } else {
        // The exception is turned into a status here so that control still reaches the fclose
        // below.
        try {
            content->resize(static_cast<size_t>(size));
        } catch (...) {
            print_progress_error("Error failed to allocate buffer memory for %s\n", path);
            status = 3;
        }
        // An empty file skips the read and succeeds with no content; read_assembly_file then
        // rejects it as shorter than its header.
        if (status == 0 && size > 0 && std::fread(content->data(), 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
            status = std::feof(f) ? 4 : 5;
            print_progress_error(status == 4 ? "Error unexpected end of file occured reading %s\n"
                                             : "Error unknown file error occured reading %s\n",
                                 path);
        }
    }
    std::fclose(f);
    if (status != 0) content->clear();
    return status;
}

Assembly_index read_assembly_index(const Assembly_buffer &buffer, long long table, long long size)
{
    Assembly_index index;
    if (table < 0 || table > size) return index;
    // Only whole entries count. A table at 900 in a file of 1000 bytes has 6 entries, and the last
    // 4 bytes are ignored.
    const long long count = (size - table) / INDEX_ENTRY;
    index.reserve(static_cast<size_t>(count));
    for (long long k = 0; k < count; ++k) {
        const unsigned char *e = buffer.bytes + table + k * INDEX_ENTRY;
        index.push_back(Assembly_index_entry{static_cast<unsigned>(read_be32(e)), read_be32(e + 4), static_cast<int>(k)});
    }
    // The first entry of a key in table order wins, as a scan would find it.
    std::stable_sort(index.begin(), index.end(),
                     [](const Assembly_index_entry &a, const Assembly_index_entry &b) { return a.key < b.key; });
    // The result is sorted by key, which the binary search in find_assembly_reference depends on.
    return index;
}

long long find_assembly_reference(long long origin, const Assembly_index &index, int n, long long record,
                                  const Assembly_buffer &buffer)
{
    // Walks the parameters behind the record's name until the n-th reference, and gives 0 for
    // every failure. A byte that is neither a parameter nor a separator, such as the head of the
    // next record, ends the walk.
    if (record_name_length(buffer, record) < 0) return 0;
    const unsigned char *bytes = buffer.bytes;
    const long long end = buffer.records_end;
    long long p = name_end(buffer, record);
    int count = 0;
    while (p < end && (bytes[p] == TOKEN_PARAMETER || bytes[p] == TOKEN_SEPARATOR)) {
        if (bytes[p] == TOKEN_SEPARATOR || p + 1 >= end) {
            ++p;
            continue;
        }
        const unsigned char kind = bytes[p + 1];
        if (kind == PARAM_STRING || kind == PARAM_BYTES) {
            // The length is checked for sign before it is added, as a negative one could move the
            // walk backwards.
            if (p + 6 > end || read_be16(bytes + p + 4) < 0) return 0;
            p += 6 + read_be16(bytes + p + 4);
        } else if (kind == PARAM_OTHER_REFERENCE) {
            p += 6;
        } else if (kind == PARAM_BLOCK) {
            // A block that opens with a string has that string's length at p + 5, so seven bytes
            // must be present. Otherwise one step lands on the kind byte 27, which equals
            // TOKEN_SEPARATOR and keeps the loop going.
            if (p + 7 <= end && bytes[p + 2] == PARAM_STRING) {
                if (read_be16(bytes + p + 5) < 0) return 0;
                p += 17 + read_be16(bytes + p + 5);
            } else {
                p += 1;
            }
        } else if (kind == PARAM_REFERENCE) {
            if (p + 6 > end) return 0;
            // With n = 2 the first reference is passed over by its six bytes and the second is
            // looked up.
            if (++count != n) {
                p += 6;
                continue;
            }
            const unsigned key = static_cast<unsigned>(read_be32(bytes + p + 2));
            // lower_bound gives the first of several equal keys, which after the stable sort is
            // the earliest in the file's table.
            auto it = std::lower_bound(index.begin(), index.end(), key,
                                       [](const Assembly_index_entry &e, unsigned k) { return e.key < k; });
            if (it == index.end() || it->key != key) {
                // The key is not in the index. The count already stands at n, so no later
                // reference can match and the search ends with 0.
                p += 2;
                continue;
            }
            // Only a record inside the record area is followed.
            const long long target = origin + it->offset;
            // The lower bound also catches negative offsets from the table, and the name check
            // makes sure that the caller can read the target's head.
            return target >= origin + RECORDS_FROM_ORIGIN && record_name_length(buffer, target) >= 0 ? target : 0;
        } else {
            p += 1;
        }
    }
    return 0;
}

int read_assembly_components(const Assembly_buffer &buffer, long long origin, const Assembly_index &index,
                             std::vector<Assembly_component> *components, bool *damaged)
{
    int status = 0;
    // Remembered from the first shape representation and the first product, and used only if no
    // placed component could be read. -1 means none was met.
    long long shape = -1, product_end = -1;
    const long long first = origin + RECORDS_FROM_ORIGIN;
    // The token starts the walk lands on: a record of the index table that
    // is none of them was jumped over by a damaged length, and with it any
    // component it held.
    std::vector<bool> landed(static_cast<size_t>(buffer.records_end > first ? buffer.records_end - first : 0));
    bool failed = false;
    // Every placement's transformation relationship belongs to one placement
    // record: more of them than placements met means a placement whose type
    // name was damaged, which the walk passed over as an unknown record.
    long long placements = 0, relationships = 0;
    for (long long p = first; p < buffer.records_end;) {
        // Marked before the token is interpreted, so every position the walk stops at counts,
        // including bytes stepped over singly.
        landed[static_cast<size_t>(p - first)] = true;
        const long long length = token_length(buffer, p);
        // The same test as in token_length, so that a string parameter is not mistaken for a
        // record.
        const bool entity = buffer.bytes[p] == TOKEN_ENTITY && !(p > 0 && buffer.bytes[p - 1] == TOKEN_PARAMETER);
        if (entity) {
            if (record_is(buffer, p, "context_dependent_shape_representation")) {
                ++placements;
                Assembly_component c;
                // A failed placement does not stop the walk, and the components behind it are
                // still collected.
                status = read_context_component(buffer, origin, index, p, &c);
                if (status == 0) components->push_back(c);
                else failed = true;
            } else if (record_is(buffer, p, "shape_representation")) {
                if (shape < 0) shape = p;
            } else if (record_is(buffer, p, "product")) {
                if (product_end < 0) product_end = name_end(buffer, p);
            } else if (record_is(buffer, p, "shape_part")) {
                break;
            } else if (record_is(buffer, p, "representation_relationship_with_transformation")) {
                ++relationships;
            }
        }
        p += length;
    }
    // A file without placements describes one part, whose status then replaces that of the walk.
    if (components->empty() && shape >= 0) {
        Assembly_component c;
        status = read_single_part(buffer, origin, index, shape, product_end, &c);
        if (status == 0) components->push_back(c);
    }
    if (damaged) {
        *damaged = failed || relationships > placements;
        // Entries that point outside the record area are passed over. One inside it must be a
        // position the walk reached and must hold a well-formed record head.
        for (const Assembly_index_entry &e : index) {
            const long long target = origin + e.offset;
            if (target >= first && target < buffer.records_end &&
                (!landed[static_cast<size_t>(target - first)] || !record_token_sound(buffer, target)))
                *damaged = true;
        }
    }
    return status;
}

int read_assembly_file(const char *code, const char *path, const char *name, int messages, GCO_block_struct *block)
{
    // Returns the result of build_assembly, or -1 for an unusable file, -2 for a missing location,
    // -3 for another code and -4 for a refused read. A null code marks the outermost file.
    if (!path || !block) return -1;
    if (int refused = refuse_nested_read(path)) return refused;
    std::vector<unsigned char> content;
    if (read_whole_file(path, messages, &content) != 0) return -1;
    // The search path is fetched once, by the outermost file, and its nested files share it.
    if (!code && catia_search_path.count == 0) get_search_path(CATIA_SEARCH_PATH_VARIABLE, &catia_search_path);

    const long long size = static_cast<long long>(content.size());
    const unsigned char *bytes = content.data();
    if (size < CODE_TEXT) {
        print_progress_error("Error damaged assembly file %s\n", path);
        return -1;
    }
    const long long l1 = read_be32(bytes + HEADER_LENGTHS), l2 = read_be32(bytes + HEADER_LENGTHS + 4),
                    l3 = read_be32(bytes + HEADER_LENGTHS + 8);
    // Testing all three for sign first keeps the sums below from pointing back into the header.
    // The code text must fit because it is compared next.
    if (l1 < 0 || l2 < 0 || l3 < 0 || CODE_TEXT + l1 > size) {
        print_progress_error("Error damaged assembly file %s\n", path);
        return -1;
    }
    if (code && std::strncmp(reinterpret_cast<const char *>(bytes + CODE_TEXT), code, static_cast<size_t>(l1)) != 0)
        return -3;
    // With L1 = 8, L2 = 100 and L3 = 36 the origin is 56 + 144 = 200. Index offsets are relative
    // to it.
    const long long origin = CODE_TEXT + l1 + l2 + l3;
    // The word read next occupies bytes 24 to 27 behind the origin.
    if (origin + 28 > size) {
        print_progress_error("Error damaged assembly file %s\n", path);
        return -1;
    }
    const long long e = read_be32(bytes + origin + 24);
    // One offset serves as the end of the records and the start of the index. With origin 200 and
    // e = 784 the table is at 1000, and a file of 1160 bytes then holds 10 entries.
    const long long table = origin + 16 + e;
    if (e < 0 || table > size) {
        print_progress_error("Error damaged assembly file %s\n", path);
        return -1;
    }
    // Only a view into content, so it must not be used once content is released below.
    const Assembly_buffer buffer{bytes, size, table};
    std::vector<Assembly_component> components;
    int status = 0;
    {
        // The index lives only in this block, so it is gone before nested files are read.
        const Assembly_index index = read_assembly_index(buffer, table, size);
        if (index.empty()) return -1;
        bool damaged = false;
        status = read_assembly_components(buffer, origin, index, &components, &damaged);
        if (damaged) {
            // A component was dropped: the run must not pass for a clean one.
            print_progress_error("Error damaged assembly file %s\n", path);
            translator_options.read_errors = 1;
        }
    }
    // Frees the file's bytes before the recursion, so that a deep structure does not hold every
    // file in memory. The components own copies of their strings and do not need them.
    std::vector<unsigned char>().swap(content);
    if (!components.empty() && status == 0) {
        // From here on nested files may be read, so the path has to be on the list before
        // build_assembly starts.
        File_being_read reading(path);
        return build_assembly(code, path, components, name, block);
    }
    return status == STATUS_NO_LOCATION ? -2 : -1;
}

// ---- building -----------------------------------------------------------------------------------------

int build_assembly(const char *code, const char *path, std::vector<Assembly_component> &components, const char *name,
                   GCO_block_struct *block)
{
    const int mode = translator_options.component;
    Assembly_build build;
    int result = -1;
    int number = 0;
    for (const Assembly_component &c : components) {
        // Pending means the selected component has not been met, inside means it is being built.
        // Once both are cleared the selection is complete, and the enclosing files stop here as
        // well.
        if (!(component_pending == 1 || inside_component == 1)) break;
        ++number;
        if (block->nalloc - GROW_BELOW < block->num_ents && grow_gco_data(block, GROW_SLOTS) != 0) {
            print_progress_error("Error failed to malloc enough memory for gco block\n");
            break;
        }
        // Whatever this component adds lies from this slot on, which is how its entities are found
        // again when they have to be moved.
        const int start = block->num_ents;
        build.last_start = start;
        const bool keep = translator_options.ditto_structure == 1;
        if (mode && component_pending == 1 && is_selected(c)) {
            component_pending = 0;
            inside_component = 1;
        }
        const bool open_to_read = !mode || inside_component == 1;
        // The selected component gets no ditto of its own, as it is the top of the result; the
        // nested files inside it do.
        const bool ditto_wanted = keep && (!mode || (inside_component == 1 && !is_selected(c)));
        // With dittos kept, a product placed twice is read once and its detail reused. Without
        // them each placement needs its own copy of the entities, so the file is read again.
        result = keep ? find_detail_by_tag(block, c.product_id.c_str()) : -1;

        if (c.code.empty()) {
            if (result == -1 && open_to_read) build_part(code, c, &build, block);
        } else if (!(mode == 1 && component_pending == 0 && !is_selected(c))) {
            if (cat_debug_level != 0) print_progress_debug("DEBUG: Leaf node %s\n", c.location.c_str());
            // This happens even when the component is not open to reading, because the selected
            // one may lie deeper inside this file.
            if (result == -1) result = build_nested(c, number, block);
            if (result < 0) {
                if (cat_debug_level != 0) print_progress_debug("DEBUG: Detail not found\n");
                if (ditto_wanted) {
                    print_progress_read("Add empty detail %s %d %s\n", c.product_id.c_str(), block->num_ents,
                                        location_stem(c.location).c_str());
                    // An empty detail gives the ditto something to refer to when the file cannot
                    // be read. Its tag lets later placements of the same product find it instead
                    // of trying the file again.
                    result = append_detail_entity(block, {}, start + 1);
                    if (result >= 0) add_tag_attribute(block->gco_data, result, c.product_id.c_str());
                }
            }
            if (result >= 0 && open_to_read) {
                print_progress_read("%s %d %d %s from file %s\n", keep ? "Add ditto" : "Explode detail", block->num_ents,
                                    result, c.instance_name.c_str(), c.location.c_str());
                if (cat_debug_level != 0) print_component_transform(c.transform);
                if (ditto_wanted) {
                    const int ditto = append_ditto_entity(block, result, c.transform, code ? 'g' : 'n', start + 1);
                    if (ditto >= 0) {
                        add_tag_attribute(block->gco_data, ditto, c.instance_name.c_str());
                        build.members.push_back(ditto);
                    } else {
                        print_progress_error("Error: Failed to create ditto %s\n", c.product_id.c_str());
                    }
                } else {
                    // The twelve reals are taken as four rows of three. The range covers all
                    // entities read for this component; those of deeper files were already moved
                    // by their inner placements, so transformations apply from the inside out.
                    const double(*rows)[3] = reinterpret_cast<const double(*)[3]>(c.transform);
                    transform_entity_range(block->gco_data, start, block->num_ents, rows);
                }
            } else if (result < 0 && open_to_read) {
                print_progress_error("Error: Failed to create ditto %s\n", c.product_id.c_str());
            }
        }
        // Together with the cleared pending flag this ends the loop at its next test, here and in
        // the files above.
        if (mode && component_pending == 0 && is_selected(c)) inside_component = 0;
    }
    components.clear();

    const bool keep = translator_options.ditto_structure == 1;
    // Only a nested file becomes a detail. In component mode it must lie inside the selected
    // component and must not be that component itself.
    if (code && keep && (!mode || (inside_component == 1 && names_other_than_selected(name)))) {
        const int detail = add_file_detail(path, name ? name : "", &build, block);
        if (detail >= 0) result = detail;
    }
    // When dittos are not kept there is no detail to name. The 0 tells the enclosing build that
    // the entities are in place and can be moved.
    return keep ? result : 0;
}
