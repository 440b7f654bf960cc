# kor-pack: engine + program + zipped data folder as one runnable game. It
# is built beside the engine, where it looks for it by default.
add_executable(kor-pack ${CMAKE_CURRENT_LIST_DIR}/kor_pack.cpp)
target_link_libraries(kor-pack PRIVATE korengine)
set_target_properties(kor-pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:kor>)
add_dependencies(kor-pack kor)
