// Models inside a model file: finding model m by walking title, signature and
// length records, reading its Model, Data and Index sections into the block
// cache, recognising AIX and MVS parts, and taking the model-wide values out
// of the Model block into the reader model state that the other reader
// routines consult. The file and block access itself is the record layer's.
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"

#include <climits>
#include <cstring>
#include <string>

#include "runtime/progress.h"

Cat_model_state &cat_model_state = cat_read_state.model.model_state;

// ---- Model block layout ---------------------------------------------------------

namespace {

constexpr int MODEL_DATA_END = 40;
constexpr int MODEL_INDEX_END = 44;
constexpr int MODEL_PLANE_POINTER = 612;
constexpr int MODEL_MASTER_WORKSPACE = 648;
constexpr int MODEL_CURRENT_LAYER = 888;
constexpr int MODEL_COLOUR_MODE = 923;
constexpr int MODEL_CURVE_TOLERANCE = 1104;
constexpr int MODEL_POINT_TOLERANCE = 1112;
constexpr int MODEL_UNIT_HIGH = 1208;
constexpr int MODEL_UNIT_LOW = 1212;
constexpr int MODEL_DIMENSION = 1216;

// Byte offsets of the nine element-list heads, by list type.
constexpr int model_ira_offsets[9] = {584, 872, 648, 592, 612, 628, 712, 604, 700};

constexpr unsigned char aix_signature[8] = {'C', 'A', 'T', 'I', 'A', ' ', ' ', ' '};
constexpr unsigned char ebcdic_signature[4] = {0xC3, 0xC1, 0xE3, 0xC9};

int record_first_word(const unsigned char *record)
{
    return static_cast<int>((static_cast<unsigned>(record[0]) << 24) | (record[1] << 16) | (record[2] << 8) |
                            record[3]);
}

bool is_model_signature(const unsigned char *record)
{
    return std::memcmp(record, aix_signature, 5) == 0 || std::memcmp(record, ebcdic_signature, 4) == 0;
}

// Advances a record position, refusing positions no file can have.
bool advance_position(int *position, long long by)
{
    const long long next = static_cast<long long>(*position) + by;
    if (next < 0 || next > INT_MAX - 8) return false;
    *position = static_cast<int>(next);
    return true;
}

int model_double(int offset, double *value)
{
    unsigned char bytes[8];
    const int status = read_block_bytes(CAT_BLOCK_MODEL, offset, 8, bytes);
    if (status == 0) *value = decode_cat_double(bytes);
    return status;
}

// Takes the model-wide values out of a freshly loaded Model block. A block
// too short to hold them is a damaged model.
int take_model_header_words(void)
{
    int data_end = 0, index_end = 0, plane = 0, workspace = 0, layer = 0, high = 0, low = 0;
    double curve = 0.0, point = 0.0, dimension = 0.0;
    const bool ok = read_block_word(CAT_BLOCK_MODEL, MODEL_DATA_END, &data_end) == 0 &&
                    read_block_word(CAT_BLOCK_MODEL, MODEL_INDEX_END, &index_end) == 0 &&
                    read_block_word(CAT_BLOCK_MODEL, MODEL_PLANE_POINTER, &plane) == 0 &&
                    read_block_word(CAT_BLOCK_MODEL, MODEL_MASTER_WORKSPACE, &workspace) == 0 &&
                    read_block_word(CAT_BLOCK_MODEL, MODEL_CURRENT_LAYER, &layer) == 0 &&
                    model_double(MODEL_CURVE_TOLERANCE, &curve) == 0 &&
                    model_double(MODEL_POINT_TOLERANCE, &point) == 0 &&
                    read_block_word(CAT_BLOCK_MODEL, MODEL_UNIT_HIGH, &high) == 0 &&
                    read_block_word(CAT_BLOCK_MODEL, MODEL_UNIT_LOW, &low) == 0 &&
                    model_double(MODEL_DIMENSION, &dimension) == 0;
    if (!ok) {
        print_progress_error("Error: Model section of %d bytes is too short for the model header\n",
                             get_block_size(CAT_BLOCK_MODEL));
        return CAT_ERR_END_OF_FILE;
    }
    cat_model_state.data_end = data_end;
    cat_model_state.index_end = index_end;
    cat_model_state.max_index_records = index_end > 0 ? index_end / 5 : 0;
    cat_model_state.current_plane = plane;
    cat_model_state.current_workspace = workspace;
    cat_model_state.current_layer = layer;
    cat_model_state.curve_tolerance = curve;
    cat_model_state.point_tolerance = point;
    cat_model_state.model_dimension = dimension;
    cat_model_state.unit_words[0] = low;
    cat_model_state.unit_words[1] = high;
    return 0;
}

// After the Index load: the current plane from the record that the Model
// word at byte 612 points to, and the walk bound. No ring can visit more
// records than the Index block holds (a record is at least 5 double words),
// so an index end beyond the block does not widen the bound.
void take_index_values(void)
{
    const long long v = cat_model_state.current_plane;
    int word = 0;
    int plane = 0;
    const bool ok = v >= 0 && v <= INT_MAX / 8 && read_block_word(CAT_BLOCK_INDEX, static_cast<int>(8 * v), &word) == 0;
    if (ok) plane = get_half_word(word, 2);
    cat_model_state.plane_pointer = static_cast<int>(v);
    cat_model_state.plane_pointer_ok = ok;
    cat_model_state.current_plane = plane;

    long long records = get_block_size(CAT_BLOCK_INDEX) / 8;
    if (cat_model_state.index_end < records) records = cat_model_state.index_end;
    cat_model_state.max_index_records = records > 0 ? static_cast<int>(records / 5) : 0;
}

// After the Index load: the header words that must lie inside the sections
// just read, and the records that close the model. One warning names every
// word that was damaged. An end of 0 or below would refuse every pointer
// and is put at the first double word past the sections, so that what they
// hold is still read; an end past them is kept (the walks and pointer tests
// are bounded by the blocks themselves, and the slot estimate follows it),
// and a plane pointer outside the Index section already gives no plane.
void check_model_bounds(int closing)
{
    const long long data_words = get_block_size(CAT_BLOCK_DATA) / 8;
    const long long index_words = get_block_size(CAT_BLOCK_INDEX) / 8;
    const long long data_limit = (data_words > index_words ? data_words : index_words) + 1;
    std::string damaged;
    auto note = [&](const char *what, long long value) {
        damaged += (damaged.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(value);
    };
    const int data_end = cat_model_state.data_end;
    if (data_end < 1 || data_end > data_limit) note("data end", data_end);
    if (data_end < 1) cat_model_state.data_end = static_cast<int>(data_limit);
    const int index_end = cat_model_state.index_end;
    if (index_end < 1 || index_end > index_words + 1) note("index end", index_end);
    if (index_end < 1) {
        cat_model_state.index_end = static_cast<int>(index_words + 1);
        const long long records = index_words / 5;
        cat_model_state.max_index_records = records > 0 ? static_cast<int>(records) : 0;
    }
    if (!cat_model_state.plane_pointer_ok) note("plane pointer", cat_model_state.plane_pointer);
    // The record after the Index section closes the model and the one after
    // it ends the file or starts the next model: a file without them was
    // cut short, and whatever followed is lost.
    unsigned char record[CAT_RECORD_SIZE];
    const bool closed = read_model_record(closing, record) == 0 && read_model_record(closing + 1, record) == 0;
    if (!damaged.empty() || !closed) {
        if (!damaged.empty()) damaged = "header words outside the file or section: " + damaged;
        if (!closed) damaged += std::string(damaged.empty() ? "" : "; ") + "closing records missing";
        print_progress_warn("Warning: model %d is damaged (%s) - reading what it holds\n",
                            cat_model_state.current_model_num, damaged.c_str());
    }
}

}  // namespace

// ---- the model state ----------------------------------------------------------------

void reset_cat_model_state(void)
{
    cat_model_state = Cat_model_state{};
    cat_model_state.current_workspace = CAT_MASTER_WORKSPACE_RESET;
}

void get_model_data_end(int *value) { *value = cat_model_state.data_end; }
void set_model_data_end(const int *value) { cat_model_state.data_end = *value; }
void get_index_end(int *value) { *value = cat_model_state.index_end; }
void set_index_end(const int *value) { cat_model_state.index_end = *value; }
void get_max_index_records(int *value) { *value = cat_model_state.max_index_records; }
void set_max_index_records(const int *value) { cat_model_state.max_index_records = *value; }
void get_current_workspace(int *value) { *value = cat_model_state.current_workspace; }
void set_current_workspace_ptr(const int *value) { cat_model_state.current_workspace = *value; }
void get_current_plane(int *value) { *value = cat_model_state.current_plane; }
void set_current_plane(const int *value) { cat_model_state.current_plane = *value; }
void get_current_layer(int *value) { *value = cat_model_state.current_layer; }
void set_current_layer(const int *value) { cat_model_state.current_layer = *value; }
void get_workspace_start(int *value) { *value = cat_model_state.workspace_start; }
void set_workspace_start(const int *value)
{
    cat_model_state.workspace_start = *value;
    ++cat_model_state.workspace_start_sets;
}
void get_current_model_num(int *value) { *value = cat_model_state.current_model_num; }
void set_current_model_num(const int *value) { cat_model_state.current_model_num = *value; }
void get_file_record_pos(int *value) { *value = cat_model_state.file_record_pos; }
void set_file_record_pos(const int *value) { cat_model_state.file_record_pos = *value; }

void get_model_unit_word(const int *slot, int *value)
{
    if (*slot == 0 || *slot == 1) *value = cat_model_state.unit_words[*slot];
}

void set_model_unit_word(const int *slot, const int *value)
{
    if (*slot == 0 || *slot == 1) cat_model_state.unit_words[*slot] = *value;
}

void get_model_title(char *title)
{
    std::memcpy(title, cat_model_state.title, CAT_TITLE_SIZE);
}

void set_model_title(const char *title)
{
    if (!title) {
        std::strcpy(cat_model_state.title, " ");
        return;
    }
    size_t n = 0;
    while (n < CAT_TITLE_SIZE - 1 && title[n]) ++n;
    std::memcpy(cat_model_state.title, title, n);
    cat_model_state.title[n] = '\0';
}

void get_model_start_record(const int *slot, int *value)
{
    if (*slot >= 0 && *slot < CAT_MODEL_START_SLOTS) *value = cat_model_state.model_start_records[*slot];
}

void set_model_start_record(const int *slot, const int *value)
{
    if (*slot >= 0 && *slot < CAT_MODEL_START_SLOTS) cat_model_state.model_start_records[*slot] = *value;
}

// ---- length records and platform ---------------------------------------------------------

void check_length_record(const void *record, int *count, int *status)
{
    const unsigned char *r = static_cast<const unsigned char *>(record);
    const int length = record_first_word(r);
    *count = 0;
    if (length < 0) {
        *status = CAT_ERR_LENGTH_NEGATIVE;
        return;
    }
    if (length % 4 != 0) {
        *status = CAT_ERR_LENGTH_NOT_WORDS;
        return;
    }
    for (int w = 1; w < 20; ++w) {
        const unsigned char *p = r + 4 * w;
        const bool blanks = p[0] == 0x40 && p[1] == 0x40 && p[2] == 0x40 && p[3] == 0x40;
        const bool zeros = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
        if (!blanks && !zeros) {
            *status = CAT_ERR_LENGTH_RECORD_TEXT;
            return;
        }
    }
    *count = length / CAT_RECORD_SIZE + (length % CAT_RECORD_SIZE != 0 ? 1 : 0);
    *status = 0;
}

void set_part_platform(int found)
{
    if (cat_debug_level == 4) {
        const bool selected = cat_mvs_part != 0;
        if (found == 0)
            print_progress_debug(selected ? "Debug: Part is AIX but MVS was selected\n"
                                          : "Debug: Part is AIX and MVS was not selected\n");
        else
            print_progress_debug(selected ? "Debug: Part is MVS and MVS was selected\n"
                                          : "Debug: Part is MVS and MVS was not selected\n");
    }
    cat_mvs_part = found;
}

// ---- sections ----------------------------------------------------------------------------

void read_model_section(int *position, int kind, int *status)
{
    unsigned char record[CAT_RECORD_SIZE];
    int p = *position;
    if (kind < CAT_BLOCK_MODEL || kind > CAT_BLOCK_INDEX) {
        *status = CAT_ERR_BAD_SECTION_KIND;
        return;
    }
    if (kind == CAT_BLOCK_MODEL) {
        if ((*status = read_model_record(p + 1, record)) != 0) return;
        char title[CAT_TITLE_SIZE];
        std::memcpy(title, record, CAT_RECORD_SIZE);
        title[CAT_RECORD_SIZE] = '\0';
        set_model_title(title);
        if ((*status = read_model_record(p + 2, record)) != 0) return;
        if (std::memcmp(record, aix_signature, 8) == 0)
            set_part_platform(0);
        else if (std::memcmp(record, ebcdic_signature, 4) == 0)
            set_part_platform(1);
        if (!advance_position(&p, 4)) {
            *status = CAT_ERR_END_OF_FILE;
            return;
        }
    } else if (!advance_position(&p, 1)) {
        *status = CAT_ERR_END_OF_FILE;
        return;
    }

    int count = 0;
    if ((*status = read_model_record(p, record)) != 0) return;
    check_length_record(record, &count, status);
    if (*status != 0) return;
    int load = load_model_block(kind, p, count);
    if (!advance_position(&p, count)) load = -1;
    // Told apart from a load that found no memory, which the same code
    // reports: a cut file is no model too big for the run.
    if (load == -1 || load == -2) cat_read_state.model.section_cut_short = 1;
    *position = p;

    if (kind == CAT_BLOCK_MODEL) {
        if (load == CAT_ERR_NO_MEMORY) {
            *status = CAT_ERR_DATA_TOO_BIG;
            return;
        }
        // A section cut short by the end of the file fails as it is; its
        // header words are not taken from the part that was read.
        *status = load != 0 ? load : take_model_header_words();
    } else if (kind == CAT_BLOCK_DATA) {
        *status = (load == -1 || load == CAT_ERR_NO_MEMORY) ? CAT_ERR_DATA_TOO_BIG : load;
    } else {
        if (load == -1 || load == CAT_ERR_NO_MEMORY) {
            *status = CAT_ERR_INDEX_TOO_BIG;
            return;
        }
        take_index_values();
        if (advance_position(&p, 1)) *position = p;
        *status = load;
    }
}

void skip_model_sections(int *position, int *status)
{
    unsigned char record[CAT_RECORD_SIZE];
    int p = *position;
    *status = 0;
    if (!advance_position(&p, 4)) {
        *status = CAT_ERR_END_OF_FILE;
        return;
    }
    for (int section = 0; section < 3; ++section) {
        int count = 0;
        if ((*status = read_model_record(p, record)) != 0) break;
        check_length_record(record, &count, status);
        if (*status != 0) break;
        if (!advance_position(&p, static_cast<long long>(count) + 1)) {
            *status = CAT_ERR_END_OF_FILE;
            break;
        }
    }
    *position = p;
}

void find_next_model(int *position, int *status)
{
    unsigned char record[CAT_RECORD_SIZE];
    int p = *position;
    // Every pass consumes at least one record, and reading past the end of
    // the file stops the search, so the loop ends on any file.
    for (;;) {
        if ((*status = read_model_record(p + 1, record)) != 0) break;
        if (record_first_word(record) == -1) {
            *status = CAT_ERR_NO_SUCH_MODEL;
            break;
        }
        if ((*status = read_model_record(p + 2, record)) != 0) break;
        if (is_model_signature(record)) {
            *status = 0;
            break;
        }
        if (!advance_position(&p, 4)) {
            *status = CAT_ERR_END_OF_FILE;
            break;
        }
        if ((*status = read_model_record(p, record)) != 0) break;
        while (record_first_word(record) != -1) {
            int count = 0;
            check_length_record(record, &count, status);
            if (*status != 0) break;
            if (!advance_position(&p, static_cast<long long>(count) + 1)) {
                *status = CAT_ERR_END_OF_FILE;
                break;
            }
            if ((*status = read_model_record(p, record)) != 0) break;
        }
        if (*status != 0) break;
    }
    *position = p;
}

// ---- model selection -----------------------------------------------------------------

namespace {

void remember_model_start(int model, int record)
{
    const int slot = model - 1;
    set_model_start_record(&slot, &record);
}

int remembered_model_start(int model)
{
    const int slot = model - 1;
    int record = 0;
    get_model_start_record(&slot, &record);
    return record;
}

// Finds the title position of model m, walking forward from position p
// where model `first` is the next model of the file.
int search_model_start(int first, int m, int *p)
{
    int status = 0;
    find_next_model(p, &status);
    for (int k = first; status == 0 && k < m; ++k) {
        remember_model_start(k, *p);
        skip_model_sections(p, &status);
        if (status == 0) find_next_model(p, &status);
    }
    return status;
}

// Phase 1 reads the header and Model section of model m, phase 2 its Data
// and Index sections; the guards keep the two in order.
void select_model_phase(int m, int phase, int *status)
{
    const int current = cat_model_state.current_model_num;
    if (phase == 1) {
        if (m == current) {
            *status = CAT_ERR_PHASE1_CURRENT;
            return;
        }
        int p = 0;
        if (current < m) {
            p = remembered_model_start(m);
            if (p == 0) {
                p = cat_model_state.file_record_pos;
                if ((*status = search_model_start(current + 1, m, &p)) != 0) return;
            }
        } else {
            p = remembered_model_start(m);
            if (p == 0 && m > 1 && (*status = search_model_start(1, m, &p)) != 0) return;
        }
        remember_model_start(m, p);
        read_model_section(&p, CAT_BLOCK_MODEL, status);
        cat_model_state.file_record_pos = p;
        // Only a model whose Model section was read becomes current: the
        // second phase would read another's Data and Index after it.
        if (*status == 0) cat_model_state.current_model_num = m;
        return;
    }
    if (phase == 2) {
        if (m != current) {
            *status = CAT_ERR_PHASE2_NOT_CURRENT;
            return;
        }
        int p = cat_model_state.file_record_pos;
        read_model_section(&p, CAT_BLOCK_DATA, status);
        cat_model_state.file_record_pos = p;
        if (*status != 0) return;
        read_model_section(&p, CAT_BLOCK_INDEX, status);
        cat_model_state.file_record_pos = p;
        // p is now the record that closes the model.
        if (*status == 0) check_model_bounds(p);
        return;
    }
    *status = CAT_ERR_BAD_PHASE;
}

}  // namespace

void open_cat_model_file(const char *path, int *status)
{
    // Positions and model numbers belong to the file they were found in.
    cat_model_state.current_model_num = 0;
    cat_model_state.file_record_pos = 0;
    std::memset(cat_model_state.model_start_records, 0, sizeof cat_model_state.model_start_records);
    *status = open_model_file(path) == 0 ? 0 : CAT_ERR_OPEN;
}

void set_current_model(const int *model, char *title, int *status)
{
    const int m = *model;
    *status = 0;
    // There is no model 0 or below in a file.
    if (m < 0 || (m == 0 && cat_model_state.current_model_num != 0)) {
        *status = CAT_ERR_BAD_MODEL_NUMBER;
        return;
    }
    if (m != cat_model_state.current_model_num) {
        select_model_phase(m, 1, status);
        if (*status != 0) return;
        select_model_phase(m, 2, status);
        if (*status != 0) return;
    }
    if (title) get_model_title(title);
}

void get_model_unit_raw(const int *model, int *words, int *status)
{
    set_current_model(model, nullptr, status);
    if (*status != 0) return;
    words[0] = cat_model_state.unit_words[1];
    words[1] = cat_model_state.unit_words[0];
}

void set_master_workspace(const int *model, int *ier)
{
    (void)model;
    int workspace = 0;
    *ier = 0;
    if (read_block_word(CAT_BLOCK_MODEL, MODEL_MASTER_WORKSPACE, &workspace) == 0)
        cat_model_state.current_workspace = workspace;
    else
        *ier = CAT_IER_BROKEN;
}

int get_model_ira(int list_type)
{
    if (list_type < 0 || list_type > 8) {
        print_progress_error("Error: Invalid ira type %d\n", list_type);
        return -1;
    }
    int head = 0;
    if (read_block_word(CAT_BLOCK_MODEL, model_ira_offsets[list_type], &head) != 0) return -1;
    return head > 0 ? head - 1 : -1;
}

int get_model_colour_mode(int *mode)
{
    int byte = 0;
    if (read_block_byte(CAT_BLOCK_MODEL, MODEL_COLOUR_MODE, &byte) != 0) {
        *mode = 0;
        return -1;
    }
    *mode = byte + 1;
    return 0;
}
