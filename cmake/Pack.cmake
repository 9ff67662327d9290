# corvane-pack.exe: the console tool that writes a packed bootstrapper. Its entry is
# pack_main.cpp; the packing is the pack layer (corvane_pack), which builds on the
# system's own code (the configuration loader, files, cabinet names).
add_executable(corvane-pack ${CMAKE_SOURCE_DIR}/src/pack/pack_main.cpp)
target_link_libraries(corvane-pack PRIVATE corvane_pack)
# Large payloads stream through files, but the tool may still address more than 2 GB.
target_link_options(corvane-pack PRIVATE -municode -Wl,--large-address-aware)
corvane_target_options(corvane-pack)
# The default template is the corvane.exe beside the tool.
add_dependencies(corvane-pack corvane)
