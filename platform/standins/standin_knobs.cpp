// The stand-ins' shared knobs and files (see standin_knobs.h).
#include "platform/standins/standin_knobs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

const char *standin_knob(const char *name, const std::string &input)
{
    const std::string variable = std::string("KS_STANDIN_") + name;
    const char *value = plat_getenv(variable.c_str());
    if (!value) return nullptr;
    const char *only = plat_getenv((variable + "_IF").c_str());
    if (only && *only && input.find(only) == std::string::npos) return nullptr;
    return value;
}

void standin_sleep(const std::string &input)
{
    if (const char *seconds = standin_knob("SLEEP", input)) plat_sleep_ms(std::atoi(seconds) * 1000);
}

std::string standin_confirm_path(const std::string &number)
{
    const char *folder = plat_getenv("TEMP");
    if (!folder || !*folder) folder = plat_system_temp_dir();
    std::string path = folder;
    if (!path.empty() && !plat_is_separator(path.back())) path += plat_path_separator();
    return path + "ks_confirm" + number;
}

bool standin_write_confirm(const std::string &number, const std::string &line)
{
    FILE *file = std::fopen(standin_confirm_path(number).c_str(), "a");
    if (!file) return false;
    // An empty line stands for an empty file.
    std::fputs(line.c_str(), file);
    if (!line.empty() && line.back() != '\n') std::fputc('\n', file);
    return std::fclose(file) == 0;
}

void standin_log(int argc, char **argv, bool start)
{
    const char *log = plat_getenv("KS_STANDIN_LOG");
    if (!log || !*log) return;
    std::string line = (start ? "start " : "end ") + std::to_string(plat_getpid());
    for (int k = 0; start && k < argc; ++k) {
        line += k ? '|' : ' ';
        line += argv[k];
    }
    line += '\n';
    if (FILE *file = std::fopen(log, "a")) {
        std::fputs(line.c_str(), file);
        std::fclose(file);
    }
}

namespace {

void end_on_interrupt(int sig)
{
    plat_remove_scratch_paths_now();
    plat_exit_now(128 + sig);
}

}  // namespace

void standin_trap_interrupts(void)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) plat_install_signal(sig, end_on_interrupt);
}

namespace {

// The converter the launcher runs now, 0 between runs; written with the
// interrupts held.
volatile sig_atomic_t running_converter = 0;

// A launcher is ended as its converter is: the signal goes on to the
// converter, which removes its own temporary files, and the launcher ends
// only once it has gone, so that nothing of the run outlives it.
void pass_on_interrupt(int sig)
{
    const int pid = running_converter;
    if (pid > 0 && plat_signal_process(pid, sig) == 0) plat_wait_process_for(pid, -1, nullptr);
    plat_exit_now(128 + sig);
}

}  // namespace

void standin_pass_on_interrupts(void)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) plat_install_signal(sig, pass_on_interrupt);
}

int standin_run(const std::vector<std::string> &words)
{
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    // Started and made known to the handler in one step.
    plat_hold_interrupts(1);
    const int pid = plat_start_process(argv.data(), nullptr, nullptr);
    running_converter = pid > 0 ? pid : 0;
    plat_hold_interrupts(0);
    if (pid <= 0) return -1;
    int code = -1;
    const int waited = plat_wait_process(pid, &code);
    plat_hold_interrupts(1);
    running_converter = 0;
    plat_hold_interrupts(0);
    return waited == 0 ? code : -1;
}
