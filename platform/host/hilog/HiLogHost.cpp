// Host libhilog: HiLogPrint writes one line per call, in the platform's line
// shape, to standard error or to the file named by KALVOR_LOG_FILE.
//
//   12-22 18:42:08.123  4242  4243 E C02b90/KALVOR: VIDEO:[SaveDataToFile]:[88] ...
//
// KALVOR_LOG_LEVEL (D, I, W, E or F; default I) sets the lowest level shown.
// KALVOR_LOG_PRIVATE=show reveals arguments that are not marked public.
// The settings are read on every call, so they can be changed while a
// process runs; logging is off the codec's per-frame path.
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LogLine.h"
#include "LogRender.h"
#include "hilog/log.h"

namespace {

int OpenLogOutput(bool* owned) {
    const char* file = std::getenv("KALVOR_LOG_FILE");
    *owned = false;
    if (file == nullptr || file[0] == '\0') {
        return STDERR_FILENO;
    }
    int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return STDERR_FILENO;  // a log line is never dropped for want of its file
    }
    *owned = true;
    return fd;
}

bool XfszPending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

// One write per line keeps lines of concurrent threads apart. A log file
// (or standard error sent to one) that meets the process's file-size limit
// must not kill the codec that logs: the write runs with SIGXFSZ blocked for
// this thread, and a SIGXFSZ that it raised (the kernel sends it to the
// writing thread) is taken off the pending set before the mask is restored.
// One that was already pending is the caller's and stays; no handler is
// touched. The line is then lost, as the limit says it must be.
ssize_t WriteLine(int fd, const char* line, size_t length) {
    sigset_t xfsz;
    sigset_t previous;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (pthread_sigmask(SIG_BLOCK, &xfsz, &previous) != 0) {
        return write(fd, line, length);
    }
    const bool pendingBefore = XfszPending();
    ssize_t written = write(fd, line, length);
    if (written != static_cast<ssize_t>(length) && !pendingBefore && XfszPending()) {
        const timespec noWait{0, 0};
        (void)sigtimedwait(&xfsz, nullptr, &noWait);
    }
    (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int HiLogPrint(LogType type, LogLevel level,
                                                                 unsigned int domain,
                                                                 const char* tag, const char* fmt,
                                                                 ...) {
    if (tag == nullptr || fmt == nullptr || !Vendor::Kalvor::LogText::IsKnownLevel(level)) {
        return -1;
    }
    if (level < Vendor::Kalvor::LogText::MinimumLevel(std::getenv("KALVOR_LOG_LEVEL"))) {
        return 0;
    }
    const char* privacy = std::getenv("KALVOR_LOG_PRIVATE");
    bool reveal = privacy != nullptr && std::strcmp(privacy, "show") == 0;

    char message[Vendor::Kalvor::LogText::kMaxMessageLength + 1];
    va_list args;
    va_start(args, fmt);
    Vendor::Kalvor::LogText::RenderResult rendered = Vendor::Kalvor::LogText::RenderMessage(
        message, sizeof(message), fmt, args, reveal, nullptr);
    va_end(args);

    Vendor::Kalvor::LogText::LineHeader header;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    header.seconds = now.tv_sec;
    header.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    header.pid = static_cast<int>(getpid());
    header.tid = static_cast<int>(gettid());
    header.type = type;
    header.level = level;
    header.domain = domain;
    header.tag = tag;

    char line[Vendor::Kalvor::LogText::kMaxLineLength + 1];
    size_t length = Vendor::Kalvor::LogText::FormatLine(line, sizeof(line), header, message,
                                                        rendered.truncated);

    bool owned = false;
    int fd = OpenLogOutput(&owned);
    ssize_t written = WriteLine(fd, line, length);
    if (owned) {
        close(fd);
    }
    return written < 0 ? -1 : static_cast<int>(written);
}
