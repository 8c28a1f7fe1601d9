# The third-party libraries of the Windows build, from the cache that
# scripts/windows-deps.sh fills (static libraries and headers), as the same
# targets the Linux build gets from find_package and pkg-config.
set(_deps "${VELLORA_WINDOWS_DEPS}")
if(NOT EXISTS "${_deps}/.complete")
    message(FATAL_ERROR "No Windows libraries in ${_deps}: run scripts/windows-deps.sh first")
endif()

find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)

# One static library of the cache; `link` lists what it needs in turn.
function(vellora_windows_library target file)
    cmake_parse_arguments(arg "" "" "LINK;DEFINE" ${ARGN})
    if(NOT EXISTS "${_deps}/lib/${file}")
        message(FATAL_ERROR "${_deps}/lib/${file} is missing: run scripts/windows-deps.sh again")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION "${_deps}/lib/${file}"
        INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include"
        INTERFACE_LINK_LIBRARIES "${arg_LINK}"
        INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINE}")
endfunction()

vellora_windows_library(vellora_windows::zlib libz.a)
vellora_windows_library(vellora_windows::bzip2 libbz2.a)
vellora_windows_library(vellora_windows::lzma liblzma.a DEFINE LZMA_API_STATIC)
vellora_windows_library(vellora_windows::zstd libzstd.a)
vellora_windows_library(vellora_windows::icudata libicudata.a)

# Schannel: TLS and the certificates of the Windows store.
vellora_windows_library(CURL::libcurl libcurl.a DEFINE CURL_STATICLIB
    LINK "vellora_windows::zlib;ws2_32;crypt32;secur32;bcrypt;iphlpapi;advapi32")
vellora_windows_library(OpenSSL::Crypto libcrypto.a LINK "ws2_32;crypt32;bcrypt;user32;advapi32")
vellora_windows_library(PkgConfig::LIBARCHIVE libarchive.a DEFINE LIBARCHIVE_STATIC
    LINK "vellora_windows::zstd;vellora_windows::lzma;vellora_windows::bzip2;vellora_windows::zlib;bcrypt;advapi32")
# Case folding only: its tables are built into the common library, so the
# data library is ICU's stub.
vellora_windows_library(PkgConfig::ICU_UC libicuuc.a DEFINE U_STATIC_IMPLEMENTATION
    LINK "vellora_windows::icudata;advapi32")

add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include"
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32")
set(HTTPLIB_FOUND TRUE)
