/* init's parameter calls, as the stand-in keeps parameters: a parameter is
   the environment variable of its name in capitals with underscores for
   dots (vendor.video.mntn: VENDOR_VIDEO_MNTN), so that a check sets it from
   outside and a test with SetParameter from inside. A value that does not
   fit the caller's buffer with its terminator is an error (-1), as are a
   missing name or buffer. */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "parameter.h"

static int EnvName(const char* key, char* name, size_t size) {
    size_t i = 0;
    if (key == NULL) {
        return -1;
    }
    for (; key[i] != '\0'; ++i) {
        if (i + 1 >= size) {
            return -1;
        }
        name[i] = key[i] == '.' ? '_' : (char)toupper((unsigned char)key[i]);
    }
    name[i] = '\0';
    return 0;
}

int GetParameter(const char* key, const char* def, char* value, unsigned int len) {
    char name[128];
    const char* found;
    size_t length;
    if (value == NULL || len == 0 || EnvName(key, name, sizeof(name)) != 0) {
        return -1;
    }
    found = getenv(name);
    if (found == NULL) {
        found = def != NULL ? def : "";
    }
    length = strlen(found);
    if (length + 1 > len) {
        return -1;
    }
    memcpy(value, found, length + 1);
    return (int)length;
}

int SetParameter(const char* key, const char* value) {
    char name[128];
    if (value == NULL || EnvName(key, name, sizeof(name)) != 0) {
        return -1;
    }
    return setenv(name, value, 1) == 0 ? 0 : -1;
}
