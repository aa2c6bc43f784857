#include "quorvane.h"

#include "driver.h"

namespace {

// Runs before any member is built, so that they take Qt's null values.
ComInfo *bindingQtFirst()
{
    quorvane::bindOnFirstCall();
    return 0;
}

} // namespace

Quorvane::Quorvane()
    : comInfo(bindingQtFirst()), result()
{
    sendQueue.clear();
}

Quorvane::Quorvane(AtLoad)
    : comInfo(0), result()
{
}
