# ONNX Runtime as unpacked by scripts/fetch_onnxruntime.sh.
set(TARNEX_ORT_DIR "${TARNEX_DEPS_DIR}/onnxruntime" CACHE PATH "Unpacked ONNX Runtime")
if(NOT EXISTS "${TARNEX_ORT_DIR}/lib/libonnxruntime.so.1")
  message(FATAL_ERROR "ONNX Runtime not found in ${TARNEX_ORT_DIR}; run scripts/setup.sh")
endif()
add_library(onnxruntime::onnxruntime SHARED IMPORTED)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${TARNEX_ORT_DIR}/lib/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${TARNEX_ORT_DIR}/include")
