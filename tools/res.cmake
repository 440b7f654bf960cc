# kor-res: the resource tool, and its library of file readers and writers
# (the tests make their fixtures with it).
file(GLOB KORRES_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/res/*.cpp)
add_library(korres STATIC ${KORRES_SOURCES})
target_include_directories(korres PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(korres PUBLIC korengine PkgConfig::SDL2 PkgConfig::SDL2_IMAGE)

add_executable(kor-res ${CMAKE_CURRENT_LIST_DIR}/kor_res.cpp)
target_link_libraries(kor-res PRIVATE korres)
