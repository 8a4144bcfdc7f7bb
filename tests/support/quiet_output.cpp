#include "tests/support/quiet_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The capture of the process. A test that ends the process (a crash, a
// sanitizer's report, exit) shows its capture on the way out; that path is
// taken inside signal handlers, so it uses async-signal-safe calls only.
struct Capture {
    int file = -1;
    int real_out = -1;
    int real_err = -1;
    pid_t owner = 0;  // a forked death-test child shows nothing
    volatile sig_atomic_t in_test = 0;
};
Capture capture;

const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction earlier_actions[std::size(FATAL_SIGNALS)];

void flush_streams()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// A copy of fd that child programs do not inherit (a program that outlives
// its test would otherwise hold the real output open), above 2; -1 when fd
// is not open.
int private_copy(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

void write_all(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void back_to_real_output()
{
    capture.in_test = 0;
    dup2(capture.real_out, 1);
    dup2(capture.real_err, 2);
}

// The real output back on 1 and 2, then head and what the test wrote.
void replay(const char *head, size_t head_length)
{
    back_to_real_output();
    const off_t end = lseek(capture.file, 0, SEEK_END);
    if (end <= 0) return;
    write_all(capture.real_out, head, head_length);
    // Small: at a fatal signal this runs on the sanitizer's signal stack,
    // which is smaller than 64 KiB.
    char buffer[4096];
    char last = '\n';
    for (off_t at = 0; at < end;) {
        const ssize_t n = pread(capture.file, buffer, sizeof buffer, at);
        if (n <= 0) break;
        write_all(capture.real_out, buffer, static_cast<size_t>(n));
        last = buffer[n - 1];
        at += n;
    }
    if (last != '\n') write_all(capture.real_out, "\n", 1);
}

void replay_at_abrupt_end()
{
    if (!capture.in_test || getpid() != capture.owner) return;
    static const char head[] = "[  OUTPUT  ] the running test wrote before the process ended:\n";
    replay(head, sizeof head - 1);
}

// Shows the capture, then gives the signal to the action from before: a
// fault comes again as the instruction runs again, a signal that was sent
// is sent again.
void on_fatal_signal(int sig, siginfo_t *info, void *)
{
    replay_at_abrupt_end();
    for (size_t k = 0; k < std::size(FATAL_SIGNALS); ++k)
        if (FATAL_SIGNALS[k] == sig) sigaction(sig, &earlier_actions[k], nullptr);
    if (info->si_code <= 0) raise(sig);
}

// A sanitizer calls its death callback after its report, just before it
// ends the process. Each sanitizer runtime loaded (GCC links one for
// AddressSanitizer and one for UndefinedBehaviorSanitizer) keeps its own.
int set_death_callback(struct dl_phdr_info *info, size_t, void *)
{
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "san")) return 0;
    void *library = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return 0;
    using Setter = void (*)(void (*)(void));
    if (auto set = reinterpret_cast<Setter>(dlsym(library, "__sanitizer_set_death_callback")))
        set(replay_at_abrupt_end);
    dlclose(library);
    return 0;
}

void show_capture_at_abrupt_ends()
{
    std::atexit(replay_at_abrupt_end);
    dl_iterate_phdr(set_death_callback, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = on_fatal_signal;
    // On the sanitizer's signal stack, where there is one, so that a
    // stack overflow still comes to the report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < std::size(FATAL_SIGNALS); ++k)
        sigaction(FATAL_SIGNALS[k], &action, &earlier_actions[k]);
}

class Quiet_printer : public ::testing::TestEventListener {
public:
    explicit Quiet_printer(::testing::TestEventListener *printer) : printer(printer) {}

    void OnTestProgramStart(const ::testing::UnitTest &u) override { printer->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest &u, int i) override { printer->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest &u) override { printer->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest &u) override { printer->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const ::testing::TestSuite &s) override { printer->OnTestSuiteStart(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseStart(const ::testing::TestCase &s) override { printer->OnTestCaseStart(s); }
#endif
    void OnTestDisabled(const ::testing::TestInfo &t) override { printer->OnTestDisabled(t); }
    void OnTestSuiteEnd(const ::testing::TestSuite &s) override { printer->OnTestSuiteEnd(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseEnd(const ::testing::TestCase &s) override { printer->OnTestCaseEnd(s); }
#endif
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest &u) override
    {
        printer->OnEnvironmentsTearDownStart(u);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest &u) override { printer->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const ::testing::UnitTest &u, int i) override { printer->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const ::testing::UnitTest &u) override { printer->OnTestProgramEnd(u); }

    void OnTestStart(const ::testing::TestInfo &t) override
    {
        printer->OnTestStart(t);
        flush_streams();
        if (ftruncate(capture.file, 0) != 0 || lseek(capture.file, 0, SEEK_SET) != 0) return;
        dup2(capture.file, 1);
        dup2(capture.file, 2);
        capture.in_test = 1;
    }

    // A failure is shown as it happens, on the real output; whatever the
    // test has put on 1 and 2 by then (its own capture, say) is theirs again
    // afterwards.
    void OnTestPartResult(const ::testing::TestPartResult &r) override
    {
        flush_streams();
        const int out = private_copy(1);
        const int err = private_copy(2);
        dup2(capture.real_out, 1);
        dup2(capture.real_err, 2);
        printer->OnTestPartResult(r);
        flush_streams();
        if (out >= 0) {
            dup2(out, 1);
            close(out);
        }
        if (err >= 0) {
            dup2(err, 2);
            close(err);
        }
    }

    void OnTestEnd(const ::testing::TestInfo &t) override
    {
        flush_streams();
        if (t.result()->Failed()) {
            const std::string head = std::string("[  OUTPUT  ] ") + t.test_suite_name() + "." + t.name() + " wrote:\n";
            replay(head.data(), head.size());
        } else {
            back_to_real_output();
        }
        printer->OnTestEnd(t);
    }

private:
    std::unique_ptr<::testing::TestEventListener> printer;
};

}  // namespace

void install_quiet_output()
{
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (!listeners.default_result_printer()) return;
    // The file lives as long as the process and has no name to clean up.
    std::FILE *file = std::tmpfile();
    if (!file) return;
    capture.file = private_copy(fileno(file));
    capture.real_out = private_copy(1);
    capture.real_err = private_copy(2);
    capture.owner = getpid();
    if (capture.file < 0 || capture.real_out < 0 || capture.real_err < 0) return;
    show_capture_at_abrupt_ends();
    listeners.Append(new Quiet_printer(listeners.Release(listeners.default_result_printer())));
}
