// The hand-over of ICEM reference files to tolbrek.
#include "programs/pellory/pellory.h"

#include "runtime/options.h"
#include "runtime/progress.h"

namespace pellory {

// PENDING: the reference-file hand-over (running tolbrek.cmd on the same
// words and appending its progress file) replaces this; until then an rms
// input is reported and the run ends with errors.
int hand_over_reference_file(int, char **)
{
    print_progress_error("Error - ICEM reference files cannot be converted by this installation\n");
    translator_options.read_errors = 1;
    return -1;
}

}  // namespace pellory
