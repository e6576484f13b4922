// The background reaper: children that nobody waits for are handed over
// here with their pidfd, and one process-wide thread collects their exit
// status when they end, so they do not stay behind as zombies. It waits only
// for the pidfds handed to it, never for "any child", and installs no
// SIGCHLD handler, so other waiters in the program keep their children.
// Internally locked; safe on any thread.
#pragma once

namespace vx {

// Takes over `pidfd` (a pidfd of a child of this process): the reaper
// reaps the child once it has ended and then closes the descriptor.
void hand_to_reaper(int pidfd);

}  // namespace vx
