#pragma once

namespace tovenix::capture::bench {

// Registers the screen grab benchmarks; they need an X display.
void register_grab_benchmarks();

}  // namespace tovenix::capture::bench
