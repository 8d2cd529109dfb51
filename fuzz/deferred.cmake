# For fuzz/run only, while the top-level CMakeLists.txt does not add fuzz/
# itself: included at project(), before the other folders, which is enough as
# fuzz/ builds its own copies of what it tests.
add_subdirectory(${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
