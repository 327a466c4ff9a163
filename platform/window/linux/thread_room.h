// Whether the user's limit on processes and threads leaves room for more.
// Internal to the window's files.
#pragma once

// Whether `count` more threads can be started under the user's limit on
// processes and threads (RLIMIT_NPROC), counting every thread of the user's
// processes now. For libraries that abort the process where a thread of
// theirs cannot be started, asked before they are: the room can only be
// seen, not kept for them. True where no limit holds.
bool ThreadsCanStart(int count);
