# One rule for code that differs between systems: name.hpp declares it,
# name_posix.cpp (Linux) and name_win.cpp (Windows) implement it, and only
# this system's half is built. Sources with neither suffix build everywhere.
function(vellora_this_system_only sources_var)
    set(sources ${${sources_var}})
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.(c|cpp)$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win(_test)?\\.(c|cpp)$")
    endif()
    set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
