// CATIA V4 assembly and session files in the read leg: the second file layer
// that tells the kind of a block from its header words and reads the blocks,
// record table, DATA and INDEX records of a session file; the model entries
// of a session; the session and assembly structures turned into GCO details
// and dittos; the search for the model files they reference and the guarded
// read of one referenced model.
//
// Every assembly and session file is untrusted input. Each offset, count,
// length and pointer read from one is checked against the bytes actually
// there before it is used; record chains are bounded and revisits stop them;
// nested assemblies are bounded in depth and a file that refers back to
// itself is refused. Paths read from a file are only ever opened as files to
// read. A damaged file gives a message and an error result; a damaged
// component costs that component only.
//
// The model files themselves are read through the model reader of
// cat_read.h; this layer never reads a model's elements.
#pragma once

#include <string>
#include <vector>

#include "gco/gco.h"
#include "reports/reports.h"

// ============================================================================
// File kinds and session-file block access
// ============================================================================

// Block kinds.
constexpr int CAT_KIND_NONE = 0;
constexpr int CAT_KIND_MODEL = 1;          // ASCII model first in the file
constexpr int CAT_KIND_EXPORT = 2;         // export file; a located ASCII model after the first block
constexpr int CAT_KIND_MVS_MODEL = 3;      // EBCDIC model first in the file
constexpr int CAT_KIND_MVS_LATER = 4;      // a located EBCDIC model after the first block
constexpr int CAT_KIND_SESSION = 5;

constexpr int SES_IRA_SLOTS = 10;
constexpr int SES_IRA_MASTER_WORKSPACE = 2;

// The kind of a block from header words 1, 2 and 3 (6 bytes each);
// QRN_CATIA_FILE_TYPE ("model", "mvs_model", "session", "export") overrides.
int cat_file_kind(const char *word1, const char *word2, const char *word3);

// 1 when the session is expected in EBCDIC form; open_session flips it when
// the located block says otherwise.
extern int &ses_ebcdic_session;

// 0 success, 2 file not open, 3 block not found, 5 no table offset, 6
// success with the encoding flag to be flipped, 7 + i table record i unreadable.
int ses_open(const char *path, int n);
// 1 when no file is open; otherwise closes it and frees the table, 0.
int ses_close(void);
int ses_is_open(void);
// position: the block's first data record; length: its first section's size.
// 0 found, -1 / -2 a read failed, -3 the file's end mark, 7 fewer blocks.
int find_model_block(int n, long long *position, long long *length);
// The size of the section whose first data record is at position.
int ses_get_block_length(long long position, long long *size);
int ses_find_blocks(int n);
int ses_read_ira(void);
// 0, -1 end of file, -2 read error (also for a negative offset or count).
int ses_read_cat_file(long long offset, long long count, void *buffer);

// An owned copy of one record; empty when there is none.
using Ses_record = std::vector<unsigned char>;

Ses_record ses_read_data_rec(int pointer_word);
Ses_record ses_read_index_rec(int pointer);
Ses_record ses_get_ira_index_rec(int slot);
Ses_record ses_get_ira_data_rec(int slot);
// Bytes of SES_IRA record n (from 1); null when there is none.
const unsigned char *ses_get_ira_record(int n);
// The pointer of a slot (low 24 bits of its word), 0 for a bad slot.
int ses_get_ira_pointer(int slot);

struct Ses_state_view {
    int kind;
    int nira;
    long long ira_offset;
    long long index_offset;
    long long data_offset;
    long long model_length;
    long long index_length;
    long long data_length;
};
void ses_get_state(Ses_state_view *state);
// Record 0 of each model or session block (from EBCDIC, 72 characters).
int ses_list_models(std::vector<std::string> *titles);
// which 1 table / model part, 2 DATA, 3 INDEX; the value is returned.
long long ses_set_offset(int which, long long value);
long long ses_set_length(int which, long long value);

// Record accessors (a record too short for a field gives 0).
void ses_split_ptr(int word, int *kind, int *pointer);
int ses_data_rec_id(const Ses_record &record);
int ses_next_data_rec(int pointer, const Ses_record &record);
int ses_get_data_ptr(const Ses_record &index_record);
int ses_index_end(const Ses_record &index_record);
int ses_index_ring(const Ses_record &index_record);
int ses_index_word6(const Ses_record &index_record);
void ses_index_type(const Ses_record &index_record, int *type, int *subtype);

// Shared readers of session records.
int ses_be16(const Ses_record &record, size_t offset);   // signed; 0 past the end
int ses_be32(const Ses_record &record, size_t offset);
int ses_byte(const Ses_record &record, size_t offset);
// A sub-record of a data record: the byte offset of its head and its length
// in double words (head included).
struct Ses_subrecord {
    size_t head;
    int length;
};
// The first sub-record of the type among the record's counted sub-records;
// false when there is none or the chain is broken.
bool ses_find_subrecord(const Ses_record &record, int type, Ses_subrecord *found);
// The record's name: the data of its first sub-record from byte 24, trailing
// blanks and NULs removed.
std::string ses_data_rec_name(const Ses_record &record);

// ============================================================================
// Components of assemblies and sessions
// ============================================================================

struct Assembly_component {
    std::string location;        // file name as stored
    std::string code;            // nested assembly's code; empty for a part
    std::string product_id;
    std::string instance_name;   // empty in the single-part form
    double transform[12];        // rows 0-2 the axes, row 3 the translation
};

// Axes unit, translation zero.
void init_component_transform(double transform[12]);

// Run-wide state of the assembly reader.
extern int &component_pending;    // 1 while the selected component was not met
extern int &inside_component;     // 1 while inside it
extern Search_path_list &catia_search_path;
extern std::string &last_model_path;   // last part file read; taken by REFASSYNAME

// ============================================================================
// Session model entries and session files
// ============================================================================

// Session record number -> INDEX pointer (0 none).
using Ses_record_map = std::vector<int>;

struct Ses_model_entry {
    std::string name;
    double transform[12];
};

// Name and placement of the entry at position of the map; the position of
// the next entry, -1 when its record cannot be read.
int ses_fill_model_entry(const Ses_record_map &list, int direct, int position, Ses_model_entry *entry);
// The data record of the session index record at index_pointer: in the
// direct variant the one its bytes 22 and 24 name, otherwise the first in
// the DATA area whose identifier is index_pointer. Empty when none.
Ses_record ses_entry_data_rec(const Ses_record &index_record, int index_pointer, int direct);

void read_session_file(const char *path, int top, GCO_block_struct *block);
int open_session(const char *path);
// Reads every index record once; direct set when the file is of the direct variant.
Ses_record_map build_session_record_map(int *direct);
void read_session_model(const Ses_record_map &map, int model_position, int direct, int first_instance,
                        std::vector<Assembly_component> *components);
int build_session(std::vector<Assembly_component> &components, GCO_block_struct *block);

// ============================================================================
// Assembly files
// ============================================================================

struct Assembly_buffer {
    const unsigned char *bytes;
    long long size;
    long long records_end;   // T: the records end where the index table begins
};

struct Assembly_index_entry {
    unsigned int key;        // the four key bytes, big-endian
    int offset;              // relative to the data origin D
    int order;               // position in the table
};
// Sorted by key (then table order) for the lookups.
using Assembly_index = std::vector<Assembly_index_entry>;

// Nesting bound of assembly files, and of their reads in one run.
constexpr int ASSEMBLY_MAX_DEPTH = 32;
constexpr int ASSEMBLY_MAX_READS = 10000;

// -1 not read or empty, -2 no DS_ExternalLocation, -3 code mismatch, -4
// refused (a cycle or the nesting bound); else build_assembly's result.
int read_assembly_file(const char *code, const char *path, const char *name, int messages,
                       GCO_block_struct *block);
// 0 and the whole file, or a status 2-5 (the messages written).
int read_whole_file(const char *path, int messages, std::vector<unsigned char> *content);
Assembly_index read_assembly_index(const Assembly_buffer &buffer, long long table, long long size);
// The components with status 0; the status of the last one examined.
// damaged (may be null) is set when a component was dropped: one failed, or
// a record of the index table was jumped over by a damaged length.
int read_assembly_components(const Assembly_buffer &buffer, long long origin, const Assembly_index &index,
                             std::vector<Assembly_component> *components, bool *damaged = nullptr);
// The file offset of the record reference n (from 1) of record points to; 0
// when there is none or it lies outside the records.
long long find_assembly_reference(long long origin, const Assembly_index &index, int n, long long record,
                                  const Assembly_buffer &buffer);
int build_assembly(const char *code, const char *path, std::vector<Assembly_component> &components,
                   const char *name, GCO_block_struct *block);
int find_detail_by_tag(GCO_block_struct *block, const char *name);

// ============================================================================
// Referenced models
// ============================================================================

// Opens, reads into the empty block and ends the model at path: 0, or the
// error code of the open or the read.
int read_model_into_block(const char *path, GCO_block_struct *block);
// What read_component_model runs under its signal guard; read_model_into_block
// unless a test has put a stand-in in its place.
extern int (*&component_model_reader)(const char *path, GCO_block_struct *block);

// 0 read and appended; else the open or read error (a signal ends the run).
// members
// collects the appended standalone entities of a nested file (code given,
// dittos kept).
int read_component_model(const char *code, const char *path, std::vector<int> *members,
                         GCO_block_struct *block);

// The candidate paths of a referenced model in search order: first (when
// given), name in every directory of catia_search_path, name alone (when
// last is set).
std::vector<std::string> component_candidates(const char *first, const char *name, bool last);
// A WARN line when a location from a file is absolute or climbs with "..".
void report_outside_location(const char *location);
// The text after the last path separator.
std::string location_base_name(const std::string &location);
// The base name cut at its last '.'.
std::string location_stem(const std::string &location);
// Appends a detail (members, usage 'g') or a ditto of the detail placed by
// the twelve values (scale = length of row 0, which must not be 0); the new
// index, -1 when the block cannot grow or the entity cannot be made.
int append_detail_entity(GCO_block_struct *block, const std::vector<int> &members, int he_id);
int append_ditto_entity(GCO_block_struct *block, int detail, const double transform[12], char usage,
                        int he_id);
// The four rows of a placement as DEBUG lines.
void print_component_transform(const double transform[12]);
