// The close of a model: the last DATA records, the section length and
// closing records and the header records go to the temporary files, which
// are then copied, behind an export header when one is asked for, into the
// model file. The model file is written under a temporary name and takes
// its own name only once it is complete.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/model_file_records.h"
#include "catia4/write/records/format/closing_records.h"
#include "catia4/write/records/format/header_records.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model/standard_records.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

constexpr int MODEL_BLOCK_BYTES = 80;

// A record pair of the trailer: its failure does not stop the close and is
// not the close's result. The dimension standard and the 2DP record are
// extras that CATIA does without; the close answers for the records that
// make the file.
void trailer_pair(FILE *data, FILE *index, int (*build)(uint8_t **, int *), int (*build_index)(uint8_t **, int))
{
    uint8_t *record = nullptr, *ir = nullptr;
    int size = 0;
    if (build(&record, &size) == 0 && build_index(&ir, size) == 0 && write_data_record(data, record, size) == 0)
        (void)write_index_record(index, ir, STANDARD_INDEX_BYTES);
    free(record);
    free(ir);
}

// The deferred master workspace record: the model's next sequence number,
// appended, and its index record told where it went.
int write_master_record(FILE *data, FILE *index)
{
    Catia_writer &w = catia_writer;
    if (!w.master_record) return 0;
    uint8_t *r = w.master_record;
    const int at = find_record_subrecord(r, w.master_size, 108, 0);
    if (at >= 0 && at + 16 <= w.master_size) write_be32(r + at + 8, uint32_t(w.sequence_number));
    const int p = read_be32(r);
    const uint32_t units = read_be32u(r + 4);
    const int d = w.data_words;
    int status = write_data_record(data, r, w.master_size);
    if (status == 0) {
        unsigned char words[8];
        write_be32(words, (1u << 24) | (units & 0xFFFFFFu));
        write_be32(words + 4, uint32_t(d));
        const int patched = write_file_words(index, nullptr, 2L * p + 3, 2, words);
        if (patched != 0) status = patched;
    }
    free(w.master_record);
    w.master_record = nullptr;
    w.master_size = 0;
    return status;
}

// The colour table goes into the body of the graphic table record's colour
// sub-record, and only where that body has the table's 128 words.
void override_colours(FILE *data)
{
    uint8_t *table = nullptr;
    int size = 0;
    if (build_colour_table_record(&table, &size) != 0 || size != 512) {
        free(table);
        return;
    }
    const long head = find_stream_subrecord(data, catia_writer.graphic_table_data, 17, 0);
    unsigned char length[4];
    if (head > 0 && read_file_word(data, nullptr, head + 1, length) == 0 && read_be32(length) == 65)
        (void)write_file_words(data, nullptr, head + 2, 128, table);
    free(table);
}

void warn_both(const char *format, const char *text)
{
    print_screen_message(format, text);
    print_progress_warn(format, text);
}

void export_warning(const char *reason, const char *path)
{
    warn_both("%s", "Warning: Unable to create export file because\n");
    warn_both(reason, path);
    warn_both("%s", "         Created model file instead\n\n");
}

// The export header in front of the model: the template's bytes, or those
// in front of the start part's own header. None is no failure.
int copy_export_header(FILE *model)
{
    if (catia_write_options.file_type != CATIA_FILE_EXPORT) return 0;
    if (stp_is_open()) {
        switch (stp_copy_leading_part(model)) {
        case 0: break;
        case 1:
            print_screen_message("Error: Unable to create export file\n");
            print_progress_error("Error: Unable to create export file\n");
            break;
        case 2: export_warning("%s", "         start part isn't an export file\n\n"); break;
        default:
            warn_both("%s", "Warning: Unable to create export file\n");
            warn_both("%s", "         Created model file instead\n\n");
            break;
        }
        return 0;
    }
    char path[MODEL_TEMP_PATH_SIZE];
    const char *given = catia_write_options.export_header;
    if (!given || !*given) given = catia_write_env(CW_ENV_KS_CATIA_EXPORT_HEADER);
    if (!given || !*given) given = catia_write_env(CW_ENV_KS_CATIA_EXPORT_HDR);
    const char *inst = catia_write_env(CW_ENV_KS_INST);
    if (given && *given) snprintf(path, sizeof path, "%s", given);
    else if (!inst || !*inst || plat_path_join(path, sizeof path, inst, "data/catia/export_header") != 0)
        snprintf(path, sizeof path, "%s", "C:\\korvale\\data\\catia\\export_header");
    if (!plat_path_exists(path)) {
        export_warning("         CATIA export header %s doesn't exist\n\n", path);
        return 0;
    }
    if (!file_exists(path)) {
        export_warning("         User cannot read CATIA export header %s\n\n", path);
        return 0;
    }
    FILE *header = fopen(path, "rb");
    if (!header) {
        export_warning("         Unable to open export file header %s\n\n", path);
        return 0;
    }
    char bytes[4096];
    size_t n;
    int status = 0;
    while (status == 0 && (n = fread(bytes, 1, sizeof bytes, header)) > 0)
        if (fwrite(bytes, 1, n, model) != n) status = 801;
    fclose(header);
    return status;
}

// Copies a temporary file (all of it, or its first block) a run of whole
// blocks at a time, so that a large model costs a read and a write per
// run rather than per block; the index stream's blocks, numbered from 1,
// get their ring links first. read_error is the code of a failed read.
int copy_blocks(FILE *model, FILE *from, bool first_only, bool link_rings, int read_error)
{
    constexpr size_t RUN_BLOCKS = 4096;
    std::unique_ptr<uint32_t[]> run(new (std::nothrow) uint32_t[RUN_BLOCKS * MODEL_BLOCK_BYTES / 4]);
    if (!run) return read_error;
    const size_t want = first_only ? MODEL_BLOCK_BYTES : RUN_BLOCKS * MODEL_BLOCK_BYTES;
    int k = 0;   // blocks copied before this run
    for (;;) {
        const size_t n = fread(run.get(), 1, want, from);
        if (n == 0) {
            if (ferror(from) || (first_only && k == 0)) return read_error;
            return 0;
        }
        // A short last block is linked whole in the buffer; only its bytes go out.
        for (size_t at = 0; at < n; at += MODEL_BLOCK_BYTES) {
            ++k;
            if (!link_rings) continue;
            static const int order[RECORD_POINTER_LISTS] = {1, 0, 2, 3, 4, 5, 6, 7};
            for (int list : order)
                if (patch_chain_links(run.get() + at / 4, k, list) != 0) return read_error;
        }
        if (fwrite(run.get(), 1, n, model) != n) return 801;
        if (first_only) return 0;
        if (n < want) return ferror(from) ? read_error : 0;
    }
}

}  // namespace

int finish_model_sections(FILE *data_control, FILE *data, FILE *index_control, FILE *index)
{
    Catia_writer &w = catia_writer;
    const Catia_write_options &wo = catia_write_options;
    const bool include_2dp = wo.hesk_options ? catia_write_env(CW_ENV_KS_INCLUDE_2DP) != nullptr
                                          : catia_write_env(CW_ENV_KS_DONT_INCLUDE_2DP) == nullptr;
    if (w.drafts_written) {
        if (wo.draw_symbols != 0 || wo.draw_nfigs) (void)stamp_symbol_ring_sequence();
        trailer_pair(data, index, make_dim_std_data_record, make_dim_std_index_record);
        if (include_2dp) trailer_pair(data, index, make_2dp_data_record, make_2dp_index_record);
    }
    int status = write_master_record(data, index);
    if (status != 0) return status;
    if (wo.colour_table || w.override_colour) override_colours(data);
    if ((status = write_record_padding(data, w.data_words)) != 0) return status;
    if ((status = write_section_length_record(data_control, w.data_words, 0)) != 0) return status;
    if ((status = write_record_padding(index, w.index_words)) != 0) return status;
    if ((status = write_section_length_record(index_control, w.index_words, 1)) != 0) return status;
    return write_closing_records(index);
}

namespace {

// Closes the five temporary files, or drops them unwritten when they are
// removed next; 99 when one fails.
int end_temp_files(FILE *files[5], bool drop)
{
    int status = 0;
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
        const int error = !files[i] ? 0 : drop ? plat_drop_held_stream(files[i]) : plat_close_stream(files[i]);
        files[i] = nullptr;
        if (error == 0) continue;
        // A full file system among others: the run says which.
        if (status == 0)
            print_progress_error("Error writing temporary file %s: %s\n",
                                 i < catia_writer.n_temp_paths ? catia_writer.temp_paths[i] : "", plat_error_text(error));
        status = 99;
    }
    return status;
}

// The temporary files are removed once the model is assembled, unless kept
// for inspection: when all five hold their bytes in memory and took every
// byte they were given, the model is assembled from those bytes, and the
// files are never written and read back (the whole model once each way).
// Any other case closes and reopens them.
bool assemble_from_held_bytes(FILE *files[5])
{
    if (catia_write_options.tmp_files) return false;
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
        long long at = 0;
        if (!files[i] || std::fflush(files[i]) != 0 || std::ferror(files[i])) return false;
        if (plat_held_seek(files[i], 0, SEEK_CUR, &at) != PLAT_HELD_DONE) return false;
    }
    return true;
}

// The held temporary files back at their start for the copy, as reopened
// files would be; 711 to 715 as for a reopen.
int rewind_temp_files(FILE *files[5])
{
    for (int i = 0; i < MODEL_TEMP_FILES; ++i)
        if (std::fseek(files[i], 0, SEEK_SET) != 0) return 711 + i;
    return 0;
}

}  // namespace

int close_temp_files(FILE *files[5]) { return end_temp_files(files, false); }

int reopen_temp_files(FILE *files[5])
{
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
        files[i] = i < catia_writer.n_temp_paths ? fopen(catia_writer.temp_paths[i], "rb") : nullptr;
        if (!files[i]) return 711 + i;
    }
    return 0;
}

int copy_model_sections(FILE *model, FILE *files[5])
{
    if (!model) return 801;
    int status = copy_export_header(model);
    for (Record_pointer_list &l : catia_writer.lists) {
        l.cursor = 0;
        l.ring_first = l.ring_last = -1;
    }
    if (status == 0) status = copy_blocks(model, files[0], false, false, 802);
    if (status == 0) status = copy_blocks(model, files[1], true, false, 803);
    if (status == 0) status = copy_blocks(model, files[2], false, false, 804);
    if (status == 0) status = copy_blocks(model, files[3], true, false, 805);
    if (status == 0) status = copy_blocks(model, files[4], false, true, 806);
    return status;
}

int close_model_output(FILE *model)
{
    int status = 0;
    if (model != catia_writer.model_file) status = model && fclose(model) != 0 ? 99 : 0;
    else if (publish_model_output() != 0) status = 99;
    free_model_writer();
    return status;
}

int finish_model_streams(FILE *model, FILE *files[5])
{
    (void)model;
    int status = finish_model_sections(files[1], files[2], files[3], files[4]);
    if (status == 0) status = write_model_header_records(files[0]);
    // Left open, the files are assembled from their held bytes.
    if (status == 0 && assemble_from_held_bytes(files)) return 0;
    const int closed = close_temp_files(files);
    return status != 0 ? status : closed;
}

int assemble_model_file(FILE *model, FILE *files[5])
{
    const bool held = files[0] != nullptr;
    int status = held ? rewind_temp_files(files) : reopen_temp_files(files);
    if (status == 0) status = copy_model_sections(model, files);
    const int closed = end_temp_files(files, held);
    if (status != 0) return status;
    if (closed != 0) return closed;
    if (remove_temp_record_files() != 0) return 98;
    return close_model_output(model);
}

void close_catia_model(int model, const char *title, int *status)
{
    (void)model;
    Catia_writer &w = catia_writer;
    snprintf(w.title, sizeof w.title, "%.80s", title ? title : "");
    *status = finish_model_streams(w.model_file, w.files);
    if (*status == 0) *status = assemble_model_file(w.model_file, w.files);
}
