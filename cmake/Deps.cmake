# Every dependency comes from Debian's packages (scripts/setup).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(LPEG REQUIRED IMPORTED_TARGET lua5.4-lpeg)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
# libcurl is loaded when first needed (engine/CurlLibrary): its headers are used, its library is not
# linked, except by tests that drive it directly.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
# Digests only (EVP); libssl is for the TLS test server alone.
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(SSL REQUIRED IMPORTED_TARGET libssl)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(Threads REQUIRED)

# Start-up time: every shared library the executable links costs its loading and relocation at each
# start, so the libraries the boot needs come from Debian's static archives where it ships them,
# and fmt is compiled in from its headers.
function(velora_link_static target archive)
  find_library(_archive NAMES ${archive} NO_CACHE)
  if(_archive)
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${_archive} ${ARGN})
  endif()
  unset(_archive)
endfunction()
velora_link_static(PkgConfig::SQLITE libsqlite3.a m ${CMAKE_DL_LIBS} Threads::Threads)
velora_link_static(PkgConfig::STB libstb.a m)
set_property(TARGET PkgConfig::FMT PROPERTY INTERFACE_LINK_LIBRARIES "")
set_property(TARGET PkgConfig::FMT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_program(PROTOC protoc REQUIRED)
find_program(LUA_INTERPRETER NAMES lua5.4)
