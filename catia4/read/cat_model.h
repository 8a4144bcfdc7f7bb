// The CATIA V4 model file layer of the read leg: the stored data encodings,
// the 80-byte record file and its cached Model, Data and Index blocks, model
// selection and the model-wide header values, the bounded INDEX and DATA
// record accessors, element type codes, and the reader's own versions of the
// CATIA V4 interface routines (entity search, properties, structure walks and
// result stacks) that the element decoders call.
//
// A model file is untrusted input: every routine here checks the offsets,
// lengths, counts and links it takes from the file against the blocks
// actually loaded, every ring walk is bounded by the model's max index records,
// and a damaged model gives a status code, never an access outside a block.
// Nothing in this layer ends the run.
//
// It does not traverse workspaces into GCO entities or decode element
// geometry; those readers sit on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ============================================================================
// Status values (ier) of the emulated interface routines
// ============================================================================

constexpr int CAT_IER_BAD_ELEMENT = 1;
constexpr int CAT_IER_OTHER_PLANE = 14;           // element outside the current plane
constexpr int CAT_IER_UNKNOWN_TYPE = 153;         // no size for the type
constexpr int CAT_IER_NEGATIVE_TYPE_COUNT = 406;
constexpr int CAT_IER_BOUND = 1991;               // walk bound reached
constexpr int CAT_IER_BROKEN = 1992;              // broken pointer or damaged structure
constexpr int CAT_IER_NO_DATA = 1994;             // draft or ditto data missing
constexpr int CAT_IER_EMPTY = 1997;               // empty or unknown
constexpr int CAT_IER_NO_MEMORY = 1998;           // no memory or failed size
constexpr int CAT_IER_NOT_FOUND = 1999;           // nothing found
constexpr int CAT_IER_NOT_A_MEMBER = 2061;
constexpr int CAT_IER_PIPE_SEGMENT_BOUND = 3001;
constexpr int CAT_IER_NOT_A_PIPE = 4001;
constexpr int CAT_IER_BAD_INDEX_POINTER = 8001;

// ============================================================================
// Data encodings
// ============================================================================

// 1 while the current model is an MVS part (IBM hexadecimal reals, EBCDIC
// texts), 0 for an AIX part (big-endian IEEE reals, ASCII). Preset from the
// `mvs` option by the read leg, replaced at every model header read.
extern int &cat_mvs_part;

// Converts len bytes in place: direction 0 EBCDIC to ASCII, 1 ASCII to
// EBCDIC. A length of 0 or less does nothing. Returns 0.
int convert_ebcdic_ascii(char *buffer, int len, int direction);
// Byte order reversal of a 32-bit word (big-endian word as loaded <-> value).
int swap_int4(int value);
// The two low bytes exchanged, zero-extended.
int swap_int2(int value);
// Half n (1 upper, 2 lower) of a word value, as a signed 16-bit number.
int get_half_word(int word, int n);
// IEEE reals stored big-endian at p.
double read_be_double(const void *p);
float read_be_float(const void *p);
double swap_double_bytes(double value);
void swap_double(void *p);
// IBM System/360 hexadecimal reals stored at p (8-byte and 4-byte forms),
// truncated toward zero to 53 significant bits.
double ibm_to_ieee_double(const void *p);
double ibm_short_to_ieee_double(const void *p);
// Converts the IBM double at p into one static double and returns its address;
// the value must be taken (get_cat_double) before the next call.
const void *convert_ibm_double(const void *p);
// A stored real: for an MVS part the native double that convert_ibm_double
// gave, otherwise a big-endian IEEE double.
double get_cat_double(const void *p);
// Rewrites a big-endian IEEE double in place as a big-endian IBM double;
// returns the new exponent byte.
int ieee_to_ibm_double(void *p);
// Writes *value in the stored form of a platform (mvs 1: IBM long, else
// big-endian IEEE) into out[8]; the writer encodes its reals by this too.
void encode_model_double(const double *value, int mvs, void *out);
// Writes *value in the stored form of the current model into out[8]. It
// writes, yet keeps the encoding module's name: the readers that hand reals
// back in stored form, and the split plane and contour frames they put
// into that form, all go through this one routine (no put_ twin).
void get_model_double(const double *value, void *out);
// A stored real of the current model at p, decoded by the calling pattern
// above (the form depends on cat_mvs_part at the time of the call).
double decode_cat_double(const void *p);

// ============================================================================
// Model file records and block cache
// ============================================================================

constexpr int CAT_RECORD_SIZE = 80;
constexpr int CAT_BLOCK_MODEL = 1;
constexpr int CAT_BLOCK_DATA = 2;
constexpr int CAT_BLOCK_INDEX = 3;

// File-layer status codes passed up to the model open.
constexpr int CAT_ERR_LENGTH_NEGATIVE = 4001;
constexpr int CAT_ERR_LENGTH_NOT_WORDS = 4002;
constexpr int CAT_ERR_LENGTH_RECORD_TEXT = 4003;
constexpr int CAT_ERR_END_OF_FILE = 4004;
constexpr int CAT_ERR_RECORD_READ = 61994;
constexpr int CAT_ERR_OPEN = 71994;
constexpr int CAT_ERR_NO_MEMORY = 99997;
constexpr int CAT_ERR_NOT_OPEN = 99999;
constexpr int CAT_ERR_DATA_TOO_BIG = 203;
constexpr int CAT_ERR_INDEX_TOO_BIG = 204;
constexpr int CAT_ERR_NO_SUCH_MODEL = 217;
constexpr int CAT_ERR_BAD_MODEL_NUMBER = 220;
constexpr int CAT_ERR_PHASE1_CURRENT = 11994;
constexpr int CAT_ERR_PHASE2_NOT_CURRENT = 21994;
constexpr int CAT_ERR_BAD_PHASE = 31994;
constexpr int CAT_ERR_BAD_SECTION_KIND = 41994;

// The reader's debug level (option debug_level or GETCATDEBUG); this layer's
// error lines are written at exactly 4, its traces at exactly 20.
extern int &cat_debug_level;
// Writes straight into the progress file, whatever its switches say: for the
// lines a reader must leave in every progress file.
void cat_progress_direct(const char *format, ...) __attribute__((format(printf, 1, 2)));

[[nodiscard]] int open_model_file(const char *path);
[[nodiscard]] int read_model_bytes(long long offset, int length, void *buffer);
[[nodiscard]] int read_model_record(int n, void *record);
[[nodiscard]] int load_model_block(int kind, int record, int count);
[[nodiscard]] int get_block_items(int kind, int item_size, int index, int count, void *destination);
int get_block_item(int kind, int item_size, int index);
[[nodiscard]] int put_block_items(int kind, int item_size, int index, int count, const int *source);
[[nodiscard]] int read_block_bytes(int kind, int address, int length, void *destination);
[[nodiscard]] int read_data_bytes(int address, int length, void *destination);
// Byte size of the cached block of a kind, 0 when there is none.
int get_block_size(int kind);
// A block of more bytes than this is not held whole: its items are read from
// the file on demand through a few windows of this layer (a whole copy is
// taken after all when the reads go all over it, or when items are put).
// The file is read through a descriptor of its own, so a block stays readable
// when the stream is reopened; bytes the file no longer holds (it was cut
// after the open) fail their access with the out-of-bounds result.
constexpr long long CAT_WINDOWED_BLOCK_ABOVE = 1024 * 1024;
// A big-endian 32-bit word, a signed big-endian half word and an unsigned
// byte at a byte address of a block; 0, or the read_block_bytes status.
[[nodiscard]] int read_block_word(int kind, int address, int *value);
[[nodiscard]] int read_block_half(int kind, int address, int *value);
[[nodiscard]] int read_block_byte(int kind, int address, int *value);
int close_model_file(void);
void close_cat_model(int *status);
// Moves on whenever a block is loaded, released or written into: what was
// learnt from the blocks' bytes under one value holds while it stays.
unsigned long long cat_block_generation(void);

// ============================================================================
// Model sections, header words and model selection
// ============================================================================

constexpr int CAT_TITLE_SIZE = 81;         // 80 characters and a NUL
constexpr int CAT_MODEL_START_SLOTS = 200;
constexpr int CAT_MASTER_WORKSPACE_RESET = 11;

// The model-wide values of the current model; one get and one set routine
// per field below. The three doubles are read directly.
struct Cat_model_state {
    int data_end;               // DATA end pointer in double words
    int index_end;              // INDEX end pointer in double words
    int max_index_records;      // walk bound: index end / 5, at most the Index block's records
    int current_workspace;      // INDEX pointer
    int current_plane;          // plane number
    int current_layer;
    int workspace_start;        // INDEX word index of the ring being walked
    int unit_words[2];          // slot 0 from Model byte 1212, slot 1 from 1208
    char title[CAT_TITLE_SIZE];
    int current_model_num;
    int file_record_pos;        // last record consumed
    int model_start_records[CAT_MODEL_START_SLOTS];  // record before model m's title, slot m-1
    double curve_tolerance;
    double point_tolerance;
    double model_dimension;
    int plane_pointer;          // the header's plane pointer as read
    bool plane_pointer_ok;      // it named a word of the Index block
    unsigned workspace_start_sets;  // times set_workspace_start ran: a walk step tells whether it moved rings
};
extern Cat_model_state &cat_model_state;

// Back to the start values: current workspace 11, every other field 0.
void reset_cat_model_state(void);

void get_model_data_end(int *value);
void set_model_data_end(const int *value);
void get_index_end(int *value);
void set_index_end(const int *value);
void get_max_index_records(int *value);
void set_max_index_records(const int *value);
void get_current_workspace(int *value);
void set_current_workspace_ptr(const int *value);
void get_current_plane(int *value);
void set_current_plane(const int *value);
void get_current_layer(int *value);
void set_current_layer(const int *value);
void get_workspace_start(int *value);
void set_workspace_start(const int *value);
void get_model_unit_word(const int *slot, int *value);
void set_model_unit_word(const int *slot, const int *value);
void get_model_title(char *title);  // title holds CAT_TITLE_SIZE bytes
void set_model_title(const char *title);
void get_current_model_num(int *value);
void set_current_model_num(const int *value);
void get_file_record_pos(int *value);
void set_file_record_pos(const int *value);
void get_model_start_record(const int *slot, int *value);
void set_model_start_record(const int *slot, const int *value);

void open_cat_model_file(const char *path, int *status);
void set_current_model(const int *model, char *title, int *status);
void get_model_unit_raw(const int *model, int *words, int *status);
void read_model_section(int *position, int kind, int *status);
void skip_model_sections(int *position, int *status);
void find_next_model(int *position, int *status);
void check_length_record(const void *record, int *count, int *status);
void set_part_platform(int found);
void set_master_workspace(const int *model, int *ier);
int get_model_ira(int list_type);
[[nodiscard]] int get_model_colour_mode(int *mode);

// ============================================================================
// INDEX and DATA record accessors
// ============================================================================

// The type code of a record that cannot be read (no element).
constexpr int CAT_TYPE_NONE = -9999;

// Byte-address accessors (negative results mean no element or a failed read).
int get_elem_index_addr(int data_address);
int get_index_data_addr(int index_address);
[[nodiscard]] int get_index_type_info(int index_address, int *type, int *subtype, int *number);
int get_next_index_in_ring(int index_address);
int get_index_link_count(int index_address);
int get_index_link_addr(int index_address, int link);
[[nodiscard]] int get_index_link_kind(int index_address, int link, int *kind);
int find_index_link_of_kind(int index_address, int kind, int count);
int get_elem_type_at(int index_address);
int get_elem_subtype_at(int index_address);
int get_index_owner_num(int index_address);
int get_index_word6_addr(int index_address);

// Word-index accessors: i is the word index 2(p-1) of an INDEX record.
int get_index_ptr(int i, int k);
int get_elem_subtype(int i);
int find_index_link_word(int i, int kind, int count);
int get_linked_data_ptr(int i);
// Raw word k of the record at word index i (0 when it cannot be read).
int get_index_word(int i, int k);
// The record length in double words of the record at word index i, -1 when
// it cannot be read.
int get_index_record_length(int i);
// The element number (word 5 taken whole) of the record at word index i, 0
// when it cannot be read.
int get_index_elem_number_at(int i);
// Byte address 8(p-1) of a 1-based double-word pointer: -8 for a null
// pointer, -2 for one that no block can hold.
int pointer_address(long long p);
// Word index 2(p-1) of a pointer, -1 when it cannot be one.
int pointer_word_index(long long p);
// DATA byte address 8(e-1) of element e, -1 when e names no place in a block.
int get_elem_data_addr(int e);
// Word index of the INDEX record of element e (from DATA word 0), -1 when none.
int get_elem_index_word(int e);
// Word index of the record a 24-bit INDEX byte address names, -1 when none.
int index_addr_to_word(int index_address);

// The sub-record chain walk: searches the DATA record at a byte address, then
// its continuation records (a link-2 target of type code below
// `continuation_below`), for the first head whose type is one of `types`,
// visiting at most `bound` records. 0 and the head found; 1999 when a
// continuation has no DATA record, 1992 when there is no continuation or a
// record is broken, 1991 when the bound is reached.
struct Cat_subrecord_head {
    int address;  // byte address of the head in the Data block
    int type;
    int length;   // double words, head included (low 16 bits of the field)
};
int walk_subrecord_chain(int data_address, const int *types, int ntypes, int continuation_below, int bound,
                         Cat_subrecord_head *head);
// The chain walk for one sub-record type of element e, bounded by the max
// index records; 1992 for an element number that names no record.
int find_chained_subrecord(int e, int type, int continuation_below, Cat_subrecord_head *head);

// Sub-records.
[[nodiscard]] int find_elem_subrecord(int data_address, int type, int n, int *address, int *length);
unsigned char *get_elem_subrecord(int data_address, int type, int n, int *length, int *status);
void read_elem_subrecord_bytes(int data_address, int type, void *destination, int capacity,
                               int *status);
void read_ent_ident(const int *element, int *length, char *buffer, int capacity, int *status);
void get_bspline_block_len(const int *element, int *length, int *status);
int get_continuation_data_addr(int data_address);
void get_elem_flag14_kind(const int *element, int *kind, int *status);

// The annotation element that the annotation reader holds in memory while it
// decodes it; type 98 makes get_elem_subrecord serve sub-records from it.
struct Cat_preloaded_elem {
    int type;
    int ident;
    int length;                  // in double words
    const unsigned char *data;   // stored bytes, owned by the annotation reader
};
void clear_preloaded_elem(void);
void set_preloaded_elem(int type, int ident, int length, const unsigned char *data);
void get_preloaded_elem(Cat_preloaded_elem *elem);

// ============================================================================
// Element type codes
// ============================================================================

// On while the CSG solid reader runs its pass; on while a skin is read.
extern int &cat_csg_read_mode;
extern int &cat_skin_read_mode;

int get_elem_type(int i);
int get_curve_kind(int i);
int check_pipe_record(int i);
void cirtps(const int *model, const int *element, int *type, int *subtype, int *spare, int *ier);

// ============================================================================
// Entity search, workspaces, planes and drafts
// ============================================================================

constexpr int CAT_WANTED_TYPES_MAX = 59;

// Single-entity mode: while positive, gisetl answers the targets of this
// element's links from the cursor on instead of searching the workspace.
extern int &cat_single_entity;
extern int &cat_single_link_cursor;

// Forgets the walk steps next_entity keeps for the next walk of the same
// workspace (and their memory).
void reset_cat_walk_log(void);

// The drafts of the model, built once by the drawing reader: entries of
// (draft element, workspace INDEX pointer, n, 2n further ints).
struct Cat_draft_table {
    int built;
    int count;     // ints in use
    int *entries;  // malloc'ed
};
extern Cat_draft_table &cat_draft_table;

void gisetl(const int *model, const int *ntypes, const int *types, const int *spare,
            const int *previous, int *element, int *end, int *ier);
int build_wanted_types(int drawing, int *types, int *counts);
// 1 when some reader or pass of the read leg knows the type code: the kinds
// the traversal dispatches on, the ring starts, the structural and
// continuation records and the primitives. Any other code is an element no
// reader wants, which a damaged type byte makes.
bool cat_type_code_known(int code);
// An element of the current workspace that every walk passes over without
// reading it: its type code is unknown, or it is of a kind the walk wants
// (ntypes/types as for gisetl) but its record leads to no data, to no curve
// kind, or (a pipe) fails the pipe check. record is the INDEX word index,
// element the element number (0 when the record names none).
struct Cat_unread_element {
    int record;
    int type;
    int element;
    int reason;
};
constexpr int CAT_UNREAD_UNKNOWN_TYPE = 1;
constexpr int CAT_UNREAD_NO_DATA = 2;
constexpr int CAT_UNREAD_BROKEN = 3;
// Every such element in walk order; 0, or the walk's error code (what was
// found before it stays in the list).
int find_unread_elements(const int *model, const int *ntypes, const int *types,
                         std::vector<Cat_unread_element> *found);
// The elements of the current workspace that gisetl gives (ntypes/types as
// for it) whose INDEX record a walk did not reach: reached holds one bit per
// INDEX double word, set for the record of every element the walk was
// given. Their count, and the catia ids of the first `most` of them in walk
// order. One pass over the workspace's rings; 0, or the walk's error code.
int count_unreached_elements(const int *model, const int *ntypes, const int *types, const std::vector<uint64_t> &reached,
                             int most, int *count, std::vector<int> *ids);
void set_current_workspace(const int *model, const int *workspace, int *ier);
void get_workspace_number(const int *workspace, int *number);
void cisbpl(const int *model, const int *nump, int *numf, int *end, int *ier);
void cicbpl(const int *model, const int *plane, int *ier);
void get_next_draft(const int *model, const int *previous, int *draft, int *end, int *ier);
void get_index_elem_number(const int *model, const int *index_ptr, int *element, int *ier);

// An interface call that the reader does not provide: every output and
// status keeps what the caller gave it.
void cat_noop(const void *a, const void *b, const void *c, const void *d);
// Interface calls whose work the reader does not need, only their answer:
// each sets its status to 0 (the number is that of its arguments). They
// stand unused: the steps that would call them (the model-file allocation
// of an open for five, the ditto readers for seven, a switched step of the
// model open for the file form) need no interface work in this reader and
// are left out, so nothing calls them.
void cat_noop_ier3(const void *a, const void *b, int *ier);
void cat_noop_ier4(const void *a, const void *b, const void *c, int *ier);
void cat_noop_ier5(const void *a, const void *b, const void *c, const void *d, int *ier);
void cat_noop_ier6(const void *a, const void *b, const void *c, const void *d, const void *e, int *ier);
void cat_noop_ier7(const void *a, const void *b, const void *c, const void *d, const void *e, const void *f,
                   int *ier);
void cat_noop_file4(const void *file, const void *model, const void *text, const void *number);
void get_primitive_ident(const int *model, const int *primitive, const void *spare1,
                         int *length, const void *spare2, int *ier);
void get_primitive_active(const int *model, const int *primitive, int *inactive, int *ier);

// ============================================================================
// Element property queries
// ============================================================================

constexpr int CAT_LAYER_COUNT = 256;
constexpr int CAT_LAYER_FLAG_CAPACITY = 1025;  // flag buffer of read_layer_filter_flags

void cirsiz(const int *model, const int *element, int *size, int *ier);
void cirvis(const int *model, const int *element, int *show, int *pick, int *colour, int *blank,
            int *thickness, int *line_type, int *ier);
void cirlay(const int *model, const int *element, int *layer, int *ier);

// An element with its INDEX record looked up once, for a run of property
// queries on it (the element walks ask four for every element); the raw
// type code is made on first use. The `_of` forms answer as the queries
// of the same names.
struct Cat_elem_lookup {
    int element;
    int i;       // word index of its INDEX record, -1 when none
    int type;    // get_elem_type(i), once typed
    bool typed;
};
Cat_elem_lookup cat_elem_lookup(int element);
int cat_elem_lookup_type(Cat_elem_lookup *ref);
void cirtps_of(Cat_elem_lookup *ref, int *type, int *subtype, int *spare, int *ier);
void cirsiz_of(Cat_elem_lookup *ref, int *size, int *ier);
void cirvis_of(Cat_elem_lookup *ref, int *show, int *pick, int *colour, int *blank, int *thickness, int *line_type,
                int *ier);
void cirlay_of(const Cat_elem_lookup &ref, int *layer, int *ier);
void cirmnp(const int *model, const int *edge, int *curve, int *count, int *ier);
void circfi(const int *model, const int *element, int *mode, unsigned char *flags, int *ier);
void next_layer_filter(const int *model, int *element, int *filter, int *end, int *ier);
void read_layer_filter_flags(const int *model, const int *filter, unsigned char *flags, int *ier);

// ============================================================================
// Element structure walkers
// ============================================================================

void get_ccv_curve_count(const int *model, const int *element, int *count, int *ier);
void count_pipe_segments(const int *model, const int *pipe, int *count, int *ier);
void next_pipe_segment(const int *model, const int *pipe, const int *previous, int *segment,
                       int *bend, int *subtype, int *end, int *ier);
void count_csg_operations(const int *model, const int *solid, int *count, int *ier);
void get_csg_operations(const int *model, const int *solid_and_owner, const int *count,
                        int *triples, int *ier);
void get_ditto_info(const int *model, const int *ditto, int *workspace, int *transform, int *ier);
void get_dditto_info(const int *model, const int *ditto, int *workspace, double *transform,
                     int *ier);
void next_boundary_entity(const int *model, const int *element, const int *current, int *next,
                          int *end, int *ier);
void get_support_element(const int *model, const int *element, int *support, int *type,
                         int *ier);
unsigned char *read_misc1_subrecord(int kind, int type, int n, int *status);

// ============================================================================
// Result stacks
// ============================================================================

struct Cat_stack {
    int count;            // elements
    int length;           // bytes per element
    int capacity;         // elements
    unsigned char *data;
};
struct Cat_stack_store {
    int nslots;
    Cat_stack **slots;
};
extern Cat_stack_store *&cat_stack_store;

// Pushes one element of length bytes: 0, 196 (the number names an empty
// slot), 197 (the stack holds elements of another length), 1998 (no memory).
int cat_stack_push(int length, int *stack, const void *source);
void cat_stack_info(const int *stack, int *length, int *count, int *status);
void cat_stack_element(const int *stack, const int *n, void *destination, int *status);
void cat_stack_delete(const int *stack, int *status);

// ============================================================================
// Services of the element decoders and drawing readers used by this layer
// ============================================================================

// Description-block sizes of the element decoders (DATA word index w or
// DATA byte address b of the element).
int cirsiz_constraint(int w);
int cirsiz_curve(int w);
int cirsiz_darrow(int b);
int cirsiz_dcurve(int b);
int cirsiz_dshape(int b);
int cirsiz_edge(int w);
int cirsiz_face(int w);
int cirsiz_fsol(int w);
int cirsiz_pipe(int w);
int cirsiz_str(int w);
int cirsiz_surface(int w);
int cirsiz_type165(int w);
int cirsiz_type94(int b);
int cirsiz_type_neg2(int w);
int cirsiz_volume(int w);
// Tables the readers build from the model, freed at the end of a model.
void free_colour_table(void);
void free_misc1_table(void);
void free_font_table(void);
void free_colour_cache(void);
void free_backplane_view_cache(void);
// DATA byte address of the model's misc element of a kind (0 or 1).
int find_misc_subrecord(int kind, int *data_address);
// Fills cat_draft_table; non-zero when it cannot.
int build_draft_table(void);
