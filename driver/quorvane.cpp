#include "quorvane.h"

Quorvane::Quorvane()
    : comInfo(0), result()
{
    sendQueue.clear();
}
