// Builds CATIA V4 assembly and session file images byte by byte for the
// reader's tests. Like the model builder it knows nothing of the reader's
// code; it writes the layouts below, and returns the offsets that tests need
// to damage a file on purpose.
//
// Assembly file (integers big-endian):
//   32, 36, 40   L1, L2, L3; the code text at 56 (L1 bytes), then
//                "CATMPMAssCATSDM_WF_VOLATILE_MODEL_REPOSDAI" and a NUL
//                (L2 = 43; at offset 90 when the code has 34 characters),
//                no L3 bytes; D = 56 + L1 + L2 + L3
//   D + 24       E; the records from D + 61 to T = D + 16 + E
//   T ...        the index table: per record a 16-byte entry of its 4-byte
//                key, its offset from D and 8 zero bytes
// Records are entity tokens (25 0 0 len name) followed by parameters:
// strings (28 25 0 0 len text), references (28 34 key), byte blocks (28 26
// 0 0 len bytes) and lists of reals (23 0 0 count, then a tag byte and an
// 8-byte real per item), parameters set apart by the separator byte 27.
// Each placed component is the STEP chain context_dependent_shape_
// representation -> representation_relationship_with_transformation ->
// transformation, and -> next_assembly_usage_occurrence -> product_
// definition_with_associated_documents -> product_definition_formation_
// with_specified_source -> product, and -> DS_ExternalLocation holding
// "location;code:" from 39 bytes behind its name. The single-part form is a
// shape_representation whose first reference is a DS_ExternalLocation with
// the location as a counted string 8 bytes behind its name, and a product
// whose id string follows its name directly.
//
// Session file: a session block (record 1: six blanks at 80 and "SPOOL " at
// 136; a first section whose data starts with "MODSES" and holds the record
// table, whose master work space pointer is written at record 13 words 2
// and 14; a spare second section; the DATA and INDEX sections; an end record
// -1), then any model blocks, then a -1 record that ends the file.
// INDEX records: 40-byte head (bytes 1 and 2 the length in double words,
// byte 33 and 34 the link count, word 9 the record number - 0 in the direct
// variant -, bytes 30-31 the next instance or the first instance, bytes
// 22/24 the data pointer in the direct variant), then 4-byte links (the low
// half of link 1 leads to the next model record). The master work space is
// INDEX pointer 1, the model records follow, each followed by its instances.
// DATA records: word 0 the INDEX pointer, word 1 the length, byte 10 the
// sub-record count; sub-record 1 the name, then the file reference (type
// 16381) of a model or the placement (type 8385: twelve reals 40 bytes into
// its data) of an instance.
#pragma once

#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"

// ---- assembly files ----------------------------------------------------------------------------

struct Cat_asm_component {
    std::string product_id;
    std::string instance_name;
    std::string location;
    std::string code;             // the nested file's code; "" for a part
    double transform[12];         // rows 0-2 the axes, row 3 the translation
};

// A component placed by the identity moved by (x, y, z).
Cat_asm_component cat_asm_component(const std::string &product_id, const std::string &instance_name,
                                    const std::string &location, const std::string &code = "", double x = 0,
                                    double y = 0, double z = 0);

// One record as written: its type name, file offset and the file offset of
// its index entry.
struct Cat_asm_record {
    std::string type;
    size_t offset;
    size_t index_entry;
};

struct Cat_asm_file {
    Cat_bytes bytes;
    size_t origin = 0;        // D
    size_t index_table = 0;   // T
    std::vector<Cat_asm_record> records;
    // The first record of a type; null when there is none.
    const Cat_asm_record *find(const std::string &type, size_t nth = 0) const;
};

// An assembly of placed components (reals in IBM form when mvs is 1).
Cat_asm_file cat_assembly_file(const std::string &code, const std::vector<Cat_asm_component> &components,
                               int mvs = 0);
// The single-part form: one part without placement or instance name.
Cat_asm_file cat_single_part_assembly_file(const std::string &code, const std::string &product_id,
                                           const std::string &location);

// ---- session files ------------------------------------------------------------------------------

struct Cat_ses_instance {
    std::string name;
    bool placed = true;           // with a placement sub-record
    double transform[12];
};

// An instance placed by the identity moved by (x, y, z), or not placed.
Cat_ses_instance cat_ses_instance(const std::string &name, double x = 0, double y = 0, double z = 0,
                                  bool placed = true);

struct Cat_ses_model {
    std::string model_name;
    std::string file_name;        // "" for no file entry
    std::string directory;
    std::string nick;             // "" for no nick name
    bool spooled = false;         // a spooled entry in front of the others
    std::vector<Cat_ses_instance> instances;
};

struct Cat_session_image {
    std::vector<Cat_ses_model> models;
    bool direct = false;          // record numbers 0: the pointers are positions
    int master_extra_pointers = 2;
};

struct Cat_session_file {
    Cat_bytes bytes;
    size_t data_area = 0;         // file offset of DATA pointer 1
    size_t index_area = 0;        // file offset of INDEX pointer 1
    int master_index = 1;
    std::vector<int> model_index;                  // INDEX pointers
    std::vector<std::vector<int>> instance_index;
    // File offset of the INDEX record at a pointer.
    size_t index_record(int pointer) const { return index_area + 8 * static_cast<size_t>(pointer - 1); }
};

Cat_session_file cat_session_file(const Cat_session_image &session,
                                  const std::vector<Cat_model_image> &model_blocks = {});
