// What the stand-ins of the family's launcher script and of ICEM Surf's
// icutility.exe share: the test knobs read from the environment, the
// confirm file of a run and the log of the runs.
//
// Every knob KS_STANDIN_<NAME> applies to every run, or, when
// KS_STANDIN_<NAME>_IF is set, only to the runs whose input name holds
// that text:
//   KS_STANDIN_EXIT       the exit code of the run
//   KS_STANDIN_CONFIRM    the line written to the confirm file in place of
//                         the converter's own
//   KS_STANDIN_SLEEP      seconds to sleep before converting
//   KS_STANDIN_NO_OUTPUT  (any value) nothing is converted and no confirm
//                         file is written
// and, for every run, KS_STANDIN_LOG names a file to which each run
// appends "start <pid> <its words joined by |>" and "end <pid>", and the
// launcher's KS_STANDIN_PELLORY names the pellory it runs (else the one
// beside it, else the one of the build's installation folder).
#pragma once

#include <string>
#include <vector>

// The knob's value for a run of the input, or null when it does not apply.
const char *standin_knob(const char *name, const std::string &input);
// Sleeps the KS_STANDIN_SLEEP seconds for the input, if any.
void standin_sleep(const std::string &input);
// The confirm file ks_confirm<number> in TEMP's folder (else the system's).
std::string standin_confirm_path(const std::string &number);
// Writes the line to the confirm file; false when it cannot be written.
bool standin_write_confirm(const std::string &number, const std::string &line);
// The KS_STANDIN_LOG line of a run's start (with its words) or end.
void standin_log(int argc, char **argv, bool start);
// Runs the program and returns its exit code (-1 when it cannot run).
int standin_run(const std::vector<std::string> &words);
// SIGINT, SIGTERM and SIGHUP go on to the program standin_run runs, and
// the stand-in ends once it has gone, with the status 128 + the signal.
void standin_pass_on_interrupts(void);
// SIGINT, SIGTERM and SIGHUP end the stand-in without its temporary files
// (the platform's scratch list), with the status 128 + the signal.
void standin_trap_interrupts(void);
