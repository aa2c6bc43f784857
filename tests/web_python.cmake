# QUORVANE_WEB_PYTHON: Debian's python3, the one python3-selenium is installed for (a
# python3 of one's own may come first on PATH), for the page's browser tests.
find_program(QUORVANE_WEB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
execute_process(COMMAND ${QUORVANE_WEB_PYTHON} -c "import selenium" RESULT_VARIABLE no_selenium
                OUTPUT_QUIET ERROR_QUIET)
if(NOT QUORVANE_WEB_PYTHON OR no_selenium)
    message(FATAL_ERROR "The page's browser tests need Debian's python3 with python3-selenium (cmake/deps.sh web)")
endif()
