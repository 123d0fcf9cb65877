// Ending a program from deep inside.
//
// Library code never calls exit(): it throws ProgramExit, which unwinds to the
// program's entry procedure; that procedure closes what the way out requires
// and returns the exit code. The store's fatal report throws it with
// close_database = false, since nothing may be written back after a failure.
#pragma once

namespace platform {

struct ProgramExit {
  int code = 0;
  bool close_database = true;
};

}  // namespace platform
