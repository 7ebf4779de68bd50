#include "CallThenWait.h"

#include <stdlib.h>
#include <time.h>

struct Call {
    void (*call)(void*);
    void* argument;
};

static void* CallThenWait(void* raw) {
    struct Call call = *(struct Call*)raw;
    free(raw);
    call.call(call.argument);
    /* Not on this frame's stack: AddressSanitizer guards a local whose
       address is taken, and a cancelled thread leaves this frame without
       its epilogue, so the guard would stay on the stack past the thread. */
    static const struct timespec kPause = {0, 1000L * 1000};
    for (;;) {
        (void)nanosleep(&kPause, NULL);
    }
    return NULL;
}

int StartCallThenWait(pthread_t* thread, void (*call)(void*), void* argument) {
    struct Call* copy = malloc(sizeof(*copy));
    if (copy == NULL) {
        return -1;
    }
    copy->call = call;
    copy->argument = argument;
    const int started = pthread_create(thread, NULL, CallThenWait, copy);
    if (started != 0) {
        free(copy);
    }
    return started;
}
