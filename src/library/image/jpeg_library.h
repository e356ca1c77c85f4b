#pragma once

// libjpeg's header expects size_t and FILE to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>

namespace ReZev {

/// The error record of the JPEG loader and saver: libjpeg's error manager, then the jump buffer that its error
/// exit returns to. The codec's `err` points at `manager`, so the exit finds the buffer behind it.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

/// Hands the pending message to the record's output routine, then jumps to its recovery point with 1.
[[noreturn]] inline void JpegErrorExit(j_common_ptr codec) {
  (*codec->err->output_message)(codec);
  std::longjmp(reinterpret_cast<JpegError*>(codec->err)->jump, 1);
}

/// Fills `error` with libjpeg's standard manager and `JpegErrorExit`; the result is the codec's `err`.
[[nodiscard]] inline jpeg_error_mgr* SetUpJpegError(JpegError* error) {
  jpeg_error_mgr* manager = jpeg_std_error(&error->manager);
  manager->error_exit = JpegErrorExit;
  return manager;
}

}  // namespace ReZev
