// A thread that makes one call and then waits at a cancellation point, in
// frames of C alone. glibc's pthread_cancel unwinds the cancelled thread
// with libgcc's unwinder, which the personality routine of libc++abi (built
// on LLVM's libunwind) cannot follow through a C++ frame: a thread of the
// libc++ build that holds one when the cancel acts crashes, whatever it was
// doing. The call itself may be C++; the cancel must act after it.
#ifndef KALVOR_TESTS_CALL_THEN_WAIT_H
#define KALVOR_TESTS_CALL_THEN_WAIT_H

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts `thread` on `call(argument)`, after which the thread sleeps until
// it is cancelled. Returns pthread_create's result.
int StartCallThenWait(pthread_t* thread, void (*call)(void*), void* argument);

#ifdef __cplusplus
}
#endif

#endif  // KALVOR_TESTS_CALL_THEN_WAIT_H
