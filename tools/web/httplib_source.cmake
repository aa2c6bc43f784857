# cpp-httplib 0.11.4 for the MinGW build: Debian's source package, checked against its
# known sums, extracted into the build folder and given Debian's one patch, as Debian's
# binary package is built. Sets QUORVANE_HTTPLIB_INCLUDE, the folder of httplib.h.
set(QUORVANE_HTTPLIB_SOURCE ${PROJECT_SOURCE_DIR}/../shared/cpp-httplib CACHE PATH
    "Folder of Debian's cpp-httplib 0.11.4 source package (orig and debian tarballs)")
set(orig cpp-httplib_0.11.4+ds.orig.tar.xz)
set(debian cpp-httplib_0.11.4+ds-1+deb12u1.debian.tar.xz)
set(orig_sha256 8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb)
set(debian_sha256 a0adf8a38610806f6d94ba69839438635e5e6580775e28ff31d6a081e34f1484)
set(unpacked ${CMAKE_BINARY_DIR}/cpp-httplib)
set(QUORVANE_HTTPLIB_INCLUDE ${unpacked}/yhirose-cpp-httplib-7992b14)

if(NOT EXISTS ${unpacked}/.patched)
    foreach(part orig debian)
        set(file ${QUORVANE_HTTPLIB_SOURCE}/${${part}})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "cpp-httplib's source package is not at ${QUORVANE_HTTPLIB_SOURCE} "
                                "(${${part}}): set QUORVANE_HTTPLIB_SOURCE")
        endif()
        file(SHA256 ${file} sum)
        if(NOT sum STREQUAL ${part}_sha256)
            message(FATAL_ERROR "${file}: sha256 ${sum}, not ${${part}_sha256}")
        endif()
    endforeach()
    find_program(QUORVANE_PATCH patch REQUIRED)
    file(REMOVE_RECURSE ${unpacked})
    file(ARCHIVE_EXTRACT INPUT ${QUORVANE_HTTPLIB_SOURCE}/${orig} DESTINATION ${unpacked})
    file(ARCHIVE_EXTRACT INPUT ${QUORVANE_HTTPLIB_SOURCE}/${debian} DESTINATION ${unpacked})
    execute_process(COMMAND ${QUORVANE_PATCH} -p1 -i ${unpacked}/debian/patches/cve-2023-26130.patch
                    WORKING_DIRECTORY ${QUORVANE_HTTPLIB_INCLUDE} RESULT_VARIABLE patched)
    if(NOT patched EQUAL 0)
        message(FATAL_ERROR "Debian's patch did not apply to ${QUORVANE_HTTPLIB_INCLUDE}/httplib.h")
    endif()
    file(TOUCH ${unpacked}/.patched)
endif()
