#pragma once

namespace purge {

// What the walk's thread count is decided from.
struct WorkerRequest {
  unsigned asked = 0;      // a count given by the caller (a bench, a test); 0 for none
  unsigned suggested = 1;  // the file system's: FileSystem::walkThreads of the base directory
  bool dryRun = false;
  bool daysToKeepKnown = true;  // the days-to-keep text is an integer
};

// The threads a pass walks on, for the window and the command line alike.
unsigned passWorkers(const WorkerRequest& request);

}  // namespace purge
