// Tests that choose an output through the output module's settings, or that find one unavailable, leave both as
// the player starts with them: the next start in the same process then chooses as a fresh run does.
#pragma once

#include <gtest/gtest.h>

#include "library/sound/sound_output_internal.h"

namespace ReZev {

class OutputChoiceTest : public testing::Test {
 protected:
  void TearDown() override {
    SoundOutputModule& m = SoundOutput();
    m.settings = {};
    m.state.wasapi_unavailable = 0;
  }
};

}  // namespace ReZev
