include(GoogleTest)

# Test files of POSIX-only behaviour, built for POSIX only (relative to the top folder).
# Their Windows counterparts come with the Windows behaviours.
set(TARNEX_POSIX_ONLY_TESTS
  # permission bits, writes through symbolic links, a full tmpfs
  platform_v618/tests/os_io/file_io_test.cpp
  # symbolic links, a FIFO, the readdir/stat seam
  platform_v618/tests/os_paths/dir_test.cpp
  # the log folder under XDG_STATE_HOME, a descriptor redirected with dup2
  platform_v618/tests/logger/logger_test.cpp
  # the readdir seam, dangling symbolic links in a listing
  tarnex/tests/naming/tasks_test.cpp
  # symbolic links as taken or free names, byte-string names that are not UTF-8
  tarnex/tests/naming/output_naming_test.cpp
  # SIGPIPE, pipe(2) and the write(2) that ends unbuffered standard error
  platform_v618/tests/os_process/process_test.cpp
  # faults injected through the readdir seam, the log folder under XDG_STATE_HOME
  tarnex/tests/app/fault_test.cpp
)

# Test files of Windows-only behaviour, built for Windows only.
set(TARNEX_WINDOWS_ONLY_TESTS
  # the read-only attribute, hard links and attributes kept by ReplaceFileW
  platform_v618/tests/os_io/file_io_windows_test.cpp
  # the form of a path the Win32 calls receive, with the system's full paths
  platform_v618/tests/os_paths/long_path_windows_test.cpp
  # naming and the task list under the Windows rules, UTF-16 names, Windows error codes
  tarnex/tests/naming/naming_windows_test.cpp
  # LoadLibraryExW beside the executable
  platform_v618/tests/os_process/library_windows_test.cpp
)

# One test executable per module folder: every *_test.cpp in DIR.
function(tarnex_add_test_dir name dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(WIN32)
    foreach(posix_only IN LISTS TARNEX_POSIX_ONLY_TESTS)
      list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${posix_only}")
    endforeach()
  else()
    foreach(windows_only IN LISTS TARNEX_WINDOWS_ONLY_TESTS)
      list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${windows_only}")
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TARNEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARNEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Under Wine a test executable and ONNX Runtime start slower than natively.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
