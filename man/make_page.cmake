# Writes one manual page: PAGE_IN with the shared ENVIRONMENT section put in
# and @DATADIR@ replaced by DATADIR, the folder the page's formats are in.
# Included by the install rules, so DATADIR is the prefix chosen at install
# time; PAGE_IN, PAGE_OUT, ENVIRONMENT_IN and DATADIR are set by the caller.
# The install script runs without the project's policies; the new ones keep
# "@DATADIR@" below a literal text instead of a variable reference.
cmake_policy(VERSION 3.20)
file(READ "${ENVIRONMENT_IN}" environment)
file(READ "${PAGE_IN}" text)
string(REPLACE "@ENVIRONMENT@" "${environment}" text "${text}")
string(REPLACE "@DATADIR@" "${DATADIR}" text "${text}")
file(WRITE "${PAGE_OUT}" "${text}")
