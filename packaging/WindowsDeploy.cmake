# Runs at install time on Windows (install(SCRIPT)), after the programs are in place:
# QH_WINDEPLOYQT, QH_EXECUTABLES (the built programs), QH_DLL_DIRS and QH_BINDIR come
# from packaging/CMakeLists.txt. CPack installs into its staging folder the same way.
set(bin "${CMAKE_INSTALL_PREFIX}/${QH_BINDIR}")

execute_process(COMMAND "${QH_WINDEPLOYQT}" --dir "${bin}" --no-translations ${QH_EXECUTABLES}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "windeployqt failed (${rc})")
endif()

# Every other library the programs load, and what Qt's own libraries load (zlib, ICU
# and the like in some Qt builds); searched where Qt and the prefixes keep them, then
# on PATH. (Names are matched in lower case on Windows.)
file(TO_CMAKE_PATH "$ENV{PATH}" path_dirs)
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${QH_EXECUTABLES}
  RESOLVED_DEPENDENCIES_VAR libraries
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  DIRECTORIES ${QH_DLL_DIRS} ${path_dirs}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  POST_EXCLUDE_REGEXES "[/\\\\][Ss]ystem32[/\\\\]" "[/\\\\][Ww]indows[/\\\\]")
if(unresolved)
  message(WARNING "not found, so not installed: ${unresolved}")
endif()
file(INSTALL ${libraries} DESTINATION "${bin}")
