#include "purge/worker_count.h"

#include <algorithm>

namespace purge {

unsigned passWorkers(const WorkerRequest& request) {
  // A days-to-keep text that is no integer ends the pass at the first file
  // that needs it; only the plain walk meets that file where it always did.
  // The dry run keeps its picture of the tree on one thread.
  if (!request.daysToKeepKnown || request.dryRun) return 1;
  if (request.asked != 0) return request.asked;
  return std::max(1u, request.suggested);
}

}  // namespace purge
