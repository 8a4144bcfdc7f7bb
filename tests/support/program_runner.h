// Runs a built program of the family in a scratch directory and collects what
// it left: exit code, standard output and error, and any file it wrote.
#pragma once

#include <string>
#include <vector>

struct Program_run {
    int exit_code = -1;
    std::string out;   // standard output
    std::string err;   // standard error
};

// A fresh, empty directory under the build tree, removed by the destructor.
struct Scratch_dir {
    std::string path;
    explicit Scratch_dir(const std::string &name);
    ~Scratch_dir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Path of a built program, e.g. program_path("morvelt").
std::string program_path(const std::string &name);
// Runs the program with the arguments in dir (the working directory of the
// child is not changed; paths in args should be absolute).
Program_run run_program(const std::string &name, const std::vector<std::string> &args,
                        const Scratch_dir &dir);

// The same in two halves, for a test that acts while the program runs: the
// started process's id (-1 when it could not start), then its end.
int start_program(const std::string &name, const std::vector<std::string> &args, const Scratch_dir &dir);
Program_run finish_program(int pid, const Scratch_dir &dir);

// run_program for a run that must not wait on anything: a run still going
// after the seconds given is ended (SIGTERM, then SIGKILL two seconds
// later) and *ended is false.
Program_run run_program_within(const std::string &name, const std::vector<std::string> &args,
                               const Scratch_dir &dir, int seconds, bool *ended);

// A run during which another file takes the output's name: once the run's
// temporary output (a name starting with ".ks_") appears in dir, the file
// "someone else's file" is made at output. A run that ended before that is
// tried again, up to eight times; *raced tells whether the file came in
// time. The last run.
Program_run run_with_output_taken(const std::string &name, const std::vector<std::string> &args,
                                  const Scratch_dir &dir, const std::string &output, bool *raced);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
