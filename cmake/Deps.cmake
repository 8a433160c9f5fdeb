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
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_program(PROTOC protoc REQUIRED)
find_program(LUA_INTERPRETER NAMES lua5.4)
