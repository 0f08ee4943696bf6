# ONNX Runtime as unpacked by scripts/fetch_onnxruntime.sh.
set(TARNEX_ORT_DIR "${TARNEX_DEPS_DIR}/onnxruntime" CACHE PATH "Unpacked ONNX Runtime")
if(WIN32)
  set(ort_library "${TARNEX_ORT_DIR}/bin/onnxruntime.dll")
else()
  set(ort_library "${TARNEX_ORT_DIR}/lib/libonnxruntime.so.1")
endif()
if(NOT EXISTS "${ort_library}")
  message(FATAL_ERROR "ONNX Runtime not found in ${TARNEX_ORT_DIR}; run scripts/setup.sh")
endif()
add_library(onnxruntime::onnxruntime SHARED IMPORTED)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ort_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${TARNEX_ORT_DIR}/include")
if(WIN32)
  # MinGW's linker takes the DLL itself as the import library.
  set_target_properties(onnxruntime::onnxruntime PROPERTIES IMPORTED_IMPLIB "${ort_library}")
  file(COPY "${ort_library}" DESTINATION "${CMAKE_BINARY_DIR}")
else()
  set_target_properties(onnxruntime::onnxruntime PROPERTIES IMPORTED_SONAME "libonnxruntime.so.1")
endif()
