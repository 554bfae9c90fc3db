// The recorder's entry; the outputs are written by the recorder itself.

#include "app/recording.h"

#include <cstdio>

namespace kelp {

int run_recording(const RecordOptions&, SoundMode) {
  std::fputs("kelp-intro: recording is not available in this build\n", stderr);
  return 1;
}

}  // namespace kelp
