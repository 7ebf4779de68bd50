/* HiLog's print function, as the library calls it: the line on standard
   error, "LEVEL TAG: text", with every argument shown (the privacy markers
   after "%" taken out). */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

int HiLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...);

int HiLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...) {
    static const char kLevels[] = "DIWEF";
    char plain[1024];
    size_t out = 0;
    va_list args;
    (void)type;
    (void)domain;
    if (tag == NULL || fmt == NULL || level < 3 || level > 7) {
        return -1;
    }
    for (const char* p = fmt; *p != '\0' && out + 1 < sizeof(plain); ++p) {
        plain[out++] = *p;
        if (*p == '%' && p[1] == '{') {
            const char* end = strchr(p, '}');
            if (end != NULL) {
                p = end;
            }
        }
    }
    plain[out] = '\0';
    fprintf(stderr, "%c %s: ", kLevels[level - 3], tag);
    va_start(args, fmt);
    vfprintf(stderr, plain, args);
    va_end(args);
    fputc('\n', stderr);
    return 0;
}
