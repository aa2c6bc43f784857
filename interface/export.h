#ifndef QUORVANE_EXPORT_H
#define QUORVANE_EXPORT_H

// The host resolves the entry points by their plain names, so they carry C linkage
// and the platform's default calling convention (cdecl on 32-bit Windows: the
// caller removes the arguments). Everything not marked here stays hidden.
#if defined(_WIN32)
#  define QUORVANE_EXPORT __declspec(dllexport)
#else
#  define QUORVANE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define QUORVANE_ENTRY extern "C" QUORVANE_EXPORT
#else
#  define QUORVANE_ENTRY QUORVANE_EXPORT
#endif

#endif
