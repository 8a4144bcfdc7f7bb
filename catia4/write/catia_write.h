// The CATIA V4 write leg as the program frame and the option stage see it:
// the write itself, the start part check and the directory test of the
// session option.
#pragma once

#include "gco/gco.h"

// put_catia_gco_block results that the frame tells apart.
constexpr int CATIA_WRITE_NOTHING_WRITTEN = -10;
constexpr int CATIA_WRITE_OUTPUT_TAKEN = -11;   // a file took the output's name during the run

// The output name's limits in the write mode of the options (a session
// directory of at most 44 characters, a file name of at most 80), tested on
// a copy of the name as the write tests it: 0, or -1 after the message.
int check_catia_output_name(const char *output_path);

// Prepares and writes the block as a CATIA V4 model, session or export file
// according to the write options. 0 written, CATIA_WRITE_NOTHING_WRITTEN,
// CATIA_WRITE_OUTPUT_TAKEN, -1 when the session directory or file name is
// too long, -3 to -6 when the preparation of solids fails. A signal during
// the write never returns here: the program's trap reports it (starred
// lines naming EXITING or the sub-part model), removes the record files and
// the unfinished model, and ends the run with -999.
int put_catia_gco_block(const char *output_path, const char *title, GCO_block_struct *gco_block);

// stp_open results.
constexpr int STARTPART_VALID = 0;          // stays open for the write leg
constexpr int STARTPART_NO_PATH = 1;
constexpr int STARTPART_OPEN_FAILED = 2;
constexpr int STARTPART_HEADER_FAILED = 3;
constexpr int STARTPART_WRONG_PLATFORM = 6;  // its platform kind does not fit mvs
constexpr int STARTPART_BAD_OPTION = 8;

// Opens a start part (a template CATIA V4 model) and checks its header
// against the platform of the mvs option as it is now; closed again on
// results other than STARTPART_VALID and STARTPART_WRONG_PLATFORM.
int stp_open(const char *path);
// 1 when the start part file exists and can be read; else 0 after the
// message that says which.
int startpart_file_readable(const char *path);
// Closes an open start part; 1 when none was open, else 0.
int stp_close(void);

// 1 when path names an existing directory, or names nothing and the part
// before its last separator ('/' or '\\') is an existing directory; else 0.
int path_dir_exists(const char *path);
