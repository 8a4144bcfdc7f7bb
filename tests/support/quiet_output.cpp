#include "tests/support/quiet_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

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
        if (n < 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

class Quiet_printer : public ::testing::TestEventListener {
public:
    Quiet_printer(::testing::TestEventListener *printer, int capture, int real_out, int real_err)
        : printer(printer), capture(capture), real_out(real_out), real_err(real_err)
    {
    }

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
        if (ftruncate(capture, 0) != 0 || lseek(capture, 0, SEEK_SET) != 0) return;
        dup2(capture, 1);
        dup2(capture, 2);
    }

    // A failure is shown as it happens, on the real output; whatever the
    // test has put on 1 and 2 by then (its own capture, say) is theirs again
    // afterwards.
    void OnTestPartResult(const ::testing::TestPartResult &r) override
    {
        flush_streams();
        const int out = private_copy(1);
        const int err = private_copy(2);
        dup2(real_out, 1);
        dup2(real_err, 2);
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
        dup2(real_out, 1);
        dup2(real_err, 2);
        if (t.result()->Failed()) replay(t);
        printer->OnTestEnd(t);
    }

private:
    void replay(const ::testing::TestInfo &t)
    {
        const off_t end = lseek(capture, 0, SEEK_END);
        if (end <= 0) return;
        const std::string head = std::string("[  OUTPUT  ] ") + t.test_suite_name() + "." + t.name() + " wrote:\n";
        write_all(real_out, head.data(), head.size());
        char buffer[65536];
        char last = '\n';
        for (off_t at = 0; at < end;) {
            const ssize_t n = pread(capture, buffer, sizeof buffer, at);
            if (n <= 0) break;
            write_all(real_out, buffer, static_cast<size_t>(n));
            last = buffer[n - 1];
            at += n;
        }
        if (last != '\n') write_all(real_out, "\n", 1);
    }

    std::unique_ptr<::testing::TestEventListener> printer;
    int capture;
    int real_out;
    int real_err;
};

} // namespace

void install_quiet_output()
{
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    // The file lives as long as the process and has no name to clean up.
    std::FILE *file = std::tmpfile();
    if (!file) return;
    const int capture = private_copy(fileno(file));
    const int real_out = private_copy(1);
    const int real_err = private_copy(2);
    if (capture < 0 || real_out < 0 || real_err < 0 || !listeners.default_result_printer()) return;
    ::testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new Quiet_printer(printer, capture, real_out, real_err));
}
