// The host's Qt, which the library binds too: bound before anything builds a Qt value.
// Against Qt 4 (qt_binding_qt4.cpp) the QtCore4.dll or libQtCore.so.4 in the process,
// by either compiler's names; against Qt 5 (qt_binding_qt5.cpp) the one linked.
#pragma once

#include <string>

namespace check {

// One line naming the Qt found, or kFail and why there is none.
std::string bindHostQt();

} // namespace check
