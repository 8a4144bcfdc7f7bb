/*
 * Starts a child program with its output sent to two files in the scratch directory, waits for it,
 * and reads the files back. Starting and finishing are separate so that the code between them can
 * poll the directory or signal the child. The output files have fixed names, so runs sharing a
 * directory must follow one another.
 */
#include "tests/support/program_runner.h"

#include "platform/platform.h"

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

Scratch_dir::Scratch_dir(const std::string &name)
{
    // ctest runs tests in parallel processes, and several tests may share a
    // name here: the process id keeps their files apart.
    path = std::string(KS_BINARY_DIR) + "/scratch/" + name + "-" + std::to_string(plat_getpid());
    // Leftovers of an earlier process with the same id would otherwise be found by the test.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

Scratch_dir::~Scratch_dir()
{
    // With an error code a failed removal is ignored instead of thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string program_path(const std::string &name) { return std::string(KS_BINARY_DIR) + "/" + name; }

int start_program(const std::string &name, const std::vector<std::string> &args, const Scratch_dir &dir)
{
    std::string exe = program_path(name);
    std::vector<const char *> argv;
    // argv only borrows its strings, so exe and args have to outlive the start call.
    argv.push_back(exe.c_str());
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::string out_path = dir.file(".stdout");
    std::string err_path = dir.file(".stderr");
    return plat_start_process(argv.data(), out_path.c_str(), err_path.c_str());
}

Program_run finish_program(int pid, const Scratch_dir &dir)
{
    Program_run run;
    if (pid <= 0 || plat_wait_process(pid, &run.exit_code) != 0) run.exit_code = -1;
    run.out = read_file(dir.file(".stdout"));
    run.err = read_file(dir.file(".stderr"));
    return run;
}

Program_run run_program(const std::string &name, const std::vector<std::string> &args,
                        const Scratch_dir &dir)
{
    return finish_program(start_program(name, args, dir), dir);
}

Program_run run_program_within(const std::string &name, const std::vector<std::string> &args,
                               const Scratch_dir &dir, int seconds, bool *ended)
{
    const int pid = start_program(name, args, dir);
    int code = 0;
    *ended = pid > 0 && plat_wait_process_for(pid, seconds * 1000, &code) == 0;
    if (*ended || pid <= 0) {
        // The child has already been waited for, or never started, so -1 skips a second wait and
        // just collects the output.
        Program_run run = finish_program(-1, dir);
        run.exit_code = pid > 0 ? code : -1;
        return run;
    }
    plat_signal_process(pid, SIGTERM);
    if (plat_wait_process_for(pid, 2000, &code) == 1) plat_signal_process(pid, SIGKILL);
    return finish_program(pid, dir);
}

Program_run run_with_output_taken(const std::string &name, const std::vector<std::string> &args,
                                  const Scratch_dir &dir, const std::string &output, bool *raced)
{
    Program_run run;
    *raced = false;
    for (int attempt = 0; attempt < 8 && !*raced; ++attempt) {
        // An output left by the previous attempt would end the polling at once.
        std::filesystem::remove(output);
        const int pid = start_program(name, args, dir);
        // Up to 60000 looks with a millisecond's sleep between them, so at least a minute before
        // an attempt gives up.
        for (int k = 0; k < 60000; ++k) {
            bool saving = false;
            for (const auto &entry : std::filesystem::directory_iterator(dir.path))
                if (entry.path().filename().string().rfind(".ks_", 0) == 0) saving = true;
            // The exclusive create settles the race: it fails when the program got its output in
            // place first, and another attempt follows if one is left.
            if (saving) {
                *raced = plat_create_file_exclusive(output.c_str()) == 0;
                break;
            }
            if (plat_path_exists(output.c_str())) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (*raced) write_file(output, "someone else's file");
        run = finish_program(pid, dir);
    }
    return run;
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened gives an empty string; binary mode keeps line ends as written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
