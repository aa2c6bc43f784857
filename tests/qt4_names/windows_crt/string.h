/* What Qt 4.8's QtCore headers use of <string.h>, for compiling them for a Windows
   target with no C runtime's headers installed (tests/qt4_names). Declarations only:
   nothing here enters a name the probes check. */
#ifndef QUORVANE_WINDOWS_CRT_STRING_H
#define QUORVANE_WINDOWS_CRT_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
size_t strlen(const char *s);
int strncmp(const char *a, const char *b, size_t n);
int memcmp(const void *a, const void *b, size_t n);
#ifdef __cplusplus
}
#endif

#endif
