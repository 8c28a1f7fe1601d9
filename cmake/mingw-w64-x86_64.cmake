# Cross-build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads, so
# std::thread and std::jthread work). The third-party libraries come from the
# cache that scripts/windows-deps.sh fills: VELLORA_WINDOWS_DEPS (cache
# variable or environment), else the cache's "current" link.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VELLORA_WINDOWS_DEPS)
    if(DEFINED ENV{VELLORA_WINDOWS_DEPS})
        set(VELLORA_WINDOWS_DEPS "$ENV{VELLORA_WINDOWS_DEPS}")
    else()
        set(VELLORA_WINDOWS_DEPS /var/cache/vellora-windows/current)
    endif()
endif()
set(VELLORA_WINDOWS_DEPS "${VELLORA_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built Windows libraries")
# try_compile projects see the toolchain file again but not the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLORA_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VELLORA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into each program, so that a
# program needs no MinGW DLL next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 is the oldest system the programs target.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

# Programs built here run under Wine on a Linux host.
if(EXISTS /usr/lib/wine/wine64)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
