# The sanitised build (preset "sanitize"): clang with AddressSanitizer and
# UBSan on every target, UBSan halting at the first report, and libFuzzer's
# coverage instrumentation in the core so that one build tree serves both the
# C++ tests and the fuzzers of fuzz/.
option(VELLORA_SANITIZE "Build everything with AddressSanitizer and UBSan (clang)" OFF)
option(VELLORA_BUILD_FUZZERS "Build the libFuzzer harnesses of fuzz/ (with VELLORA_SANITIZE)" OFF)

if(VELLORA_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VELLORA_SANITIZE needs clang (cmake --preset sanitize)")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(VELLORA_BUILD_FUZZERS)
    message(FATAL_ERROR "VELLORA_BUILD_FUZZERS needs VELLORA_SANITIZE")
endif()

# Coverage for libFuzzer in the code under test; the test binaries link it
# without libFuzzer (the sanitiser runtimes provide the hooks).
function(vellora_fuzz_coverage target)
    if(VELLORA_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()
