// The end of a model's writing: the messages and result box that tell the
// user how it ended, and the removal of the temporary record files.
#include "catia4/write/driver/write_driver.h"

#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Passing the text through "%s" keeps a percent sign in it from being read as a format.
void screen_and_error(const char *line)
{
    print_screen_message("%s", line);
    print_progress_error("%s", line);
}

// The result box code: 1 created, 0 incomplete, 2 nothing written, 3 the
// data could not be written; -1 and -2 for a replaced model.
int model_write_result_code(int entities, int status, int result, int errors, int replaced)
{
    // The order of the tests ranks the outcomes: a failed write gives 3 even when no entity was
    // written, and only then does an empty model give 2.
    if (result != 0) return 3;
    if (entities < 1) return 2;
    int code = status == 0 && errors == 0 ? 1 : 0;
    // Codes 2 and 3 have returned by now, so a replacement shows only for a created or an
    // incomplete model. With status 0, two errors and replaced set, code 0 becomes -2.
    if (replaced) code = code == 1 ? -1 : -2;
    return code;
}

}  // namespace

void print_model_write_report(const char *name, int entities, int status, int result, int errors, int replaced)
{
    if (errors > 0) print_screen_message(" \n  Write errors found - see progress file\n \n");
    if (status != 0) {
        if (entities > 1) {
            screen_and_error("  CATIA write failure during part conversion\n");
            int max_nerr = translator_options.max_nerr;
            // One reason at most is printed, the error count first. A max_nerr of 0 means no
            // limit, and then the plain count is given. With max_nerr 10 and 4 errors neither
            // count line fits, and the status decides.
            if (errors > max_nerr && max_nerr > 0) {
                print_screen_message("  Too many errors encountered ( > %d )\n", max_nerr);
                print_progress_error("  Too many errors encountered ( > %d )\n", max_nerr);
            } else if (errors > 0 && max_nerr == 0) {
                print_screen_message("  %d errors encountered\n", errors);
                print_progress_error("  %d errors encountered\n", errors);
            } else if (status == 7) {
                screen_and_error("  Part full\n");
            } else if (status == 4) {
                print_screen_message("  Disk write error - disk may be full\n");
                print_screen_message("  If file has been created it may be invalid\n");
                print_progress_error("  Disk write error - disk may be full\n");
                print_progress_error("  If file has been created it may be invalid\n");
            }
            screen_and_error("  Not all of part has been converted\n");
        } else {
            screen_and_error("  Failure to write entities to CATIA model\n");
        }
    }
    print_translator_footer("CATIA", "", name, 1, model_write_result_code(entities, status, result, errors, replaced));
}

int remove_temp_record_files(void)
{
    // Keeping the files also leaves their streams open, since the return comes before the closing
    // loop.
    if (catia_write_options.tmp_files) return 0;
    int result = 0;
    // The streams are closed before any path is removed, because some platforms refuse to delete
    // an open file. The null pointer keeps a later call from closing a stream twice.
    for (FILE *&f : catia_writer.files) {
        if (f) fclose(f);
        f = nullptr;
    }
    for (int i = 0; i < MODEL_TEMP_FILES && i < catia_writer.n_temp_paths; ++i) {
        const char *path = catia_writer.temp_paths[i];
        // An empty path is passed over, and a failed removal does not stop the loop, so the
        // remaining files are still tried.
        if (path[0] && plat_remove_file(path) != 0) result = 98;
    }
    return result;
}
