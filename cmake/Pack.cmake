# corvane-pack.exe: the console tool that writes a packed bootstrapper. It links the
# system's own code (the configuration loader, files, cabinet names) from corvane_core.
file(GLOB CORVANE_PACK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/pack/*.cpp)
add_executable(corvane-pack ${CORVANE_PACK_SOURCES})
target_link_libraries(corvane-pack PRIVATE corvane_core)
# Large payloads stream through files, but the tool may still address more than 2 GB.
target_link_options(corvane-pack PRIVATE -municode -Wl,--large-address-aware)
corvane_target_options(corvane-pack)
# The default template is the corvane.exe beside the tool.
add_dependencies(corvane-pack corvane)
