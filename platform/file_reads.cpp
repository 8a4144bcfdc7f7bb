// Reads at a byte offset through a descriptor of its own: a reader that keeps
// only a window of a large file in memory takes its bytes from here, without
// disturbing the position of the stream it was opened from.
#include "platform/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int plat_share_descriptor(FILE *file)
{
    if (!file) return -1;
    return fcntl(plat_stream_descriptor(file), F_DUPFD_CLOEXEC, 0);
}

long long plat_read_at(int fd, void *buffer, size_t length, long long offset)
{
    if (fd < 0 || !buffer || offset < 0) return -1;
    size_t got = 0;
    while (got < length) {
        const ssize_t n = pread(fd, static_cast<char *>(buffer) + got, length - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;   // the file ends here (it may have been cut since it was opened)
        got += static_cast<size_t>(n);
    }
    return static_cast<long long>(got);
}

void plat_close_descriptor(int fd)
{
    if (fd >= 0) close(fd);
}
