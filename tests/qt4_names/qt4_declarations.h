#ifndef QUORVANE_QT4_DECLARATIONS_H
#define QUORVANE_QT4_DECLARATIONS_H

// Qt 4.8's declarations of what the library takes from Qt Core, written out with
// nothing else: the types, the nesting and the access levels that qglobal.h,
// qbytearray.h, qstring.h and qlist.h give them. Visual C++'s names carry more than
// Itanium's: a static member's access (private `0`, public `2` for data, `C` for a
// private static function), the data's type, and whether that type was declared a
// struct (`U`) or a class (`V`); so each is as Qt declares it.

typedef __SIZE_TYPE__ size_t;  // the compiler's own: unsigned int on every 32-bit x86 target

void *qMalloc(size_t size);
void qFree(void *ptr);
void *qRealloc(void *ptr, size_t size);
const char *qVersion();

class QByteArray {
private:
    struct Data;
    static Data shared_null;
    static Data shared_empty;
};

class QString {
private:
    struct Data;
    static Data shared_null;
    static Data shared_empty;
    static void free(Data *);
};

struct QListData {
    struct Data;
    static Data shared_null;
};

#endif
