// The program: start-up, the browser, shutdown.
#pragma once

namespace pc {
class Pc;
}

namespace shell {

// Runs Tapestry on the PC to its end and gives the exit code.
int RunTapestry(pc::Pc& pc);

}  // namespace shell
