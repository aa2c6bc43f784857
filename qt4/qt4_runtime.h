#ifndef QUORVANE_QT4_RUNTIME_H
#define QUORVANE_QT4_RUNTIME_H

// The host's Qt Core 4, bound at run time. Nothing here links against Qt: the host's
// QtCore4 may come from MinGW GCC 4.4 (member functions cdecl), MinGW GCC 4.7 or
// later (thiscall) or MSVC (other names, another C runtime), and one library must
// serve them all. So only free functions and data are taken from it, by either
// compiler's names, and Qt's values are handled at the level of their data layout
// (qt4_values.h): no Qt member function is ever called.

#include <cstddef>

namespace quorvane {
namespace qt4 {

struct ByteArrayData;
struct StringData;
struct ListData;

// What is taken from the host's Qt Core and its C runtime. Before binding, and when
// binding fails, every field holds a stand-in of the library's own: empty values that
// are never freed and an allocator that always fails, so that default values can be
// built and released at any time, and nothing can be allocated.
struct Runtime {
    void *(*qMalloc)(std::size_t);
    void *(*qRealloc)(void *, std::size_t);
    void (*qFree)(void *);
    const char *(*qVersion)();
    void (*stringFree)(StringData *);  // QString::free: a static member, cdecl everywhere
    ByteArrayData *byteArrayNull;
    ByteArrayData *byteArrayEmpty;
    StringData *stringNull;
    StringData *stringEmpty;
    ListData *listNull;
    // The C runtime the host's Qt Core allocates with: list records are the host's
    // (its `new` puts them there), so they are freed there.
    void *(*hostMalloc)(std::size_t);
    void (*hostFree)(void *);
};

extern Runtime runtime;

// Which compiler's names the host's Qt Core answered to.
enum NameSet { NoNames, ItaniumNames, MsvcNames };

// The outcome of binding, for a program that reports it.
struct Binding {
    bool bound;
    NameSet names;
    char qtCore[260];    // the file the names came from
    char cRuntime[64];   // the C runtime's module, as the Qt Core imports it
    char failure[200];   // one line: why nothing was bound
};

// Binds on the first call and answers from then on; true when `runtime` holds the
// host's Qt. Looks only at modules already in the process, and pins the Qt Core it
// binds, so no unload order can pull it away. It may still run code of the system
// loader, so it is never called while that loader runs the library's constructors.
bool bind();

extern bool bindAttempted;
extern Binding bindingOutcome;

// Whether bind() has run, and what it found; both final from then on.
inline bool bindTried() { return bindAttempted; }
inline bool bound() { return bindingOutcome.bound; }

// bind(), then its outcome.
const Binding &binding();

// The platform's half of bind(): fills `found` (one entry per name in qt4_names.h, in
// order) from the host's Qt Core and the C runtime's malloc and free. Returns false
// with `out.failure` set when a whole name set cannot be had.
bool bindPlatform(void **found, void **hostMalloc, void **hostFree, Binding &out);

} // namespace qt4
} // namespace quorvane

#endif
