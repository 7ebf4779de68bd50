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
    for (;;) {
        struct timespec pause = {0, 1000L * 1000};
        (void)nanosleep(&pause, NULL);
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
