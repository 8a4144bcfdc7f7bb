// CATIA V4 session files: the chain of model records that hangs from the
// session's master work space, the file reference and instances of each
// model, and the GCO structure they become: one detail per model file, read
// once, and one ditto per instance.
//
// The chains come from the file: a pointer that leads nowhere ends its
// chain with a message, and a chain that comes back to a record it has
// already passed is ended as broken instead of being followed round again.
#include "catia4/read/cat_assembly.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "gco/attributes.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// A damaged record of the session: its message, and the flag that tells
// the run's footer that components were lost.
void report_session_damage(const char *message)
{
    print_progress_error("%s", message);
    translator_options.read_errors = 1;
}


constexpr int FILE_REFERENCE_SUBRECORD = 16381;
constexpr char LOCATION_BLANK = '\xB1';
constexpr char LOCATION_SLASH = '\xB4';
constexpr int SESSION_SLACK_SLOTS = 100;
constexpr int SESSION_GROW_SLOTS = 1000;

// The count of further pointers of a model or master work space record.
int extra_pointer_count(const Ses_record &record)
{
    const int b33 = ses_byte(record, 33), b34 = ses_byte(record, 34);
    return std::abs(b33 - b34) * 256 + b34;
}

// The record a model record (or the master work space) points to next.
int chain_pointer(const Ses_record &record, int direct)
{
    const int half = ses_be16(record, 42) & 0xFFFF;
    return direct ? half + ses_byte(record, 42) : half;
}

int first_instance_pointer(const Ses_record &record, int direct)
{
    return direct ? ses_byte(record, 30) * 256 + ses_byte(record, 32) : ses_be16(record, 30);
}

int map_position(const Ses_record_map &map, int number)
{
    return number >= 0 && static_cast<size_t>(number) < map.size() ? map[static_cast<size_t>(number)] : 0;
}

// Positions already passed on one chain.
struct Chain_marks {
    std::vector<char> seen;
    explicit Chain_marks(long long index_length) : seen(static_cast<size_t>(index_length / 8 + 2), 0) {}
    // false when the position was passed before or lies outside the area.
    bool mark(int position)
    {
        if (position <= 0 || static_cast<size_t>(position) >= seen.size() || seen[static_cast<size_t>(position)])
            return false;
        seen[static_cast<size_t>(position)] = 1;
        return true;
    }
};


// A counted text at offset (length at offset, text from offset + skip);
// false when it does not lie inside the data.
bool counted_text(const unsigned char *data, size_t size, size_t length_at, size_t text_at, std::string *text)
{
    if (length_at + 2 > size) return false;
    const size_t n = read_be16u(data + length_at);
    if (text_at > size || n > size - text_at) return false;
    text->assign(reinterpret_cast<const char *>(data) + text_at, n);
    return true;
}

void strip_blanks(std::string *text)
{
    while (!text->empty() && text->back() == ' ') text->pop_back();
}

struct File_reference {
    bool have_file = false;
    bool have_nick = false;
    std::string file_name;
    std::string directory;
    std::string nick;
};

// The file entry or nick name of a model's file reference text.
File_reference scan_file_reference(const unsigned char *data, size_t size)
{
    File_reference ref;
    size_t file_at = 0;
    bool file_found = false;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        if (i + 6 <= size && std::memcmp(data + i, "TYPEC1", 6) == 0) {
            if (i + 12 <= size && std::memcmp(data + i + 8, "FILE", 4) == 0) {
                file_at = i + 8;
                file_found = true;
                break;
            }
            if (i + 12 <= size && std::memcmp(data + i + 8, "SPOL", 4) == 0 && ref.have_nick) break;
        } else if (std::memcmp(data + i, "NICK", 4) == 0) {
            const size_t k = i + 4;
            ref.have_nick = counted_text(data, size, k + 2, k + 4, &ref.nick);
        }
    }
    if (file_found && file_at + 16 <= size) {
        const size_t f = file_at;
        const size_t h = read_be16u(data + f + 14);
        std::string name, directory;
        if (counted_text(data, size, f + h + 22, f + h + 24, &name) &&
            counted_text(data, size, f + h + name.size() + 30, f + h + name.size() + 32, &directory)) {
            strip_blanks(&name);
            strip_blanks(&directory);
            ref.have_file = true;
            ref.file_name = name;
            ref.directory = directory;
        }
    }
    return ref;
}

std::string session_location(const std::string &file_name)
{
    std::string location = file_name;
    for (char &c : location) {
        if (c == ' ') c = LOCATION_BLANK;
        else if (c == '/') c = LOCATION_SLASH;
    }
    return location;
}

// The chain of model records from the master work space.
void walk_session_models(const Ses_record_map &map, int direct, long long index_length,
                         std::vector<Assembly_component> *components)
{
    const Ses_record master = ses_get_ira_index_rec(SES_IRA_MASTER_WORKSPACE);
    if (master.empty()) {
        report_session_damage("Error failed to read master work space record\n");
        return;
    }
    if (extra_pointer_count(master) < 2) {
        report_session_damage("Error < 2 extra ptrs on mwsp record\n");
        return;
    }
    const int master_position = ses_get_ira_pointer(SES_IRA_MASTER_WORKSPACE);
    Chain_marks marks(index_length);
    marks.mark(master_position);
    int next = chain_pointer(master, direct);
    for (;;) {
        const int position = map_position(map, next);
        if (position == master_position) return;
        const Ses_record record = position > 0 ? ses_read_index_rec(position) : Ses_record{};
        if (record.empty()) {
            report_session_damage("Error failed to read record\n");
            return;
        }
        if (!marks.mark(position)) {
            report_session_damage("Error session chain of model records does not close\n");
            return;
        }
        read_session_model(map, position, direct, first_instance_pointer(record, direct), components);
        if (extra_pointer_count(record) < 2) report_session_damage("Error < 2 extra ptrs on record\n");
        next = chain_pointer(record, direct);
    }
}

bool ensure_session_room(GCO_block_struct *block)
{
    return block->nalloc - block->num_ents > SESSION_SLACK_SLOTS || grow_gco_data(block, SESSION_GROW_SLOTS) == 0;
}

// The model file of one session component along the candidate paths; the
// last path tried (the path read when the model was found, *found then
// true), or empty when there was none to try.
std::string read_session_component(const Assembly_component &c, std::vector<int> *members, GCO_block_struct *block,
                                   bool *found)
{
    const char separator[2] = {plat_path_separator(), '\0'};
    print_progress_info(" Leaf node %s %s%s%s\n", c.location.c_str(), c.code.c_str(), separator, c.location.c_str());
    const std::string name = c.location + ".model";
    std::string first;
    if (!translator_options.only_use_search_path && !c.code.empty()) {
        std::vector<char> joined(c.code.size() + name.size() + 2);
        if (plat_path_join(joined.data(), joined.size(), c.code.c_str(), name.c_str()) == 0) first = joined.data();
    }
    report_outside_location(first.empty() ? name.c_str() : first.c_str());
    const std::vector<std::string> candidates = component_candidates(
        first.empty() ? nullptr : first.c_str(), name.c_str(), !translator_options.only_use_search_path);
    const int saved_mode = translator_options.component;
    std::string tried;
    *found = false;
    for (const std::string &path : candidates) {
        translator_options.component = 0;
        const int result = read_component_model("dummy", path.c_str(), members, block);
        translator_options.component = saved_mode;
        tried = path;
        if (result == 0) {
            *found = true;
            break;
        }
    }
    if (!*found) {
        print_progress_error("Error: Failed to locate catia model\n");
        print_progress_error("%s\n", c.location.c_str());
        print_screen_message("    Error Locating: %s\n", c.location.c_str());
    }
    return tried;
}

// The detail of a session model, whether or not its file was found; it
// refers to the last path tried for it (the one read when it was found).
int add_session_detail(const Assembly_component &c, const std::vector<int> &members, const std::string &reference,
                       int he_id, GCO_block_struct *block)
{
    // The block index shown is the one the component started at, before its model was read.
    print_progress_info("Add detail %d %s\n", he_id - 1, c.location.c_str());
    print_progress_info("   containing %d dittos ", static_cast<int>(members.size()));
    for (int member : members) print_progress_continue("%d ", member);
    print_progress_continue("\n");
    if (!ensure_session_room(block)) return -1;
    const int detail = append_detail_entity(block, members, he_id);
    if (detail < 0) return -1;
    add_tag_attribute(block->gco_data, detail, c.location.c_str());
    if (!reference.empty()) {
        add_file_attributes(reference.c_str(), block->gco_data, detail);
        if (add_text_attribute(block->gco_data, detail, ATTR_REFASSYNAME, "REFASSYNAME", reference.c_str()) != 0)
            print_progress_error("Error creating REFASSYNAME attribute for detail %s\n", c.location.c_str());
    }
    if (add_text_attribute(block->gco_data, detail, ATTR_MPARTNAME, "MPARTNAME", c.location.c_str()) != 0)
        print_progress_error("Error creating MPARTNAME attribute for detail %s\n", c.location.c_str());
    return detail;
}

}  // namespace

// ---- reading a session -------------------------------------------------------------------------------

// A session file that was opened but cannot be read as one (no block, a
// table record lost, any other failure of a named file) is a damaged input:
// the read-error flag tells the run's end so. A file that cannot be opened
// at all, or no file named, is no damaged input; the run ends for lack of
// entities as it would for any input it cannot open.
int open_session(const char *path)
{
    const int code = ses_open(path, 1);
    const char *name = path ? path : "";
    if (code == 0 || code == 6) {
        if (code == 6) ses_ebcdic_session = !ses_ebcdic_session;
        Ses_state_view state;
        ses_get_state(&state);
        return state.kind == CAT_KIND_SESSION ? 1 : 0;
    }
    if (code == 2) {
        print_screen_message("\nError failed to open CATIA session %s\n", name);
        print_progress_error("\n");
        print_progress_error("Error failed to open CATIA session %s\n", name);
    } else if (code == 3) {
        print_screen_message("\nError failed to read CATIA session %s\n", name);
        print_progress_error("\n");
        print_progress_error("Error failed to read CATIA session %s\n", name);
        translator_options.read_errors = 1;
    } else if (code >= 7 && code < 7 + 27) {
        // Every record of the table that cannot be read is the same fault.
        // Codes 8 and 9 are two of those records (the open gives 7 + i), so
        // they take this line, not the option and number texts of a session
        // selection that this open never makes.
        print_screen_message("\nError failed to read CATIA session %d from %s\n", 1, name);
        print_progress_error("\n");
        print_progress_error("Error failed to read CATIA session %d from %s\n", 1, name);
        translator_options.read_errors = 1;
    } else if (path) {
        print_screen_message("\nError reading CATIA session %s\n", path);
        print_progress_error("\n");
        print_progress_error("Error reading CATIA session %s\n", path);
        translator_options.read_errors = 1;
    } else {
        print_screen_message("\nError reading CATIA session\n");
        print_progress_error("\n");
        print_progress_error("Error reading CATIA session\n");
    }
    return 0;
}

Ses_record_map build_session_record_map(int *direct)
{
    Ses_state_view state;
    ses_get_state(&state);
    *direct = 0;
    Ses_record_map map(static_cast<size_t>(state.index_length > 0 ? state.index_length : 0) + 100, 0);
    // Every step moves forward, so the walk ends with the INDEX area.
    for (long long p = 1; p <= state.index_length / 8;) {
        const Ses_record record = ses_read_index_rec(static_cast<int>(p));
        if (record.empty()) break;
        const int b1 = ses_byte(record, 1), b2 = ses_byte(record, 2);
        const int step = std::abs(b1 - b2) * 256 + b2;
        // A record of no length is none: the records have ended.
        if (step <= 0) break;
        const int number = ses_be32(record, 36);
        if (number == 0) *direct = 1;
        if (*direct) {
            if (static_cast<size_t>(p) < map.size()) map[static_cast<size_t>(p)] = static_cast<int>(p);
        } else if (number > 0 && static_cast<size_t>(number) < map.size()) {
            map[static_cast<size_t>(number)] = static_cast<int>(p);
        }
        p += step;
    }
    return map;
}

void read_session_model(const Ses_record_map &map, int model_position, int direct, int first_instance,
                        std::vector<Assembly_component> *components)
{
    const Ses_record index = ses_read_index_rec(model_position);
    const Ses_record data = index.empty() ? Ses_record{} : ses_entry_data_rec(index, model_position, direct);
    Ses_subrecord sub;
    // A model record must hold its data record (its name and file live
    // there); one that cannot be read is a damaged record like any on the
    // chain, reported with their line, so that the model is not lost
    // unsaid.
    if (data.empty()) {
        report_session_damage("Error failed to read record\n");
        return;
    }
    // A model record without a file reference names no file to read.
    if (!ses_find_subrecord(data, FILE_REFERENCE_SUBRECORD, &sub)) return;
    const std::string model_name = ses_data_rec_name(data);
    const size_t from = sub.head + 8;
    const long long length = 8LL * sub.length - 8;
    if (length <= 0 || from > data.size()) return;
    const size_t size = std::min(static_cast<size_t>(length), data.size() - from);
    const File_reference ref = scan_file_reference(data.data() + from, size);

    std::string file_name, directory;
    if (ref.have_nick) {
        file_name = ref.nick;
    } else if (ref.have_file) {
        file_name = ref.file_name;
        directory = ref.directory;
    } else {
        // No file name and no nick name: a spooled model without a nick,
        // and also a reference that holds no entry at all or a file entry
        // that runs past it. Damage drops the model as surely as a spooled
        // one does, so it is told in the same words.
        report_session_damage("Error: Failed to locate filename in session\n");
        return;
    }

    Ses_state_view state;
    ses_get_state(&state);
    Chain_marks marks(state.index_length);
    marks.mark(model_position);
    for (int instance = first_instance;;) {
        const int position = map_position(map, instance);
        if (position == model_position) return;
        if (position <= 0) {
            report_session_damage("Error failed to read record\n");
            return;
        }
        if (!marks.mark(position)) {
            report_session_damage("Error session chain of model instances does not close\n");
            return;
        }
        Ses_model_entry entry;
        const int next = ses_fill_model_entry(map, direct, instance, &entry);
        if (next == -1) {
            report_session_damage("Error failed to read record\n");
            return;
        }
        Assembly_component c;
        c.product_id = model_name;
        c.location = session_location(file_name);
        c.code = directory;
        c.instance_name = entry.name;
        for (int k = 0; k < 12; ++k) c.transform[k] = entry.transform[k];
        components->push_back(c);
        instance = next;
    }
}

int build_session(std::vector<Assembly_component> &components, GCO_block_struct *block)
{
    const int mode = translator_options.component;
    const char *selected = translator_options.component_name ? translator_options.component_name : "";
    for (const Assembly_component &c : components) {
        const int start = block->num_ents;
        if (mode && c.location != selected) continue;
        std::vector<int> members;
        int detail = find_detail_by_tag(block, c.location.c_str());
        if (detail == -1) {
            bool found = false;
            const std::string reference = read_session_component(c, &members, block, &found);
            if (!mode) {
                detail = add_session_detail(c, members, reference, start + 1, block);
                if (detail < 0) return 0;
            }
        }
        // The selected component is read as plain entities, and nothing after it.
        if (mode) break;

        print_progress_info("Add ditto %d %s inst detail %d %s in file %s\n", start, c.instance_name.c_str(),
                            detail, c.product_id.c_str(), c.location.c_str());
        if (cat_debug_level != 0) print_component_transform(c.transform);
        if (!ensure_session_room(block)) return 0;
        const int ditto = append_ditto_entity(block, detail, c.transform, 'n', start + 1);
        if (ditto < 0) {
            // The assembly reader's line, which names the product: here the
            // model the instance places.
            print_progress_error("Error: Failed to create ditto %s\n", c.product_id.c_str());
            continue;
        }
        add_tag_attribute(block->gco_data, ditto, c.instance_name.c_str());
    }
    return 1;
}

void read_session_file(const char *path, int top, GCO_block_struct *block)
{
    (void)top;
    std::vector<Assembly_component> components;
    if (open_session(path)) {
        const int mode = translator_options.component;
        if (mode == 1 || mode == 2) translator_options.ditto_structure = translator_options.struct_read = 0;
        else if (mode == 3) translator_options.ditto_structure = translator_options.struct_read = 1;
        Ses_state_view state;
        ses_get_state(&state);
        if (catia_search_path.count == 0) get_search_path(CATIA_SEARCH_PATH_VARIABLE, &catia_search_path);
        int direct = 0;
        const Ses_record_map map = build_session_record_map(&direct);
        walk_session_models(map, direct, state.index_length, &components);
    }
    ses_close();
    if (!components.empty() && build_session(components, block) == 0)
        print_progress_error("Error failed to malloc enough memory for gco block\n");
}
