# libmodbus as Debian installs it (libmodbus-dev): header in include/modbus, no CMake
# package of its own. Provides Modbus::modbus.

find_path(Modbus_INCLUDE_DIR modbus.h PATH_SUFFIXES modbus)
find_library(Modbus_LIBRARY NAMES modbus)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Modbus REQUIRED_VARS Modbus_LIBRARY Modbus_INCLUDE_DIR)

if(Modbus_FOUND AND NOT TARGET Modbus::modbus)
    add_library(Modbus::modbus UNKNOWN IMPORTED)
    set_target_properties(Modbus::modbus PROPERTIES
        IMPORTED_LOCATION "${Modbus_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Modbus_INCLUDE_DIR}")
endif()
mark_as_advanced(Modbus_INCLUDE_DIR Modbus_LIBRARY)
