/* HiLog's print function, as the library calls it; prints nothing. */
#include <stdarg.h>

int HiLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...);

int HiLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...) {
    (void)type;
    (void)level;
    (void)domain;
    (void)tag;
    (void)fmt;
    return 0;
}
