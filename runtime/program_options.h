// The options core as a program with an option stage of its own uses it
// (beside the option tables of options.h): the fixed-argument test, the
// shared keyword chains run at one word of its loop, the
// word list of a run (ks_cfile entries before the command line) and the
// shared part of the options table. A program calls these rather than
// repeating them, so that every program reads and reports the shared
// options alike.
#pragma once

#include <cstddef>

struct Option_word_list;

// ---- word tests -------------------------------------------------------------------
// w is a fixed argument of the frame (-i, -o, -l, -s, -pn, -t) whose next
// word is a value, never an option.
bool option_word_is_fixed_argument(const char *w);

// ---- the shared keyword chains ----------------------------------------------------------
// The core keywords examine words[i]; the result is the position of the last
// value word the keyword took, or i when it took none (or matched nothing).
// *taken (when not null) says whether one matched.
int parse_core_keyword(int count, char **words, int i, bool *taken = nullptr);
// The progress keywords (noprogress, summary, header/noheader ...) examine
// w; true when one matched.
bool parse_progress_keyword(const char *w);

// ---- the option walk ----------------------------------------------------------------------
// The core's walk over a program's option words, one option at a time: the
// core keywords, the progress keywords on the word they left current (the
// value word a keyword took), the program's own group on that word, and the
// progress keywords once more when the group took nothing.
struct Option_walk {
    int start;                 // the first word walked
    int skip_fixed_arguments;  // -i, -o, -l, -s, -pn, -t and their values are names, never options
    // Tried before the core keywords, which are not tried when it takes the
    // word; null for none.
    bool (*before_core)(Option_word_list &list, void *context);
    // The program's own group; true when one of its keywords took the word,
    // or the word is an option that a library of the program takes.
    bool (*own_group)(Option_word_list &list, void *context);
    void *context;
    // The viewer programs try the progress keywords again whatever their
    // group took.
    int progress_again_always;
};
void walk_option_words(int count, char **words, const Option_walk &walk);

// ---- the words of a run ------------------------------------------------------------------
// The ks_cfile entries, when argv names a configuration file (KS_CFILE or
// ks_cfile) and one is found, followed by argv[1..argc-1], as malloc'ed
// copies (free them with free_config_words). A settings file that cannot
// be read gives "Error: processing config file %s" on standard error and
// in the progress file, and read_errors; the words are made all the same.
// -1 after "Memory allocation error" when the list cannot be made; else 0.
int build_option_words(int argc, char **argv, int &count, char **&words);

// ---- the options table ----------------------------------------------------------------------
// The heading and the shared rows, from the mask row to the axis-system
// group rows; the program's own rows follow, then print_options_table_end.
void print_options_table_start(const char *mask_path);
void print_options_table_end(void);

// ---- program identity ---------------------------------------------------------------------
// -1 when code is shorter than the ten characters of a program code, else 0.
int decode_program_code(const char *code);
// Appends the name of the CAD system that the one-character system code
// stands for ("Undefined" for a code it does not know) to the text held in
// size bytes, cut to fit.
void append_system_name(char system, char *text, size_t size);
