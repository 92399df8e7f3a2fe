# Crypto++ from Debian's libcrypto++-dev ships a pkg-config file and no CMake package.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PC_CRYPTOPP QUIET libcrypto++)
endif()
find_path(CryptoPP_INCLUDE_DIR NAMES cryptopp/blowfish.h HINTS ${PC_CRYPTOPP_INCLUDE_DIRS})
find_library(CryptoPP_LIBRARY NAMES crypto++ cryptopp HINTS ${PC_CRYPTOPP_LIBRARY_DIRS})
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CryptoPP REQUIRED_VARS CryptoPP_LIBRARY CryptoPP_INCLUDE_DIR)
if(CryptoPP_FOUND AND NOT TARGET CryptoPP::CryptoPP)
  add_library(CryptoPP::CryptoPP UNKNOWN IMPORTED)
  set_target_properties(CryptoPP::CryptoPP PROPERTIES
    IMPORTED_LOCATION "${CryptoPP_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CryptoPP_INCLUDE_DIR}")
endif()
mark_as_advanced(CryptoPP_INCLUDE_DIR CryptoPP_LIBRARY)
