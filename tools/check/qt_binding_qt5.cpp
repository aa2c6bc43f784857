#include "qt_binding.h"

#include <QtCore/QtGlobal>

namespace check {

std::string bindHostQt()
{
    return std::string("Qt ") + qVersion() + ", linked";
}

} // namespace check
