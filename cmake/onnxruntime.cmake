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
if(WIN32)
  # Headers only: the program loads onnxruntime.dll itself when it builds the model
  # session, so that it starts without the Visual C++ runtime the DLL needs. The DLL
  # goes beside every executable, where the program looks for it.
  add_library(onnxruntime::onnxruntime INTERFACE IMPORTED)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TARNEX_ORT_DIR}/include")
  file(COPY "${ort_library}" DESTINATION "${CMAKE_BINARY_DIR}")
else()
  add_library(onnxruntime::onnxruntime SHARED IMPORTED)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${ort_library}"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${TARNEX_ORT_DIR}/include")
endif()
